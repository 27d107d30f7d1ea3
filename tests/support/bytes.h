// Byte buffers for building and examining fixtures.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kwtest {

using Bytes = std::vector<std::uint8_t>;

// A copy of any block of bytes (a file's bytes in memory) to compare with a builder's.
template <class Block> Bytes copyOf(const Block& block) {
    return Bytes(block.begin(), block.end());
}

// Puts a builder's bytes into any block of bytes (a file's bytes in memory).
template <class Block> void hold(Block& block, const Bytes& bytes) {
    block.assign(bytes.begin(), bytes.end());
}

// The bytes of a text, as a file holds it.
inline Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

struct ByteWriter {
    Bytes b;
    ByteWriter& u8(std::uint8_t v) {
        b.push_back(v);
        return *this;
    }
    ByteWriter& u16le(std::uint32_t v) { return u8(std::uint8_t(v)).u8(std::uint8_t(v >> 8)); }
    ByteWriter& u32le(std::uint32_t v) { return u16le(v & 0xFFFF).u16le(v >> 16); }
    ByteWriter& f32le(float f) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        return u32le(v);
    }
    ByteWriter& u16be(std::uint32_t v) { return u8(std::uint8_t(v >> 8)).u8(std::uint8_t(v)); }
    ByteWriter& u32be(std::uint32_t v) { return u16be(v >> 16).u16be(v & 0xFFFF); }
    ByteWriter& f32be(float f) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        return u32be(v);
    }
    ByteWriter& tag(const char* t) { return raw(t, 4); }
    ByteWriter& raw(const void* p, std::size_t n) {
        // Grown, then copied into: gcc 12 at -O3 takes an insert into an empty vector for
        // a write past its end and warns.
        const std::size_t at = b.size();
        b.resize(at + n);
        if (n > 0) std::memcpy(b.data() + at, p, n);
        return *this;
    }
    ByteWriter& raw(const Bytes& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    ByteWriter& str(const std::string& s) { return raw(s.data(), s.size()); }
    ByteWriter& zeros(std::size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
    std::size_t size() const { return b.size(); }
    void patch32le(std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            b[at + k] = std::uint8_t(v >> (8 * k));
    }
    void patch32be(std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            b[at + k] = std::uint8_t(v >> (24 - 8 * k));
    }
};

inline std::uint32_t u32le(const Bytes& b, std::size_t at) {
    return std::uint32_t(b.at(at)) | std::uint32_t(b.at(at + 1)) << 8 |
           std::uint32_t(b.at(at + 2)) << 16 | std::uint32_t(b.at(at + 3)) << 24;
}
inline std::uint32_t u16le(const Bytes& b, std::size_t at) {
    return std::uint32_t(b.at(at)) | std::uint32_t(b.at(at + 1)) << 8;
}
inline std::uint32_t u32be(const Bytes& b, std::size_t at) {
    return std::uint32_t(b.at(at)) << 24 | std::uint32_t(b.at(at + 1)) << 16 |
           std::uint32_t(b.at(at + 2)) << 8 | std::uint32_t(b.at(at + 3));
}
inline std::uint32_t u16be(const Bytes& b, std::size_t at) {
    return std::uint32_t(b.at(at)) << 8 | std::uint32_t(b.at(at + 1));
}
inline float f32le(const Bytes& b, std::size_t at) {
    std::uint32_t v = u32le(b, at);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
inline Bytes slice(const Bytes& b, std::size_t at, std::size_t n) {
    return Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}
inline Bytes bytesOf(std::initializer_list<int> list) {
    Bytes b;
    for (int v : list)
        b.push_back(std::uint8_t(v));
    return b;
}
inline Bytes floatLE(float f) {
    return ByteWriter().f32le(f).b;
}
// Index of the first occurrence of a tag at or after from, or npos.
inline std::size_t findTag(const Bytes& b, const char* tag, std::size_t from = 0) {
    for (std::size_t i = from; i + 4 <= b.size(); ++i)
        if (std::memcmp(b.data() + i, tag, 4) == 0) return i;
    return std::string::npos;
}

using Point = std::array<float, 3>;

} // namespace kwtest
