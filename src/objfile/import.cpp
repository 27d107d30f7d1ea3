// The import's matching of an OBJ's points with a mesh of a .mod: only the points
// are taken, and a coordinate that a modeller wrote back unmoved keeps the stored bits.
#include "objfile/objtext.h"
#include "fileio/console.h"

#include <algorithm>
#include <cmath>

namespace kw {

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

bool LoadImportedMesh(WorkingModel& wm, const Mesh& mesh, const std::vector<const Vertex*>& read) {
    std::uint32_t mostCorners = 0;
    for (std::size_t p = 0; p < mesh.polygons(); ++p)
        mostCorners = std::max(mostCorners, mesh.cornerCount(p));
    if (!Allocate(wm, wm.pvertices, mesh.points.size(),
                  "Memory Allocation for pvertices Failed.\n") ||
        !Allocate(wm, wm.ppolys, mesh.polygons(), static_cast<int>(mostCorners),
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

bool ReadOBJForImport(WorkingModel& wm, File& obj, File& mod, ModelInfo& info, Mesh& mesh,
                      int meshNumber) {
    info = ModelInfo{};
    objtext::ObjData d;
    d.keepFaces = false; // only the points are imported
    std::vector<OBJProblem> found;
    objtext::Findings findings(found);
    objtext::ParseOBJ(obj, d, findings);
    findings.finish(obj.name);
    objtext::Tell(found, obj);
    if (findings.refused()) return false;
    try {
        ReadModMesh(mod, meshNumber, mesh, "Unable to proceed with import.");
    } catch (const JobFailed&) {
        return false;
    }
    const std::size_t all = mesh.points.size();
    std::vector<std::uint8_t> used(all, 0);
    for (const Corner& c : mesh.corners)
        used[c.point] = 1;
    const std::size_t usedCount = static_cast<std::size_t>(std::count(used.begin(), used.end(), 1));
    // Every point, or the points that polygons use: a modeller drops the others.
    const bool everyPoint = d.points.size() == all;
    if (!everyPoint && d.points.size() != usedCount) {
        SayError("ERROR: %s has %zu points, but %s of %s has %zu, of which its polygons use "
                 "%zu.  Unable to proceed with import.\n",
                 obj.name.c_str(), d.points.size(), ImportedMeshWords(meshNumber).c_str(),
                 mod.name.c_str(), all, usedCount);
        return false;
    }
    for (std::size_t p = 0; p < mesh.polygons(); ++p) {
        if (mesh.cornerCount(p) > static_cast<std::uint32_t>(kMaxCorners)) {
            SayError(
                "ERROR: POLY %zu of %s has %u corners; the normals can be recomputed for at most %d.  "
                "Unable to proceed with import.\n",
                p + 1, mod.name.c_str(), mesh.cornerCount(p), kMaxCorners);
            return false;
        }
    }

    // Every point, or the points that polygons use, in the order the file has them.
    std::vector<const Vertex*> read(all, nullptr);
    for (std::size_t i = 0, j = 0; i < all; ++i)
        if (everyPoint || used[i]) read[i] = &d.points[j++];
    if (!LoadImportedMesh(wm, mesh, read)) return false;
    info.nVertices = static_cast<std::uint32_t>(all);
    info.nPolys = static_cast<std::uint32_t>(mesh.polygons());
    Say("Read %s: %zu points, %s.\n", obj.name.c_str(), d.points.size(),
        everyPoint ? "every point of the mesh" : "the points that its polygons use");
    return true;
}

} // namespace kw
