// Reading a glTF for a new model, for the import into a .mod, and for info and check. The
// input is a .glb, or the JSON of a .gltf, then optionally a line "#BIN" and the bytes of
// f.bin, the buffer that the .gltf finds beside it when its URI says "f.bin".
#include "harness.h"
#include "examine/examine.h"
#include "formats/formats.h"
#include "gltffile/gltffile.h"
#include "support/builders.h"

#include <fstream>
#include <string_view>
#include <unistd.h>

using namespace kwfuzz;

namespace {

std::string folder; // where f.bin is written for each input

const std::vector<std::uint8_t>& targetMod() {
    static const std::vector<std::uint8_t> mod = [] {
        kwtest::ModSpec layout;
        layout.meshes = {kwtest::FanMesh(3)};
        return kwtest::BuildMod(layout);
    }();
    return mod;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quietStart();
    char pattern[] = "/tmp/kwfuzz-gltf-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = pattern;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kw::Report report(nullptr, kw::Words::Menu);
    kw::WorkingModel wm;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view kSplit = "\n#BIN\n";
    std::size_t split = input.find(kSplit);
    std::string_view bin =
        split == std::string_view::npos ? std::string_view() : input.substr(split + kSplit.size());
    const std::size_t gltfSize = split == std::string_view::npos ? size : split;
    {
        std::ofstream out(folder + "/f.bin", std::ios::binary | std::ios::trunc);
        out.write(bin.data(), std::streamsize(bin.size()));
    }
    const std::string name = folder + "/f.gltf";

    auto gltf = memFile(data, gltfSize, kw::FileKind::Input, name.c_str());
    kw::ModelInfo info;
    std::vector<kw::TagPoint> tags;
    kw::GLTFReading reading = kw::ReadGLTF(report, *gltf, {kw::Keep::Model});
    const int rc =
        !kw::TellGLTF(report, reading, *gltf) && kw::LoadGLTFModel(report, wm, reading, *gltf, info)
            ? 0
            : 1;
    if (rc == 0) tags = std::move(reading.model.tags);
    KW_FUZZ_CHECK(!report.MustEnd());                      // the reading never ends the program
    KW_FUZZ_CHECK(sameBytes(gltf->bytes, data, gltfSize)); // an input is never changed
    const std::uint32_t polygonsRead = info.nPolys;
    if (rc == 0) {
        KW_FUZZ_CHECK(info.nSurfaces <= kw::kMaxSurfaces && info.nImages <= info.nSurfaces);
        KW_FUZZ_CHECK(info.nVertices <= 0xFFFF && info.nPolys <= 0xFFFF);
        KW_FUZZ_CHECK(wm.pvertices.size() == info.nVertices && wm.ppolys.size() == info.nPolys);
        KW_FUZZ_CHECK(!info.hasUV ||
                      (wm.pUVCVU.size() == info.nPolys && wm.pUVCVV.size() == info.nPolys));
        for (const kw::PolyRecord& p : wm.ppolys) {
            KW_FUZZ_CHECK(p.cornerCount() == 3);
            KW_FUZZ_CHECK(p.surface() >= 1 && std::uint32_t(p.surface()) <= info.nSurfaces);
            for (int c = 1; c <= 3; ++c)
                KW_FUZZ_CHECK(std::uint32_t(p.corner(c)) < info.nVertices);
        }
        for (const kw::TagPoint& t : tags) {
            KW_FUZZ_CHECK(t.point < info.nVertices);
            KW_FUZZ_CHECK(!kw::TagNameOfNode(kw::TagNodeName(t.name)).empty());
        }
    }
    kw::ReleaseWorkingModel(wm);

    const std::vector<std::uint8_t>& modBytes = targetMod();
    auto mod = memFile(modBytes.data(), modBytes.size(), kw::FileKind::Update, "f.mod");
    auto again = memFile(data, gltfSize, kw::FileKind::Input, name.c_str());
    kw::Mesh before;
    const kw::GLTFReading points = kw::ReadGLTF(report, *again, {kw::Keep::Points});
    if (!points.refused() && kw::MatchGLTFPoints(report, wm, points, *again, *mod, info, before))
        KW_FUZZ_CHECK(wm.pvertices.size() == 3 && info.nPolys == 1);
    KW_FUZZ_CHECK(sameBytes(mod->bytes, modBytes.data(), modBytes.size()));
    kw::ReleaseWorkingModel(wm);

    auto examined = memFile(data, gltfSize, kw::FileKind::Input, name.c_str());
    kw::examine::Findings found = kw::formats::Named("gltf")->examine(report, *examined);
    // A scene the reading takes passes check, unless it holds no polygon (every triangle
    // left out, or none given): check reports that, as create refuses it.
    if (rc == 0) KW_FUZZ_CHECK(found.problems.empty() == (polygonsRead > 0));
    (void)found.facts->Text();

    // Each level of detail that a new model may read of it: a mesh whose corners stand on
    // its own points.
    for (int level = 1; level <= kw::kMaxMeshes; ++level) {
        auto byLevel = memFile(data, gltfSize, kw::FileKind::Input, name.c_str());
        const auto leveled = kw::ReadGLTF(report, *byLevel, {kw::Keep::Model, level});
        if (leveled.refused()) continue;
        const kw::Mesh& mesh = leveled.model.meshes[0];
        for (const kw::Corner& c : mesh.corners)
            KW_FUZZ_CHECK(c.point < mesh.points.size());
    }
    return 0;
}
