// A structural walk over a LightWave object as we write it. Returns what is wrong, or an
// empty string.
#pragma once

#include "support/bytes.h"

#include <string>

namespace kwtest {

// One pass over the chunks, stopping at the first fault: PNTS and SRFS leave counts that POLS then
// checks its indices against, so both must come before it. SURF contents are skipped unread.
inline std::string CheckLwo(const Bytes& b) {
    if (b.size() < 12 || findTag(b, "FORM") != 0 || findTag(b, "LWOB") != 8)
        return "no FORM/LWOB header";
    if (u32be(b, 4) != b.size() - 8) return "FORM size is not the file length minus 8";
    std::size_t at = 12;
    std::uint32_t points = 0, surfaces = 0;
    bool havePoints = false, haveSurfaces = false;
    while (at < b.size()) {
        if (b.size() - at < 8) return "a chunk header runs past the end";
        std::string tag(b.begin() + long(at), b.begin() + long(at + 4));
        std::uint32_t size = u32be(b, at + 4);
        std::size_t data = at + 8;
        // The header check above keeps this subtraction from wrapping below zero.
        if (size > b.size() - data) return tag + " runs past the end of the file";
        if (tag == "PNTS") {
            if (size % 12 != 0) return "PNTS does not hold 12 bytes per point";
            points = size / 12;
            havePoints = true;
        } else if (tag == "SRFS") {
            for (std::size_t k = data; k < data + size;) {
                std::size_t len = 0;
                while (k + len < data + size && b[k + len] != 0)
                    ++len;
                // A name takes its terminator and a pad to even length: two letters or three both
                // fill 4 bytes.
                k += len + 1 + ((len + 1) % 2);
                ++surfaces;
            }
            haveSurfaces = true;
        } else if (tag == "POLS") {
            if (!havePoints || !haveSurfaces) return "POLS before PNTS or SRFS";
            std::size_t k = data;
            while (k < data + size) {
                if (data + size - k < 2) return "polygon runs past POLS";
                std::uint32_t n = u16be(b, k);
                // Count, n indices and surface number, two bytes each: a triangle needs 10.
                if (data + size - k < 4 + 2 * n) return "polygon runs past POLS";
                for (std::uint32_t c = 0; c < n; ++c)
                    if (u16be(b, k + 2 + 2 * c) >= points) return "polygon index beyond the points";
                std::uint32_t s = u16be(b, k + 2 + 2 * n);
                // Surface numbers start at 1, so 0 is refused.
                if (s < 1 || s > surfaces) return "polygon surface names no SRFS entry";
                k += 4 + 2 * n;
            }
        } else if (tag != "SURF") {
            return "unexpected chunk " + tag;
        }
        // An odd chunk has a pad byte its size leaves out: size 5 advances 6.
        at = data + size + (size % 2);
    }
    // A last odd chunk without its pad puts at one past the end.
    return at == b.size() ? "" : "chunks do not tile the file";
}

} // namespace kwtest
