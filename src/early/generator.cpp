/*
 * Builds a .mod from an .lwo by appending sections in a fixed order: head, texture names,
 * materials, tagged points without entries, then the mesh, with the normals computed last.
 * GenerateFromLwoJob opens both files and runs the writers, which share the output's position and,
 * through the working model, the points and polygons that MOD0_Section reads. A section starts
 * with a zero size field, patched once its length is known. A refusal calls FailJob, which the job
 * catches as JobFailed, so the new file takes its name only through CommitFiles at the end.
 */
#include "early/early.h"

#include "app/app.h"
#include "jobs/jobs.h"
#include "app/console.h"
#include "lwofile/lwofile.h"
#include "lwofile/lwoformat.h"
#include "modfile/modfile.h"
#include "modfile/modformat.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kw::early {

namespace {

// Every material refers to this one texture name, at pool offset 1.
constexpr char kTextureName[] = "gen_1_1";
constexpr std::uint32_t kPoolLength = 1 + sizeof kTextureName; // leading zero, name, terminator
constexpr std::uint32_t kTextureRef = 1;                       // its offset
constexpr std::uint32_t kDefaultType = 2;   // the one record of an object without SURF
constexpr std::uint32_t kMaxCount = 0xFFFF; // the .mod's 16-bit counts

// The counts go into 16-bit fields, where 65535 is the last that fits and 65536 would come out as
// 0, so the job ends instead.
void refuseCount(Report& report, const File& lwo, const char* what, std::size_t count) {
    report.Error("ERROR: %s has %zu %s; a MOD file holds at most %u.  The model is not created.\n",
                 lwo.name.c_str(), count, what, kMaxCount);
    FailJob();
}

} // namespace

void STRS_Section(Report& report, File& mod) {
    report.Say("Creating STRS section . . .\n");
    std::uint32_t sizeAt = BeginSection(mod, mod::kTagSTRS);
    WriteU8(mod, 0);
    WriteBytes(mod, kTextureName, sizeof kTextureName); // with its terminator
    // The outer remainder gives no padding when the pool already ends on a boundary. The pool is 1
    // + 8 = 9 bytes; with an alignment of 4 that would take (4 - 1) % 4 = 3 zeros. The size
    // patched below leaves the padding out.
    WriteZeros(
        static_cast<int>((mod::kPoolAlign - kPoolLength % mod::kPoolAlign) % mod::kPoolAlign), mod);
    PatchSize(mod, sizeAt, kPoolLength, 4);
}

