// Reading an .lwo, both ways: the whole reading and the geometry only.
#include "harness.h"
#include "lwofile/lwofile.h"

using namespace kwfuzz;

// Reads each input twice from fresh in-memory copies, sharing one report and one working model
// that is released after each reading; a failed check aborts so that the fuzzer keeps the input.
KW_FUZZ_QUIET_TARGET()

KW_FUZZ_SIZE_FIXING_MUTATOR(fixLwoSizes)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kw::Report report(nullptr, kw::Words::Menu);
    kw::WorkingModel wm;
    auto lwo = memFile(data, size, kw::FileKind::Input, "f.lwo");
    kw::ModelInfo info;
    const int rc = kw::ReadLWO(report, wm, *lwo, info) ? 0 : 1;
    // Holds for a refused file too, so it stands outside the rc test.
    KW_FUZZ_CHECK(sameBytes(lwo->bytes, data, size));
    if (rc == 0) {
        KW_FUZZ_CHECK(info.nSurfaces <= kw::kMaxSurfaces && info.nImages <= kw::kMaxImages);
        KW_FUZZ_CHECK(wm.pvertices.size() == info.nVertices && wm.ppolys.size() == info.nPolys);
        for (const kw::PolyRecord& p : wm.ppolys) {
            KW_FUZZ_CHECK(p.cornerCount() >= 0 && p.cornerCount() <= kw::kMaxCorners);
            // Corners are numbered from 1, the points they name from 0.
            for (int c = 1; c <= p.cornerCount(); ++c)
                KW_FUZZ_CHECK(std::uint32_t(p.corner(c)) < info.nVertices);
        }
        // Names of 4 and 8 bytes must give 1 + 5 + 9 = 15; no images gives 1.
        std::uint32_t pool = 1;
        for (std::uint32_t i = 0; i < info.nImages; ++i)
            pool += std::uint32_t(info.imageInfo[i].nameLength) + 1;
        KW_FUZZ_CHECK(pool == info.stringsSize);
    }
    kw::ReleaseWorkingModel(wm);

    auto again = memFile(data, size, kw::FileKind::Input, "f.lwo");
    std::uint32_t nVertices = 0, nPolys = 0;
    // The result and counts go unchecked, as a refusal is also a fair outcome.
    kw::ReadLWOGeometry(report, wm, *again, nVertices, nPolys);
    KW_FUZZ_CHECK(sameBytes(again->bytes, data, size));
    kw::ReleaseWorkingModel(wm);
    return 0;
}
