// What info shows of a glTF and check finds in it: the study behind the reading, which lists
// every problem with its JSON path (and its byte, in a .glb's header and chunks).
#pragma once

#include "fileio/fileio.h"
#include "gltffile/gltffile.h"
#include "model/facts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kw::examine {

struct GltfSurfaceFacts {
    std::uint64_t number = 0; // from 1
    std::string name;
    Colour colour;
    bool smooth = false;
    std::optional<std::string> image;  // the texture's name, as the reading gives it
    std::optional<TextureFacts> files; // of the image, when looked for
    std::uint32_t polygons = 0;
};

// A node that tags a point, its position in the .mod's VTXS space.
struct GltfTagFacts {
    std::string name; // as a modeller's node and info show it
    std::uint32_t point = 0;
    Vertex position{0, 0, 0};
};

struct GltfFacts final : Facts {
    std::string file;
    bool binary = false; // a .glb
    std::uint64_t size = 0;
    std::string generator;
    std::uint32_t nodes = 0, meshes = 0, primitives = 0;
    bool pointIds = false; // points told by _POINT_ID, not by position
    std::uint64_t points = 0, polygons = 0;
    Bounds bounds;
    std::vector<GltfSurfaceFacts> surfaces;
    bool textureCoordinates = false;
    std::vector<GltfTagFacts> tags;
    std::vector<std::string> notes;             // how the reading goes on, each a line
    std::optional<TextureSearch> textureSearch; // when the textures were looked for

    std::string Text() const override;
    void Describe(FactsWriter& out) const override;
    std::vector<Colour> Colours() const override;
    std::vector<TaggedFact> TaggedPoints() const override;
};

// A glTF's findings from the model that ReadGLTF read from it (with corners or without), for
// a job that goes on to use the model.
// The images' textures are looked for beside it when the options ask for them.
Examined<GltfFacts> ExamineGltf(const File& file, const GLTFReading& reading,
                                const ExamineOptions& options = {});

// The facts as lines of text, names as ShownText shows them.
std::string GltfText(const GltfFacts& facts);

} // namespace kw::examine
