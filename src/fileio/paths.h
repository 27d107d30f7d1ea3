// The parts of a file's path: its folder's separators, its name and its extension.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>

namespace kw {

inline bool IsSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\' || c == ':';
#else
    return c == '/';
#endif
}

inline std::size_t NameStart(const std::string& path) {
    for (std::size_t k = path.size(); k > 0; --k)
        if (IsSeparator(path[k - 1])) return k;
    return 0;
}

// Where the extension starts (its dot), or the length when the name has none.
inline std::size_t ExtensionStart(const std::string& path) {
    std::size_t start = NameStart(path);
    std::size_t dot = path.rfind('.');
    return dot == std::string::npos || dot <= start ? path.size() : dot;
}

// The folder of a path, with its separator; empty for a name alone.
inline std::string FolderOf(const std::string& path) {
    return path.substr(0, NameStart(path));
}

inline std::string WithoutExtension(const std::string& path) {
    return path.substr(0, ExtensionStart(path));
}

// The name with its letters A to Z in lower case, as names of files in any letter case
// are compared.
inline std::string LowerCase(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

inline std::string LowerExtension(const std::string& path) {
    return LowerCase(path.substr(ExtensionStart(path)));
}

inline std::string InFolder(const std::string& dir, const std::string& name) {
    if (dir.empty() || IsSeparator(dir.back())) return dir + name;
    return dir + "/" + name;
}

} // namespace kw
