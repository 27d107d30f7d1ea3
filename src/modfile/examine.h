// What info shows of a model file and check finds in it, from one walk of its bytes.
#pragma once

#include "model/facts.h"
#include "model/model.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kw::examine {

struct ModMeshFacts {
    std::uint32_t points = 0;
    Shapes shapes;
    Bounds bounds; // of the points that are finite
    // The radius of the sphere around the origin that holds the finite points, as the
    // header's radius is: the game's sphere is centred on the model's origin.
    float sphere = 0;
};

struct ModMaterialFacts {
    std::uint32_t number = 0; // from 1
    std::uint32_t type = 0;
    std::optional<bool> smooth;   // none for an unknown type
    std::optional<bool> textured; // none for an unknown type and for type 1
    Colour colour;
    std::optional<std::string> texture; // none for the untextured types and a bad reference
    std::optional<TextureFacts> files;  // where textures were looked for and it names one
};

// A string of the pool, by its offset there.
struct PooledString {
    std::uint32_t offset = 0;
    std::string text;
};

// A point of PNTS, its position as the file holds it (z negated).
struct ModTaggedPoint {
    std::optional<std::string> name; // none for a point without a name
    Vertex position{0, 0, 0};
    std::string designation; // of a pivot
    int quadrant = 0;        // of a damage point
    int number = 0;          // of a hardpoint, a damage point or a pivot
};

// The tagged points sorted by what their names say they are, each list in PNTS's order.
struct ModTaggedPoints {
    std::vector<ModTaggedPoint> hardpoints, damagePoints, pivots, others, unnamed;
    std::size_t size() const {
        return hardpoints.size() + damagePoints.size() + pivots.size() + others.size() +
               unnamed.size();
    }
};

struct ModFacts final : Facts {
    std::string file;
    std::uint64_t size = 0;
    bool header = false; // the header is whole; the rest is known only then
    float radius = 0;
    std::uint8_t meshCount = 0; // as the header says it
    std::vector<ModMeshFacts> meshes;
    std::vector<PooledString> strings;
    std::vector<ModMaterialFacts> materials;
    ModTaggedPoints taggedPoints;
    std::optional<TextureSearch> textureSearch; // when the textures were looked for

    std::string Text() const override;
    void Describe(FactsWriter& out) const override;
    std::vector<Colour> Colours() const override;
    std::vector<TaggedFact> TaggedPoints() const override;
    std::size_t MeshCount() const override;
};

// Walks a model file's bytes; name is the one the facts give, and the file whose folder the
// textures are looked for in first, when the options ask for them.
Examined<ModFacts> ExamineMod(const std::string& name, std::span<const std::uint8_t> bytes,
                              const ExamineOptions& options = {});

// The facts as lines of text, names as ShownText shows them.
std::string ModText(const ModFacts& facts);

} // namespace kw::examine
