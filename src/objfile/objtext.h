// The statements of an OBJ file as the readings of this folder take them: the reading of
// Create New Model, info and check (reader.cpp) and the import's matching (import.cpp).
#pragma once

#include "objfile/objfile.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kw::objtext {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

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
    // The large tables as the working model's arrays are held.
    // The large tables as the working model's arrays are held.
    Table<Vertex> points; // as the file has them
    Table<float> uvs;     // u, v pairs
    Table<std::uint32_t> cornerPoint, cornerUV; // from 0; cornerUV kNone without vt
    Table<ObjFace> faces;
    std::vector<std::string> materials; // names of usemtl, in the order of first use
    std::unordered_map<std::string, std::uint32_t> materialNumbers; // of the names above
    struct Library {
        std::string name;
        std::uint32_t line;
        std::uint64_t offset;
    };
    std::vector<Library> libraries; // one for each mtllib statement
    // References too large for the corner tables (no file we read has so many points), as
    // written, by the corner; the table holds kTooLarge there.
    static constexpr std::uint32_t kTooLarge = kNone - 1;
    std::unordered_map<std::uint32_t, std::string> largePoints, largeUVs;
};

// The notes and problems of a reading. A file of broken lines would otherwise hold one per
// line in memory: past a limit they are only counted.
class Findings {
  public:
    explicit Findings(std::vector<OBJProblem>& list) : list_(list) {}
    void problem(const std::string& file, std::uint32_t line, std::uint64_t offset, std::string text) {
        add({file, line, offset, std::move(text), false});
    }
    void note(const std::string& file, std::uint32_t line, std::uint64_t offset, std::string text) {
        add({file, line, offset, std::move(text), true});
    }
    bool refused() const { return refused_; }
    // Closes the list with the count of those beyond the limit.
    void finish(const std::string& file);

  private:
    static constexpr std::size_t kMaxListed = 10000;
    void add(OBJProblem p);
    std::vector<OBJProblem>& list_;
    std::size_t unlisted_ = 0;
    bool refused_ = false;
};

// Reads the OBJ statements of f into d, and gives the text back (ReleaseInput): every
// reader of an OBJ reads its text once.
void ParseOBJ(File& f, ObjData& d, Findings& findings);

// Prints the first problem of a refused reading, or else the notes of the reading.
void Tell(const std::vector<OBJProblem>& found, const File& file);

} // namespace kw::objtext
