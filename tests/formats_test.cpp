// The table of formats, through each row's calls: what export writes in a format, the row's
// reading gives back as the .mod's mesh, and the command line takes its words from the rows.
#include "formats/formats.h"
#include "modfile/modread.h"
#include "support/builders.h"
#include "support/report.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kwtest;

namespace {

// Each polygon as its corners' points and its material; a glTF holds each as the fan of
// triangles from its first corner.
std::vector<std::vector<std::uint32_t>> polygonsOf(const kw::Mesh& mesh, bool fanned) {
    std::vector<std::vector<std::uint32_t>> polygons;
    for (std::size_t k = 0; k < mesh.polygons(); ++k) {
        const std::span<const kw::Corner> c = mesh.polygon(k);
        const std::uint32_t material = mesh.polys[k].material;
        if (!fanned) {
            std::vector<std::uint32_t> p;
            for (const kw::Corner& corner : c)
                p.push_back(corner.point);
            p.push_back(material);
            polygons.push_back(p);
            continue;
        }
        for (std::size_t t = 1; t + 1 < c.size(); ++t)
            polygons.push_back({c[0].point, c[t].point, c[t + 1].point, material});
    }
    return polygons;
}

TEST(Formats, EveryExportReadsBackAsTheModsMesh) {
    ModSpec layout;
    layout.strings = {"hull"};
    layout.materials = {{3, {10, 20, 30, 0}, 1}, {5, {40, 50, 60, 0}, 1}};
    ModMesh mesh;
    mesh.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 2, -1}, {0.1f, -3e7f, 7}};
    mesh.polys = {{{0, 1, 2, 3}, 0}, {{3, 2, 4}, 1}, {{4, 2, 1, 0, 3}, 1}}; // point 5: none
    layout.meshes = {mesh};
    TempDir dir;
    dir.write("m.mod", BuildMod(layout));
    kwtest::PrintedReport report;
    kw::FilePtr mod = kw::OpenInputFile(report, dir.file("m.mod"), kw::Share::Read);
    ASSERT_TRUE(mod);
    const kw::Mesh stored = kw::ReadModMesh(report, *mod, 1, "");

    for (const std::string& name : kw::formats::Names(kw::formats::Rows::Exports)) {
        SCOPED_TRACE(name);
        const kw::formats::Format* format = kw::formats::Named(name);
        ASSERT_TRUE(format);
        const RunResult r = RunCommand(dir, {"export", "--format", name, "m.mod"});
        ASSERT_EQ(r.status, 0) << r.err;
        kw::FilePtr file = kw::OpenInputFile(
            report, dir.file("m1" + std::string(format->extension)), kw::Share::Read);
        ASSERT_TRUE(file);
        kw::formats::Study study = format->study(report, *file);
        EXPECT_TRUE(study.found.problems.empty());
        std::vector<kw::Mesh> meshes;
        ASSERT_TRUE(study.draw(report, 0, "", meshes));
        ASSERT_EQ(meshes.size(), 1u);
        const kw::Mesh& read = meshes[0];
        ASSERT_EQ(read.points.size(), stored.points.size());
        for (std::size_t i = 0; i < read.points.size(); ++i)
            EXPECT_EQ(std::memcmp(&read.points[i], &stored.points[i], sizeof(kw::Vertex)), 0) << i;
        const bool triangles = name == "gltf" || name == "glb";
        EXPECT_EQ(polygonsOf(read, false), polygonsOf(stored, triangles));
    }
}

// The command line's lists of formats and its refusals come from the rows.
TEST(Formats, TheCommandLineNamesTheRows) {
    EXPECT_EQ(kw::formats::Extensions(kw::formats::Rows::All, true),
              "a .mod, .lwo, .obj, .gltf or .glb");
    EXPECT_EQ(kw::formats::Extensions(kw::formats::Rows::Sources, true),
              "an .lwo, .obj, .gltf or .glb");
    EXPECT_EQ(kw::formats::Names(kw::formats::Rows::Exports),
              (std::vector<std::string>{"lwo", "obj", "gltf", "glb"}));
    EXPECT_EQ(kw::formats::OfExtension(".GLB"), kw::formats::Named("glb"));
    EXPECT_EQ(kw::formats::OfExtension(".mtl"), nullptr);
    TempDir dir;
    const RunResult r = RunCommand(dir, {"create", "--radius", "1", "ship.mtl"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("the object must be an .lwo, .obj, .gltf or .glb file: ship.mtl"),
              std::string::npos)
        << r.err;
}

} // namespace
