// How deep a JSON text nests, measured in one pass without recursion, so that a file whose
// arrays and objects lie deeper than the reading takes is refused before the JSON parse,
// tinygltf's conversion of values and the re-written document (all recursive) meet it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kw {

// How many arrays and objects a glTF's JSON may hold one inside another, the document's own
// object counted: far beyond what any scene writes.
constexpr int kMaxJsonDepth = 64;

// Where a JSON text first opens an array or object deeper than the limit.
struct JsonTooDeep {
    std::string
        path; // the JSON path of that value, shortened in its middle ("extras[0][0] ... [0]")
    std::size_t offset; // the byte of its opening bracket, from the text's start
};

// Finds the first array or object that lies deeper than maxDepth in text, or nothing.
// Brackets inside strings are not counted, escapes included; text that is no valid JSON is
// measured as far as it goes and left for the parse to refuse.
std::optional<JsonTooDeep> FindJsonTooDeep(std::string_view text, int maxDepth = kMaxJsonDepth);

} // namespace kw
