// Reading a LightWave object into the working model.
//
// Every big-endian field is read in place (reversed, read, reversed back), so the file's
// bytes are the same afterwards. No read runs past the end of the file and no table is
// filled past its capacity: a file that does not fit is refused with a message that names
// what does not fit and where.
#include "lwofile/lwofile.h"
#include "lwofile/lwoformat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

namespace kw {

namespace {

// Reads a chunk's size field and checks that the chunk lies inside the file.
bool readChunkSize(Report& report, File& lwo, const char tag[4], std::uint32_t& size) {
    if (!ReadFieldBE32(lwo, size) || size > Remaining(lwo)) {
        report.Error("ERROR: The %.4s section of %s claims %u bytes, but only %u follow.\n", tag,
                     lwo.name.c_str(), size, Remaining(lwo));
        return false;
    }
    return true;
}

// Reads a zero-terminated string of at most maxChars characters and, when it has an even
// number of characters, passes over the pad byte that keeps stored names even. byteCount
// grows by every byte consumed.
enum class NameRead { Ok, TooLong, PastEnd };
NameRead readName(File& lwo, std::uint32_t maxChars, std::string& name, std::uint32_t& byteCount) {
    name.clear();
    for (;;) {
        std::uint8_t c;
        if (!ReadU8(lwo, c)) return NameRead::PastEnd;
        ++byteCount;
        if (c == 0) break;
        if (name.size() == maxChars) return NameRead::TooLong;
        name.push_back(static_cast<char>(c));
    }
    if (name.size() % 2 == 0) {
        SkipBytes(lwo, 1);
        ++byteCount;
    }
    return NameRead::Ok;
}

constexpr std::uint32_t kNoLimit = 0xFFFFFFFFu;

} // namespace

// ---- points --------------------------------------------------------------------------------

Step ReadPointsChunk(Report& report, WorkingModel& wm, File& lwo, Table<Vertex>& points,
                     const char* allocFailMessage) {
    if (!FindSection(report, kFromStart, 1, lwo, lwo::kTagPNTS)) return Step::Missing;
    std::uint32_t size;
    if (!readChunkSize(report, lwo, lwo::kTagPNTS, size)) return Step::Refused;
    std::uint32_t count = size / lwo::kPointBytes; // bytes past the last whole point are not read
    if (!Allocate(report, wm, points, count, allocFailMessage)) return Step::Refused;
    for (std::uint32_t i = 0; i < count; ++i) {
        Vertex& v = points[i];
        ReadFieldBEF32(lwo, v.x);
        ReadFieldBEF32(lwo, v.y);
        ReadFieldBEF32(lwo, v.z);
        // Normals and the game's bounds are computed from the points: one that is not a
        // number would spoil the whole model.
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            report.Error(
                "ERROR: Point %u of the PNTS section in %s (counting from 0) has a coordinate that is "
                "not a finite number: %g, %g, %g.\n",
                i, lwo.name.c_str(), static_cast<double>(v.x), static_cast<double>(v.y),
                static_cast<double>(v.z));
            return Step::Refused;
        }
    }
    return Step::Ok;
}

// ---- polygons ------------------------------------------------------------------------------

