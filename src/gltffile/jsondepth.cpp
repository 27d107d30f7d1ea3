#include "gltffile/jsondepth.h"

#include "fileio/text.h"

#include <algorithm>
#include <vector>

namespace kw {

namespace {

constexpr std::size_t kMaxKeyShown = 32; // a key's bytes kept for the path
constexpr std::size_t kPathHead = 4;     // steps of a long path shown before the "..."
constexpr std::size_t kPathTail = 2;     // and after it

// One open array or object: the step that leads from it to the value being read.
struct Level {
    bool object = false;
    bool keyNext = false; // an object's next string is a key
    std::size_t index = 0;
    std::string key;
};

// A key as a path shows it: as every name of a message shows, and a long key cut at a whole
// character.
std::string keyShown(std::string_view raw) {
    return ShownExcerpt(raw, kMaxKeyShown);
}

// Adds a step to path as the reading's paths write it: .key, or ["key"] for a key that is
// not a plain word.
void addStep(std::string& path, const Level& level) {
    if (!level.object) {
        path.append("[").append(std::to_string(level.index)).append("]");
        return;
    }
    const bool word =
        !level.key.empty() && std::all_of(level.key.begin(), level.key.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_';
        });
    if (!word)
        path.append("[\"").append(level.key).append("\"]");
    else
        path.append(path.empty() ? "" : ".").append(level.key);
}

std::string pathOf(const std::vector<Level>& levels) {
    std::string path;
    const std::size_t n = levels.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (n > kPathHead + kPathTail + 1 && i == kPathHead) {
            path += " ... ";
            i = n - kPathTail - 1;
            continue;
        }
        addStep(path, levels[i]);
    }
    return path;
}

} // namespace

std::optional<JsonTooDeep> FindJsonTooDeep(std::string_view text, int maxDepth) {
    std::vector<Level> levels;
    const std::size_t limit = maxDepth > 0 ? static_cast<std::size_t>(maxDepth) : 0;
    levels.reserve(limit);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '"': {
            const std::size_t start = ++i;
            while (i < text.size() && text[i] != '"')
                i += text[i] == '\\' ? 2 : 1;
            if (i >= text.size())
                return std::nullopt; // the string runs to the end: the parse says so
            if (!levels.empty() && levels.back().object && levels.back().keyNext) {
                levels.back().key = keyShown(text.substr(start, i - start));
                levels.back().keyNext = false;
            }
            break;
        }
        case '[':
        case '{':
            if (levels.size() >= limit) return JsonTooDeep{pathOf(levels), i};
            levels.push_back({c == '{', c == '{', 0, {}});
            break;
        case ']':
        case '}':
            if (!levels.empty()) levels.pop_back();
            break;
        case ',':
            if (!levels.empty()) {
                if (levels.back().object)
                    levels.back().keyNext = true;
                else
                    ++levels.back().index;
            }
            break;
        default:
            break;
        }
    }
    return std::nullopt;
}

} // namespace kw
