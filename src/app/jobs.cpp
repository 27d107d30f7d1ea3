/*
 * Converts between .mod models and mesh files in three jobs, and holds the console questions that
 * start them. Each menu function reads its file names, packs them into a parameter struct and
 * calls the job body, which opens the files, runs its steps in a fixed order and ends in
 * closeAndReport. Output counts as written only once CommitFiles succeeds there; an earlier return
 * drops the open files without that call. Session carries the model information, the tag points
 * and the last one-surface answer from one job to the next.
 */
#include "app/jobs.h"

#include "fileio/console.h"
#include "fileio/fileio.h"
#include "lwofile/lwofile.h"
#include "objfile/objfile.h"
#include "modfile/modformat.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace kw {

namespace {

// Sizes the file arrays in ModToLwo, whose closing call also lists three mesh and three material
// files by hand; a change here needs that list changed too.
constexpr int kMaxMeshFiles = 3;
constexpr std::uint32_t kMaxModelCount = 0xFFFF; // the .mod's 16-bit counts

// Frees the shared arrays when the scope ends, also when an export step throws JobFailed, so that
// nothing of one mesh is still held when the next begins.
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
    // An LWO file opens with a four-byte tag, a four-byte size and a four-byte type, 12 bytes in
    // all. The size is not known until the last chunk is out, so zeros hold the place until
    // FinishLWOHeader.
    WriteZeros(12, meshFile); // the header, completed last
    // The count returned here is needed by ExportPolygons, as the surface count below is by
    // ExportSurfaces, so the steps cannot change places.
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

// Reads the source of an import (into modFile) or a new model (modFile null) into the
// working model and info. Returns 0 on success, 1 when it was refused (the reason has been
// printed). The source is read once: its bytes go back before the model's file is written
// (an OBJ's reading gives them back itself).
std::int32_t readSource(SourceFormat format, Edition edition, File& source, File* modFile, ModelInfo& info) {
    // The edition plays no part for an OBJ: what matters is whether there is a MOD file to import
    // into.
    if (format == SourceFormat::Obj)
        return modFile != nullptr ? ReadOBJForImport(source, *modFile, info) : ReadOBJ(source, info);
    // The early edition's reader is handed just the two counts, so the other fields of info are
    // not filled by it.
    const std::int32_t refused = edition == Edition::Current
                                     ? ReadLWO(1, source, info)
                                     : ReadLWOGeometry(1, source, info.nVertices, info.nPolys);
    // Comes before the return so that a refused source gives its bytes back as well.
    ReleaseInput(source);
    return refused;
}

// The name of a file without its folder.
std::string leafName(const std::string& path) {
    // Both kinds of slash count as separators: "out/ship" and "out\ship" both give "ship", and a
    // name without either comes back whole.
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Completes the job's files as one set: all of them reach the disk or none does. The files
// written are reported in the order given.
void closeAndReport(JobResult& result, std::initializer_list<File*> files) {
    // The names are gathered before the commit but enter the result after it, so a failed commit
    // reports no file as written. Null entries are allowed, as ModToLwo passes its unused slots
    // too.
    std::vector<std::string> writes;
    for (File* f : files)
        if (f != nullptr && WillWrite(*f)) writes.push_back(f->name);
    if (!CommitFiles(files)) {
        result.completed = false;
        return;
    }
    result.written.insert(result.written.end(), writes.begin(), writes.end());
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

JobResult ModToLwo(Session& session, Edition edition, const ModToLwoParams& params) {
    // Opens the model, creates the files for every mesh it can handle, then exports mesh by mesh
    // and commits them together. A return before closeAndReport leaves none of the new files
    // committed.
    JobResult result;
    const std::string& modName = params.modName;
    FilePtr modFile = OpenInputFile(modName, Share::Read);
    if (!modFile) {
        Say("Error: Could not open %s.  Terminating conversion.\n", modName.c_str());
        return result;
    }
    Say("Successfully Opened %s.\n", modName.c_str());
    const bool obj = params.meshFormat == SourceFormat::Obj;

    std::uint8_t meshCount = 0;
    if (!SeekFile(*modFile, mod::kMeshCountOffset, kSeekBegin) || !ReadU8(*modFile, meshCount)) {
        Say("Error: %s holds %u bytes, too few for a MOD file header.  Terminating "
                    "conversion.\n",
                    modName.c_str(), GetFileSize(*modFile));
        return result;
    }
    // The count comes from a single byte, so it runs from 0 to 255. With 0, no mesh file is
    // created and the export loop does not run.
    session.meshCount = meshCount;

    // An OBJ mesh comes with its MTL file of materials.
    FilePtr meshFiles[kMaxMeshFiles], materialFiles[kMaxMeshFiles];
    auto create = [](FilePtr& file, const std::string& name) {
        file = CreateNewFile(name, Share::Read);
        if (!file) {
            Say("Error: Could not open %s.  Terminating conversion.\n", name.c_str());
            return false; // the mesh files created so far are dropped
        }
        Say("Successfully Opened %s.\n", name.c_str());
        return true;
    };
    // All files are created before the first mesh is exported, so a name that cannot be opened
    // ends the job early. A model with 2 meshes and the base "ship" gets ship1 and ship2; one with
    // 5 meshes gets three files, and the loop below deals with the rest.
    for (int i = 0; i < session.meshCount && i < kMaxMeshFiles; ++i) {
        std::string meshName = params.meshBase + std::to_string(i + 1);
        if (!create(meshFiles[i], meshName + (obj ? ".obj" : ".lwo"))) return result;
        if (obj && !create(materialFiles[i], meshName + ".mtl")) return result;
    }

    if (edition == Edition::Current) {
        if (params.oneSurface) {
            // The given answer is stored in the session, so it also becomes the one kept when a
            // later question gets no number.
            session.oneSurface = *params.oneSurface;
        } else {
            Say("Enter '1' to extract model as one surface, '0' otherwise. (See instructions "
                        "for more details.)\n");
            ReadInt(session.oneSurface); // text that is not a number keeps the last answer
        }
    }

    // Set before the loop because the fourth-mesh case and closeAndReport may still clear it.
    result.completed = true;
    try {
        for (int i = 0; i < session.meshCount; ++i) {
            // With 5 meshes, i = 0 to 2 are exported and i = 3 stops here, before it could index
            // past the arrays.
            if (i == kMaxMeshFiles) {
                Say("Error:  Program not capable of handling more than three meshes.  "
                            "Terminating conversion.\n");
                if (!params.keepFirstThree) return JobResult{}; // nothing of the model is written
                result.completed = false; // the three meshes written are kept
                break;
            }
            if (obj) {
                // The MTL lies beside the OBJ, which names it without a folder.
                std::string meshName = leafName(params.meshBase) + std::to_string(i + 1);
                // The last mesh is the last one exported, not the last in the model: i = 1 for 2
                // meshes, but i = 2 for 5.
                const bool lastMesh = i + 1 == std::min(session.meshCount, kMaxMeshFiles);
                ExportOBJMesh(i + 1, *modFile, *meshFiles[i], *materialFiles[i], meshName + ".mtl",
                              meshName, session.oneSurface != 0, lastMesh);
            } else {
                exportMesh(session, edition, i + 1, *meshFiles[i], *modFile);
            }
        }
    } catch (const JobFailed&) {
        // A fresh result drops the completed mark set above, and the files go without a commit.
        return JobResult{};
    }
    // Each mesh file is followed by its material file, which is the order the written names are
    // reported in.
    closeAndReport(result, {meshFiles[0].get(), materialFiles[0].get(), meshFiles[1].get(),
                            materialFiles[1].get(), meshFiles[2].get(), materialFiles[2].get(),
                            modFile.get()});
    return result;
}

void ModToLwoJob(Session& session, Edition edition) {
    Say("Enter name of MOD file to be converted? (Do not include extension)\n");
    std::string base = ReadWord();
    ModToLwo(session, edition, {base + ".mod", base, SourceFormat::Lwo, std::nullopt});
}

// ---- Import ----------------------------------------------------------------------------------------

JobResult Import(Session& session, Edition edition, const ImportParams& params) {
    // Reads the source into the working model, then overwrites the points and normals of an
    // existing MOD file. The changes reach the disk through closeAndReport, so a failed step
    // returns before anything is committed.
    JobResult result;
    const std::string& lwoName = params.sourceName;
    FilePtr lwoFile = OpenInputFile(lwoName, Share::Read, InputAccess::AsIfWritten);
    if (!lwoFile) {
        Say("Error: Could not open %s.  Terminating import.\n", lwoName.c_str());
        return result;
    }
    Say("Successfully Opened %s.\n", lwoName.c_str());

    std::string modName;
    // The source is already open at this point, so a mistyped source name ends the job before the
    // second question.
    if (params.modName) {
        modName = *params.modName;
    } else {
        Say("Enter name of MOD file to import to. (Do not include extension)\n");
        modName = ReadWord() + ".mod";
    }
    FilePtr modFile = OpenUpdateFile(modName, Share::Read);
    if (!modFile) {
        Say("Error: Could not open %s.  Terminating import.\n", modName.c_str());
        return result;
    }
    Say("Successfully Opened %s.\n", modName.c_str());

    // Stands before readSource so that its clean-up covers every return below, refusals and
    // failures included.
    WorkingModelRelease release;
    ModelInfo& info = session.info;
    if (readSource(params.sourceFormat, edition, *lwoFile, modFile.get(), info) != 0) {
        Say("Storeing Properties Failed.\n");
        return result;
    }
    try {
        // Success is 1 here, whereas readSource above reports success as 0.
        if (ImportVertices(*modFile, info.nVertices) != 1) {
            Say("Import Failed.\n");
            return result;
        }
        Say("Import Completed.\n");
        // The normals come after the import because they belong to the new points. The editions
        // differ in the sign of the face normals' z.
        CalcFaceNormals(*modFile, info.nPolys,
                        edition == Edition::Current ? FaceNormalZ::AsComputed : FaceNormalZ::Negated);
        CalcVertexNormals(*modFile, info.nPolys, info.nVertices);
        // Only the first mesh was imported: the model now has one.
        SeekFile(*modFile, mod::kMeshCountOffset, kSeekBegin);
        // This is the same byte that ModToLwo reads as its mesh count.
        WriteU8(*modFile, 1);
    } catch (const JobFailed&) {
        Say("Import Failed.\n");
        return result;
    }
    result.completed = true;
    closeAndReport(result, {lwoFile.get(), modFile.get()});
    return result;
}

void ImportJob(Session& session, Edition edition) {
    Say("Enter name of LWO file to import into MOD file. (Do not include extension)\n");
    std::string lwoName = ReadWord() + ".lwo";
    Import(session, edition, {lwoName, SourceFormat::Lwo, std::nullopt});
}

// ---- Create New Model -----------------------------------------------------------------------------

JobResult CreateNewModel(Session& session, const CreateParams& params) {
    // Builds a MOD file from nothing: the source fills the session's model information, the
    // sections are written from it one after another, and the size and normals are completed at
    // the end.
    JobResult result;
    const std::string& lwoName = params.sourceName;
    FilePtr lwoFile = OpenInputFile(lwoName, Share::ReadWrite, InputAccess::AsIfWritten);
    if (!lwoFile) {
        Say("Error: Could not open %s.\n", lwoName.c_str());
        // Unlike the other two jobs, a file that cannot be opened ends the whole program here,
        // with status 1, instead of returning to the caller.
        EndProgram(1);
    }
    Say("Successfully Opened %s.\n", lwoName.c_str());
    const std::string& modName = params.modName;
    FilePtr modFile = CreateNewFile(modName, Share::Read);
    if (!modFile) {
        Say("Error: Could not open %s.  Terminating import.\n", modName.c_str());
        EndProgram(1);
    }
    Say("Successfully Opened %s.\n", modName.c_str());

    WorkingModelRelease release;
    ModelInfo& info = session.info;
    TagPoints& tags = session.tags;
    // The edition is fixed because the sections below need the surfaces, images and strings, which
    // the geometry-only reading does not supply. The null file selects the reading for a new
    // model.
    if (readSource(params.sourceFormat, Edition::Current, *lwoFile, nullptr, info) != 0) {
        Say("Storeing Properties Failed.\n");
        return result;
    }
    // Checked before any section is written: 65535 points pass, 65536 are refused, as they would
    // not fit in 16 bits.
    if (info.nVertices > kMaxModelCount || info.nPolys > kMaxModelCount) {
        Say("ERROR: %s has %u points and %u polygons; a MOD file holds at most %u of "
                    "each.  The model is not created.\n",
                    lwoName.c_str(), info.nVertices, info.nPolys, kMaxModelCount);
        return result;
    }
    try {
        NEWMDLS_Section(1, *modFile, params.radius);
        // The tag points go through this call before NEWPNTS_Section uses them, so the strings
        // have to come first.
        NEWSTRS_Section(*modFile, info.imageNames, info.imageInfo, info.stringsSize,
                        tags.tagPointIds, info.nImages, info.nVertices, info.nPolys,
                        tags.tagPointCoords, tags.nTagPoints, params.namer);
        NEWMATS_Section(*modFile, static_cast<std::int32_t>(info.nSurfaces),
                        static_cast<std::int32_t>(info.nullTexture), info.surfFlags,
                        info.surfColors, info.surfTexture);
        NEWPNTS_Section(*modFile, tags.nTagPoints, tags.tagPointIds, tags.tagPointCoords);
        NEWMOD0_Section(*modFile, info.nVertices, info.nPolys, info.hasUV);
        // The total can be filled in only when the last section is in place.
        WriteTotalSize(*modFile);
        CalcFaceNormals(*modFile, info.nPolys);
        CalcVertexNormals(*modFile, info.nPolys, info.nVertices);
    } catch (const JobFailed&) {
        return result;
    }
    result.completed = true;
    closeAndReport(result, {lwoFile.get(), modFile.get()});
    return result;
}

void CreateNewModelJob(Session& session) {
    Say("Enter name of LWO file to convert: (Do not include extension)\n");
    std::string base = ReadWord();
    // The null namer means this version of the job offers no dialogue for unused points, and the
    // empty value leaves the radius unset.
    CreateNewModel(session, {base + ".lwo", SourceFormat::Lwo, base + ".mod", std::nullopt, nullptr});
}

} // namespace kw
