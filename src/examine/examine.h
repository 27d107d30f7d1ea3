// Looking inside a model file or an object without changing it: the facts that info shows
// and the problems that check reports. Every read is bounds-checked against the bytes
// present, and a walk goes on past a problem wherever the layout still tells it where the
// next item lies.
#pragma once

#include "fileio/fileio.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kw {
struct GLTFReading;
struct OBJSummary;
} // namespace kw

namespace kw::examine {

enum class Format { Mod, Lwo, Obj, Gltf };

// The offset of a problem of the file as a whole (a count beyond what a model holds).
constexpr std::uint64_t kWholeFile = UINT64_MAX;

// One inconsistency: the byte offset it was found at, the section and item, and what is
// wrong.
struct Problem {
    std::uint64_t offset = 0;
    std::string where;
    std::string what;
    std::string file = {}; // when it lies in another file than the one examined (an OBJ's MTL)
};

struct Findings {
    nlohmann::ordered_json facts;  // what info shows; its text and JSON forms come from here
    std::vector<Problem> problems; // in the order of their offsets
    std::vector<Problem> warnings =
        {}; // what the game takes but a user may not mean (two tags of one name)
};

// Walks a file's bytes; an OBJ's material libraries are read from beside it, by its name.
// The file's name is the one the facts and the problems give. An OBJ's text is given back
// as it is read (the file holds no bytes afterwards); the other kinds are left as they are.
Findings Examine(Format format, File& file);

// A glTF's findings from the model that ReadGLTF read from it (with corners or without), for
// a job that goes on to use the model.
Findings ExamineGltf(File& file, const GLTFReading& reading);
// An OBJ's findings from its summary (ReadOBJ), size the bytes it held before.
Findings ExamineObj(File& obj, std::size_t size, const OBJSummary& summary);

// The facts as lines of text: names as ShownText shows them.
std::string FactsText(const nlohmann::ordered_json& facts);
// The facts as one JSON document: each name a JSON string of its text (control characters
// escaped as JSON escapes them); a name that is not UTF-8 has U+FFFD for each byte that is
// not, and beside it a member of its key and "Hex" with all its bytes in hexadecimal.
std::string FactsJson(const nlohmann::ordered_json& facts);

// A problem as check prints it: "PATH: byte N: WHERE: WHAT", PATH the file's or the one
// the problem names; without "byte N" for the file as a whole.
std::string ProblemLine(const std::string& path, const Problem& problem);

} // namespace kw::examine
