// Edited points written back into one mesh of an existing .mod.
#include "modfile/modfile.h"
#include "modfile/modformat.h"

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
    if (meshAt != nullptr) *meshAt = mod.pos;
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
    return true;
}

} // namespace kw
