// Reading an OBJ, with the MTL it names, for a new model and for the import into a .mod.
// The input is the OBJ's text, then optionally a line "#MTL" and the text of f.mtl, the
// library that the OBJ finds beside it when it says "mtllib f.mtl".
#include "harness.h"
#include "modfile/modfile.h"
#include "objfile/objfile.h"
#include "support/builders.h"

#include <fstream>
#include <set>
#include <string_view>
#include <unistd.h>

using namespace kwfuzz;

namespace {

std::string folder; // where f.mtl is written for each input

const std::vector<std::uint8_t>& targetMod() {
    static const std::vector<std::uint8_t> mod = [] {
        kwtest::ModSpec layout;
        layout.meshes = {kwtest::FanMesh(6)};
        layout.meshes[0].points.push_back({9, 9, 9}); // one point that no polygon uses
        return kwtest::BuildMod(layout);
    }();
    return mod;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quietStart();
    char pattern[] = "/tmp/kwfuzz-obj-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = pattern;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kw::Report report(nullptr, kw::Words::Menu);
    kw::WorkingModel wm;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view kSplit = "\n#MTL\n";
    std::size_t split = input.find(kSplit);
    std::string_view mtl =
        split == std::string_view::npos ? std::string_view() : input.substr(split + kSplit.size());
    {
        std::ofstream out(folder + "/f.mtl", std::ios::binary | std::ios::trunc);
        out.write(mtl.data(), std::streamsize(mtl.size()));
    }
    const std::string objName = folder + "/f.obj";

    auto obj = memFile(data, size, kw::FileKind::Input, objName.c_str());
    kw::ModelInfo info;
    const kw::OBJReading reading = kw::ReadOBJ(report, *obj, {kw::Keep::Model});
    kw::TellOBJ(report, reading, *obj);
    const int rc = !reading.refused() && kw::LoadOBJModel(report, wm, reading, *obj, info) ? 0 : 1;
    KW_FUZZ_CHECK(!report.MustEnd());  // the reading never ends the program
    KW_FUZZ_CHECK(obj->bytes.empty()); // the reading gives the text back as it reads it
    if (rc == 0) {
        KW_FUZZ_CHECK(info.nSurfaces >= 1 || info.nPolys == 0);
        KW_FUZZ_CHECK(info.nSurfaces <= kw::kMaxSurfaces && info.nImages <= info.nSurfaces);
        KW_FUZZ_CHECK(wm.pvertices.size() == info.nVertices && wm.ppolys.size() == info.nPolys);
        KW_FUZZ_CHECK(!info.hasUV ||
                      (wm.pUVCVU.size() == info.nPolys && wm.pUVCVV.size() == info.nPolys));
        for (const kw::PolyRecord& p : wm.ppolys) {
            KW_FUZZ_CHECK(p.cornerCount() >= 0 && p.cornerCount() <= kw::kMaxCorners);
            KW_FUZZ_CHECK(p.surface() >= 1 && std::uint32_t(p.surface()) <= info.nSurfaces);
            for (int c = 1; c <= p.cornerCount(); ++c)
                KW_FUZZ_CHECK(std::uint32_t(p.corner(c)) < info.nVertices);
        }
        std::uint32_t pool = 1;
        for (std::uint32_t i = 0; i < info.nImages; ++i) {
            KW_FUZZ_CHECK(info.imageInfo[i].nameLength >= 0 &&
                          info.imageInfo[i].nameLength <= kw::kImageNameBytes);
            pool += std::uint32_t(info.imageInfo[i].nameLength) + 1;
        }
        KW_FUZZ_CHECK(pool == info.stringsSize);
        // Each tag of the comments stands on a point that no polygon uses, by a name of its own.
        std::vector<std::uint8_t> used(info.nVertices, 0);
        for (const kw::PolyRecord& p : wm.ppolys)
            for (int c = 1; c <= p.cornerCount(); ++c)
                used[std::uint32_t(p.corner(c))] = 1;
        std::set<std::string> names;
        for (const kw::TagPoint& t : reading.model.tags) {
            KW_FUZZ_CHECK(t.point < info.nVertices && !used[t.point]);
            KW_FUZZ_CHECK(kw::TagNameOfNode(kw::TagNodeName(t.name)) == t.name);
            KW_FUZZ_CHECK(names.insert(t.name).second);
        }
        KW_FUZZ_CHECK(reading.model.tags.size() <= kw::kMaxTagPoints);
    }
    kw::ReleaseWorkingModel(wm);

    const std::vector<std::uint8_t>& modBytes = targetMod();
    auto mod = memFile(modBytes.data(), modBytes.size(), kw::FileKind::Update, "f.mod");
    auto again = memFile(data, size, kw::FileKind::Input, objName.c_str());
    kw::Mesh before;
    const kw::OBJReading points = kw::ReadOBJ(report, *again, {kw::Keep::Points});
    if (!points.refused() && kw::MatchOBJPoints(report, wm, points, *again, *mod, info, before)) {
        KW_FUZZ_CHECK(wm.pvertices.size() == 7 && info.nVertices == 7 && info.nPolys == 4);
    }
    KW_FUZZ_CHECK(sameBytes(mod->bytes, modBytes.data(), modBytes.size()));
    kw::ReleaseWorkingModel(wm);

    // Each level of detail that a new model may read of it: a mesh whose corners stand on
    // its own points.
    for (int level = 1; level <= kw::kMaxMeshes; ++level) {
        auto byLevel = memFile(data, size, kw::FileKind::Input, objName.c_str());
        const auto leveled = kw::ReadOBJ(report, *byLevel, {kw::Keep::Model, level});
        if (leveled.refused()) continue;
        const kw::Mesh& mesh = leveled.model.meshes[0];
        for (const kw::Corner& c : mesh.corners)
            KW_FUZZ_CHECK(c.point < mesh.points.size());
    }
    return 0;
}
