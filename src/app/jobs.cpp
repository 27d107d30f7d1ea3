#include "app/jobs.h"

#include "fileio/console.h"
#include "fileio/fileio.h"
#include "lwofile/lwofile.h"
#include "modfile/modformat.h"

#include <cstdio>
#include <string>

namespace kw {

namespace {

constexpr int kMaxMeshFiles = 3;
constexpr std::uint32_t kMaxModelCount = 0xFFFF; // the .mod's 16-bit counts

struct ReleaseMeshArrays {
    ~ReleaseMeshArrays() {
        Release(pvertices);
        Release(pSurfaceProperties);
        Release(pSurfaceColor);
    }
};

// Exports mesh number meshNumber into meshFile.
void exportMesh(Session& session, Edition edition, int meshNumber, File& meshFile, File& modFile) {
    ReleaseMeshArrays release;
    WriteZeros(12, meshFile); // the header, completed last
    std::int32_t polyCount = ExportPoints(meshNumber, meshFile, modFile);
    std::int32_t surfaceCount = edition == Edition::Current
                                    ? ExportSurfaceList(meshFile, modFile, session.oneSurface)
                                    : ExportSurfaceList(meshFile, modFile);
    if (edition == Edition::Current)
        ExportPolygons(meshNumber, static_cast<std::uint32_t>(polyCount), meshFile, modFile,
                       session.oneSurface);
    else
        ExportPolygons(meshNumber, static_cast<std::uint32_t>(polyCount), meshFile, modFile);
    ExportSurfaces(surfaceCount, meshFile);
    FinishLWOHeader(meshFile);
}

} // namespace

void ExitProgram() {
    Say("Exiting Program.");
    EndProgram(1);
}

std::int32_t ReadMenuChoice(const char* const lines[], int count) {
    for (int i = 0; i < count; ++i) Say("%s", lines[i]);
    std::int32_t choice = 0;
    if (!ReadInt(choice)) choice = 0; // a typo is an invalid selection, not the last job again
    return choice;
}

// ---- MOD to LWO ---------------------------------------------------------------------------------

void ModToLwoJob(Session& session, Edition edition) {
    Say("Enter name of MOD file to be converted? (Do not include extension)\n");
    std::string base = ReadWord();
    std::string modName = base + ".mod";
    FilePtr modFile = OpenInputFile(modName, Share::Read);
    if (!modFile) {
        Say("Error: Could not open %s.  Terminating conversion.\n", modName.c_str());
        return;
    }
    Say("Successfully Opened %s.\n", modName.c_str());

    std::uint8_t meshCount = 0;
    if (!SeekFile(*modFile, mod::kMeshCountOffset, kSeekBegin) || !ReadU8(*modFile, meshCount)) {
        Say("Error: %s holds %u bytes, too few for a MOD file header.  Terminating "
                    "conversion.\n",
                    modName.c_str(), GetFileSize(*modFile));
        return;
    }
    session.meshCount = meshCount;

    FilePtr meshFiles[kMaxMeshFiles];
    for (int i = 0; i < session.meshCount && i < kMaxMeshFiles; ++i) {
        std::string meshName = base + std::to_string(i + 1) + ".lwo";
        meshFiles[i] = CreateNewFile(meshName, Share::Read);
        if (!meshFiles[i]) {
            Say("Error: Could not open %s.  Terminating conversion.\n", meshName.c_str());
            return; // the mesh files created so far are dropped
        }
        Say("Successfully Opened %s.\n", meshName.c_str());
    }

    if (edition == Edition::Current) {
        Say("Enter '1' to extract model as one surface, '0' otherwise. (See instructions "
                    "for more details.)\n");
        ReadInt(session.oneSurface); // text that is not a number keeps the last answer
    }

    try {
        for (int i = 0; i < session.meshCount; ++i) {
            if (i == kMaxMeshFiles) {
                Say("Error:  Program not capable of handling more than three meshes.  "
                            "Terminating conversion.\n");
                break;
            }
            exportMesh(session, edition, i + 1, *meshFiles[i], *modFile);
        }
    } catch (const JobFailed&) {
        return;
    }
    CloseFiles(session.meshCount, meshFiles[0].get(), meshFiles[1].get(), meshFiles[2].get(),
               modFile.get());
}

// ---- Import ----------------------------------------------------------------------------------------

void ImportJob(Session& session, Edition edition) {
    Say("Enter name of LWO file to import into MOD file. (Do not include extension)\n");
    std::string lwoName = ReadWord() + ".lwo";
    FilePtr lwoFile = OpenInputFile(lwoName, Share::Read, InputAccess::AsIfWritten);
    if (!lwoFile) {
        Say("Error: Could not open %s.  Terminating import.\n", lwoName.c_str());
        return;
    }
    Say("Successfully Opened %s.\n", lwoName.c_str());

    Say("Enter name of MOD file to import to. (Do not include extension)\n");
    std::string modName = ReadWord() + ".mod";
    FilePtr modFile = OpenUpdateFile(modName, Share::Read);
    if (!modFile) {
        Say("Error: Could not open %s.  Terminating import.\n", modName.c_str());
        return;
    }
    Say("Successfully Opened %s.\n", modName.c_str());

    WorkingModelRelease release;
    ModelInfo& info = session.info;
    std::int32_t read = edition == Edition::Current
                            ? ReadLWO(1, *lwoFile, info)
                            : ReadLWOGeometry(1, *lwoFile, info.nVertices, info.nPolys);
    if (read != 0) {
        Say("Storeing Properties Failed.\n");
        return;
    }
    try {
        if (ImportVertices(*modFile, info.nVertices) != 1) {
            Say("Import Failed.\n");
            return;
        }
        Say("Import Completed.\n");
        CalcFaceNormals(*modFile, info.nPolys,
                        edition == Edition::Current ? FaceNormalZ::AsComputed : FaceNormalZ::Negated);
        CalcVertexNormals(*modFile, info.nPolys, info.nVertices);
        // Only the first mesh was imported: the model now has one.
        SeekFile(*modFile, mod::kMeshCountOffset, kSeekBegin);
        WriteU8(*modFile, 1);
    } catch (const JobFailed&) {
        Say("Import Failed.\n");
        return;
    }
    CloseFiles(1, lwoFile.get(), nullptr, nullptr, modFile.get());
}

// ---- Create New Model -----------------------------------------------------------------------------

void CreateNewModelJob(Session& session) {
    Say("Enter name of LWO file to convert: (Do not include extension)\n");
    std::string base = ReadWord();
    std::string lwoName = base + ".lwo";
    FilePtr lwoFile = OpenInputFile(lwoName, Share::ReadWrite, InputAccess::AsIfWritten);
    if (!lwoFile) {
        Say("Error: Could not open %s.\n", lwoName.c_str());
        EndProgram(1);
    }
    Say("Successfully Opened %s.\n", lwoName.c_str());
    std::string modName = base + ".mod";
    FilePtr modFile = CreateNewFile(modName, Share::Read);
    if (!modFile) {
        Say("Error: Could not open %s.  Terminating import.\n", modName.c_str());
        EndProgram(1);
    }
    Say("Successfully Opened %s.\n", modName.c_str());

    WorkingModelRelease release;
    ModelInfo& info = session.info;
    TagPoints& tags = session.tags;
    if (ReadLWO(1, *lwoFile, info) != 0) {
        Say("Storeing Properties Failed.\n");
        return;
    }
    if (info.nVertices > kMaxModelCount || info.nPolys > kMaxModelCount) {
        Say("ERROR: %s has %u points and %u polygons; a MOD file holds at most %u of "
                    "each.  The model is not created.\n",
                    lwoName.c_str(), info.nVertices, info.nPolys, kMaxModelCount);
        return;
    }
    try {
        NEWMDLS_Section(1, *modFile);
        NEWSTRS_Section(*modFile, info.imageNames, info.imageInfo, info.stringsSize,
                        tags.tagPointIds, info.nImages, info.nVertices, info.nPolys,
                        tags.tagPointCoords, tags.nTagPoints);
        NEWMATS_Section(*modFile, static_cast<std::int32_t>(info.nSurfaces),
                        static_cast<std::int32_t>(info.nullTexture), info.surfFlags,
                        info.surfColors, info.surfTexture);
        NEWPNTS_Section(*modFile, tags.nTagPoints, tags.tagPointIds, tags.tagPointCoords);
        NEWMOD0_Section(*modFile, info.nVertices, info.nPolys, info.hasUV);
        WriteTotalSize(*modFile);
        CalcFaceNormals(*modFile, info.nPolys);
        CalcVertexNormals(*modFile, info.nPolys, info.nVertices);
    } catch (const JobFailed&) {
        return;
    }
    CloseFiles(1, lwoFile.get(), nullptr, nullptr, modFile.get());
}

} // namespace kw
