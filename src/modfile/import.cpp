// Edited points matched with one mesh of an existing .mod and written back into it.
#include "modfile/modfile.h"
#include "modfile/modformat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kw {

void ReadMeshHeader(Report& report, File& mod, std::uint32_t meshNumber, std::uint32_t& vertexCount,
                    std::uint32_t& polyCount, std::uint32_t& pointDataSize, const char* ending) {
    // MOD0 size, vertexCount slot, polyCount slot, VTXS tag and size.
    RequireBytes(report, mod, 20, "the MOD0 section of mesh", meshNumber, ending);
    SkipBytes(mod, 4);
    ReadU16LE(mod, vertexCount);
    SkipBytes(mod, 2);
    ReadU16LE(mod, polyCount);
    SkipBytes(mod, 6);
    // The whole VTXS size: a mesh of more than 5461 points does not fit its low half.
    ReadU32LE(mod, pointDataSize);
    RequireBytes(report, mod, std::uint64_t{vertexCount} * mod::kPointBytes,
                 "the VTXS section of mesh", meshNumber, ending);
}

std::uint64_t MostCorners(const File& mod, std::uint32_t polyCount) {
    const std::uint64_t polyHeads =
        std::uint64_t{polyCount} * (mod::kSectionHead + mod::kPolyFixedBytes);
    const std::uint64_t left = Remaining(mod);
    return (left - std::min(left, polyHeads)) / mod::kCornerRecord;
}

void ReadPolyHeader(Report& report, File& mod, std::uint32_t polyNumber, std::uint32_t& cornerCount,
                    std::uint32_t& material, const char* ending) {
    RequireBytes(report, mod, 24, "POLY", polyNumber, ending);
    SkipBytes(mod, 4);
    ReadU16LE(mod, cornerCount);
    SkipBytes(mod, 2);
    ReadU16LE(mod, material);
    SkipBytes(mod, 2 + 12); // the face normal
    RequireBytes(report, mod, std::uint64_t{cornerCount} * mod::kCornerRecord, "POLY", polyNumber,
                 ending);
}

bool ImportVertices(Report& report, const WorkingModel& wm, File& mod, std::uint32_t nVertices,
                    std::uint32_t meshNumber, std::uint32_t* meshAt) {
    if (!FindSection(report, kFromStart, static_cast<int>(meshNumber), mod, mod::kTagMOD0)) {
        if (report.MenuWords())
            report.Error("ERROR: Could not find MOD0 section in LWO file.\n");
        else if (meshNumber == 1)
            report.Error("ERROR: %s has no MOD0 section, so no mesh to import into.\n",
                         mod.name.c_str());
        else
            report.Error("ERROR: %s has no MOD0 section for mesh %u, so no mesh to import into.\n",
                         mod.name.c_str(), meshNumber);
        report.End(1);
        return false;
    }
    // MOD0 size, vertexCount slot, polyCount slot, VTXS tag and size.
    if (Remaining(mod) < 20) {
        report.Error("ERROR: %s ends inside its MOD0 section.  Unable to proceed with import.\n",
                     mod.name.c_str());
        return false;
    }
    // The mesh's size covers its points and polygons: a file that ends before it was cut
    // short, and the normals written after the points would have nowhere to go.
    std::uint32_t meshSize = 0, vertexCount = 0;
    ReadU32LE(mod, meshSize);
    if (meshSize > Remaining(mod)) {
        report.Error("ERROR: %s ends inside its MOD0 section (%u bytes declared, %u left).  Unable "
                     "to proceed with import.\n",
                     mod.name.c_str(), meshSize, Remaining(mod));
        return false;
    }
    ReadU16LE(mod, vertexCount);
    SkipBytes(mod, 10);
    if (vertexCount != nVertices) {
        if (meshNumber == 1) {
            report.Error(
                "ERROR: Number of vertices in LWO file do not match the number in the MOD file\n");
            report.Error("\t   you are importing to.  Unable to proceed with import.\n");
        } else {
            report.Error("ERROR: The LWO file has %u points, but mesh %u of %s has %u.  Unable to "
                         "proceed with import.\n",
                         nVertices, meshNumber, mod.name.c_str(), vertexCount);
        }
        return false;
    }
    SkipBytes(mod, 4);
    if (Remaining(mod) / mod::kPointBytes < nVertices) {
        report.Error("ERROR: The VTXS section of %s holds fewer than its %u points.  Unable to "
                     "proceed with import.\n",
                     mod.name.c_str(), vertexCount);
        return false;
    }
    for (std::uint32_t i = 0; i < nVertices; ++i) {
        WriteF32LE(mod, wm.pvertices[i].x);
        WriteF32LE(mod, wm.pvertices[i].y);
        WriteF32LE(mod, wm.pvertices[i].z);
    }
    // The polygons are searched for past the points: a point whose bytes spell POLY would
    // otherwise take the normals.
    if (meshAt != nullptr) *meshAt = mod.pos;
    return true;
}

