// A model as plain values: what the readings of the .mod and of the modellers' files give and
// what the exports take. The menus keep their own working arrays (src/model/model.h), whose
// layout is the one the menus' writing reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

struct Vertex {
    float x, y, z;
};

// The mark of a tagged point that stands on no point of the mesh.
constexpr std::uint32_t kNoMeshPoint = 0xFFFFFFFFu;

// A polygon's corner: the point it stands on and its texture coordinates as the .mod stores
// them (v runs down the image).
struct Corner {
    std::uint32_t point;
    float u, v;
};

struct Polygon {
    std::uint32_t firstCorner; // into Mesh::corners
    std::uint32_t cornerCount;
    std::uint32_t material; // into the model's materials, from 0
    bool hasUV = true;      // its corners carry texture coordinates (an OBJ face may have none)
};

// A mesh: its points, and its polygons, whose corners follow each other in one table.
struct Mesh {
    std::vector<Vertex> points;
    std::vector<Polygon> polys;
    std::vector<Corner> corners;

    std::size_t polygons() const { return polys.size(); }
    std::uint32_t cornerCount(std::size_t k) const { return polys[k].cornerCount; }
    std::span<const Corner> polygon(std::size_t k) const {
        return {corners.data() + polys[k].firstCorner, polys[k].cornerCount};
    }
};

struct Material {
    std::string name;                              // as the modeller's file names it
    std::uint32_t type = 0;                        // the .mod's material type
    std::uint8_t color[4] = {0xFF, 0xFF, 0xFF, 0}; // sRGB bytes, and the fourth as stored
    std::string texture;                           // the image's base name, or empty
    bool textured = false;                         // names an image (an OBJ's name may be empty)
    std::uint32_t textureRef = 0;                  // into the .mod's string pool
    bool smooth = true;                            // its polygons take their points' normals
    std::uint32_t polygons = 0;                    // that use it, as a reading counts them
};

struct TagPoint {
    std::string name;          // as the .mod names it
    std::string node = {};     // the name a modeller's file gives it (a glTF node's)
    Vertex position{};         // where the reading holds it (a .mod's PNTS: LightWave coordinates)
    std::uint32_t point = 0;   // the mesh's point it stands on
    std::string path = {};     // where in the modeller's file (a glTF node's JSON path)
    std::uint32_t nameRef = 0; // into the .mod's string pool; 0 for none
};

// An image that a modeller's file carries or names for a material's texture: the file it
// names, or the bytes it holds (a .glb's buffer view). Create writes it beside the new .mod.
struct TextureImage {
    std::string texture;             // the material's texture name (Material::texture)
    bool glow = false;               // the self-illumination map, NAMEi beside NAME
    std::string path;                // the file named, where the reading found it; or empty
    std::vector<std::uint8_t> bytes; // the image held in the file, when path is empty
    std::string item;                // where the file names it, for messages
};

// The values of a .mod's MDLS header, in file order.
struct ModHeader {
    std::uint32_t totalSize = 0; // the bytes after the tag and this field
    std::uint32_t word8 = 0;
    float radius = 0.0f; // of the sphere around the ship
    std::uint32_t meshCount = 0;
    float float20 = 0.0f;
    std::uint32_t word24 = 0;
    float floats28[4] = {};
};

// A model as a reading gives it: points in the file's own space (a LightWave object's with z
// negated), texture coordinates as the file has them.
struct Model {
    ModHeader header;
    std::vector<Mesh> meshes;
    std::vector<Material> materials;
    std::vector<TagPoint> tags;
    bool hasUV = false; // the corners carry texture coordinates
    bool vDown = true;  // v runs down the image (a .mod's, a glTF's); an OBJ's runs up
    // The images of the textured materials, as the file carries or names them.
    std::vector<TextureImage> images;
};

// What a reading of a modeller's file keeps.
enum class Keep {
    Facts,   // what info and check show of it, and its problems: no polygon's corners
    Points,  // its points alone, which an import matches with a mesh of a .mod
    Drawing, // its points and polygons, the corners without texture coordinates
    Model,   // all that a new model takes of it
};

struct ReadOptions {
    Keep keep = Keep::Model;
    // The level of detail a new model's mesh is read for, from 1 (the nearest): a file whose
    // mesh objects are named NAME_LOD1 to NAME_LOD3 gives only that level's (and the tagged
    // points with level 1); one without such names gives all its meshes as level 1. 0 reads
    // every mesh joined, whatever the names.
    int level = 0;
    // The tagged points are placed on the mesh's points (added where none stands); false
    // only lists them, for a new model's further source, whose tags the model does not take.
    bool placeTags = true;
};

// The most meshes a .mod holds: its levels of detail.
constexpr int kMaxMeshes = 3;

// The level of detail a mesh object's name gives: n for a name ending in _LODn (any case),
// after a Blender copy's ".001" is taken off; 0 for a name that gives none. n may lie
// outside 1 to kMaxMeshes, which its caller refuses.
int LevelOfName(std::string_view name);

} // namespace kw
