// Image files built byte by byte, for the textures' tests: BMP of each depth and direction,
// run-length coded BMP, Targa of each kind and origin, and PNG (its deflate stream stored,
// not compressed). Every picture's pixels differ from row to row and from column to column,
// so that a flip or a mirror shows.
#pragma once

#include "support/bytes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kwtest {

using Rgb = std::array<std::uint8_t, 3>;

// The colour of pixel (x, y) of a test picture, y from the top: apart for every pixel of a
// picture up to 8 on a side.
inline Rgb PictureColour(std::uint32_t x, std::uint32_t y) {
    return {static_cast<std::uint8_t>(20 + 29 * x), static_cast<std::uint8_t>(30 + 27 * y),
            static_cast<std::uint8_t>(240 - 13 * x - 17 * y)};
}

struct Picture {
    std::uint32_t width = 3, height = 2;
    Rgb at(std::uint32_t x, std::uint32_t y) const { return PictureColour(x, y); }
};

// A BMP of 24 or 32 bits (BI_RGB), or 8 bits with a palette holding each pixel's colour;
// bottom-up unless topDown (a negative height).
inline Bytes Bmp(const Picture& p, int bits, bool topDown = false) {
    ByteWriter pixels;
    const std::uint32_t paletteSize = bits == 8 ? p.width * p.height : 0;
    for (std::uint32_t r = 0; r < p.height; ++r) {
        const std::uint32_t y = topDown ? r : p.height - 1 - r;
        const std::size_t start = pixels.b.size();
        for (std::uint32_t x = 0; x < p.width; ++x) {
            if (bits == 8) {
                pixels.u8(static_cast<std::uint8_t>(y * p.width + x));
                continue;
            }
            const Rgb c = p.at(x, y);
            pixels.u8(c[2]).u8(c[1]).u8(c[0]);
            if (bits == 32) pixels.u8(255);
        }
        while ((pixels.b.size() - start) % 4 != 0)
            pixels.u8(0);
    }
    const std::uint32_t dataAt = 54 + paletteSize * 4;
    ByteWriter w;
    w.u8('B').u8('M').u32le(dataAt + static_cast<std::uint32_t>(pixels.b.size())).u32le(0);
    w.u32le(dataAt).u32le(40).u32le(p.width);
    w.u32le(topDown ? static_cast<std::uint32_t>(-static_cast<std::int32_t>(p.height)) : p.height);
    w.u16le(1).u16le(static_cast<std::uint32_t>(bits)).u32le(0);
    w.u32le(static_cast<std::uint32_t>(pixels.b.size())).u32le(2835).u32le(2835);
    w.u32le(paletteSize).u32le(0);
    for (std::uint32_t k = 0; k < paletteSize; ++k) {
        const Rgb c = p.at(k % p.width, k / p.width);
        w.u8(c[2]).u8(c[1]).u8(c[0]).u8(0);
    }
    w.b.insert(w.b.end(), pixels.b.begin(), pixels.b.end());
    return w.b;
}

// A run-length coded BMP of 8 bits (or 4, with bits 4) a pixel: each row's first pixel as a
// run of one, the rest as literal indices where there are three or more, else runs of one.
inline Bytes RleBmp(const Picture& p, int bits = 8) {
    const std::uint32_t paletteSize = p.width * p.height; // at most 16 for 4 bits
    ByteWriter data;
    for (std::uint32_t r = 0; r < p.height; ++r) {
        const std::uint32_t y = p.height - 1 - r;
        auto index = [&](std::uint32_t x) { return static_cast<std::uint8_t>(y * p.width + x); };
        data.u8(1).u8(bits == 4 ? static_cast<std::uint8_t>(index(0) << 4) : index(0));
        const std::uint32_t rest = p.width - 1;
        if (rest >= 3) {
            data.u8(0).u8(static_cast<std::uint8_t>(rest));
            std::size_t bytes = 0;
            for (std::uint32_t x = 1; x < p.width; ++x) {
                if (bits == 8) {
                    data.u8(index(x)), ++bytes;
                } else if ((x - 1) % 2 == 0) {
                    const std::uint8_t next = x + 1 < p.width ? index(x + 1) : 0;
                    data.u8(static_cast<std::uint8_t>(index(x) << 4 | next)), ++bytes;
                }
            }
            if (bytes % 2 != 0) data.u8(0);
        } else {
            for (std::uint32_t x = 1; x < p.width; ++x)
                data.u8(1).u8(bits == 4 ? static_cast<std::uint8_t>(index(x) << 4) : index(x));
        }
        data.u8(0).u8(0); // the end of the row
    }
    data.u8(0).u8(1); // the end of the picture
    const std::uint32_t dataAt = 54 + paletteSize * 4;
    ByteWriter w;
    w.u8('B').u8('M').u32le(dataAt + static_cast<std::uint32_t>(data.b.size())).u32le(0);
    w.u32le(dataAt).u32le(40).u32le(p.width).u32le(p.height);
    w.u16le(1).u16le(static_cast<std::uint32_t>(bits)).u32le(bits == 4 ? 2 : 1);
    w.u32le(static_cast<std::uint32_t>(data.b.size())).u32le(2835).u32le(2835);
    w.u32le(paletteSize).u32le(0);
    for (std::uint32_t k = 0; k < paletteSize; ++k) {
        const Rgb c = p.at(k % p.width, k / p.width);
        w.u8(c[2]).u8(c[1]).u8(c[0]).u8(0);
    }
    w.b.insert(w.b.end(), data.b.begin(), data.b.end());
    return w.b;
}

