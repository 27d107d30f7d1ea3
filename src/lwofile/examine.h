// What info shows of a LightWave object and check finds in it, from one walk of its bytes.
#pragma once

#include "model/facts.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kw::examine {

// A surface that SRFS names, with what its SURF chunk (the one of its number) tells.
struct LwoSurfaceFacts {
    std::uint64_t number = 0; // from 1
    std::string name;         // as SRFS names it
    bool described = false;   // a SURF chunk stands for it: the three below are told
    std::optional<Colour> colour;
    std::optional<std::uint32_t> flags;
    std::optional<bool> smooth;        // with the flags
    std::optional<std::string> image;  // the UVIM entry of its number
    std::optional<TextureFacts> files; // of the image's base name, when looked for
};

struct LwoFacts final : Facts {
    std::string file;
    std::uint64_t size = 0;
    bool header = false; // the header is whole; the rest is known only then
    std::uint64_t points = 0;
    Shapes shapes;
    std::vector<LwoSurfaceFacts> surfaces;
    bool textureCoordinates = false; // a UVCV chunk
    std::vector<LoosePoint> unusedPoints;
    std::optional<TextureSearch> textureSearch; // when the textures were looked for

    std::string Text() const override;
    void Describe(FactsWriter& out) const override;
    std::vector<Colour> Colours() const override;
};

// Walks a LightWave object's bytes; name is the one the facts give, and the file beside which
// the images' textures are looked for when the options ask for them.
Examined<LwoFacts> ExamineLwo(const std::string& name, std::span<const std::uint8_t> bytes,
                              const ExamineOptions& options = {});

// The facts as lines of text, names as ShownText shows them.
std::string LwoText(const LwoFacts& facts);

} // namespace kw::examine