namespace {

// The working model's table, or a drawing's mesh (each surface n as material n - 1).
template <class Polys>
Step readPolygonsChunk(Report& report, WorkingModel& wm, File& lwo, int origin,
                       std::uint32_t nVertices, Polys& polys, const char* allocFailMessage) {
    constexpr bool bare = std::is_same_v<Polys, Mesh>;
    if (!FindSection(report, origin, 1, lwo, lwo::kTagPOLS)) return Step::Missing;
    std::uint32_t size;
    if (!readChunkSize(report, lwo, lwo::kTagPOLS, size)) return Step::Refused;

    // Counting pass: the polygon block is sized before anything is read into it. Every
    // polygon must have at most kMaxCorners corners and end inside the chunk, so that the seek back
    // below lands on the first polygon again.
    std::uint32_t byteCount = 0, polyCount = 0, maxCorners = 0;
    std::size_t corners = 0;
    while (byteCount < size) {
        std::uint32_t n = 0;
        if (size - byteCount < 2 || !ReadFieldBE16(lwo, n) || n > kMaxCorners ||
            size - byteCount < 2 + 2 * n + 2) {
            if (n > kMaxCorners)
                report.Error("ERROR: Polygon %u of the POLS section in %s has %u corners; at most "
                             "%d fit.\n",
                             polyCount + 1, lwo.name.c_str(), n, kMaxCorners);
            else
                report.Error("ERROR: Polygon %u of the POLS section in %s runs past the section's "
                             "size of %u bytes.\n",
                             polyCount + 1, lwo.name.c_str(), size);
            return Step::Refused;
        }
        SkipBytes(lwo, 2 * std::int64_t{n} + 2);
        byteCount += 2 + 2 * n + 2;
        ++polyCount;
        maxCorners = std::max(maxCorners, n);
        corners += n;
    }
    SeekFile(lwo, -std::int64_t{size}, kSeekCurrent);

    if constexpr (bare) {
        if (!AllocateBlock(
                report, wm, allocFailMessage,
                [&] {
                    polys.corners.resize(corners);
                    polys.polys.resize(polyCount);
                },
                [&] { polys = Mesh{}; }))
            return Step::Refused;
    } else {
        if (!Allocate(report, wm, polys, polyCount, static_cast<int>(maxCorners), allocFailMessage))
            return Step::Refused;
    }

    // Reading pass: the corners are held in the reverse of the order the file lists them.
    std::uint32_t first = 0; // a drawing's corners so far
    for (std::uint32_t p = 0; p < polyCount; ++p) {
        std::uint32_t n, index, surface;
        ReadFieldBE16(lwo, n);
        [[maybe_unused]] PolyRecord poly;
        if constexpr (bare) {
            polys.polys[p] = {first, n, 0};
        } else {
            poly = polys[p];
            poly.cornerCount() = static_cast<std::int32_t>(n);
        }
        for (std::uint32_t k = n; k >= 1; --k) {
            ReadFieldBE16(lwo, index);
            if (index >= nVertices) {
                report.Error("ERROR: Polygon %u of the POLS section in %s uses point %u, but the "
                             "file has %u points.\n",
                             p + 1, lwo.name.c_str(), index, nVertices);
                return Step::Refused;
            }
            if constexpr (bare)
                polys.corners[first + k - 1] = {index, 0.0f, 0.0f};
            else
                poly.corner(static_cast<int>(k)) = static_cast<std::int32_t>(index);
        }
        ReadFieldBE16(lwo, surface);
        if (surface & 0x8000) {
            // A negative surface number announces detail polygons, which have no place in
            // the model.
            report.Error("ERROR: Polygon %u of the POLS section in %s has the surface number %d "
                         "(detail polygons), which cannot be converted.\n",
                         p + 1, lwo.name.c_str(), static_cast<int>(surface) - 0x10000);
            return Step::Refused;
        }
        if constexpr (bare) {
            polys.polys[p].material = surface > 0 ? surface - 1 : 0;
            first += n;
        } else {
            poly.surface() = static_cast<std::int32_t>(surface);
        }
    }
    return Step::Ok;
}

} // namespace

Step ReadPolygonsChunk(Report& report, WorkingModel& wm, File& lwo, int origin,
                       std::uint32_t nVertices, PolyTable& polys, const char* allocFailMessage) {
    return readPolygonsChunk(report, wm, lwo, origin, nVertices, polys, allocFailMessage);
}

// ---- surfaces ------------------------------------------------------------------------------

Step ReadSurfaceNames(Report& report, File& lwo, std::vector<std::string>& names) {
    names.clear();
    if (!FindSection(report, kFromStart, 1, lwo, lwo::kTagSRFS)) {
        report.Error("Error: Could not find SRFS section.  Exiting program.\n");
        report.End(1);
        return Step::Refused;
    }
    std::uint32_t size;
    if (!readChunkSize(report, lwo, lwo::kTagSRFS, size)) return Step::Refused;
    report.Say(" searching through LWO file SRFS section . . .");
    std::uint32_t byteCount = 0;
    std::string name;
    while (byteCount < size) {
        if (readName(lwo, kNoLimit, name, byteCount) != NameRead::Ok) {
            report.Error("ERROR: Surface name %zu in the SRFS section of %s runs past the end of "
                         "the file.\n",
                         names.size() + 1, lwo.name.c_str());
            return Step::Refused;
        }
        if (names.size() == kMaxSurfaces) {
            report.Error("ERROR: The SRFS section of %s names more than %d surfaces; at most %d "
                         "fit.\n",
                         lwo.name.c_str(), kMaxSurfaces, kMaxSurfaces);
            return Step::Refused;
        }
        names.push_back(name);
    }
    report.Say(" found %i surfaces in LWO file . . . ", static_cast<int>(names.size()));
    return Step::Ok;
}

