// The library's calls as a host program makes them, through its public header alone.
#include "keelwright/keelwright.h"
#include "support/builders.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kwtest;

namespace {

// The strings are filled in before anything else because each PoolOffset call is handed the layout
// along with an index into them: 0 for "hull", 1 for "HardPoint3", 2 for "b2". Reordering the
// strings changes which name a material or tag gets, and the expectations on textures and tag
// names below would fail.
ModSpec twoMeshShip() {
    ModSpec layout;
    layout.strings = {"hull", "HardPoint3", "b2"};
    // The second material has the offset 0 instead of one from PoolOffset; it must read back with
    // an empty texture name.
    layout.materials = {{3, {10, 20, 30, 0}, PoolOffset(layout, 0)}, {4, {40, 50, 60, 0}, 0}};
    layout.meshes = {FanMesh(5), FanMesh(4, 2.0f, 1)};
    layout.tags = {{{1, 2, 3}, PoolOffset(layout, 1)}, {{-1, 0, 4}, PoolOffset(layout, 2)}};
    return layout;
}

// Every error the report kept, a line each.
std::string errorsOf(const kw::Report& report) {
    std::string s;
    // Diagnostics of other severities are skipped, so a report without errors gives an empty
    // string.
    for (const kw::Diagnostic& d : report.Kept())
        if (d.severity == kw::Severity::Error)
            s += d.file + ": " + d.item + ": " + d.message + "\n";
    return s;
}

} // namespace

TEST(Library, ReadsAModelFromItsFileAndFromItsBytesAlike) {
    TempDir dir;
    const Bytes mod = BuildMod(twoMeshShip());
    dir.write("ship.mod", mod);
    kw::Report fromFile, fromBytes;
    const std::optional<kw::Model> a = kw::ReadModel(fromFile, dir.file("ship.mod"));
    const std::optional<kw::Model> b = kw::ReadModel(fromBytes, dir.file("ship.mod"), mod);
    // Stops here if either read failed, since the loop below dereferences both models.
    ASSERT_TRUE(a && b) << errorsOf(fromFile) << errorsOf(fromBytes);
    for (const kw::Model* m : {&*a, &*b}) {
        ASSERT_EQ(m->meshes.size(), 2u);
        EXPECT_EQ(m->meshes[0].points.size(), 5u);
        EXPECT_EQ(m->meshes[1].points.size(), 4u);
        // twoMeshShip sets no radius, so 10 is what the builders supply by themselves.
        EXPECT_EQ(m->header.radius, 10.0f);
        ASSERT_EQ(m->materials.size(), 2u);
        EXPECT_EQ(m->materials[0].texture, "hull");
        EXPECT_TRUE(m->materials[1].texture.empty());
        EXPECT_EQ(m->materials[1].color[2], 60);
        ASSERT_EQ(m->tags.size(), 2u);
        EXPECT_EQ(m->tags[0].name, "HardPoint3");
        EXPECT_EQ(m->tags[1].position.z, 4.0f);
    }
    EXPECT_EQ(fromFile.Errors(), 0u);
    EXPECT_EQ(dir.read("ship.mod"), mod); // read, never written
}

// Every cut of a model's bytes is read or refused with an error, never taken in part.
TEST(Library, EveryCutOfTheBytesIsReadWholeOrRefused) {
    const Bytes mod = BuildMod(twoMeshShip());
    // n stops one short of the full size, so the uncut model is not tried; n = 0 passes an empty
    // span.
    for (std::size_t n = 0; n < mod.size(); ++n) {
        kw::Report report;
        const std::optional<kw::Model> m =
            kw::ReadModel(report, "cut.mod", std::span(mod.data(), n));
        // Either outcome passes, but it must agree with the report: a model along with an error
        // fails, and so does a refusal without one.
        if (m)
            EXPECT_EQ(report.Errors(), 0u) << n;
        else
            EXPECT_GT(report.Errors(), 0u) << n;
    }
}

TEST(Library, RefusalsNameTheFile) {
    TempDir dir;
    dir.write("ship.mod", BuildMod(twoMeshShip()));
    // Each call returns whether the library succeeded, and said is a part of the error text
    // expected when it did not. The lambdas hold dir by reference, so they must run while it
    // lives.
    struct Case {
        const char* what;
        std::function<bool(kw::Report&)> call;
        const char* said;
    };
    const std::vector<Case> cases = {
        {"unknown extension",
         [&](kw::Report& r) { return kw::ReadModel(r, dir.file("ship.txt")).has_value(); },
         "ship.txt is not a .mod, .lwo, .obj, .gltf or .glb file"},
        {"missing file",
         [&](kw::Report& r) { return kw::ReadModel(r, dir.file("none.obj")).has_value(); },
         "Could not open"},
        {"radius out of range",
         [&](kw::Report& r) {
             // ship.obj is never written, yet the error must still speak of the radius.
             kw::CreateOptions o;
             o.radius = 150;
             return kw::CreateMod(r, dir.file("ship.obj"), o).completed;
         },
         "the radius must lie in 0 to 100, not 150"},
        {"export of an object",
         [&](kw::Report& r) { return kw::ExportMeshes(r, dir.file("ship.obj"), {}).completed; },
         "is not a .mod file"},
        {"export format",
         [&](kw::Report& r) {
             // ship.mod does exist here, which leaves the format as the reason to refuse.
             kw::ExportOptions o;
             o.format = "stl";
             return kw::ExportMeshes(r, dir.file("ship.mod"), o).completed;
         },
         "stl is not a format that export writes"},
    };
    for (const Case& c : cases) {
        kw::Report report;
        EXPECT_FALSE(c.call(report)) << c.what;
        EXPECT_NE(errorsOf(report).find(c.said), std::string::npos) << c.what << "\n"
                                                                    << errorsOf(report);
    }
    // The one file is the ship.mod written above.
    EXPECT_EQ(dir.files().size(), 1u); // nothing written
}

// The calls behind the command line's commands give what the commands print.
TEST(Library, ExamineGivesWhatInfoShows) {
    TempDir dir;
    dir.write("ship.mod", BuildMod(twoMeshShip()));
    kw::Report report;
    const kw::Examination e =
        kw::Examine(report, dir.file("ship.mod"), {.textures = true, .textureFolders = {}});
    ASSERT_TRUE(e.read);
    EXPECT_TRUE(e.problems.empty());
    // Gets the same full path as Examine, because the texts are compared whole, character by
    // character.
    const RunResult info = RunCommand(dir, {"info", dir.file("ship.mod")});
    EXPECT_EQ(e.facts, info.out);
}
