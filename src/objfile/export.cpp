// A mesh of a .mod read whole, and written as an OBJ with its MTL.
#include "objfile/objfile.h"
#include "fileio/console.h"
#include "modfile/modfile.h"
#include "modfile/modformat.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <type_traits>
#include <unordered_map>

namespace kw {

namespace {

constexpr const char* kExportEnding = "Terminating conversion.";

// The text of an OBJ or MTL file, built whole and written in one go. Each piece is written
// straight into room at the end of one block, whose new bytes are not filled first.
class ObjText {
  public:
    void reserve(std::size_t n) { room(n); }
    ObjText& text(const std::string& t) { return append(t.data(), t.size()); }
    ObjText& text(const char* t) { return append(t, std::strlen(t)); }
    ObjText& newline() {
        *room(1) = '\n';
        ++n_;
        return *this;
    }
    // A blank, then the shortest text that reads back as the same float.
    ObjText& number(float f) {
        char* at = room(kNumberRoom);
        *at = ' ';
        return advanceTo(std::to_chars(at + 1, at + kNumberRoom, f).ptr);
    }
    // The texture coordinate v of OBJ for the game's v: 1 - v, exact in double. When that is
    // a float, as it is for every v from 0.5 up and every v the generator writes, the float's
    // text; else the double's, the nearest a float reading can come.
    ObjText& flippedV(float v) {
        double t = 1.0 - static_cast<double>(v);
        if (static_cast<double>(static_cast<float>(t)) == t || t != t)
            return number(static_cast<float>(t));
        char* at = room(kNumberRoom);
        *at = ' ';
        return advanceTo(std::to_chars(at + 1, at + kNumberRoom, t).ptr);
    }
    // A face corner: its point and its texture coordinate, both counted from 1.
    ObjText& face(std::uint32_t point, std::uint32_t uv) {
        char* at = room(kCornerRoom);
        *at = ' ';
        at = std::to_chars(at + 1, at + kCornerRoom, point).ptr;
        *at = '/';
        return advanceTo(std::to_chars(at + 1, at + kCornerRoom, uv).ptr);
    }
    ObjText& line(const char* format, ...) KW_PRINTF_FORMAT(2, 3) {
        char buf[512];
        va_list args;
        va_start(args, format);
        int n = std::vsnprintf(buf, sizeof buf, format, args);
        va_end(args);
        if (n > 0) append(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
        return newline();
    }
    // Hands the text to file, which takes it as its bytes when it is still empty.
    void writeTo(File& file) {
        s_.resize(n_);
        WriteBlock(file, std::move(s_));
        n_ = 0;
    }

  private:
    // The most a number takes: a blank and the shortest text of a double (24 characters at
    // most); a corner: a blank, two 10-digit numbers and the slash.
    static constexpr std::size_t kNumberRoom = 32;
    static constexpr std::size_t kCornerRoom = 24;
    // Room for count more bytes at the end of the text; the block grows by half again.
    char* room(std::size_t count) {
        if (s_.size() - n_ < count) grow(n_ + count);
        return reinterpret_cast<char*>(s_.data() + n_);
    }
    void grow(std::size_t need) {
        const std::size_t size = std::max(need, s_.size() + s_.size() / 2);
        s_.resize(n_);
        s_.reserve(size);
        s_.resize(size);
    }
    ObjText& advanceTo(const char* end) {
        n_ = static_cast<std::size_t>(reinterpret_cast<const std::uint8_t*>(end) - s_.data());
        return *this;
    }
    ObjText& append(const char* from, std::size_t count) {
        if (count > 0) std::memcpy(room(count), from, count);
        n_ += count;
        return *this;
    }

    ByteBlock s_; // the text is its first n_ bytes
    std::size_t n_ = 0;
};

// Material types: the generator writes 2 to 5, and the LightWave export knows 1 as well.
constexpr std::uint32_t kFirstMaterialType = 1;
constexpr std::uint32_t kLastMaterialType = 5;
bool smoothType(std::uint32_t type) {
    return SmoothMaterialType(type);
}
bool texturedType(std::uint32_t type) {
    return TexturedMaterialType(type);
}

// The .mod keeps a texture's base name only; the images that come with the game's models are
// Targa files, so a modeller that finds them beside the OBJ shows them.
constexpr const char* kTextureExtension = ".tga";

std::string printable(const std::string& s) {
    return PrintableName(s);
}

struct PointKey {
    std::uint32_t bits[3];
    bool operator==(const PointKey&) const = default;
};
struct PointKeyHash {
    std::size_t operator()(const PointKey& k) const {
        return (std::size_t{k.bits[0]} * 0x9E3779B1u) ^ (std::size_t{k.bits[1]} * 0x85EBCA77u) ^
               k.bits[2];
    }
};
PointKey keyOf(float x, float y, float z) {
    PointKey k;
    std::memcpy(&k.bits[0], &x, 4);
    std::memcpy(&k.bits[1], &y, 4);
    std::memcpy(&k.bits[2], &z, 4);
    return k;
}

constexpr std::uint32_t kNoPoint = kNoMeshPoint;

// For each tagged point, the point of the mesh at its place (PNTS holds z as LightWave has
// it, VTXS negated), preferring points that no polygon uses, and of those the first;
// kNoPoint when there is none. Only the tags' places are looked up: a model has a few tags
// and many points.
std::vector<std::uint32_t> placeTags(const std::vector<TagPoint>& tags, const Table<Vertex>& points,
                                     const std::vector<std::uint8_t>& used) {
    struct Found {
        std::uint32_t loose = kNoPoint, used = kNoPoint;
    };
    std::unordered_map<PointKey, std::size_t, PointKeyHash> placeOf;
    std::vector<std::size_t> tagPlace;
    for (const TagPoint& t : tags)
        tagPlace.push_back(
            placeOf.try_emplace(keyOf(t.position.x, t.position.y, -t.position.z), placeOf.size())
                .first->second);
    std::vector<Found> found(placeOf.size());
    if (!placeOf.empty()) {
        for (std::uint32_t i = 0; i < points.size(); ++i) {
            const Vertex& p = points[i];
            auto place = placeOf.find(keyOf(p.x, p.y, p.z));
            if (place == placeOf.end()) continue;
            std::uint32_t& first = used[i] ? found[place->second].used : found[place->second].loose;
            if (first == kNoPoint) first = i;
        }
    }
    std::vector<std::uint32_t> at;
    for (std::size_t place : tagPlace)
        at.push_back(found[place].loose != kNoPoint ? found[place].loose : found[place].used);
    return at;
}

// The texture coordinates of a corner as one key: their bits, so that every distinct pair,
// -0 and NaNs included, keeps a vt of its own.
std::uint64_t uvKey(const Corner& c) {
    return std::uint64_t{std::bit_cast<std::uint32_t>(c.u)} << 32 |
           std::bit_cast<std::uint32_t>(c.v);
}

// For each corner, the number of its vt counting from 1: one vt per distinct pair, in order
// of first use (a point's corners mostly share theirs). Calls emit for each first use. The
// pairs seen are held as their first corners in an open table of at least twice their count.
template <class Emit>
std::vector<std::uint32_t> numberUVs(const Table<Corner>& corners, Emit emit) {
    std::vector<std::uint32_t> uvOf(corners.size());
    std::size_t slots = 16;
    while (slots < corners.size() * 2)
        slots *= 2;
    Table<std::uint32_t> firstCorner(slots, 0); // corner + 1; 0 for an empty slot
    const std::size_t mask = slots - 1;
    std::uint32_t count = 0;
    for (std::uint32_t k = 0; k < corners.size(); ++k) {
        const std::uint64_t key = uvKey(corners[k]);
        std::size_t at = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
        for (;; at = (at + 1) & mask) {
            const std::uint32_t first = firstCorner[at];
            if (first == 0) {
                firstCorner[at] = k + 1;
                uvOf[k] = ++count;
                emit(corners[k]);
                break;
            }
            if (uvKey(corners[first - 1]) == key) {
                uvOf[k] = uvOf[first - 1];
                break;
            }
        }
    }
    return uvOf;
}

} // namespace

// ---- materials, strings and tagged points -----------------------------------------------------

bool SmoothMaterialType(std::uint32_t type) {
    return type == 2 || type == 3;
}
bool TexturedMaterialType(std::uint32_t type) {
    return type == 1 || type == 3 || type == 5;
}

std::string PrintableName(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
    return out;
}

std::vector<Material> ReadModMaterials(File& mod) {
    std::vector<Material> materials;
    if (!FindSection(kFromStart, 1, mod, mod::kTagMATS)) return materials;
    RequireBytes(mod, 4, "the MATS section", 1, kExportEnding);
    std::uint32_t tableBytes = 0;
    ReadU32LE(mod, tableBytes);
    std::uint32_t count = tableBytes / mod::kMaterialRecord;
    RequireBytes(mod, std::uint64_t{count} * mod::kMaterialRecord, "the MATS section", 1,
                 kExportEnding);
    materials.resize(count);
    for (Material& m : materials) {
        ReadU16LE(mod, m.type);
        SkipBytes(mod, 2);
        ReadBytes(mod, m.color, 4);
        SkipBytes(mod, mod::kMaterialZeroBytes);
        ReadU16LE(mod, m.textureRef);
        SkipBytes(mod, 2);
    }
    return materials;
}

// The string pool, or nothing when the .mod has no STRS.
std::string ReadModPool(File& mod, std::uint32_t* zeroPadding) {
    if (zeroPadding != nullptr) *zeroPadding = 0;
    if (!FindSection(kFromStart, 1, mod, mod::kTagSTRS)) return {};
    RequireBytes(mod, 4, "the STRS section", 1, kExportEnding);
    std::uint32_t size = 0;
    ReadU32LE(mod, size);
    RequireBytes(mod, size, "the STRS section", 1, kExportEnding);
    std::string pool(size, '\0');
    ReadBytes(mod, pool.data(), size);
    if (zeroPadding != nullptr) {
        std::uint8_t byte = 1;
        while (*zeroPadding < mod::PoolPadding(size) && ReadU8(mod, byte) && byte == 0)
            ++*zeroPadding;
    }
    return pool;
}

std::string ModPoolString(const std::string& pool, std::uint32_t offset) {
    if (offset >= pool.size()) return {};
    return std::string(pool.c_str() + offset, strnlen(pool.c_str() + offset, pool.size() - offset));
}

std::vector<TagPoint> ReadModTagPoints(File& mod, const std::string& pool,
                                       std::uint32_t* firstRecordAt) {
    std::vector<TagPoint> tags;
    if (!FindSection(kFromStart, 1, mod, mod::kTagPNTS)) return tags;
    if (firstRecordAt != nullptr) *firstRecordAt = mod.pos + 4;
    RequireBytes(mod, 4, "the PNTS section", 1, kExportEnding);
    std::uint32_t size = 0;
    ReadU16LE(mod, size); // the writers patch the low half only
    SkipBytes(mod, 2);
    std::uint32_t count = size / mod::kTagPointRecord;
    RequireBytes(mod, std::uint64_t{count} * mod::kTagPointRecord, "the PNTS section", 1,
                 kExportEnding);
    tags.resize(count);
    for (TagPoint& t : tags) {
        ReadF32LE(mod, t.position.x);
        ReadF32LE(mod, t.position.y);
        ReadF32LE(mod, t.position.z);
        std::uint32_t nameRef = 0;
        ReadU16LE(mod, nameRef);
        SkipBytes(mod, 2);
        t.nameRef = nameRef;
        t.name = ModPoolString(pool, nameRef);
    }
    return tags;
}

// ---- reading a mesh ---------------------------------------------------------------------------

void ReadModMesh(File& mod, int meshNumber, Mesh& mesh, const char* ending) {
    const std::uint32_t m = static_cast<std::uint32_t>(meshNumber);
    if (!FindSection(kFromStart, meshNumber, mod, mod::kTagMOD0)) {
        SayError("Error: %s has no MOD0 section for mesh %u.  %s\n", mod.name.c_str(), m, ending);
        FailJob();
    }
    std::uint32_t vertexCount = 0, polyCount = 0, pointDataSize = 0;
    ReadMeshHeader(mod, m, vertexCount, polyCount, pointDataSize, ending);
    mesh.points.resize(vertexCount);
    for (Vertex& v : mesh.points) {
        ReadF32LE(mod, v.x);
        ReadF32LE(mod, v.y);
        ReadF32LE(mod, v.z);
    }

    mesh.polys.clear();
    mesh.corners.clear();
    // Each POLY takes its tag, its size and its fixed fields, then a record per corner: the
    // bytes left bound the corners.
    const std::uint64_t polyHeads =
        std::uint64_t{polyCount} * (mod::kSectionHead + mod::kPolyFixedBytes);
    const std::uint64_t left = Remaining(mod);
    mesh.polys.reserve(polyCount);
    mesh.corners.reserve(
        static_cast<std::size_t>((left - std::min(left, polyHeads)) / mod::kCornerRecord));
    for (std::uint32_t p = 0; p < polyCount; ++p) {
        if (!FindSection(kFromCurrent, 1, mod, mod::kTagPOLY)) {
            SayError(
                "Error: %s holds %u POLY sections after MOD0 %u, whose polygon count is %u.  %s\n",
                mod.name.c_str(), p, m, polyCount, ending);
            FailJob();
        }
        Polygon poly{static_cast<std::uint32_t>(mesh.corners.size()), 0, 0};
        ReadPolyHeader(mod, p + 1, poly.cornerCount, poly.material, ending);
        for (std::uint32_t c = 0; c < poly.cornerCount; ++c) {
            Corner corner{};
            ReadU16LE(mod, corner.point);
            SkipBytes(mod, 2 + 12); // the vertex normal
            ReadF32LE(mod, corner.u);
            ReadF32LE(mod, corner.v);
            SkipBytes(mod, 4);
            if (corner.point >= vertexCount) {
                SayError(
                    "Error: POLY %u of mesh %u in %s uses point %u, but the mesh has %u points.  "
                    "%s\n",
                    p + 1, m, mod.name.c_str(), corner.point, vertexCount, ending);
                FailJob();
            }
            mesh.corners.push_back(corner);
        }
        mesh.polys.push_back(poly);
    }
}

// ---- export -----------------------------------------------------------------------------------

std::string OBJMaterialName(std::uint32_t number, std::uint32_t count, const std::string& texture) {
    int width = std::snprintf(nullptr, 0, "%u", count);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%0*u", width, number + 1);
    std::string name = digits;
    if (!texture.empty()) {
        name += '_';
        for (char c : texture) {
            bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '.';
            name += plain ? c : '_';
        }
    }
    return name;
}

// Fails the job when a polygon names a material the .mod does not have.
void CheckPolygonMaterials(const File& mod, int meshNumber, const Mesh& mesh,
                           std::uint32_t materialCount, bool oneSurface) {
    // Every polygon needs its material; with one surface, every polygon takes the first.
    for (std::uint32_t p = 0; p < mesh.polys.size(); ++p) {
        std::uint32_t material = oneSurface ? 0 : mesh.polys[p].material;
        if (material >= materialCount) {
            SayError(
                "Error: POLY %u of mesh %d in %s uses material %u, but its MATS section holds %u.  "
                "%s\n",
                p + 1, meshNumber, mod.name.c_str(), material, materialCount, kExportEnding);
            FailJob();
        }
    }
}

// The texture name of each material written (empty for an untextured one). Fails the job on
// a material type or texture the .mod does not have.
std::vector<std::string> CheckedTextures(const File& mod, const std::vector<Material>& materials,
                                         const std::string& pool, std::uint32_t zeroPadding,
                                         bool oneSurface) {
    const std::uint32_t materialCount = static_cast<std::uint32_t>(materials.size());
    const std::uint32_t written =
        oneSurface ? std::min<std::uint32_t>(materialCount, 1) : materialCount;
    std::vector<std::string> textures(written);
    for (std::uint32_t i = 0; i < written; ++i) {
        const Material& m = materials[i];
        if (m.type < kFirstMaterialType || m.type > kLastMaterialType) {
            SayError("Error: Material %u of %s has the type %u; the types are 1 to 5.  %s\n", i + 1,
                     mod.name.c_str(), m.type, kExportEnding);
            FailJob();
        }
        if (texturedType(m.type)) {
            if (!mod::PoolReferenceFits(m.textureRef, static_cast<std::uint32_t>(pool.size()),
                                        zeroPadding)) {
                SayError("Error: Material %u of %s names its texture at %u, past the end of its "
                         "%zu-byte STRS section and the %u zero bytes of its padding.  %s\n",
                         i + 1, mod.name.c_str(), m.textureRef, pool.size(), zeroPadding,
                         kExportEnding);
                FailJob();
            }
            textures[i] = printable(ModPoolString(pool, m.textureRef));
        }
    }
    return textures;
}

std::vector<PlacedTag> PlaceModTags(File& mod, const Mesh& mesh) {
    std::uint32_t firstRecordAt = 0;
    std::vector<TagPoint> tags = ReadModTagPoints(mod, ReadModPool(mod), &firstRecordAt);
    std::vector<std::uint8_t> used(mesh.points.size(), 0);
    for (const Corner& c : mesh.corners)
        used[c.point] = 1;
    std::vector<std::uint32_t> at = placeTags(tags, mesh.points, used);
    std::vector<PlacedTag> placed;
    for (std::size_t t = 0; t < tags.size(); ++t)
        placed.push_back({tags[t].name.empty() ? "(unnamed)" : printable(tags[t].name),
                          firstRecordAt + static_cast<std::uint32_t>(t) * mod::kTagPointRecord,
                          at[t]});
    return placed;
}

void CheckModMesh(File& mod, int meshNumber, bool oneSurface) {
    Mesh mesh;
    ReadModMesh(mod, meshNumber, mesh, kExportEnding);
    const std::vector<Material> materials = ReadModMaterials(mod);
    CheckPolygonMaterials(mod, meshNumber, mesh, static_cast<std::uint32_t>(materials.size()),
                          oneSurface);
    std::uint32_t zeroPadding = 0;
    const std::string pool = ReadModPool(mod, &zeroPadding);
    CheckedTextures(mod, materials, pool, zeroPadding, oneSurface);
}

ExportedMesh ReadExportedMesh(File& mod, int meshNumber, bool oneSurface, bool lastMesh) {
    ExportedMesh read;
    ReadModMesh(mod, meshNumber, read.mesh, kExportEnding);
    read.materials = ReadModMaterials(mod);
    read.pool = ReadModPool(mod, &read.poolPadding);
    read.tags = ReadModTagPoints(mod, read.pool);
    if (lastMesh) ReleaseInput(mod);
    CheckPolygonMaterials(mod, meshNumber, read.mesh,
                          static_cast<std::uint32_t>(read.materials.size()), oneSurface);
    read.textures = CheckedTextures(mod, read.materials, read.pool, read.poolPadding, oneSurface);
    return read;
}

void ExportOBJMesh(int meshNumber, File& mod, File& obj, File& mtl, const std::string& mtlName,
                   const std::string& objectName, bool oneSurface, bool lastMesh) {
    const ExportedMesh read = ReadExportedMesh(mod, meshNumber, oneSurface, lastMesh);
    const Mesh& mesh = read.mesh;
    const std::vector<Material>& materials = read.materials;
    const std::vector<TagPoint>& tags = read.tags;
    const std::vector<std::string>& textures = read.textures;
    const std::uint32_t written = static_cast<std::uint32_t>(textures.size());
    std::vector<std::string> names(written);
    for (std::uint32_t i = 0; i < written; ++i)
        names[i] = OBJMaterialName(i, written, textures[i]);

    std::vector<std::uint8_t> used(mesh.points.size(), 0);
    for (const Corner& c : mesh.corners)
        used[c.point] = 1;
    std::vector<std::uint32_t> tagAt = placeTags(tags, mesh.points, used);
    // The name of each point that a tag is placed at, the first tag's where several are: a
    // few points of many.
    std::map<std::uint32_t, std::string> tagOfPoint;
    for (std::size_t t = 0; t < tags.size(); ++t)
        if (tagAt[t] != kNoPoint)
            tagOfPoint.try_emplace(tagAt[t],
                                   tags[t].name.empty() ? "(unnamed)" : printable(tags[t].name));

    ObjText out;
    out.reserve(mesh.points.size() * 40 + mesh.corners.size() * 40 + mesh.polys.size() * 8 + 4096);
    out.line("# keelwright: mesh %d of %s, %zu points, %zu polygons", meshNumber, mod.name.c_str(),
             mesh.points.size(), mesh.polys.size());
    if (!tags.empty()) {
        out.line("# Tagged points of %s (its PNTS section), in this file's coordinates:",
                 mod.name.c_str());
        for (std::size_t t = 0; t < tags.size(); ++t) {
            const Vertex& p = tags[t].position;
            out.text("#   ")
                .text(tags[t].name.empty() ? "(unnamed)" : printable(tags[t].name))
                .text(" at");
            out.number(p.x).number(p.y).number(-p.z);
            if (tagAt[t] != kNoPoint)
                out.line(", point %u counting from 0", tagAt[t]);
            else
                out.line(", no point of this mesh");
        }
    }
    out.line("# Points that no polygon uses are each held by a line of one point (l n n), so that");
    out.line("# modellers keep them in their places.");
    out.text("mtllib ").text(mtlName).newline();
    out.text("o ").text(objectName).newline();
    for (std::uint32_t i = 0; i < mesh.points.size(); ++i) {
        const Vertex& p = mesh.points[i];
        if (auto named = tagOfPoint.find(i); named != tagOfPoint.end())
            out.line("# point %u: %s", i, named->second.c_str());
        out.text("v").number(p.x).number(p.y).number(p.z).newline();
    }
    const std::vector<std::uint32_t> uvOf = numberUVs(
        mesh.corners, [&](const Corner& c) { out.text("vt").number(c.u).flippedV(c.v).newline(); });

    std::uint32_t currentMaterial = kNoPoint;
    int currentSmooth = -1;
    for (const Polygon& poly : mesh.polys) {
        std::uint32_t material = oneSurface ? 0 : poly.material;
        if (material != currentMaterial) {
            out.text("usemtl ").text(names[material]).newline();
            currentMaterial = material;
        }
        int smooth = smoothType(materials[material].type) ? 1 : 0;
        if (smooth != currentSmooth) {
            out.text(smooth ? "s 1" : "s off").newline();
            currentSmooth = smooth;
        }
        out.text("f");
        for (std::uint32_t c = poly.firstCorner; c < poly.firstCorner + poly.cornerCount; ++c)
            out.face(mesh.corners[c].point + 1, uvOf[c]);
        out.newline();
    }
    for (std::uint32_t i = 0; i < mesh.points.size(); ++i)
        if (!used[i]) out.line("l %u %u", i + 1, i + 1);

    ObjText lib;
    lib.line("# keelwright: materials of %s", mod.name.c_str());
    for (std::uint32_t i = 0; i < written; ++i) {
        const Material& m = materials[i];
        lib.text("newmtl ").text(names[i]).newline();
        lib.text("Kd");
        for (int k = 0; k < 3; ++k)
            lib.number(static_cast<float>(m.color[k]) / 255.0f);
        lib.newline();
        if (!textures[i].empty())
            lib.text("map_Kd ").text(textures[i]).text(kTextureExtension).newline();
    }

    out.writeTo(obj);
    lib.writeTo(mtl);
}

} // namespace kw