bool ScanSurfaceDescriptions(Report& report, File& lwo, std::uint32_t count,
                             std::uint32_t surfFlags[], std::uint32_t surfColors[]) {
    // At the end of the file the scan stops: every byte after it reads as 0, which no tag
    // holds, and the loops end on ended.
    bool ended = false;
    auto nextByte = [&]() {
        std::uint8_t c = 0;
        if (!ended && !ReadU8(lwo, c)) {
            report.Error("Error:  Unexpectedly reached end of file (COLR/FLAG search section).\n");
            report.End(1);
            ended = true;
        }
        return c;
    };
    // Compares the next three bytes with rest; the byte that differs is consumed.
    auto matches = [&](const char* rest) {
        for (int k = 0; k < 3; ++k)
            if (nextByte() != static_cast<std::uint8_t>(rest[k])) return false;
        return true;
    };
    // The value after a recognised tag and its 2-byte length, as it stands in the file.
    auto takeValue = [&](int width) {
        SkipBytes(lwo, 2);
        std::uint32_t v = 0;
        for (int k = 0; k < width; ++k)
            v |= std::uint32_t{nextByte()} << (8 * k);
        return v;
    };

    for (std::uint32_t s = 0; s < count; ++s) {
        if (!FindSection(report, s == 0 ? kFromStart : kFromCurrent, 1, lwo, lwo::kTagSURF)) {
            report.Error("ERROR: Could not find a SURF section for each surface.  Exiting.\n");
            report.End(1);
            return false;
        }
        // The scan ignores chunk and sub-chunk sizes: a value missing from one SURF is
        // taken from the next.
        bool colorTaken = false, flagsTaken = false;
        while (!(colorTaken && flagsTaken)) {
            std::uint8_t c = nextByte();
            if (ended) return false;
            if (c == 'C' && !colorTaken) {
                if (matches(lwo::kTagCOLR + 1)) {
                    surfColors[s] = takeValue(4);
                    colorTaken = true;
                }
            } else if (c == 'F' && !flagsTaken) {
                if (matches(lwo::kTagFLAG + 1)) {
                    surfFlags[s] = takeValue(2);
                    flagsTaken = true;
                }
            }
            if (ended) return false;
        }
    }
    return true;
}

// ---- ReadLWO ---------------------------------------------------------------------------------

