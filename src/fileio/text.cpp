/*
 * Walks bytes one UTF-8 character at a time, to test them, to show them in a line of text or to
 * cut them short. Utf8CharLength decides what a character is, and IsUtf8 and ShownText step by the
 * length it gives. CutText looks only for continuation bytes around the cut, and ShownExcerpt cuts
 * first and escapes afterwards.
 */
#include "fileio/text.h"

#include <cstdint>

namespace kw {

namespace {

bool continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The code point of the character of length n at the start of bytes (a length from
// Utf8CharLength).
std::uint32_t codePoint(std::string_view bytes, std::size_t n) {
    const auto b = [&](std::size_t k) {
        // Through unsigned char, since a plain char may be signed and would widen 0xE2 to a value
        // with all its high bits set.
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k]));
    };
    if (n == 1) return b(0);
    if (n == 2) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    // The bytes E2 82 AC give 0x2000 | 0x80 | 0x2C, which is U+20AC.
    if (n == 3) return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
}

bool control(std::uint32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

void appendHex(std::string& out, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
}

} // namespace

std::size_t Utf8CharLength(std::string_view bytes) {
    if (bytes.empty()) return 0;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) return 1;
    // The lead byte gives the length; 0xC0, 0xC1 and 0xF5 to 0xFF lead nothing UTF-8 holds.
    const std::size_t n = lead >= 0xC2 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    if (n == 0 || bytes.size() < n) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if (!continuation(static_cast<unsigned char>(bytes[k]))) return 0;
    const std::uint32_t c = codePoint(bytes, n);
    // The lead byte alone does not rule these out: E0 80 80 has the right shape but decodes to 0,
    // an overlong form.
    if (n == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) return 0;
    if (n == 4 && (c < 0x10000 || c > 0x10FFFF)) return 0;
    return n;
}

bool IsUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t n = Utf8CharLength(bytes);
        if (n == 0) return false;
        bytes.remove_prefix(n);
    }
    return true;
}

std::string ShownText(std::string_view bytes, bool keepLineEnds) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t n = Utf8CharLength(bytes);
        const std::uint32_t c = n == 0 ? 0 : codePoint(bytes, n);
        const bool plain =
            n > 0 && ((!control(c) && c != 0xFFFE && c != 0xFFFF) || (keepLineEnds && c == '\n'));
        // A byte that begins no character is escaped alone, and the reading resumes at the very
        // next byte, which may begin a good one.
        const std::size_t taken = n == 0 ? 1 : n;
        if (plain) {
            out.append(bytes.substr(0, taken));
        } else {
            for (std::size_t k = 0; k < taken; ++k)
                appendHex(out, static_cast<unsigned char>(bytes[k]));
        }
        bytes.remove_prefix(taken);
    }
    return out;
}

std::string_view CutText(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // For the bytes 61 E2 82 AC and a maxBytes of 3, the cut goes back from 3 to 1, where the lead
    // byte E2 stops it, and "a" is left.
    std::size_t cut = maxBytes;
    // A character is at most four bytes: three continuation bytes at most are given back.
    for (int k = 0; k < 3 && cut > 0 && continuation(static_cast<unsigned char>(text[cut])); ++k)
        --cut;
    if (continuation(static_cast<unsigned char>(text[cut]))) cut = maxBytes; // not UTF-8 there
    return text.substr(0, cut);
}

std::string ShownExcerpt(std::string_view text, std::size_t maxBytes) {
    const std::string_view kept = CutText(text, maxBytes);
    // maxBytes limits the bytes taken, not the result: an escaped byte shows as four characters,
    // and the dots come on top.
    return ShownText(kept) + (kept.size() < text.size() ? "..." : "");
}

} // namespace kw
