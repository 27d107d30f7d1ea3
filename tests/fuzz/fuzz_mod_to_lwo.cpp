// MOD to LWO on a .mod, every mesh it names, with and without the one-surface option, as
// LightWave objects and as OBJ files. An OBJ that is written reads back with its points.
#include "harness.h"
#include "lwofile/lwofile.h"
#include "objfile/objfile.h"

#include <cmath>

using namespace kwfuzz;

KW_FUZZ_QUIET_TARGET()

KW_FUZZ_SIZE_FIXING_MUTATOR(fixModSizes)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kw::Report report(nullptr, kw::Words::Menu);
    kw::WorkingModel wm;
    // Byte 16 is read just below, so shorter inputs are left out.
    if (size < 17) return 0;
    auto mod = memFile(data, size, kw::FileKind::Input, "f.mod");
    // At most three meshes are tried, to bound the work: a byte of 200 gives 3, and 0 skips both
    // loops.
    const int meshes = data[16] < 3 ? data[16] : 3;
    // The remainder keeps the index inside the input: at 17 bytes it reads byte 0, at any greater
    // size byte 17.
    const int oneSurface = data[17 % size] & 1;
    try {
        for (int m = 1; m <= meshes; ++m) {
            auto mesh = memFile(nullptr, 0, kw::FileKind::Created, "f1.lwo");
            // Room for the header, which FinishLWOHeader completes once the length is known.
            kw::WriteZeros(12, *mesh);
            std::int32_t polys = kw::ExportPoints(report, wm, m, *mesh, *mod);
            std::int32_t surfaces = kw::ExportSurfaceList(report, wm, *mesh, *mod, oneSurface);
            if (surfaces < 0) break; // the menus end here
            kw::ExportPolygons(report, m, std::uint32_t(polys), *mesh, *mod, oneSurface);
            if (!kw::ExportSurfaces(report, wm, surfaces, *mesh)) break;
            kw::FinishLWOHeader(*mesh);
            const kw::ByteBlock& out = mesh->bytes;
            std::uint32_t form = std::uint32_t(out[4]) << 24 | std::uint32_t(out[5]) << 16 |
                                 std::uint32_t(out[6]) << 8 | out[7];
            // The length is stored high byte first and leaves out the first eight bytes: a
            // 112-byte object holds 104.
            KW_FUZZ_CHECK(form == out.size() - 8);
            // A break or a JobFailed skips these three, and the releases at the end of the
            // function then cover them.
            kw::Release(wm.pvertices);
            kw::Release(wm.pSurfaceProperties);
            kw::Release(wm.pSurfaceColor);
        }
    } catch (const kw::JobFailed&) {
    }
    for (int m = 1; m <= meshes; ++m) {
        kw::File obj, mtl;
        obj.name = "/nonexistent/f1.obj"; // its library is not found: the points are what count
        kw::Mesh mesh;
        // The try is inside the loop, so a mesh that cannot be exported or read is passed over and
        // the next is still tried.
        try {
            kw::ExportOBJMesh(report, m, *mod, obj, mtl, "f1.mtl", "f1", oneSurface != 0);
            mesh = kw::ReadModMesh(report, *mod, m, "");
        } catch (const kw::JobFailed&) {
            continue;
        }
        kw::ModelInfo info;
        const kw::OBJReading reading = kw::ReadOBJ(report, obj, {kw::Keep::Model});
        if (!reading.refused() && kw::LoadOBJModel(report, wm, reading, obj, info)) {
            // Equal counts also keep the index below within both arrays.
            KW_FUZZ_CHECK(wm.pvertices.size() == mesh.points.size() &&
                          wm.ppolys.size() == mesh.polys.size());
            for (std::size_t i = 0; i < mesh.points.size(); ++i) {
                const kw::Vertex& a = mesh.points[i];
                const kw::Vertex& b = wm.pvertices[i];
                // The loaded model holds z with its sign reversed; negating it again restores the
                // same bits, even for zero.
                float bz = -b.z;
                // Bits are compared, not values, so 0 and -0 count as different. A NaN coordinate
                // in the .mod is exempt.
                KW_FUZZ_CHECK((std::isnan(a.x) || std::memcmp(&a.x, &b.x, 4) == 0) &&
                              (std::isnan(a.y) || std::memcmp(&a.y, &b.y, 4) == 0) &&
                              (std::isnan(a.z) || std::memcmp(&a.z, &bz, 4) == 0));
            }
        }
        kw::ReleaseWorkingModel(wm);
    }
    KW_FUZZ_CHECK(sameBytes(mod->bytes, data, size));
    kw::Release(wm.pvertices);
    kw::Release(wm.pSurfaceProperties);
    kw::Release(wm.pSurfaceColor);
    return 0;
}
