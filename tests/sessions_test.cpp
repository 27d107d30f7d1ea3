// Several jobs in one run, successes and failures mixed; ctest runs these again under
// valgrind, where any memory error or leak changes the exit status.
#include "support/builders.h"
#include "support/run.h"

#include <gtest/gtest.h>

using namespace kwtest;

namespace {

// Surface flags 4 and 0 give the current generator's types 3 and 5; the earlier edition
// takes the flags themselves as types, so its ship uses 1 and 5.
Bytes shipLwo(std::uint16_t hullFlags = 4, std::uint16_t deckFlags = 0) {
    std::vector<Point> pts = CubePoints(1.0f);
    pts.push_back({0, 2, 0});
    pts.push_back({2, 0, 0});
    LwoBuilder b;
    b.points(pts).surfaces({"hull", "deck"}).polygons(CubeQuads());
    b.surf("hull", {1, 2, 3, 0}, hullFlags).surf("deck", {4, 5, 6, 0}, deckFlags);
    b.uvcv({{0, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, {5, {{0.5f, 0.5f}, {0, 1}, {1, 0}, {1, 1}}}});
    b.uvim({"C:\\maps\\hull.tga", "deck.tga"});
    return b.finish();
}

TEST(Sessions, KeelwrightRoundTripWithFailuresBetween) {
    TempDir dir;
    dir.write("ship.lwo", shipLwo());
    LwoBuilder bad;
    bad.points({{0, 0, 0}}).surfaces({"a"}).polygons({{{0, 0, 7}, 1}});
    dir.write("bad.lwo", bad.finish());
    RunResult r = RunProgram(Program::Keelwright, dir,
                             "3\nbad\n" // refused: index beyond the points
                             "3\nship\n50\n1\n1\n3\n1\n3\nXY\n2\n" // hardpoint and pivot
                             "1\nship\n0\n"                        // export
                             "1\nnone\n"                           // no such .mod
                             "2\nship1\nship\n"                    // import back
                             "2\nbad\nship\n"                      // refused reading
                             "8\nx\n4\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.hung || r.crashed);
    EXPECT_NE(r.out.find("Import Completed.\n"), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("ship.lwo"), shipLwo());
    EXPECT_FALSE(dir.exists("bad.mod"));
}

TEST(Sessions, EarlyEditionRoundTrip) {
    TempDir dir;
    dir.write("ship.lwo", shipLwo(1, 5));
    RunResult r = RunProgram(Program::Early, dir,
                             "1\nship\n50\n2\nship\n3\nship1\nship\n1\nnone\n3\nnone\n4\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.hung || r.crashed);
    EXPECT_NE(r.out.find("Import Completed.\n"), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("ship.lwo"), shipLwo(1, 5));
}

TEST(Sessions, FatalEndingInsideAJob) {
    TempDir dir;
    ModSpec layout;
    layout.materials = {{2, {1, 1, 1, 1}, 1}};
    layout.meshes = {FanMesh(4)};
    dir.write("ship.mod", BuildMod(layout));
    RunResult r = RunProgram(Program::Keelwright, dir, "1\nship\n1\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("Error:  Invalid surface property.\n"));
    EXPECT_EQ(dir.files().size(), 1u);
}

} // namespace
