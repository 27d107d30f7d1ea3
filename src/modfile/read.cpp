// The .mod read into the model's values, and the checks that the exports make of what they
// read.
#include "modfile/modread.h"
#include "modfile/modfile.h"
#include "modfile/modformat.h"
#include "modfile/tagname.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace kw {

namespace {

// Turns the sections of an open .mod into materials, strings, tagged points and meshes, then
// checks that what they refer to exists. Each section is searched for from the start of the file,
// so the section readers can run in any order; the POLY sections alone are read on from the
// current position. ReadExportedMesh gathers one mesh with the tables it needs and checks them,
// while CheckModMesh makes the same checks without keeping points or corners. PlaceModTags joins
// tagged points to mesh points by position. Broken data is reported and fails the job, whereas an
// absent MATS, STRS or PNTS gives an empty result.
constexpr const char* kExportEnding = "Terminating conversion.";

// Material types: the generator writes 2 to 5, and the LightWave export knows 1 as well.
constexpr std::uint32_t kFirstMaterialType = 1;
// Both bounds are inclusive, so CheckedTextures refuses 0 and 6.
constexpr std::uint32_t kLastMaterialType = 5;

} // namespace

// Only the tags' places are looked up: a model has a few tags and many points.
std::vector<std::uint32_t> PlaceTags(const std::vector<TagPoint>& tags,
                                     const std::vector<Vertex>& points,
                                     const std::vector<std::uint8_t>& used) {
    // For one place, the lowest index of a point that no polygon uses and the lowest of one that
    // is used; kNoMeshPoint means that none was met.
    struct Found {
        std::uint32_t loose = kNoMeshPoint, used = kNoMeshPoint;
    };
    // Numbers the distinct places from 0 in the order the tags bring them. Tags at A, B and A give
    // tagPlace 0, 1, 0, so tags that share a place share one Found.
    std::unordered_map<PointKey, std::size_t, PointKeyHash> placeOf;
    std::vector<std::size_t> tagPlace;
    // A tag's z has the opposite sign to the mesh points' z, so it is negated before the keys are
    // compared.
    for (const TagPoint& t : tags)
        tagPlace.push_back(
            placeOf.try_emplace(KeyOf({t.position.x, t.position.y, -t.position.z}), placeOf.size())
                .first->second);
    std::vector<Found> found(placeOf.size());
    if (!placeOf.empty()) {
        // The scan goes upwards and a slot is filled once, so the lowest index wins among points
        // at the same place. The array used must have an entry for every point.
        for (std::uint32_t i = 0; i < points.size(); ++i) {
            const Vertex& p = points[i];
            auto place = placeOf.find(KeyOf(p));
            if (place == placeOf.end()) continue;
            std::uint32_t& first = used[i] ? found[place->second].used : found[place->second].loose;
            if (first == kNoMeshPoint) first = i;
        }
    }
    std::vector<std::uint32_t> at;
    // A loose point is preferred to one that polygons use. A place where no point lies leaves
    // kNoMeshPoint, and the result stays parallel to tags, one entry for each.
    for (std::size_t place : tagPlace)
        at.push_back(found[place].loose != kNoMeshPoint ? found[place].loose : found[place].used);
    return at;
}

// ---- materials, strings and tagged points -----------------------------------------------------

bool SmoothMaterialType(std::uint32_t type) {
    // Type 3 is both smooth and textured, 2 smooth only, 1 and 5 textured only, and 4 neither.
    return type == 2 || type == 3;
}
bool TexturedMaterialType(std::uint32_t type) {
    return type == 1 || type == 3 || type == 5;
}

// Replaces bytes one for one, so the length stays the same. The cast keeps bytes from 0x80 up from
// comparing as negative where char is signed; they pass unchanged.
std::string PrintableName(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
    return out;
}

std::vector<Material> ReadModMaterials(Report& report, File& mod) {
    std::vector<Material> materials;
    // With no MATS the table is empty, and CheckPolygonMaterials then fails on the first polygon.
    if (!FindSection(report, kFromStart, 1, mod, mod::kTagMATS)) return materials;
    RequireBytes(report, mod, 4, "the MATS section", 1, kExportEnding);
    std::uint32_t tableBytes = 0;
    ReadU32LE(mod, tableBytes);
    // The section gives its size in bytes, not a count; a remainder smaller than one record is
    // left out.
    std::uint32_t count = tableBytes / mod::kMaterialRecord;
    // Asked before the resize, so that a size beyond the file's end is met before memory is taken
    // for it.
    RequireBytes(report, mod, std::uint64_t{count} * mod::kMaterialRecord, "the MATS section", 1,
                 kExportEnding);
    materials.resize(count);
    for (Material& m : materials) {
        ReadU16LE(mod, m.type);
        SkipBytes(mod, 2);
        ReadBytes(mod, m.color, 4);
        SkipBytes(mod, mod::kMaterialZeroBytes);
        ReadU16LE(mod, m.textureRef);
        SkipBytes(mod, 2);
        // Both flags follow from the type alone, and a type outside the known range leaves both
        // false. The range itself is checked later, in CheckedTextures, and the texture's name is
        // filled in by ReadExportedMesh.
        m.smooth = SmoothMaterialType(m.type);
        m.textured = TexturedMaterialType(m.type);
    }
    return materials;
}