// ---- matching a modeller's points with a mesh -------------------------------------------

double CoordinateReach(const Vertex& storedPoint) {
    // Six decimals round by up to 5e-7; a modeller that turns y-up points to z-up and back
    // with a float matrix (Blender's holds cos 90 degrees as -4.4e-8) moves each coordinate by
    // a few float steps of the point's size.
    constexpr double kSixDecimals = 6e-7;
    constexpr double kFloatNoise = 0x1p-22;
    double size = std::fabs(static_cast<double>(storedPoint.x)) +
                  std::fabs(static_cast<double>(storedPoint.y)) +
                  std::fabs(static_cast<double>(storedPoint.z));
    return kSixDecimals + kFloatNoise * size;
}

bool SameCoordinate(float read, float stored, const Vertex& storedPoint) {
    if (std::isnan(read) && std::isnan(stored)) return true;
    return std::fabs(static_cast<double>(read) - static_cast<double>(stored)) <=
           CoordinateReach(storedPoint);
}

std::string ImportedMeshWords(int meshNumber) {
    return meshNumber == 1 ? "the first mesh" : "mesh " + std::to_string(meshNumber);
}

bool LoadImportedMesh(Report& report, WorkingModel& wm, const Mesh& mesh,
                      const std::vector<const Vertex*>& read) {
    std::uint32_t mostCorners = 0;
    for (std::size_t p = 0; p < mesh.polygons(); ++p)
        mostCorners = std::max(mostCorners, mesh.cornerCount(p));
    if (!Allocate(report, wm, wm.pvertices, mesh.points.size(),
                  "Memory Allocation for pvertices Failed.\n") ||
        !Allocate(report, wm, wm.ppolys, mesh.polygons(), static_cast<int>(mostCorners),
                  "ppolys memory allocation failed.\n"))
        return false;
    for (std::size_t i = 0; i < mesh.points.size(); ++i) {
        const Vertex& stored = mesh.points[i];
        Vertex& p = wm.pvertices[i];
        p = stored;
        if (read[i] == nullptr) continue;
        if (!SameCoordinate(read[i]->x, stored.x, stored)) p.x = read[i]->x;
        if (!SameCoordinate(read[i]->y, stored.y, stored)) p.y = read[i]->y;
        if (!SameCoordinate(read[i]->z, stored.z, stored)) p.z = read[i]->z;
    }
    // The normals are recomputed over the .mod's own polygons, whatever the modeller did to
    // the faces.
    for (std::size_t p = 0; p < mesh.polygons(); ++p) {
        PolyRecord poly = wm.ppolys[p];
        poly.cornerCount() = static_cast<std::int32_t>(mesh.cornerCount(p));
        poly.surface() = static_cast<std::int32_t>(mesh.polys[p].material + 1);
        int k = 0;
        for (const Corner& corner : mesh.polygon(p))
            poly.corner(++k) = static_cast<std::int32_t>(corner.point);
    }
    return true;
}

} // namespace kw
