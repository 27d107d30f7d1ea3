#include "model/model.h"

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
    if (base == "NULL" && info.nullTexture == 0) info.nullTexture = offset;
}

} // namespace kw
