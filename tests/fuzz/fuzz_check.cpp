// info and check over any bytes: the first byte chooses the format (a .mod, an .lwo or an
// OBJ, by its value modulo 3), the rest is the file. The walk never reads past the bytes,
// leaves a model's and an object's bytes as they were (an OBJ's text is given back as it is
// read), and its facts print as text and as JSON.
#include "cli/facts_json.h"
#include "examine/examine.h"
#include "formats/formats.h"
#include "fileio/text.h"
#include "harness.h"

#include <nlohmann/json.hpp>

#include <algorithm>

using namespace kwfuzz;

namespace {

constexpr const char* kFormats[] = {"mod", "lwo", "obj"};
// An OBJ's material library is looked for beside it: here there is none to find.
constexpr const char* kNames[] = {"f.mod", "f.lwo", "/nonexistent/f.obj"};

void fixSizes(std::uint8_t* data, std::size_t size) {
    if (size < 2) return;
    if (data[0] % 3 == 0) fixModSizes(data + 1, size - 1);
    if (data[0] % 3 == 1) fixLwoSizes(data + 1, size - 1);
}

} // namespace

KW_FUZZ_QUIET_TARGET()

KW_FUZZ_SIZE_FIXING_MUTATOR(fixSizes)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int which = data[0] % 3;
    auto file = memFile(data + 1, size - 1, kw::FileKind::Input, kNames[which]);
    kw::Report report;
    kw::examine::Findings found = kw::formats::Named(kFormats[which])->examine(report, *file);
    // An OBJ's text is given back as it is read; the other walks leave the bytes alone.
    KW_FUZZ_CHECK(which == 2 ? file->bytes.empty() : sameBytes(file->bytes, data + 1, size - 1));
    // The facts as text are UTF-8 lines whatever the names hold; as JSON they are a document
    // of UTF-8 strings (its writing throws at a string that is not).
    const std::string text = found.facts->Text();
    KW_FUZZ_CHECK(!text.empty() && kw::IsUtf8(text));
    KW_FUZZ_CHECK(std::none_of(text.begin(), text.end(), [](char c) {
        return c != '\n' && static_cast<unsigned char>(c) < 0x20;
    }));
    KW_FUZZ_CHECK(nlohmann::json::accept(kw::cli::FactsJson(*found.facts)));
    for (const kw::Diagnostic& p : found.problems) {
        KW_FUZZ_CHECK(!p.item.empty() && !p.message.empty());
        KW_FUZZ_CHECK(p.byte == kw::kNoByte || p.byte <= size - 1 || !p.file.empty());
        KW_FUZZ_CHECK(!kw::examine::ProblemLine(kNames[which], p).empty());
    }
    // A model file or an object whose sizes disagree with its length is always reported.
    if (which < 2 && size - 1 < 12) KW_FUZZ_CHECK(!found.problems.empty());
    return 0;
}
