// MOD to LWO on a .mod, every mesh it names, with and without the one-surface option.
#include "harness.h"
#include "lwofile/lwofile.h"

using namespace kwfuzz;

KW_FUZZ_QUIET_TARGET()

KW_FUZZ_SIZE_FIXING_MUTATOR(fixModSizes)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 17) return 0;
    auto mod = memFile(data, size, kw::FileKind::Input, "f.mod");
    const int meshes = data[16] < 3 ? data[16] : 3;
    const int oneSurface = data[17 % size] & 1;
    try {
        for (int m = 1; m <= meshes; ++m) {
            auto mesh = memFile(nullptr, 0, kw::FileKind::Created, "f1.lwo");
            kw::WriteZeros(12, *mesh);
            std::int32_t polys = kw::ExportPoints(m, *mesh, *mod);
            std::int32_t surfaces = kw::ExportSurfaceList(*mesh, *mod, oneSurface);
            kw::ExportPolygons(m, std::uint32_t(polys), *mesh, *mod, oneSurface);
            kw::ExportSurfaces(surfaces, *mesh);
            kw::FinishLWOHeader(*mesh);
            const std::vector<std::uint8_t>& out = mesh->bytes;
            std::uint32_t form = std::uint32_t(out[4]) << 24 | std::uint32_t(out[5]) << 16 |
                                 std::uint32_t(out[6]) << 8 | out[7];
            KW_FUZZ_CHECK(form == out.size() - 8);
            kw::Release(kw::pvertices);
            kw::Release(kw::pSurfaceProperties);
            kw::Release(kw::pSurfaceColor);
        }
    } catch (const kw::JobFailed&) {
    } catch (const ProgramEnded&) {
    }
    KW_FUZZ_CHECK(sameBytes(mod->bytes, data, size));
    kw::Release(kw::pvertices);
    kw::Release(kw::pSurfaceProperties);
    kw::Release(kw::pSurfaceColor);
    return 0;
}
