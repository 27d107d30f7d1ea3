// check holds a .mod to the game's rules: an error where the game cannot read it, a warning
// where it reads it but a modder likely erred, each naming the rule.
#include "support/builders.h"
#include "support/run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

using namespace kwtest;

namespace {

// A cube of side 2 around the origin on one untextured material, sphere radius sqrt(3).
ModSpec cube() {
    ModSpec layout;
    layout.materials = {ModMaterial{2}};
    layout.meshes = {CubeMesh(0)};
    return layout;
}

// The cube with one tagged point of each name, at (0, 0, 0.5 + k) in PNTS's coordinates.
ModSpec tagged(const std::vector<std::string>& names) {
    ModSpec layout = cube();
    layout.strings = names;
    for (std::size_t k = 0; k < names.size(); ++k)
        layout.tags.push_back({{0.0f, 0.0f, 0.5f}, PoolOffset(layout, k)});
    return layout;
}

RunResult check(const Bytes& mod) {
    TempDir dir;
    dir.write("ship.mod", mod);
    return RunCommand(dir, {"check", "ship.mod"});
}

TEST(GameRules, EachBrokenRuleIsNamedByCheck) {
    struct Case {
        const char* name;
        std::function<ModSpec()> make;
        int status;       // 1 for an error, 0 for a warning alone
        std::string said; // the line's end, on standard output for an error
    };
    const std::vector<Case> cases = {
        {"four meshes",
         [] {
             ModSpec s = cube();
             s.meshes.assign(4, CubeMesh(0));
             return s;
         },
         1, "byte 16: MDLS header: mesh count 4; the game reads at most 3 meshes"},
        {"51 materials",
         [] {
             ModSpec s = cube();
             s.materials.assign(51, ModMaterial{2});
             return s;
         },
         1, ": MATS section: 51 materials; the game reads at most 50"},
        {"65536 points",
         [] {
             ModSpec s = cube();
             s.meshes[0].points.resize(65536, {0.5f, 0.5f, 0.5f});
             return s;
         },
         1, "MOD0 1: point count slot holds 65536, beyond the 16 bits readers take"},
        {"a hardpoint number twice",
         [] {
             return tagged({"HardPoint5", "HardPoint5"});
         },
         0,
         "PNTS point 2: the name HardPoint5 is also that of PNTS point 1; the game takes each "
         "hardpoint number once"},
        {"hardpoint 26", [] { return tagged({"HardPoint26"}); }, 0,
         "PNTS point 1: the name HardPoint26 reads as a hardpoint, but the game numbers "
         "hardpoints 1 to 25"},
        {"hardpoint 0", [] { return tagged({"HardPoint0"}); }, 0,
         "the name HardPoint0 reads as a hardpoint, but the game numbers hardpoints 1 to 25"},
        {"a fourth damage point in a quadrant",
         [] {
             return tagged({"b1", "b2", "a1", "b3", "b2"});
         },
         0,
         "PNTS point 5: the name b2 is damage point 4 of shield quadrant b; the game takes at "
         "most 3 a quadrant"},
        {"damage point b4", [] { return tagged({"b4"}); }, 0,
         "the name b4 reads as a damage point of shield quadrant b, but the game numbers a "
         "quadrant's damage points 1 to 3"},
        {"pivot 0", [] { return tagged({"KWA_1_0pivot"}); }, 0,
         "the name KWA_1_0pivot reads as a pivot, but the game numbers pivots 1 to 9"},
        {"pivot 12", [] { return tagged({"KWA_1_12pivot"}); }, 0,
         "the name KWA_1_12pivot reads as a pivot, but the game numbers pivots 1 to 9"},
        {"a designation of four letters", [] { return tagged({"KWAB_1_3pivot"}); }, 0,
         "the name KWAB_1_3pivot reads as a pivot, but its designation is longer than three "
         "letters; the game takes at most 3 letters"},
        {"a tag far off the hull",
         [] {
             ModSpec s = tagged({"HardPoint1"});
             s.tags[0].position = {0.0f, 0.0f, -6.0f}; // z 6 in the mesh's space
             return s;
         },
         0,
         "PNTS point 1: the name HardPoint1 lies 5 outside mesh 1's bounds, further than their "
         "largest extent of 2; a tag so far off the hull is likely misplaced"},
        {"a radius smaller than the ship",
         [] {
             ModSpec s = cube();
             s.radius = 1.5f;
             return s;
         },
         0,
         "byte 12: MDLS header: radius 1.5 is smaller than mesh 1's bounding sphere, of radius "
         "1.7320508 around the origin; the game's sphere should hold the ship"},
        {"a radius beyond 100",
         [] {
             ModSpec s = cube();
             s.radius = 150.0f;
             return s;
         },
         0, "byte 12: MDLS header: radius 150 lies outside 0 to 100, the radii a new model takes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = check(BuildMod(c.make()));
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        const std::string& said = c.status == 0 ? r.err : r.out;
        EXPECT_NE(said.find(c.said + "\n"), std::string::npos) << said;
        if (c.status == 0) {
            EXPECT_EQ(r.out, "");
            EXPECT_TRUE(r.err.starts_with("ship.mod: warning: byte ")) << r.err;
        }
    }
}

// The rules see a tag in the mesh's space: PNTS holds z negated.
TEST(GameRules, TagsAreWeighedInTheMeshesSpace) {
    ModSpec s = tagged({"HardPoint1", "HardPoint2"});
    for (Point& p : s.meshes[0].points)
        p[2] += 4.0f; // the hull from z 3 to 5
    s.radius = 20.0f;
    s.tags[0].position = {0.0f, 0.0f, -6.0f}; // 1 off the hull
    s.tags[1].position = {0.0f, 0.0f, 6.0f};  // 9 off it
    const RunResult r = check(BuildMod(s));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("PNTS point 1:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("PNTS point 2: the name HardPoint2 lies 9 outside"), std::string::npos)
        << r.err;
}

// A file of thousands of misplaced tags is told of in a bounded number of lines.
TEST(GameRules, ManyWarningsAreCountedPastTheListed) {
    ModSpec s = tagged({"HardPoint1"});
    s.tags.assign(10005, {{0.0f, 0.0f, -9.0f}, 0});
    const RunResult r = check(BuildMod(s));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 10001);
    EXPECT_TRUE(r.err.ends_with("ship.mod: warning: the game's rules: 5 more warnings, not "
                                "listed\n"))
        << r.err.substr(r.err.size() - 200);
}

TEST(GameRules, TheRulesStopNoReading) {
    // More materials than the game reads is check's error, but the layout holds together:
    // info shows the file and export reads it, so that a modder can mend it.
    ModSpec s = cube();
    s.materials.assign(51, ModMaterial{2});
    TempDir dir;
    dir.write("ship.mod", BuildMod(s));
    const RunResult info = RunCommand(dir, {"info", "ship.mod"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.err, "");
    const RunResult exported = RunCommand(dir, {"export", "--format", "obj", "ship.mod"});
    EXPECT_EQ(exported.status, 0) << exported.err;
}

TEST(GameRules, TheExampleShipBreaksNone) {
    TempDir dir;
    std::ifstream in(KW_EXAMPLE_SHIP, std::ios::binary);
    dir.write("ship.lwo", Bytes((std::istreambuf_iterator<char>(in)), {}));
    const std::string tags = "10 hardpoint 5\n11 damage 2\n12 pivot KW 1\n";
    dir.write("ship.tags", Bytes(tags.begin(), tags.end()));
    ASSERT_EQ(
        RunCommand(dir, {"create", "--radius", "20", "--tags", "ship.tags", "ship.lwo"}).status, 0);
    const RunResult r = RunCommand(dir, {"check", "ship.mod"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    // Its textures are not beside it: those warnings alone.
    std::size_t lines = 0, missing = 0;
    for (std::size_t at = 0; (at = r.err.find('\n', at)) != std::string::npos; ++at)
        ++lines;
    for (std::size_t at = 0; (at = r.err.find(": no file found beside", at)) != std::string::npos;
         ++at)
        ++missing;
    EXPECT_EQ(lines, missing) << r.err;
}

// The sphere is the game's, around the origin: a cube of side 2 centred on x = 3 reaches
// sqrt(4² + 1 + 1) from it, where a sphere around its box's centre would be sqrt(3).
TEST(GameRules, InfoShowsEachMeshsSphereBesideTheHeadersRadius) {
    ModSpec s = cube();
    s.meshes.push_back(CubeMesh(0));
    for (Point& p : s.meshes[1].points)
        p[0] += 3.0f;
    TempDir dir;
    dir.write("ship.mod", BuildMod(s));
    const RunResult t = RunCommand(dir, {"info", "ship.mod"});
    EXPECT_NE(t.out.find("    bounding sphere: radius 1.7320508 around the origin, beside the "
                         "header's 10\n"),
              std::string::npos)
        << t.out;
    EXPECT_NE(t.out.find("    bounding sphere: radius 4.2426405 around the origin, beside the "
                         "header's 10\n"),
              std::string::npos)
        << t.out;
    const RunResult j = RunCommand(dir, {"info", "--json", "ship.mod"});
    const nlohmann::json facts = nlohmann::json::parse(j.out);
    EXPECT_FLOAT_EQ(facts["meshes"][0]["sphereRadius"].get<float>(), 1.7320508f);
    EXPECT_FLOAT_EQ(facts["meshes"][1]["sphereRadius"].get<float>(), 4.2426405f);
    EXPECT_EQ(facts["radius"], 10);
}

} // namespace
