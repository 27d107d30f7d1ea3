/*
 * Words a problem for printing, with the caller's path where it names no file and no byte where
 * none is known.
 */
#include "examine/examine.h"

namespace kw::examine {

std::string ProblemLine(const std::string& path, const Diagnostic& p) {
    return (p.file.empty() ? path : p.file) + ": " + ProblemText(p);
}

std::string ProblemText(const Diagnostic& p) {
    if (p.byte == kNoByte) return p.item + ": " + p.message;
    return "byte " + std::to_string(p.byte) + ": " + p.item + ": " + p.message;
}

} // namespace kw::examine
