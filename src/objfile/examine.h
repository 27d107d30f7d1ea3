// What info shows of an OBJ and check finds in it: the summary of the OBJ reading, which
// finds every problem of the file and of its material libraries with its line and byte.
#pragma once

#include "fileio/fileio.h"
#include "model/facts.h"
#include "objfile/objfile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kw::examine {

struct ObjSurfaceFacts {
    std::uint64_t number = 0; // from 1, in the model's order
    std::string name;
    bool defined = false; // by a material library
    Colour colour;
    bool smooth = false;
    std::optional<std::string> image;  // the texture's name, as map_Kd gives it
    std::optional<TextureFacts> files; // of the image, when looked for
    std::uint32_t faces = 0;
};

struct ObjFacts final : Facts {
    std::string file;
    std::uint64_t size = 0;
    std::uint32_t points = 0;
    Shapes shapes;
    Bounds bounds;
    std::vector<std::string> libraries; // as opened, or as named when they cannot be
    std::vector<ObjSurfaceFacts> surfaces;
    bool textureCoordinates = false;
    std::uint32_t vtLines = 0;
    std::vector<LoosePoint> unusedPoints;
    std::vector<std::string> notes;             // how the reading goes on, each a line as shown
    std::optional<TextureSearch> textureSearch; // when the textures were looked for

    std::string Text() const override;
    void Describe(FactsWriter& out) const override;
    std::vector<Colour> Colours() const override;
};

// An OBJ's findings from its summary (ReadOBJ), size the bytes it held before; the images'
// textures looked for beside it when the options ask for them.
Examined<ObjFacts> ExamineObj(const File& obj, std::size_t size, const OBJSummary& summary,
                              const ExamineOptions& options = {});

// The facts as lines of text, names as ShownText shows them.
std::string ObjText(const ObjFacts& facts);

} // namespace kw::examine