// The string pool, or nothing when the .mod has no STRS.
std::string ReadModPool(Report& report, File& mod, std::uint32_t* zeroPadding) {
    // Set before the search, so that a caller gets 0 when there is no STRS too.
    if (zeroPadding != nullptr) *zeroPadding = 0;
    if (!FindSection(report, kFromStart, 1, mod, mod::kTagSTRS)) return {};
    RequireBytes(report, mod, 4, "the STRS section", 1, kExportEnding);
    std::uint32_t size = 0;
    ReadU32LE(mod, size);
    RequireBytes(report, mod, size, "the STRS section", 1, kExportEnding);
    // The pool is kept with its inner zero bytes, because they end the strings and the offsets in
    // other sections count them.
    std::string pool(size, '\0');
    ReadBytes(mod, pool.data(), size);
    if (zeroPadding != nullptr) {
        std::uint8_t byte = 1;
        // Counts the zero bytes that follow the pool, stopping at the full padding, at the first
        // other byte or at the file's end. The count tells CheckedTextures how far past the pool a
        // reference may point.
        while (*zeroPadding < mod::PoolPadding(size) && ReadU8(mod, byte) && byte == 0)
            ++*zeroPadding;
    }
    return pool;
}

// Tries the pivot reading first, because tag.name stops at the first zero byte. For "AB", a zero
// and "_1_3pivot" in the pool, tag.name is just "AB", while this gives all twelve bytes. The
// offset is tested first because substr throws when it lies past the end.
std::string PooledTagName(const std::string& pool, const TagPoint& tag) {
    if (tag.nameRef < pool.size())
        if (const std::optional<std::string_view> pivot =
                PooledPivotName(std::string_view(pool).substr(tag.nameRef)))
            return std::string(*pivot);
    return tag.name;
}

std::string ModPoolString(const std::string& pool, std::uint32_t offset) {
    // An offset at or past the end gives an empty string. In a five-byte pool of "ab", a zero and
    // "cd", offset 1 gives "b", 3 gives "cd" and 5 gives nothing.
    if (offset >= pool.size()) return {};
    return std::string(pool.c_str() + offset, strnlen(pool.c_str() + offset, pool.size() - offset));
}

std::vector<TagPoint> ReadModTagPoints(Report& report, File& mod, const std::string& pool,
                                       std::uint32_t* firstRecordAt) {
    std::vector<TagPoint> tags;
    if (!FindSection(report, kFromStart, 1, mod, mod::kTagPNTS)) return tags;
    // Taken before the size is read: the records begin after its four bytes. Without a PNTS
    // section the caller's value is left as it was.
    if (firstRecordAt != nullptr) *firstRecordAt = mod.pos + 4;
    RequireBytes(report, mod, 4, "the PNTS section", 1, kExportEnding);
    std::uint32_t size = 0;
    ReadU16LE(mod, size); // the writers patch the low half only
    SkipBytes(mod, 2);
    // The size is in bytes, as in MATS, and an incomplete last record is not counted.
    std::uint32_t count = size / mod::kTagPointRecord;
    RequireBytes(report, mod, std::uint64_t{count} * mod::kTagPointRecord, "the PNTS section", 1,
                 kExportEnding);
    tags.resize(count);
    for (TagPoint& t : tags) {
        ReadF32LE(mod, t.position.x);
        ReadF32LE(mod, t.position.y);
        ReadF32LE(mod, t.position.z);
        std::uint32_t nameRef = 0;
        ReadU16LE(mod, nameRef);
        SkipBytes(mod, 2);
        // The offset is kept beside the name so that PooledTagName can go back to the pool for a
        // pivot whose name holds zero bytes.
        t.nameRef = nameRef;
        t.name = ModPoolString(pool, nameRef);
    }
    return tags;
}

// ---- reading a mesh ---------------------------------------------------------------------------

