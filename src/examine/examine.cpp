#include "examine/examine.h"

namespace kw::examine {

std::string ProblemLine(const std::string& path, const Diagnostic& p) {
    const std::string& file = p.file.empty() ? path : p.file;
    if (p.byte == kNoByte) return file + ": " + p.item + ": " + p.message;
    return file + ": byte " + std::to_string(p.byte) + ": " + p.item + ": " + p.message;
}

} // namespace kw::examine
