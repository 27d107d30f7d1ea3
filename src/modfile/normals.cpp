// Face and vertex normals, written into the POLY subsections of a .mod in place.
#include "modfile/modfile.h"
#include "modfile/modformat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kw {

namespace {

// The POLY whose tag FindSection has just passed: its first byte, checked to hold the
// fixed part and, for counting corners, corners corner records.
bool polyFits(const File& mod, std::uint32_t tagAt, std::uint64_t corners) {
    return std::uint64_t{tagAt} + mod::kFirstCornerOffset + corners * mod::kCornerRecord <=
           mod.bytes.size();
}

[[noreturn]] void polyTruncated(Report& report, const File& mod, std::uint32_t p) {
    report.Error("ERROR: %s ends inside POLY %u.  The normals cannot be written.\n",
                 mod.name.c_str(), p + 1);
    FailJob();
}

std::uint32_t peekU16LE(const File& mod, std::uint32_t at) {
    return std::uint32_t{mod.bytes[at]} | std::uint32_t{mod.bytes[at + 1]} << 8;
}

Normal faceNormal(const Table<Vertex>& points, std::uint32_t i0, std::uint32_t i1, std::uint32_t i2,
                  FaceNormals space) {
    const std::size_t n = points.size();
    if (i0 >= n || i1 >= n || i2 >= n) return {0.0f, 0.0f, 0.0f};
    const Vertex& p0 = points[i0];
    const Vertex& p1 = points[i1];
    const Vertex& p2 = points[i2];
    // Points of the .mod's own space are turned back into the LightWave space that the cross
    // product is formed in (z negated): a model imported unedited then gets the very normals
    // Create New Model wrote, down to the sign of a zero.
    const float z = space == FaceNormals::FromMod ? -1.0f : 1.0f;
    float e1x = p1.x - p0.x, e1y = p1.y - p0.y, e1z = z * p1.z - z * p0.z;
    float e2x = p2.x - p0.x, e2y = p2.y - p0.y, e2z = z * p2.z - z * p0.z;
    using wide = long double; // each component formed in higher precision, then rounded
    float cx = static_cast<float>(wide{e1y} * e2z - wide{e1z} * e2y);
    float cy = static_cast<float>(wide{e1z} * e2x - wide{e1x} * e2z);
    float cz = static_cast<float>(wide{e1x} * e2y - wide{e1y} * e2x);
    double sum = static_cast<double>(wide{cx} * cx + wide{cy} * cy + wide{cz} * cz);
    float len = static_cast<float>(std::sqrt(sum));
    if (!(len > 0.0f)) return {0.0f, 0.0f, 0.0f};
    // A LightWave cross product, mirrored in z, is the .mod's with x and y negated.
    return {-cx / len, -cy / len, space == FaceNormals::Early ? -cz / len : cz / len};
}

constexpr const char* kFacePolyMissing = "ERROR (NORMAL SECTION):  Could not find POLY section.\n";
constexpr const char* kVertexPolyMissing =
    "ERROR (VERTEX NORMAL SECTION):  Could not find POLY section.\n";

// Finds the POLY of polygon p: the first counted from meshAt, each later one from where the
// work on the previous polygon ended. A failed search is reported with the pass's own
// message after FindSection's; it leaves the position at the end of the file, so nothing
// more can be found and nothing is written outside a POLY.
bool findPoly(Report& report, File& mod, std::uint32_t p, const char* missing,
              std::uint32_t meshAt) {
    if (p == 0) SeekFile(mod, meshAt, kSeekBegin);
    if (FindSection(report, kFromCurrent, 1, mod, mod::kTagPOLY)) return true;
    report.Text(missing, Severity::Error);
    return false;
}

void writeNormal(File& mod, const Normal& n) {
    WriteF32LE(mod, n.x);
    WriteF32LE(mod, n.y);
    WriteF32LE(mod, n.z);
}

} // namespace

