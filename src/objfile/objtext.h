// The statements of an OBJ file as the readings of this folder take them: the reading of
// Create New Model, info and check (reader.cpp) and the import's matching (import.cpp).
#pragma once

#include "objfile/objfile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kw::objtext {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Names looked up by their text where it lies, without a string made for each: a file may
// name its material again on every face.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
        return std::hash<std::string_view>{}(name);
    }
};
using NameNumbers = std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>>;

// A face as read: its corners follow those of the faces before it in the corner tables.
// Sixteen bytes, as a large file holds many: a file read holds at most 2^31 bytes, and so
// fewer materials and a smaller offset than 31 bits hold.
struct ObjFace {
    std::uint32_t cornerCount;
    std::uint32_t material : 31; // index into ObjData::materials, or kNoMaterial
    std::uint32_t hasUV : 1;
    std::uint32_t line;
    std::uint32_t offset : 31;
    std::uint32_t smooth : 1;
};
constexpr std::uint32_t kNoMaterial = 0x7FFFFFFFu;

struct ObjData {
    // With keepFaces the reading keeps every table, as a model is made of them. Without it
    // (info, check, the import), the faces and texture coordinates are only counted, and the
    // corner tables hold the face being read: the findings come from the counts either way.
    bool keepFaces = true;
    // A drawing keeps the corners' points, and of each face where its corners begin and its
    // material, in place of the faces and texture coordinates.
    bool drawing = false;
    bool keptUVs() const { return keepFaces && !drawing; }
    // With readTags the comments of our export that name a tagged point ("# point N: NAME"
    // before its v line) are read: not for the import, which moves points alone.
    bool readTags = true;
    // The large tables as the working model's arrays are held.
    Table<Vertex> points; // as the file has them
    Table<float> uvs;     // u, v pairs; when kept
    Table<std::uint32_t> cornerPoint,
        cornerUV; // from 0; cornerUV kNone without vt; either may hold only the face being read
    Table<ObjFace> faces;                           // with keepFaces, but for a drawing
    Table<std::uint32_t> faceStarts, faceMaterials; // for a drawing: its first corner, its material
    std::size_t uvCount = 0, faceCount = 0;
    std::vector<std::uint8_t> usedPoint; // per point: 1 where a face uses it
    // The faces by their shapes.
    bool hasUV = false; // some face gives texture coordinates
    std::uint32_t mostCorners = 0, triangles = 0, quads = 0, moreCorners = 0, fewerCorners = 0;
    std::uint64_t corners = 0;
    std::vector<ObjFace> wideFaces; // with more corners than a polygon holds
    // The faces of each material: what makes a surface of it.
    struct Use {
        std::uint32_t faces = 0;
        bool smooth = false, flat = false;
    };
    std::vector<Use> uses;              // of materials, by number
    Use noMaterial;                     // faces before any usemtl
    std::vector<std::string> materials; // names of usemtl, in the order of first use
    NameNumbers materialNumbers;        // of the names above
    struct Library {
        std::string name;
        std::uint32_t line;
        std::uint64_t offset;
    };
    std::vector<Library> libraries; // one for each mtllib statement
    // References too large for the corner tables (no file we read has so many points), as
    // written, by the corner of the face being read; the table holds kTooLarge there.
    static constexpr std::uint32_t kTooLarge = kNone - 1;
    std::unordered_map<std::uint32_t, std::string> largePoints, largeUVs;
    // A reference counted from the start to a point or texture coordinate that no line
    // before it gives: checked once the file is read, in the order of the faces' corners.
    struct Forward {
        std::uint32_t face; // the face's number among those read
        std::uint32_t line, offset;
        std::uint32_t index; // or kTooLarge
        bool uv;
        std::string written; // the number as written, for kTooLarge
    };
    std::vector<Forward> forward;
    // The levels of detail: each kept face's (LevelOfName of the o or g line before it, 0
    // for none), bit n of levels for each level n up to kMaxMeshes that has faces, and the
    // first group whose faces have no level (no name: the faces before any o or g line) and
    // the first that names a level past kMaxMeshes.
    Table<std::uint8_t> faceLevels;
    std::uint32_t levels = 0;
    struct Group {
        std::string name;
        std::uint32_t line = 0;
        std::uint64_t offset = 0;
    };
    std::optional<Group> unleveled, pastLevels;
    // The tag names that comments give, in the file's order: each to the point of the v line
    // after it, as the .mod names it. At most kMaxTagPoints are kept, those past it counted.
    struct TagComment {
        std::uint32_t point;
        std::string name;    // as the .mod holds it
        std::string written; // as the comment gives it
        std::uint32_t line;
        std::uint64_t offset;
    };
    std::vector<TagComment> tagComments;
    std::size_t tagCommentsPast = 0;
};

// The notes and problems of a reading. A file of broken lines would otherwise hold one per
// line in memory: past a limit they are only counted.
class Findings {
  public:
    explicit Findings(std::vector<Diagnostic>& list) : list_(list) {}
    void problem(const std::string& file, std::uint32_t line, std::uint64_t offset,
                 std::string text) {
        add(found(Severity::Error, file, line, offset, std::move(text)));
    }
    void note(const std::string& file, std::uint32_t line, std::uint64_t offset, std::string text) {
        add(found(Severity::Warning, file, line, offset, std::move(text)));
    }
    bool refused() const { return refused_; }
    // Closes the list with the count of those beyond the limit.
    void finish(const std::string& file);

  private:
    static constexpr std::size_t kMaxListed = 10000;
    static Diagnostic found(Severity severity, const std::string& file, std::uint32_t line,
                            std::uint64_t offset, std::string text, std::size_t count = 1) {
        return {severity, file, offset, line, {}, std::move(text), count};
    }
    void add(Diagnostic p);
    std::vector<Diagnostic>& list_;
    std::size_t unlisted_ = 0;
    bool refused_ = false;
};

// Reads the OBJ statements of f into d, and gives the text back (ReleaseInput): every
// reader of an OBJ reads its text once.
void ParseOBJ(File& f, ObjData& d, Findings& findings);

// Prints the first problem of a refused reading, or else the notes of the reading.
void Tell(Report& report, const std::vector<Diagnostic>& found, const File& file);

} // namespace kw::objtext
