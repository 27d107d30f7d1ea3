#include "examine/examine.h"

#include <type_traits>

namespace kw::examine {

Findings Examine(Report& report, Format format, File& file) {
    switch (format) {
    case Format::Mod:
        return Widened(ExamineMod(file.name, file.bytes));
    case Format::Lwo:
        return Widened(ExamineLwo(file.name, file.bytes));
    case Format::Gltf:
        return Widened(ExamineGltf(file, ReadGLTF(report, file, {Keep::Facts})));
    case Format::Obj:
        break;
    }
    const std::size_t size = file.bytes.size(); // before the reading gives the text back
    return Widened(ExamineObj(file, size, ReadOBJ(report, file, {Keep::Facts}).summary));
}

std::string FactsText(const Facts& facts) {
    return std::visit(
        [](const auto& f) {
            using F = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<F, ModFacts>)
                return ModText(f);
            else if constexpr (std::is_same_v<F, LwoFacts>)
                return LwoText(f);
            else if constexpr (std::is_same_v<F, ObjFacts>)
                return ObjText(f);
            else
                return GltfText(f);
        },
        facts);
}

std::string ProblemLine(const std::string& path, const Diagnostic& p) {
    const std::string& file = p.file.empty() ? path : p.file;
    if (p.byte == kNoByte) return file + ": " + p.item + ": " + p.message;
    return file + ": byte " + std::to_string(p.byte) + ": " + p.item + ": " + p.message;
}

} // namespace kw::examine
