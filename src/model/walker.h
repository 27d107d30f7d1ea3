// What the walks of every format share: reads that name their byte order and never reach
// past the bytes present, and the problems found so far.
#pragma once

#include "keelwright/report.h"

#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kw::examine {

using Bytes = std::span<const std::uint8_t>;

// A tagged block as the walk finds it: a section of a .mod, a chunk of an .lwo.
struct Block {
    std::string tag;
    std::uint64_t at = 0;
    std::uint32_t size = 0;
    std::uint64_t end = 0; // of the content present
};

inline std::string num(std::uint64_t n) {
    return std::to_string(n);
}

// A finding at byte at (kNoByte for the file as a whole) of item; file names another file
// than the one examined, where the finding lies there.
inline Diagnostic Finding(Severity severity, std::uint64_t at, std::string item,
                          std::string message, std::string file = {}, std::size_t count = 1) {
    Diagnostic d;
    d.severity = severity;
    d.file = std::move(file);
    d.byte = at;
    d.item = std::move(item);
    d.message = std::move(message);
    d.count = count;
    return d;
}

// What check says of an object without a polygon, which create refuses.
inline constexpr const char* kNoPolygon = "no polygon; a model needs at least one";
// The same as a problem of the whole file, for the readings that name no place in it.
inline Diagnostic NoPolygonProblem() {
    return Finding(Severity::Error, kNoByte, "the whole file", kNoPolygon);
}

class Walker {
  public:
    explicit Walker(Bytes bytes) : b_(bytes) {}

    std::uint64_t size() const { return b_.size(); }
    // True when n bytes lie at offset at.
    bool has(std::uint64_t at, std::uint64_t n) const {
        return at <= b_.size() && b_.size() - at >= n;
    }
    // Bytes from at to the end of the file.
    std::uint64_t left(std::uint64_t at) const { return at < b_.size() ? b_.size() - at : 0; }

    // Each read needs has(at, width); the callers check first.
    std::uint8_t u8(std::uint64_t at) const { return b_[at]; }
    std::uint32_t u16le(std::uint64_t at) const {
        return std::uint32_t{b_[at]} | std::uint32_t{b_[at + 1]} << 8;
    }
    std::uint32_t u32le(std::uint64_t at) const { return u16le(at) | u16le(at + 2) << 16; }
    std::uint32_t u16be(std::uint64_t at) const {
        return std::uint32_t{b_[at]} << 8 | std::uint32_t{b_[at + 1]};
    }
    std::uint32_t u32be(std::uint64_t at) const { return u16be(at) << 16 | u16be(at + 2); }
    float f32le(std::uint64_t at) const { return std::bit_cast<float>(u32le(at)); }
    float f32be(std::uint64_t at) const { return std::bit_cast<float>(u32be(at)); }
    // Four bytes as text, non-printing bytes written out.
    std::string tag(std::uint64_t at) const;
    std::string_view text(std::uint64_t at, std::uint64_t n) const {
        return {reinterpret_cast<const char*>(b_.data() + at), static_cast<std::size_t>(n)};
    }
    // The length of the zero-terminated string at at, when its terminator lies before end.
    std::optional<std::uint64_t> terminated(std::uint64_t at, std::uint64_t end) const;
    // Where the four bytes of tag first stand at or after from, wherever that is.
    std::optional<std::uint64_t> find(std::string_view tag, std::uint64_t from) const;

    void problem(std::uint64_t at, std::string where, std::string what) {
        if (problems_.size() < kMaxListed)
            problems_.push_back(Finding(Severity::Error, at, std::move(where), std::move(what)));
        else
            ++unlisted_;
    }
    // The problems, in the order of their offsets, and a last one counting those beyond
    // the listed ones.
    std::vector<Diagnostic> problems();

  private:
    // A file of broken items would otherwise hold a problem per item in memory.
    static constexpr std::size_t kMaxListed = 10000;
    Bytes b_;
    std::vector<Diagnostic> problems_;
    std::uint64_t unlisted_ = 0;
};

} // namespace kw::examine
