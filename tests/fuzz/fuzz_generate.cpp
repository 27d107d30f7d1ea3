// Both generators on an .lwo: Create New Model (every unused point declined) and the
// earlier edition's Generate from LWO.
#include "app/app.h"
#include "early/early.h"
#include "harness.h"
#include "lwofile/lwofile.h"
#include "modfile/modfile.h"

using namespace kwfuzz;

namespace {

// The console's answers: the radius, then "no" to every point.
const char kAnswers[] = "50\n";
// The source never runs out: the first three calls give '5', '0' and a line feed, the radius 50,
// and later ones alternate '0' and a line feed for as long as questions come. With answered at 3,
// (3 - 3) % 2 is 0 and gives '0'; at 4 it gives the line feed. The count lives in the mutable
// lambda, so each call of answers() starts again at the radius.
kw::ConsoleSource answers() {
    return [answered = std::size_t{0}]() mutable {
        char c = answered < sizeof kAnswers - 1 ? kAnswers[answered]
                                                : ((answered - 3) % 2 == 0 ? '0' : '\n');
        ++answered;
        return static_cast<int>(c);
    };
}

// Bytes 4 to 7 hold the length, low byte first, of what follows the first eight bytes: a 44-byte
// file must store 36. The size is checked first so that those bytes exist and the subtraction
// cannot wrap.
void checkSize(const kw::File& mod) {
    const auto& b = mod.bytes;
    KW_FUZZ_CHECK(b.size() >= 8);
    std::uint32_t total = std::uint32_t(b[4]) | std::uint32_t(b[5]) << 8 |
                          std::uint32_t(b[6]) << 16 | std::uint32_t(b[7]) << 24;
    KW_FUZZ_CHECK(total == b.size() - 8);
}

} // namespace

KW_FUZZ_QUIET_TARGET()

KW_FUZZ_SIZE_FIXING_MUTATOR(fixLwoSizes)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Both halves below share this report and its error count, which is why only the first half
    // tests the count against zero.
    kw::Report report(nullptr, kw::Words::Menu);
    kw::WorkingModel wm;
    {
        auto lwo = memFile(data, size, kw::FileKind::Input, "f.lwo");
        auto mod = memFile(nullptr, 0, kw::FileKind::Created, "f.mod");
        kw::Console console(report, answers());
        kw::ModelInfo info;
        kw::TagPoints tags;
        // Create refuses what check finds in the object (the menu when what it made of it
        // fails check): any other it takes without an error, and what it writes passes check.
        const bool lwoPasses = kw::formats::Named("lwo")->examine(report, *lwo).problems.empty();
        try {
            // As the job: the surface numbers are checked before anything is written.
            const bool read = kw::ReadLWO(report, wm, *lwo, info) &&
                              kw::CheckSurfaceNumbers(report, wm, lwo->name, info) &&
                              info.nVertices <= kw::kMaxModelCount &&
                              info.nPolys <= kw::kMaxModelCount;
            // An object that passed check must get through all four conditions above with no error
            // reported. One that did not may be refused here, and then nothing is generated.
            if (lwoPasses) KW_FUZZ_CHECK(read && report.Errors() == 0);
            if (read) {
                kw::NEWMDLS_Section(report, 1, *mod, kw::ConsoleQuestions(console).Radius());
                kw::ConsoleNamer dialogue(console);
                kw::NEWSTRS_Section(report, wm, *mod, info.imageNames, info.imageInfo,
                                    info.stringsSize, tags.tagPointIds, info.nImages,
                                    info.nVertices, info.nPolys, tags.tagPointCoords,
                                    tags.nTagPoints, &dialogue);
                kw::NEWMATS_Section(report, *mod, std::int32_t(info.nSurfaces),
                                    std::int32_t(info.nullTexture), info.surfFlags, info.surfColors,
                                    info.surfTexture);
                kw::NEWPNTS_Section(report, *mod, tags.nTagPoints, tags.tagPointIds,
                                    tags.tagPointCoords);
                // The position returned here goes to both normals passes, which need it to find
                // the mesh's polygons.
                const std::uint32_t firstPolyAt =
                    kw::NEWMOD0_Section(report, wm, *mod, info.nVertices, info.nPolys, info.hasUV);
                kw::WriteTotalSize(report, *mod);
                // Taken once the total size is written: the normals passes may only overwrite
                // bytes in place, since growth would make the stored size wrong.
                std::size_t length = mod->bytes.size();
                kw::CalcFaceNormals(report, wm, *mod, info.nPolys, kw::FaceNormals::FromLightWave,
                                    firstPolyAt);
                kw::CalcVertexNormals(report, wm, *mod, info.nPolys, info.nVertices, firstPolyAt);
                KW_FUZZ_CHECK(mod->bytes.size() == length);
                checkSize(*mod);
                if (lwoPasses) {
                    KW_FUZZ_CHECK(report.Errors() == 0);
                    // The last argument is the error count to compare with; it can be 0 because
                    // the line above has just established that.
                    checkPassesWhenNoError(report, *mod, 0);
                }
            }
        } catch (const kw::JobFailed&) {
            // Giving up is an accepted outcome only for an object in which check found problems.
            KW_FUZZ_CHECK(!lwoPasses);
        }
        KW_FUZZ_CHECK(sameBytes(lwo->bytes, data, size));
        // Outside the try, so that a job that failed midway also leaves the working model released
        // for the second half.
        kw::ReleaseWorkingModel(wm);
    }
    {
        auto lwo = memFile(data, size, kw::FileKind::Input, "f.lwo");
        auto mod = memFile(nullptr, 0, kw::FileKind::Created, "f.mod");
        // Static, so one set of tables serves every input of the process and its contents outlast
        // a call.
        static kw::early::SurfaceTables tables;
        try {
            kw::WriteZeros(44, *mod); // the header, whose radius the console would give
            kw::early::STRS_Section(report, *mod);
            kw::early::MATS_Section(report, *mod, *lwo, tables.names, tables.lengths,
                                    tables.surfFlags, tables.surfColors);
            kw::early::PNTS_Section(report, *mod);
            std::uint32_t nVertices = 0;
            std::uint32_t nPolys = kw::early::MOD0_Section(report, wm, *mod, *lwo, nVertices);
            // Fills in the size within the 44 zeros written first, so it has to follow the last
            // section.
            kw::WriteTotalSize(report, *mod);
            kw::CalcFaceNormals(report, wm, *mod, nPolys, kw::FaceNormals::Early);
            kw::CalcVertexNormals(report, wm, *mod, nPolys, nVertices);
            // Reached only when no step threw. A failure is accepted here for any object, even one
            // that check passes.
            checkSize(*mod);
        } catch (const kw::JobFailed&) {
        }
        KW_FUZZ_CHECK(sameBytes(lwo->bytes, data, size));
        kw::ReleaseWorkingModel(wm);
    }
    return 0;
}