Mesh ReadModMesh(Report& report, File& mod, int meshNumber, const char* ending, MeshParts parts) {
    // When only the polygons are asked for, points and corners stay empty, but the corners are
    // still read and checked.
    const bool whole = parts == MeshParts::Whole;
    Mesh mesh;
    const std::uint32_t m = static_cast<std::uint32_t>(meshNumber);
    // Unlike the other sections, a missing MOD0 fails the job, since there is no mesh to give
    // back.
    if (!FindSection(report, kFromStart, meshNumber, mod, mod::kTagMOD0)) {
        report.Error("Error: %s has no MOD0 section for mesh %u.  %s\n", mod.name.c_str(), m,
                     ending);
        FailJob();
    }
    std::uint32_t vertexCount = 0, polyCount = 0, pointDataSize = 0;
    ReadMeshHeader(report, mod, m, vertexCount, polyCount, pointDataSize, ending);
    if (whole) {
        mesh.points.resize(vertexCount);
        for (Vertex& v : mesh.points) {
            ReadF32LE(mod, v.x);
            ReadF32LE(mod, v.y);
            ReadF32LE(mod, v.z);
        }
    } else {
        SkipBytes(mod, std::int64_t{vertexCount} * mod::kPointBytes); // they lie in the file
    }

    mesh.polys.reserve(polyCount);
    // This only reserves room; the corners' true number is known once every POLY header has been
    // read.
    if (whole) mesh.corners.reserve(static_cast<std::size_t>(MostCorners(mod, polyCount)));
    std::uint32_t corners = 0;
    for (std::uint32_t p = 0; p < polyCount; ++p) {
        // The search goes on from the end of the last polygon, so the loop below must use up every
        // corner completely: its reads and skips come to 28 bytes each.
        if (!FindSection(report, kFromCurrent, 1, mod, mod::kTagPOLY)) {
            report.Error(
                "Error: %s holds %u POLY sections after MOD0 %u, whose polygon count is %u.  %s\n",
                mod.name.c_str(), p, m, polyCount, ending);
            FailJob();
        }
        // A polygon begins at the running total of corners before it: after polygons of 3 and 4
        // corners the next begins at 7. The total is kept even when the corners are not stored.
        Polygon poly{corners, 0, 0};
        ReadPolyHeader(report, mod, p + 1, poly.cornerCount, poly.material, ending);
        for (std::uint32_t c = 0; c < poly.cornerCount; ++c) {
            Corner corner{};
            ReadU16LE(mod, corner.point);
            SkipBytes(mod, 2 + 12); // the vertex normal
            ReadF32LE(mod, corner.u);
            ReadF32LE(mod, corner.v);
            SkipBytes(mod, 4);
            // Checked against the header's count rather than mesh.points, which may be empty here.
            // PlaceModTags indexes an array by these numbers with no check of its own.
            if (corner.point >= vertexCount) {
                report.Error(
                    "Error: POLY %u of mesh %u in %s uses point %u, but the mesh has %u points.  "
                    "%s\n",
                    p + 1, m, mod.name.c_str(), corner.point, vertexCount, ending);
                FailJob();
            }
            if (whole) mesh.corners.push_back(corner);
        }
        corners += poly.cornerCount;
        mesh.polys.push_back(poly);
    }
    return mesh;
}

// ---- what the exports check ----------------------------------------------------------------

std::string ExportedMaterialName(std::uint32_t number, std::uint32_t count,
                                 const std::string& texture) {
    // With no buffer, snprintf returns the length of the count, which pads the numbers to one
    // width so that names sort in material order. Number 0 of 12 with the texture "hull plate.bmp"
    // gives "01_hull_plate.bmp".
    int width = std::snprintf(nullptr, 0, "%u", count);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%0*u", width, number + 1);
    std::string name = digits;
    if (!texture.empty()) {
        name += '_';
        for (char c : texture) {
            // The letters are compared by hand, so the result does not depend on the locale, and
            // every byte outside ASCII becomes an underscore.
            bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '.';
            name += plain ? c : '_';
        }
    }
    return name;
}

