#include "model/model.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

namespace kw {

void ReleaseWorkingModel(WorkingModel& wm) {
    Release(wm.ppolys);
    Release(wm.pvertices);
    Release(wm.pface);
    Release(wm.pvertex);
    Release(wm.pUVCVU); // the texture coordinates serve only the job that read them
    Release(wm.pUVCVV);
}

// ---- colours -----------------------------------------------------------------------------------

float SRGBByteToLinear(std::uint8_t byte) {
    const double s = byte / 255.0;
    return static_cast<float>(s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4));
}

std::uint8_t LinearToSRGBByte(double linear) {
    if (!(linear > 0)) return 0; // NaN too
    if (linear >= 1) return 255;
    const double s =
        linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::clamp(std::lround(s * 255.0), 0L, 255L));
}

std::array<float, 3> ExportedLinearColour(const std::uint8_t bytes[4], bool textured) {
    if (textured) return {1.0f, 1.0f, 1.0f};
    return {SRGBByteToLinear(bytes[0]), SRGBByteToLinear(bytes[1]), SRGBByteToLinear(bytes[2])};
}

std::array<std::uint8_t, 4> CreatedColour(const std::uint8_t fileBytes[3],
                                          const std::uint8_t* modBytes, bool textured) {
    std::array<std::uint8_t, 4> out{fileBytes[0], fileBytes[1], fileBytes[2], 0};
    if (modBytes == nullptr) return out;
    out[3] = modBytes[3];
    // Compared as bytes, so that a modeller that writes the same colour back with other
    // digits still leaves it unedited.
    bool unedited = true;
    for (int c = 0; c < 3; ++c)
        unedited = unedited && fileBytes[c] == (textured ? 0xFF : modBytes[c]);
    if (unedited)
        for (int c = 0; c < 3; ++c)
            out[static_cast<std::size_t>(c)] = modBytes[c];
    return out;
}

// ---- image names -----------------------------------------------------------------------------

std::string ImageBaseName(const std::string& entry, const char* separators) {
    // A separator at position 0 does not count: the first character is always taken.
    std::size_t start = 0;
    for (std::size_t k = entry.size(); k-- > 1;) {
        if (std::strchr(separators, entry[k]) != nullptr && entry[k] != '\0') {
            start = k + 1;
            break;
        }
    }
    std::size_t end = start;
    if (end < entry.size()) ++end;
    while (end < entry.size() && entry[end] != '.')
        ++end;
    return entry.substr(start, end - start);
}

void RecordImageName(ModelInfo& info, std::uint32_t surface, const std::string& base) {
    // Offsets start at 1, after the pool's leading zero byte: "wood" gets 1, then "NULL" gets 6
    // and stringsSize becomes 11.
    std::uint32_t offset = 1, d = 0;
    for (; d < info.nImages; ++d) {
        const ImageInfo& known = info.imageInfo[d];
        if (static_cast<std::size_t>(known.nameLength) == base.size() &&
            std::memcmp(info.imageNames[d], base.data(), base.size()) == 0)
            break;
        offset += static_cast<std::uint32_t>(known.nameLength) + 1;
    }
    if (d == info.nImages) {
        std::memcpy(info.imageNames[d], base.data(), base.size());
        info.imageInfo[d].nameLength = static_cast<std::int32_t>(base.size());
        info.imageInfo[d].firstSurface = static_cast<std::int32_t>(surface);
        info.stringsSize = offset + static_cast<std::uint32_t>(base.size()) + 1;
        ++info.nImages;
    }
    info.surfTexture[surface] = offset;
    // Since no offset is 0, 0 can mean not yet set.
    if (base == "NULL" && info.nullTexture == 0) info.nullTexture = offset;
}

} // namespace kw

namespace kw {

int LevelOfName(std::string_view name) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Blender names a copy NAME.001: the copy of a level is that level.
    if (name.size() > 4 && name[name.size() - 4] == '.' &&
        std::all_of(name.end() - 3, name.end(), digit))
        name.remove_suffix(4);
    std::size_t digits = 0;
    while (digits < name.size() && digit(name[name.size() - 1 - digits]))
        ++digits;
    constexpr std::string_view kMark = "_lod";
    if (digits == 0 || name.size() < digits + kMark.size()) return 0;
    const std::string_view mark = name.substr(name.size() - digits - kMark.size(), kMark.size());
    for (std::size_t k = 0; k < kMark.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(mark[k])) != kMark[k]) return 0;
    // A number past the levels a .mod holds, or 0, reads as one more than the most: refused.
    constexpr int kPastLevels = kMaxMeshes + 1;
    int level = 0;
    for (char c : name.substr(name.size() - digits)) {
        level = level * 10 + (c - '0');
        if (level > kPastLevels) return kPastLevels;
    }
    return level == 0 ? kPastLevels : level; // _LOD0 is no level of ours either
}

} // namespace kw