void CalcFaceNormals(Report& report, WorkingModel& wm, File& mod, std::uint32_t nPolys,
                     FaceNormals space, std::uint32_t meshAt) {
    if (!Allocate(report, wm, wm.pface, nPolys, "pface memory allocation failed.\n")) return;
    report.Say("Calculating face normals for %i polygons . . .\n", static_cast<int>(nPolys));
    // The first search is made, and its failure reported, also when no polygon is visited.
    if (!findPoly(report, mod, 0, kFacePolyMissing, meshAt)) return;
    for (std::uint32_t p = 0; p < nPolys; ++p) {
        if (p > 0 && !findPoly(report, mod, p, kFacePolyMissing, meshAt)) return;
        std::uint32_t tagAt = mod.pos - 4;
        if (!polyFits(mod, tagAt, 0)) polyTruncated(report, mod, p);
        std::uint32_t cornerCount = peekU16LE(mod, tagAt + 8);
        Normal n{0.0f, 0.0f, 0.0f};
        // Only corners 0, 1 and 2 take part; a polygon with fewer has no plane.
        if (cornerCount >= 3) {
            if (!polyFits(mod, tagAt, 3)) polyTruncated(report, mod, p);
            std::uint32_t first = tagAt + mod::kFirstCornerOffset;
            n = faceNormal(wm.pvertices, peekU16LE(mod, first),
                           peekU16LE(mod, first + mod::kCornerRecord),
                           peekU16LE(mod, first + 2 * mod::kCornerRecord), space);
        }
        wm.pface[p] = n;
        SeekFile(mod, tagAt + mod::kFaceNormalOffset, kSeekBegin);
        writeNormal(mod,
                    n); // leaves the position at the first corner, where the next search starts
    }
}

void CalcVertexNormals(Report& report, WorkingModel& wm, File& mod, std::uint32_t nPolys,
                       std::uint32_t nVertices, std::uint32_t meshAt) {
    Table<Normal>& pvertex = wm.pvertex;
    const Table<Normal>& pface = wm.pface;
    const PolyTable& ppolys = wm.ppolys;
    if (!Allocate(report, wm, pvertex, nVertices, "pvertex memory allocation failed.\n")) return;
    // One pass over the corners, adding each face normal to its point's sums in the order
    // polygons ascending, corners ascending; the float results are those of summing point
    // by point in that order.
    std::vector<std::uint32_t> uses;
    if (!Allocate(report, wm, uses, nVertices, "pvertex memory allocation failed.\n")) return;
    const std::uint32_t polys =
        std::min<std::uint32_t>(nPolys, static_cast<std::uint32_t>(ppolys.size()));
    for (std::uint32_t p = 0; p < polys; ++p) {
        Normal face = p < pface.size() ? pface[p] : Normal{0.0f, 0.0f, 0.0f};
        const PolyRecord& poly = ppolys[p];
        for (int c = 1; c <= poly.cornerCount(); ++c) {
            std::uint32_t v = static_cast<std::uint32_t>(poly.corner(c));
            if (v >= nVertices) continue;
            pvertex[v].x += face.x;
            pvertex[v].y += face.y;
            pvertex[v].z += face.z;
            ++uses[v];
        }
    }
    for (std::uint32_t v = 0; v < nVertices; ++v) {
        float count = static_cast<float>(uses[v]);
        pvertex[v] = {pvertex[v].x / count, pvertex[v].y / count, pvertex[v].z / count};
    }

    report.Say("Calculating vertex normals for %i polygons . . .\n", static_cast<int>(nPolys));
    if (!findPoly(report, mod, 0, kVertexPolyMissing, meshAt)) return;
    for (std::uint32_t p = 0; p < polys; ++p) {
        if (p > 0 && !findPoly(report, mod, p, kVertexPolyMissing, meshAt)) return;
        std::uint32_t tagAt = mod.pos - 4;
        const PolyRecord& poly = ppolys[p];
        std::uint32_t corners = static_cast<std::uint32_t>(poly.cornerCount());
        if (!polyFits(mod, tagAt, corners)) polyTruncated(report, mod, p);
        std::uint32_t fileCorners = peekU16LE(mod, tagAt + 8);
        if (fileCorners != corners) {
            // The normals of the .lwo's polygon would land on the bytes of another POLY.
            report.Error("ERROR: POLY %u of %s has %u corners, but polygon %u of the LWO file has "
                         "%u.  The normals cannot be written.\n",
                         p + 1, mod.name.c_str(), fileCorners, p + 1, corners);
            FailJob();
        }
        for (std::uint32_t c = 1; c <= corners; ++c) {
            std::uint32_t v = static_cast<std::uint32_t>(poly.corner(static_cast<int>(c)));
            Normal n = v < nVertices ? pvertex[v] : Normal{0.0f, 0.0f, 0.0f};
            // The corner's vertex normal follows its 4-byte point index slot.
            SeekFile(mod, tagAt + mod::kFirstCornerOffset + (c - 1) * mod::kCornerRecord + 4,
                     kSeekBegin);
            writeNormal(mod, n);
        }
        // The end of the POLY, where the next search starts; a polygon without corners
        // ends right after its face normal.
        SeekFile(mod, tagAt + mod::kFirstCornerOffset + corners * mod::kCornerRecord, kSeekBegin);
    }
}

} // namespace kw
