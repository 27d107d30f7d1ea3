// The import and the normals passes: an .lwo read into a .mod. The input is a 3-byte
// length, a byte choosing the mesh imported into (1 to 3), the .lwo of that length, and the
// .mod.
#include "harness.h"
#include "lwofile/lwofile.h"
#include "modfile/modfile.h"

using namespace kwfuzz;

KW_FUZZ_QUIET_TARGET()

namespace {

std::size_t lwoLength(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::size_t n = std::size_t(data[0]) | std::size_t(data[1]) << 8 | std::size_t(data[2]) << 16;
    return n < size - 4 ? n : size - 4;
}

} // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    std::size_t n = lwoLength(data, size);
    if (size >= 4) {
        fixLwoSizes(data + 4, n);
        fixModSizes(data + 4 + n, size - 4 - n);
    }
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kw::Report report(nullptr, kw::Words::Menu);
    kw::WorkingModel wm;
    if (size < 4) return 0;
    const std::size_t n = lwoLength(data, size);
    const std::uint8_t* lwoBytes = data + 4;
    const std::uint8_t* modBytes = data + 4 + n;
    const std::size_t modSize = size - 4 - n;
    const std::uint32_t meshNumber = 1u + data[3] % 3u;
    bool modWasWhole = false;
    {
        auto before = memFile(modBytes, modSize, kw::FileKind::Input, "f.mod");
        modWasWhole = kw::formats::Named("mod")->examine(report, *before).problems.empty();
    }
    for (int edition = 0; edition < 2; ++edition) {
        auto lwo = memFile(lwoBytes, n, kw::FileKind::Input, "f.lwo");
        auto mod = memFile(modBytes, modSize, kw::FileKind::Update, "f.mod");
        kw::ModelInfo info;
        const std::size_t errorsBefore = report.Errors();
        try {
            const bool read =
                edition == 0 ? kw::ReadLWO(report, wm, *lwo, info)
                             : kw::ReadLWOGeometry(report, wm, *lwo, info.nVertices, info.nPolys);
            std::uint32_t meshAt = 0;
            if (read && kw::ImportVertices(report, wm, *mod, info.nVertices, meshNumber, &meshAt)) {
                kw::CalcFaceNormals(
                    report, wm, *mod, info.nPolys,
                    edition == 0 ? kw::FaceNormals::FromMod : kw::FaceNormals::Early, meshAt);
                kw::CalcVertexNormals(report, wm, *mod, info.nPolys, info.nVertices, meshAt);
                // An import leaves a .mod that check passed as check finds it; a damaged one
                // need not pass afterwards.
                if (edition == 0 && modWasWhole) checkPassesWhenNoError(report, *mod, errorsBefore);
            }
        } catch (const kw::JobFailed&) {
        }
        KW_FUZZ_CHECK(sameBytes(lwo->bytes, lwoBytes, n));
        KW_FUZZ_CHECK(mod->bytes.size() == modSize); // the normals never grow the file
        kw::ReleaseWorkingModel(wm);
    }
    return 0;
}