enum class TgaKind { TrueColour = 2, RunLength = 10, ColourMapped = 1, Grey = 3 };

// A Targa of 24 bits (8 for colour-mapped and grey), its origin at the bottom left, or at
// the top with topOrigin, at the right with rightOrigin.
inline Bytes Tga(const Picture& p, TgaKind kind, bool topOrigin = false, bool rightOrigin = false) {
    const bool mapped = kind == TgaKind::ColourMapped, grey = kind == TgaKind::Grey;
    ByteWriter w;
    w.u8(0).u8(mapped ? 1 : 0).u8(static_cast<std::uint8_t>(kind));
    w.u16le(0).u16le(mapped ? p.width * p.height : 0).u8(mapped ? 24 : 0);
    w.u16le(0).u16le(0).u16le(p.width).u16le(p.height);
    w.u8(mapped || grey ? 8 : 24);
    w.u8(static_cast<std::uint8_t>((topOrigin ? 0x20 : 0) | (rightOrigin ? 0x10 : 0)));
    if (mapped)
        for (std::uint32_t k = 0; k < p.width * p.height; ++k) {
            const Rgb c = p.at(k % p.width, k / p.width);
            w.u8(c[2]).u8(c[1]).u8(c[0]);
        }
    for (std::uint32_t r = 0; r < p.height; ++r) {
        const std::uint32_t y = topOrigin ? r : p.height - 1 - r;
        for (std::uint32_t k = 0; k < p.width; ++k) {
            const std::uint32_t x = rightOrigin ? p.width - 1 - k : k;
            const Rgb c = p.at(x, y);
            if (kind == TgaKind::RunLength) w.u8(0); // a raw packet of one pixel
            if (mapped) {
                w.u8(static_cast<std::uint8_t>(y * p.width + x));
            } else if (grey) {
                w.u8(c[0]);
            } else {
                w.u8(c[2]).u8(c[1]).u8(c[0]);
            }
        }
    }
    return w.b;
}

inline std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t k = 0; k < size; ++k) {
        crc ^= data[k];
        for (int b = 0; b < 8; ++b)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// A PNG of 8-bit RGB, its pixels in stored deflate blocks.
inline Bytes Png(const Picture& p) {
    Bytes raw;
    for (std::uint32_t y = 0; y < p.height; ++y) {
        raw.push_back(0); // no filter
        for (std::uint32_t x = 0; x < p.width; ++x) {
            const Rgb c = p.at(x, y);
            raw.insert(raw.end(), c.begin(), c.end());
        }
    }
    Bytes z{0x78, 0x01};
    for (std::size_t at = 0; at < raw.size() || at == 0;) {
        const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
        const bool last = at + n >= raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(n)), z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n)), z.push_back(static_cast<std::uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        if (last) break;
    }
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : raw)
        a = (a + v) % 65521, b = (b + a) % 65521;
    const std::uint32_t adler = b << 16 | a;
    for (int s = 24; s >= 0; s -= 8)
        z.push_back(static_cast<std::uint8_t>(adler >> s));
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&out](const char* type, const Bytes& body) {
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(static_cast<std::uint8_t>(body.size() >> s));
        const std::size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), body.begin(), body.end());
        const std::uint32_t crc = Crc32(out.data() + start, out.size() - start);
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(static_cast<std::uint8_t>(crc >> s));
    };
    Bytes header;
    for (std::uint32_t v : {p.width, p.height})
        for (int s = 24; s >= 0; s -= 8)
            header.push_back(static_cast<std::uint8_t>(v >> s));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, no filter, no interlace
    chunk("IHDR", header);
    chunk("IDAT", z);
    chunk("IEND", {});
    return out;
}

} // namespace kwtest
