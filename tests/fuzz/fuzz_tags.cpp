// The tags command's edits over any .mod and any tags file: a 2-byte length, the tags
// file's text of that length, and the .mod. The lines are set, then HardPoint1 and b1 are
// moved and KW renamed; the edits never read past the bytes, leave the .mod's bytes as they
// were, and give bytes only when check passes them.
#include "harness.h"
#include "jobs/tags.h"

using namespace kwfuzz;

KW_FUZZ_QUIET_TARGET()

namespace {

std::size_t textLength(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t n = std::size_t(data[0]) | std::size_t(data[1]) << 8;
    return n < size - 2 ? n : size - 2;
}

} // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    const std::size_t n = textLength(data, size);
    if (size >= 2) fixModSizes(data + 2 + n, size - 2 - n);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t n = textLength(data, size);
    const std::uint8_t* modBytes = data + 2 + n;
    const std::size_t modSize = size - 2 - n;
    kw::Report report;
    std::optional<std::vector<kw::TagsFileLine>> lines = kw::TagsFileLines(
        report, "f.tags", std::string_view(reinterpret_cast<const char*>(data + 2), n));
    std::vector<kw::TagEdit> edits;
    if (lines) edits.push_back({kw::TagEdit::Kind::From, "f.tags", "", {}, std::move(*lines)});
    edits.push_back({kw::TagEdit::Kind::Set, "HardPoint1", "", {1, 2, 3}});
    edits.push_back({kw::TagEdit::Kind::Set, "b1", "", {0, 0, 0}});
    edits.push_back({kw::TagEdit::Kind::Rename, "KW", "KW_1_9pivot", {}});
    auto mod = memFile(modBytes, modSize, kw::FileKind::Update, "f.mod");
    const std::optional<kw::ByteBlock> edited = kw::EditedTags(report, *mod, edits);
    KW_FUZZ_CHECK(sameBytes(mod->bytes, modBytes, modSize));
    if (edited) {
        auto made = memFile(edited->data(), edited->size(), kw::FileKind::Input, "f.mod");
        kw::Report unheard;
        KW_FUZZ_CHECK(kw::formats::Named("mod")->examine(unheard, *made).problems.empty());
    }
    return 0;
}
