// The import's matching of an OBJ's points with a mesh of a .mod: only the points
// are taken, and a coordinate that a modeller wrote back unmoved keeps the stored bits.
#include "objfile/objfile.h"
#include "modfile/modfile.h"

#include <algorithm>

namespace kw {

bool MatchOBJPoints(Report& report, WorkingModel& wm, const OBJReading& reading, const File& obj,
                    File& mod, ModelInfo& info, Mesh& mesh, int meshNumber) {
    info = ModelInfo{};
    const std::vector<Vertex>& points = reading.model.meshes[0].points;
    try {
        mesh = ReadModMesh(report, mod, meshNumber, "Unable to proceed with import.");
    } catch (const JobFailed&) {
        return false;
    }
    const std::size_t all = mesh.points.size();
    std::vector<std::uint8_t> used(all, 0);
    for (const Corner& c : mesh.corners)
        used[c.point] = 1;
    const std::size_t usedCount = static_cast<std::size_t>(std::count(used.begin(), used.end(), 1));
    // Every point, or the points that polygons use: a modeller drops the others.
    const bool everyPoint = points.size() == all;
    if (!everyPoint && points.size() != usedCount) {
        report.Error("ERROR: %s has %zu points, but %s of %s has %zu, of which its polygons use "
                     "%zu.  Unable to proceed with import.\n",
                     obj.name.c_str(), points.size(), ImportedMeshWords(meshNumber).c_str(),
                     mod.name.c_str(), all, usedCount);
        return false;
    }
    for (std::size_t p = 0; p < mesh.polygons(); ++p) {
        if (mesh.cornerCount(p) > static_cast<std::uint32_t>(kMaxCorners)) {
            report.Error(
                "ERROR: POLY %zu of %s has %u corners; the normals can be recomputed for at most %d.  "
                "Unable to proceed with import.\n",
                p + 1, mod.name.c_str(), mesh.cornerCount(p), kMaxCorners);
            return false;
        }
    }

    // Every point, or the points that polygons use, in the order the file has them.
    std::vector<const Vertex*> read(all, nullptr);
    for (std::size_t i = 0, j = 0; i < all; ++i)
        if (everyPoint || used[i]) read[i] = &points[j++];
    if (!LoadImportedMesh(report, wm, mesh, read)) return false;
    info.nVertices = static_cast<std::uint32_t>(all);
    info.nPolys = static_cast<std::uint32_t>(mesh.polygons());
    report.Say("Read %s: %zu points, %s.\n", obj.name.c_str(), points.size(),
               everyPoint ? "every point of the mesh" : "the points that its polygons use");
    return true;
}

} // namespace kw