void MATS_Section(Report& report, File& mod, File& lwo, char names[][kSurfaceNameBytes],
                  std::int32_t lengths[], std::uint32_t surfFlags[], std::uint32_t surfColors[]) {
    report.Say("Starting MATS Section . . .");
    std::uint32_t sizeAt = BeginSection(mod, mod::kTagMATS);

    std::vector<std::string> surfaceNames;
    if (ReadSurfaceNames(report, lwo, surfaceNames) != Step::Ok) FailJob();
    const std::uint32_t n = static_cast<std::uint32_t>(surfaceNames.size());
    for (std::uint32_t s = 0; s < n; ++s) {
        const std::string& name = surfaceNames[s];
        // A row holds 14 characters and a zero: a name of 14 passes, one of 15 is refused rather
        // than cut.
        if (name.size() >= kSurfaceNameBytes) {
            report.Error("ERROR: Surface name %u in the SRFS section of %s has %zu characters; at "
                         "most %d fit.  The model is not created.\n",
                         s + 1, lwo.name.c_str(), name.size(), kSurfaceNameBytes - 1);
            FailJob();
        }
        // The tables outlive the job, so the row is cleared first: otherwise "Box" written over
        // "Window" would leave "Boxdow".
        std::memset(names[s], 0, kSurfaceNameBytes);
        std::memcpy(names[s], name.data(), name.size());
        lengths[s] = static_cast<std::int32_t>(name.size());
    }

    report.Say("searching through LWO file SURF sections . . .");
    // A successful search leaves the .lwo just behind the first SURF tag, ready for the scan
    // below. Without one the model gets a single default material, however many names were read.
    if (!FindSection(report, kFromStart, 1, lwo, lwo::kTagSURF)) {
        report.Say(" no SURF sections found.  Creating one MATS entry for MOD file . . .");
        WriteMaterialRecord(mod, kDefaultType, kDefaultSurfColor, kTextureRef);
        PatchSize(mod, sizeAt, mod::kMaterialRecord, 2);
        return;
    }
    report.Say(" found beginning of SURF section.  Storing all colors and flag settings . . .");
    if (!ScanSurfaceDescriptions(report, lwo, n, surfFlags, surfColors)) FailJob();

    report.Say(" writing MATS section . . .\n");
    std::uint32_t count = 0;
    for (std::uint32_t s = 0; s < n; ++s) {
        // The FLAG value itself is the material type: its bytes, held in file order, are
        // written and then exchanged in place.
        WriteU16LE(mod, surfFlags[s]);
        // A flag of 0x0004 is first stored as 04 00; the swap makes it 00 04 and leaves the
        // position behind the field, so the next write follows on.
        SwapInPlace(kFieldEndsHere, mod, 2);
        WriteZeros(2, mod);
        WriteU32LE(mod, surfColors[s]);
        WriteZeros(static_cast<int>(mod::kMaterialZeroBytes), mod);
        WriteU16LE(mod, kTextureRef); // "gen_1_1"
        WriteZeros(2, mod);
        count += mod::kMaterialRecord;
    }
    PatchSize(mod, sizeAt, count, 2);
}

void PNTS_Section(Report& report, File& mod) {
    report.Say("Creating PNTS section . . .\n");
    BeginSection(mod, mod::kTagPNTS); // no tagged points: the size stays 0
}

std::uint32_t MOD0_Section(Report& report, WorkingModel& wm, File& mod, File& lwo,
                           std::uint32_t& nVertices) {
    // This refers to the session's own count, cleared so that a failed reading does not leave the
    // last job's number there.
    nVertices = 0;
    report.Say("Creating MOD0 section . . .\n");
    std::uint32_t sizeAt = BeginSection(mod, mod::kTagMOD0);

    // Without points or polygons there is no model to write: the job ends there.
    Step points =
        ReadPointsChunk(report, wm, lwo, wm.pvertices, "Memory Allocation for vertices Failed.\n");
    if (points == Step::Missing)
        report.Error(
            "ERROR: Could not find PNTS section in LWO file.  This model has no points.\n");
    if (points != Step::Ok) FailJob();
    if (wm.pvertices.size() > kMaxCount) refuseCount(report, lwo, "points", wm.pvertices.size());
    nVertices = static_cast<std::uint32_t>(wm.pvertices.size());
    WriteU16LE(mod, nVertices);
    WriteZeros(2, mod);

    Step polys = ReadPolygonsChunk(report, wm, lwo, kFromStart, nVertices, wm.ppolys,
                                   "ppolys memory allocation failed.\n");
    if (polys == Step::Missing)
        report.Error("ERROR: Could not find POLS section in LWO file.  This model has no polys.\n");
    if (polys != Step::Ok) FailJob();
    if (wm.ppolys.size() > kMaxCount) refuseCount(report, lwo, "polygons", wm.ppolys.size());
    std::uint32_t nPolys = static_cast<std::uint32_t>(wm.ppolys.size());
    // Only capacity is reserved, so that the buffer need not move as the mesh is written; the
    // file's length stays as it is.
    ReserveFile(mod, std::uint64_t{mod.pos} + MeshSectionSize(wm, nVertices, nPolys));
    WriteU16LE(mod, nPolys);
    WriteZeros(2, mod);

    std::uint32_t count = mod::kMod0CountsBytes;
    // Each call returns its section's full length, tag and size field included, because MOD0's
    // size covers the sections nested in it.
    count += static_cast<std::uint32_t>(VTXS_Section(report, wm, mod, nVertices));
    count += static_cast<std::uint32_t>(POLY_Section(report, wm, mod, nPolys));
    PatchSize(mod, sizeAt, count, 4);
    // The position is left on the point count, not at the end of the file, so a caller must seek
    // before it appends.
    SeekFile(mod, sizeAt + 4, kSeekBegin); // just after the MOD0 size field
    return nPolys;
}