namespace {

// The temporary blocks of one reading; they become the working arrays when it succeeds.
struct Reading {
    Table<Vertex> vertices;
    PolyTable polys;
    UVTable u, v;
};

bool readPoints(Report& report, WorkingModel& wm, File& lwo, Table<Vertex>& points,
                ModelInfo& info) {
    Step step =
        ReadPointsChunk(report, wm, lwo, points, "Memory Allocation for tempvertices Failed.\n");
    if (step == Step::Missing)
        report.Error(
            "ERROR: Could not find PNTS section in LWO file.  This model has no points.\n");
    info.nVertices = static_cast<std::uint32_t>(points.size());
    return step == Step::Ok;
}

bool readSurfaceNames(Report& report, File& lwo, ModelInfo& info) {
    std::vector<std::string> names;
    if (ReadSurfaceNames(report, lwo, names) != Step::Ok) return false;
    info.nSurfaces = static_cast<std::uint32_t>(names.size());
    return true;
}

std::size_t polygonsIn(const PolyTable& polys) {
    return polys.size();
}
std::size_t polygonsIn(const Mesh& mesh) {
    return mesh.polygons();
}

template <class Polys>
bool readPolygons(Report& report, WorkingModel& wm, File& lwo, int origin, Polys& polys,
                  std::uint32_t nVertices, std::uint32_t& nPolys) {
    Step step = readPolygonsChunk(report, wm, lwo, origin, nVertices, polys,
                                  "tempppolys memory allocation failed.\n");
    if (step == Step::Missing) report.Error("ERROR: Could not find POLS section in LWO file.\n");
    if (step == Step::Ok) nPolys = static_cast<std::uint32_t>(polygonsIn(polys));
    return step == Step::Ok;
}

bool readSurfaceDescriptions(Report& report, File& lwo, ModelInfo& info) {
    report.Say("searching through LWO file SURF sections . . .");
    if (!FindSection(report, kFromCurrent, 1, lwo, lwo::kTagSURF)) {
        report.Say(" no SURF sections found.  Storing default information for MATS section . . .");
        info.surfFlags[0] = kDefaultSurfFlags;
        info.surfColors[0] = kDefaultSurfColor;
        info.surfTexture[0] = kDefaultSurfTexture;
        return true;
    }
    report.Say(" found beginning of SURF section.  Storing all colors and flag settings . . .");
    return ScanSurfaceDescriptions(report, lwo, info.nSurfaces, info.surfFlags, info.surfColors);
}

bool readTextureCoordinates(Report& report, WorkingModel& wm, File& lwo, Reading& r,
                            ModelInfo& info) {
    if (!FindSection(report, kFromStart, 1, lwo, lwo::kTagUVCV)) {
        // The command line's create says this in its own words, and its import never
        // touches the materials.
        if (report.MenuWords())
            report.Warning("No UVCV section in LWO file.  No textures will be on this model\n");
        return true;
    }
    report.Say(" searching through LWO file UVCV section . . .");
    if (!Allocate(report, wm, r.u, r.polys, kUnsetU, "temppUVCVU memory allocation failed.\n") ||
        !Allocate(report, wm, r.v, r.polys, kUnsetV, "temppUVCVV memory allocation failed.\n"))
        return false;

    std::uint32_t size;
    if (!readChunkSize(report, lwo, lwo::kTagUVCV, size)) return false;
    std::uint32_t byteCount = 0;
    for (std::uint32_t record = 1; byteCount < size; ++record) {
        std::uint32_t p = 0, m = 0;
        if (Remaining(lwo) < lwo::kUVRecordHead) {
            report.Error("ERROR: UV record %u of the UVCV section in %s runs past the end of the "
                         "file.\n",
                         record, lwo.name.c_str());
            return false;
        }
        SkipBytes(lwo, 2);
        ReadFieldBE16(lwo, p);
        SkipBytes(lwo, 2);
        ReadFieldBE16(lwo, m);
        byteCount += lwo::kUVRecordHead;
        if (p >= info.nPolys) {
            report.Error("ERROR: UV record %u of the UVCV section in %s names polygon %u, but the "
                         "file has %u polygons.\n",
                         record, lwo.name.c_str(), p, info.nPolys);
            return false;
        }
        float* u = r.u.Row(p);
        float* v = r.v.Row(p);
        u[0] = v[0] = static_cast<float>(m);
        if (m > lwo::kMaxUVPointsChecked) {
            report.Error("Error:  fUVCV_polygon_points greather than 30.\n");
            return false;
        }
        if (m >= kUVRowSlots) {
            report.Error("ERROR: UV record %u of the UVCV section in %s has %u points; at most %d "
                         "fit.\n",
                         record, lwo.name.c_str(), m, kUVRowSlots - 1);
            return false;
        }
        if (Remaining(lwo) < m * lwo::kUVPointBytes) {
            report.Error("ERROR: UV record %u of the UVCV section in %s runs past the end of the "
                         "file.\n",
                         record, lwo.name.c_str());
            return false;
        }
        // The first pair belongs to the first corner the file lists, which the polygon
        // holds in its last slot.
        // A pair past the polygon's corners is read and not kept: no corner takes it.
        const std::uint32_t slots = r.u.Slots(p);
        float unusedU, unusedV;
        for (std::uint32_t k = m; k >= 1; --k) {
            ReadFieldBEF32(lwo, k < slots ? u[k] : unusedU);
            ReadFieldBEF32(lwo, k < slots ? v[k] : unusedV);
            SkipBytes(lwo, 4);
            byteCount += lwo::kUVPointBytes;
        }
    }
    info.hasUV = 1;
    return true;
}

bool readImageNames(Report& report, File& lwo, ModelInfo& info) {
    info.stringsSize = 1; // the pool's leading zero byte
    if (!FindSection(report, kFromStart, 1, lwo, lwo::kTagUVIM)) {
        if (report.MenuWords()) report.Warning("Could not find UVIM section in LWO file.\n");
        return true;
    }
    std::uint32_t size;
    if (!readChunkSize(report, lwo, lwo::kTagUVIM, size)) return false;
    report.Say(" searching through LWO file UVIM section . . .");
    std::uint32_t byteCount = 0, entry = 0;
    std::string text;
    while (byteCount < size) {
        ++entry;
        NameRead got = readName(lwo, lwo::kMaxImageEntry, text, byteCount);
        if (got != NameRead::Ok) {
            if (got == NameRead::TooLong)
                report.Error("ERROR: Image entry %u of the UVIM section in %s is longer than %u "
                             "characters.\n",
                             entry, lwo.name.c_str(), lwo::kMaxImageEntry);
            else
                report.Error("ERROR: Image entry %u of the UVIM section in %s runs past the end of "
                             "the file.\n",
                             entry, lwo.name.c_str());
            return false;
        }
        if (entry > kMaxSurfaces) {
            report.Error("ERROR: The UVIM section of %s has more than %d image entries.\n",
                         lwo.name.c_str(), kMaxSurfaces);
            return false;
        }
        std::string base = ImageBaseName(text, "\\");
        if (base.size() > kImageNameBytes) {
            report.Error("ERROR: Image entry %u of the UVIM section in %s has the name %s of %zu "
                         "characters; at most %d fit.\n",
                         entry, lwo.name.c_str(), base.c_str(), base.size(), kImageNameBytes);
            return false;
        }
        RecordImageName(info, entry - 1, base);
    }
    return true;
}

void fillWorkingArrays(WorkingModel& wm, Reading& r, const ModelInfo& info) {
    // The temporary blocks become the working arrays, so a model is held once only.
    wm.pvertices = std::move(r.vertices);
    wm.ppolys = std::move(r.polys);
    if (info.hasUV) {
        wm.pUVCVU = std::move(r.u);
        wm.pUVCVV = std::move(r.v);
    }
}

} // namespace

