// MOD to LWO: one mesh of a .mod written as a LightWave object.
#include "lwofile/lwofile.h"
#include "lwofile/lwoformat.h"
#include "modfile/modfile.h"
#include "modfile/modformat.h"

#include <cstdio>
#include <string>
#include <vector>

namespace kw {

namespace {

constexpr const char* kEnding = "Terminating conversion.";

void requireBytes(Report& report, const File& mod, std::uint64_t need, const char* section,
                  std::uint32_t index) {
    RequireBytes(report, mod, need, section, index, kEnding);
}

// The name of surface n: its decimal digits, then one zero byte for an odd digit count
// and two for an even one, so that every name takes an even number of bytes.
std::uint32_t writeSurfaceName(File& mesh, int n) {
    char digits[16];
    int len = std::snprintf(digits, sizeof digits, "%d", n);
    WriteBytes(mesh, digits, static_cast<std::uint32_t>(len));
    int pad = len % 2 == 1 ? 1 : 2;
    WriteZeros(pad, mesh);
    return static_cast<std::uint32_t>(len + pad);
}

// The most bytes a surface's name takes: up to three digits and their padding.
constexpr std::uint32_t kMostNameBytes = 4;

// The most bytes that an object of these counts takes, with every surface the export can
// write: the file is reserved at this size, so that it grows once.
std::uint64_t mostObjectBytes(std::uint32_t vertexCount, std::uint32_t polyCount,
                              std::uint64_t corners) {
    const std::uint64_t chunkHead = 8, polyFields = 4; // a polygon's count and surface
    const std::uint64_t surfaceBytes =
        kMostNameBytes + chunkHead + kMostNameBytes + lwo::kColrChunkBytes + lwo::kFlagChunkBytes;
    return lwo::kHeaderSize + chunkHead + std::uint64_t{vertexCount} * lwo::kPointBytes +
           chunkHead + chunkHead + std::uint64_t{polyCount} * polyFields + corners * 2 +
           std::uint64_t{lwo::kMaxExportSurfaces} * surfaceBytes;
}

} // namespace

std::int32_t ExportPoints(Report& report, WorkingModel& wm, int meshNumber, File& meshFile,
                          File& modFile) {
    std::uint32_t vertexCount = 0, polyCount = 0, pointDataSize = 0;
    if (FindSection(report, kFromStart, meshNumber, modFile, mod::kTagMOD0)) {
        ReadMeshHeader(report, modFile, static_cast<std::uint32_t>(meshNumber), vertexCount,
                       polyCount, pointDataSize, kEnding);
    } else {
        report.Error("Error: Could not find MOD0 section\n");
    }

    if (!Allocate(report, wm, wm.pvertices, vertexCount,
                  "Memory Allocation for vertices Failed.\n"))
        FailJob();

    for (Vertex& v : wm.pvertices) {
        ReadF32LE(modFile, v.x);
        ReadF32LE(modFile, v.y);
        ReadF32LE(modFile, v.z);
    }
    ReserveFile(meshFile, mostObjectBytes(vertexCount, polyCount, MostCorners(modFile, polyCount)));
    WriteTag(meshFile, lwo::kTagPNTS);
    WriteU32BE(meshFile, pointDataSize);
    std::uint8_t* at = WriteRoom(meshFile, vertexCount * lwo::kPointBytes);
    for (const Vertex& v : wm.pvertices) {
        PutF32BE(at, v.x);
        PutF32BE(at + 4, v.y);
        PutF32BE(at + 8, v.z);
        at += lwo::kPointBytes;
    }
    return static_cast<std::int32_t>(polyCount);
}

void FinishLWOHeader(File& meshFile) {
    std::uint32_t size = GetFileSize(meshFile);
    SeekFile(meshFile, 0, kSeekBegin);
    WriteTag(meshFile, lwo::kTagFORM);
    WriteU32BE(meshFile, size - lwo::kFormSizeExcludes);
    WriteTag(meshFile, lwo::kTagLWOB);
}

std::int32_t ExportSurfaceList(Report& report, WorkingModel& wm, File& meshFile, File& modFile,
                               std::int32_t oneSurface) {
    std::uint32_t surfaceCount = 0;
    if (FindSection(report, kFromStart, 1, modFile, mod::kTagMATS)) {
        requireBytes(report, modFile, 4, "the MATS section", 1);
        std::uint32_t tableBytes = 0;
        ReadU32LE(modFile, tableBytes); // the writers leave the high half zero
        surfaceCount = oneSurface ? 1 : tableBytes / mod::kMaterialRecord;
        requireBytes(report, modFile, std::uint64_t{surfaceCount} * mod::kMaterialRecord,
                     "the MATS section", 1);
    } else {
        // Nothing to describe a surface with, also for the one-surface option: the object
        // gets an empty surface list.
        report.Error("Error:  Could not find MATS section.\n");
    }

    if (!Allocate(report, wm, wm.pSurfaceProperties, surfaceCount,
                  "Memory Allocation for Surface Properties Failed.\n") ||
        !Allocate(report, wm, wm.pSurfaceColor, surfaceCount,
                  "Memory Allocation for Surface Color Failed.\n"))
        FailJob();

    for (std::uint32_t s = 0; s < surfaceCount; ++s) {
        std::uint32_t type = 0, textureRef = 0;
        ReadU32LE(modFile, type);
        ReadBytes(modFile, wm.pSurfaceColor[s].rgba, 4);
        SkipBytes(modFile, mod::kMaterialZeroBytes);
        ReadU32LE(modFile, textureRef);
        wm.pSurfaceProperties[s].materialType = static_cast<std::int32_t>(type);
        wm.pSurfaceProperties[s].textureRef = static_cast<std::int32_t>(textureRef);
    }

    std::uint32_t sizeAt = BeginSection(meshFile, lwo::kTagSRFS);
    std::uint32_t namesBytes = 0;
    for (std::uint32_t n = 1; n <= surfaceCount; ++n) {
        if (n > lwo::kMaxExportSurfaces) {
            report.Error("Error:  Too many Surfaces in MOD file\n");
            report.End(1);
            return -1;
        }
        namesBytes += writeSurfaceName(meshFile, static_cast<int>(n));
    }
    PatchSizeBE(meshFile, sizeAt, namesBytes);
    return static_cast<std::int32_t>(surfaceCount);
}

void ExportPolygons(Report& report, int meshNumber, std::uint32_t polyCount, File& meshFile,
                    File& modFile, std::int32_t oneSurface) {
    if (!FindSection(report, kFromStart, meshNumber, modFile, mod::kTagMOD0))
        report.Error("Error:  Could not find appropriate MOD0 section to start POLS section.\n");

    std::uint32_t sizeAt = BeginSection(meshFile, lwo::kTagPOLS);
    std::uint32_t chunkBytes = 0;
    std::vector<std::uint32_t> corners;
    for (std::uint32_t p = 0; p < polyCount; ++p) {
        if (!FindSection(report, kFromCurrent, 1, modFile, mod::kTagPOLY)) {
            // Every polygon of the count is reported. The failed search left the position at
            // the end of the file, so the searches for the rest fail at once; nothing is
            // written for them and the chunk size counts only the polygons written.
            report.Error("Error:  Could not find POLY section.\n");
            continue;
        }
        std::uint32_t cornerCount = 0, material = 0;
        ReadPolyHeader(report, modFile, p + 1, cornerCount, material, kEnding);
        corners.resize(cornerCount);
        for (std::uint32_t& index : corners) {
            ReadU16LE(modFile, index);
            SkipBytes(modFile, mod::kCornerRecord - 2);
        }
        // LightWave lists the corners in the opposite order to the .mod.
        const std::uint32_t polyBytes = 2 + 2 * cornerCount + 2;
        std::uint8_t* at = WriteRoom(meshFile, polyBytes);
        PutU16BE(at, cornerCount);
        at += 2;
        for (auto it = corners.rbegin(); it != corners.rend(); ++it, at += 2)
            PutU16BE(at, *it);
        PutU16BE(at, oneSurface ? 1 : material + 1);
        chunkBytes += polyBytes;
    }
    PatchSizeBE(meshFile, sizeAt, chunkBytes);
}

bool ExportSurfaces(Report& report, const WorkingModel& wm, std::int32_t surfaceCount,
                    File& meshFile) {
    for (std::int32_t n = 1; n <= surfaceCount; ++n) {
        const SurfaceProperty& property = wm.pSurfaceProperties[static_cast<std::size_t>(n - 1)];
        const SurfaceColor& color = wm.pSurfaceColor[static_cast<std::size_t>(n - 1)];

        std::uint32_t sizeAt = BeginSection(meshFile, lwo::kTagSURF);
        std::uint32_t chunkBytes = writeSurfaceName(meshFile, n);

        WriteTag(meshFile, lwo::kTagCOLR);
        WriteU16BE(meshFile, lwo::kColrSize);
        WriteBytes(meshFile, color.rgba, 3);
        WriteU8(meshFile, lwo::kColrFourthByte);
        chunkBytes += lwo::kColrChunkBytes;

        std::uint32_t flags = 0;
        switch (property.materialType) {
        case 1:
            flags = lwo::kFlagsType1;
            break;
        case 3:
            flags = lwo::kFlagsType3;
            break;
        case 5:
            flags = lwo::kFlagsType5;
            break;
        default:
            report.Error("Error:  Invalid surface property.\n");
            report.End(1);
            return false;
        }
        WriteTag(meshFile, lwo::kTagFLAG);
        WriteU16BE(meshFile, lwo::kFlagSize);
        WriteU16BE(meshFile, flags);
        chunkBytes += lwo::kFlagChunkBytes;
        PatchSizeBE(meshFile, sizeAt, chunkBytes);
    }
    return true;
}

} // namespace kw