std::int32_t VTXS_Section(Report& report, const WorkingModel& wm, File& mod,
                          std::uint32_t nVertices) {
    report.Say("Creating VTXS section . . .\n");
    std::uint32_t sizeAt = BeginSection(mod, mod::kTagVTXS);
    std::uint32_t count = nVertices * mod::kPointBytes;
    // The pointer goes straight into the file's buffer, so nothing else may be written to mod
    // until the loop is done. With no points the loop never uses it.
    std::uint8_t* at = WriteRoom(mod, count);
    for (std::uint32_t i = 0; i < nVertices; ++i, at += mod::kPointBytes) {
        PutF32LE(at, wm.pvertices[i].x);
        PutF32LE(at + 4, wm.pvertices[i].y);
        PutF32LE(at + 8, wm.pvertices[i].z); // z as the LightWave file has it
    }
    PatchSize(mod, sizeAt, count, 4);
    return static_cast<std::int32_t>(count + mod::kSectionHead);
}

std::int32_t POLY_Section(Report& report, const WorkingModel& wm, File& mod, std::uint32_t nPolys) {
    report.Say("Creating %i POLY sections . . .\n", static_cast<int>(nPolys));
    return static_cast<std::int32_t>(WritePolySections(wm, mod, nPolys, false));
}

// ---- the Generate from LWO job ---------------------------------------------------------------

void GenerateFromLwoJob(Console& console, Session& session, EarlySession& early) {
    Report& report = console.report();
    session.meshCount = 1;
    report.Say("Enter name of LWO file.\n");
    std::string base = console.ReadWord();
    std::string lwoName = base + ".lwo";
    FilePtr lwoFile = OpenInputFile(report, lwoName, Share::Read, InputAccess::AsIfWritten);
    if (!lwoFile) {
        report.Error("Error: Could not open %s.  Terminating conversion.\n", lwoName.c_str());
        return;
    }
    report.Say("Successfully Opened %s.\n", lwoName.c_str());
    std::string modName = base + ".mod";
    // The new bytes gather apart from the target, so an existing .mod of that name keeps its
    // content until the commit.
    FilePtr modFile = CreateNewFile(report, modName, Share::None);
    if (!modFile) {
        report.Error("Error:  Could not create %s.  Terminating conversion.\n", modName.c_str());
        return; // the .lwo is closed as lwoFile goes
    }
    report.Say("Successfully created %s.\n", modName.c_str());

    std::uint32_t& nVertices = session.info.nVertices;
    std::uint32_t& nPolys = session.info.nPolys;
    SurfaceTables& tables = early.surfaces;
    WorkingModel& wm = session.wm;
    WorkingModelRelease release(wm);
    try {
        const float radius = ConsoleQuestions(console).Radius();
        NEWMDLS_Section(report, static_cast<std::uint32_t>(session.meshCount), *modFile, radius);
        STRS_Section(report, *modFile);
        MATS_Section(report, *modFile, *lwoFile, tables.names, tables.lengths, tables.surfFlags,
                     tables.surfColors);
        PNTS_Section(report, *modFile);
        nPolys = MOD0_Section(report, wm, *modFile, *lwoFile, nVertices);
        WriteTotalSize(report, *modFile);
        // The normals need the polygons and counts that MOD0_Section has filled in, so both calls
        // come after it.
        CalcFaceNormals(report, wm, *modFile, nPolys, FaceNormals::Early);
        CalcVertexNormals(report, wm, *modFile, nPolys, nVertices);
    } catch (const JobFailed&) {
        // Both files are abandoned as their pointers go out of scope: the temporary output is
        // removed and the target stays untouched.
        return;
    }
    CommitFiles(report, {lwoFile.get(), modFile.get()});
}

} // namespace kw::early