bool CheckSurfaceNumbers(Report& report, const WorkingModel& wm, const std::string& name,
                         const ModelInfo& info) {
    for (std::size_t p = 0; p < wm.ppolys.size(); ++p) {
        const std::int32_t surface = wm.ppolys[p].surface();
        if (surface < 1 || static_cast<std::uint32_t>(surface) > info.nSurfaces) {
            report.Error(
                "ERROR: Polygon %zu of the POLS section in %s has the surface number %d, but the SRFS "
                "section names %u surfaces (numbered from 1).\n",
                p + 1, name.c_str(), static_cast<int>(surface), info.nSurfaces);
            return false;
        }
    }
    return true;
}

bool CheckFormHeader(Report& report, File& lwo) {
    char tag[4] = {};
    std::uint32_t size = 0;
    const std::uint32_t length = GetFileSize(lwo);
    if (!SeekFile(lwo, 0, kSeekBegin) || ReadBytes(lwo, tag, 4) != 4 ||
        std::memcmp(tag, lwo::kTagFORM, 4) != 0) {
        report.Error("ERROR: %s is not a LightWave object: it does not begin with FORM.\n",
                     lwo.name.c_str());
        return false;
    }
    if (!ReadFieldBE32(lwo, size) || std::uint64_t{size} + lwo::kFormSizeExcludes != length) {
        report.Error(
            "ERROR: The FORM header of %s gives a size of %u bytes, but %u follow it: the file is cut "
            "short or damaged.\n",
            lwo.name.c_str(), size,
            length < lwo::kFormSizeExcludes ? 0u : length - lwo::kFormSizeExcludes);
        return false;
    }
    SeekFile(lwo, 0, kSeekBegin);
    return true;
}

bool ReadLWO(Report& report, WorkingModel& wm, File& lwo, ModelInfo& info) {
    Reading r;
    info = ModelInfo{};
    if (!readPoints(report, wm, lwo, r.vertices, info)) return false;
    if (!readSurfaceNames(report, lwo, info)) return false;
    if (!readPolygons(report, wm, lwo, kFromCurrent, r.polys, info.nVertices, info.nPolys))
        return false;
    if (!readSurfaceDescriptions(report, lwo, info)) return false;
    if (!readTextureCoordinates(report, wm, lwo, r, info)) return false;
    if (!readImageNames(report, lwo, info)) return false;
    fillWorkingArrays(wm, r, info);
    return true;
}

bool ReadLWOGeometry(Report& report, WorkingModel& wm, File& lwo, std::uint32_t& nVertices,
                     std::uint32_t& nPolys) {
    Reading r;
    ModelInfo counts;
    nVertices = 0;
    if (!readPoints(report, wm, lwo, r.vertices, counts)) return false;
    nVertices = counts.nVertices;
    if (!readPolygons(report, wm, lwo, kFromCurrent, r.polys, nVertices, nPolys)) return false;
    fillWorkingArrays(wm, r, counts);
    return true;
}

std::optional<Model> ReadLWO(Report& report, File& lwo, const ReadOptions& options) {
    Model model;
    Mesh& mesh = model.meshes.emplace_back();
    model.vDown = false;
    ModelInfo counts;
    std::uint32_t polys = 0;
    WorkingModel unused; // the model's mesh takes no working arrays; nothing counts its allocations
    if (!readPoints(report, unused, lwo, mesh.points, counts)) return std::nullopt;
    if (options.keep != Keep::Points &&
        !readPolygons(report, unused, lwo, kFromCurrent, mesh, counts.nVertices, polys))
        return std::nullopt;
    return model;
}

} // namespace kw
