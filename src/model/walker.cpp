/*
 * Searches the bytes present for zero-terminated strings and tags, and hands over the recorded
 * problems in order of offset.
 */
#include "model/walker.h"

#include "fileio/text.h"

#include <algorithm>
#include <cstring>

namespace kw::examine {

std::string Walker::tag(std::uint64_t at) const {
    return ShownText(text(at, 4));
}

std::optional<std::uint64_t> Walker::terminated(std::uint64_t at, std::uint64_t end) const {
    // Clamped first, so an end past the buffer is allowed and the test below also catches an empty
    // range.
    end = std::min<std::uint64_t>(end, b_.size());
    if (at >= end) return std::nullopt;
    const void* zero = std::memchr(b_.data() + at, 0, static_cast<std::size_t>(end - at));
    if (zero == nullptr) return std::nullopt;
    return static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(zero) - (b_.data() + at));
}

std::optional<std::uint64_t> Walker::find(std::string_view tag, std::uint64_t from) const {
    // Each place of the tag's first byte, found by memchr, is compared whole.
    const std::size_t n = tag.size();
    for (std::uint64_t at = from; at + n <= b_.size();) {
        // The length ends the search at the last place where a whole tag still fits, which keeps
        // the memcmp inside the buffer: of 10 bytes, with n 4 and at 0, it covers 7.
        const void* hit = std::memchr(b_.data() + at, static_cast<unsigned char>(tag[0]),
                                      static_cast<std::size_t>(b_.size() - at - n + 1));
        if (hit == nullptr) return std::nullopt;
        at = static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(hit) - b_.data());
        if (std::memcmp(b_.data() + at, tag.data(), n) == 0) return at;
        ++at;
    }
    return std::nullopt;
}

std::vector<Diagnostic> Walker::problems() {
    // Stable, so that problems at one byte stay in the order they were found.
    std::stable_sort(problems_.begin(), problems_.end(),
                     [](const Diagnostic& a, const Diagnostic& b) { return a.byte < b.byte; });
    // Added after the sort, so that it stands last.
    if (unlisted_ > 0)
        problems_.push_back(Finding(Severity::Error, b_.size(), "the walk",
                                    std::to_string(unlisted_) + " more problems, not listed", {},
                                    static_cast<std::size_t>(unlisted_)));
    return problems_;
}

} // namespace kw::examine