namespace {

// Fails the job when a polygon names a material the .mod does not have.
void CheckPolygonMaterials(Report& report, const File& mod, int meshNumber, const Mesh& mesh,
                           std::uint32_t materialCount, bool oneSurface) {
    // Every polygon needs its material; with one surface, every polygon takes the first.
    for (std::uint32_t p = 0; p < mesh.polys.size(); ++p) {
        // Material numbers count from 0. With one surface the polygon's own number is not looked
        // at, but an empty table still fails.
        std::uint32_t material = oneSurface ? 0 : mesh.polys[p].material;
        if (material >= materialCount) {
            report.Error(
                "Error: POLY %u of mesh %d in %s uses material %u, but its MATS section holds %u.  "
                "%s\n",
                p + 1, meshNumber, mod.name.c_str(), material, materialCount, kExportEnding);
            FailJob();
        }
    }
}

// The texture name of each material written (empty for an untextured one). Fails the job on
// a material type or texture the .mod does not have.
std::vector<std::string> CheckedTextures(Report& report, const File& mod,
                                         const std::vector<Material>& materials,
                                         const std::string& pool, std::uint32_t zeroPadding,
                                         bool oneSurface) {
    const std::uint32_t materialCount = static_cast<std::uint32_t>(materials.size());
    // With one surface only the first material is checked, so a bad type or texture in a later one
    // does not stop the export. An empty table gives 0.
    const std::uint32_t written =
        oneSurface ? std::min<std::uint32_t>(materialCount, 1) : materialCount;
    std::vector<std::string> textures(written);
    for (std::uint32_t i = 0; i < written; ++i) {
        const Material& m = materials[i];
        if (m.type < kFirstMaterialType || m.type > kLastMaterialType) {
            report.Error("Error: Material %u of %s has the type %u; the types are 1 to 5.  %s\n",
                         i + 1, mod.name.c_str(), m.type, kExportEnding);
            FailJob();
        }
        if (TexturedMaterialType(m.type)) {
            // A reference into the zero padding is accepted; ModPoolString then gives an empty
            // name for it.
            if (!mod::PoolReferenceFits(m.textureRef, static_cast<std::uint32_t>(pool.size()),
                                        zeroPadding)) {
                report.Error(
                    "Error: Material %u of %s names its texture at %u, past the end of its "
                    "%zu-byte STRS section and the %u zero bytes of its padding.  %s\n",
                    i + 1, mod.name.c_str(), m.textureRef, pool.size(), zeroPadding, kExportEnding);
                FailJob();
            }
            textures[i] = PrintableName(ModPoolString(pool, m.textureRef));
        }
    }
    return textures;
}

} // namespace

std::vector<PlacedTag> PlaceModTags(Report& report, File& mod, const Mesh& mesh) {
    std::uint32_t firstRecordAt = 0;
    std::vector<TagPoint> tags =
        ReadModTagPoints(report, mod, ReadModPool(report, mod), &firstRecordAt);
    // Marks the points that at least one corner uses, so that PlaceTags can prefer the loose ones.
    // The mesh must have been read whole, or there are no points to match.
    std::vector<std::uint8_t> used(mesh.points.size(), 0);
    for (const Corner& c : mesh.corners)
        used[c.point] = 1;
    std::vector<std::uint32_t> at = PlaceTags(tags, mesh.points, used);
    std::vector<PlacedTag> placed;
    for (std::size_t t = 0; t < tags.size(); ++t)
        placed.push_back({tags[t].name.empty() ? "(unnamed)" : PrintableName(tags[t].name),
                          firstRecordAt + static_cast<std::uint32_t>(t) * mod::kTagPointRecord,
                          at[t]});
    return placed;
}

// Keeps the order of checks of ReadExportedMesh, polygons before materials, so a broken .mod fails
// with the same error in both.
void CheckModMesh(Report& report, File& mod, int meshNumber, bool oneSurface) {
    const Mesh mesh = ReadModMesh(report, mod, meshNumber, kExportEnding, MeshParts::Polygons);
    const std::vector<Material> materials = ReadModMaterials(report, mod);
    CheckPolygonMaterials(report, mod, meshNumber, mesh,
                          static_cast<std::uint32_t>(materials.size()), oneSurface);
    std::uint32_t zeroPadding = 0;
    const std::string pool = ReadModPool(report, mod, &zeroPadding);
    CheckedTextures(report, mod, materials, pool, zeroPadding, oneSurface);
}

ExportedMesh ReadExportedMesh(Report& report, File& mod, int meshNumber, bool oneSurface,
                              bool lastMesh) {
    ExportedMesh read;
    Model& model = read.model;
    model.meshes.push_back(ReadModMesh(report, mod, meshNumber, kExportEnding));
    model.materials = ReadModMaterials(report, mod);
    // The pool must be read before the tags, which take their names from it.
    read.pool = ReadModPool(report, mod, &read.poolPadding);
    model.tags = ReadModTagPoints(report, mod, read.pool);
    // Nothing may be read from mod after this; the checks below use only its name and the values
    // in memory.
    if (lastMesh) ReleaseInput(mod);
    CheckPolygonMaterials(report, mod, meshNumber, read.mesh(),
                          static_cast<std::uint32_t>(model.materials.size()), oneSurface);
    std::vector<std::string> textures =
        CheckedTextures(report, mod, model.materials, read.pool, read.poolPadding, oneSurface);
    // With one surface this is at most 1, while model.materials still holds the whole table; the
    // materials from this number on get no texture name.
    read.written = static_cast<std::uint32_t>(textures.size());
    for (std::uint32_t i = 0; i < read.written; ++i)
        model.materials[i].texture = std::move(textures[i]);
    return read;
}

} // namespace kw
