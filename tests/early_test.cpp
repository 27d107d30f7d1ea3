// keelwright-early: Generate from LWO and its differences, through the real program.
#include "support/builders.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kwtest;

namespace {

// Drives the menu program from end to end: builds a small LWO in memory, feeds it through typed
// menu input and compares the console text and the bytes of the .mod that results. Most tests go
// through one helper, which runs the jobs in a fresh folder and returns the output with the file's
// bytes; the last test sets up its own folder because it needs several objects. Two tests spell
// out the whole expected file, and the others look up a section by its tag and compare bytes at
// fixed offsets from it.
struct Generated {
    RunResult run;
    // Stays empty when no ship.mod came out of the run, which is how the refusal test tells that
    // nothing was created.
    Bytes mod;
};

// The answers follow the file name within each job, so they must match the prompts that the job
// reaches; the default answers the radius question with 50.
Generated generate(const Bytes& lwo, const std::string& answers = "50\n", int jobs = 1) {
    TempDir dir;
    dir.write("ship.lwo", lwo);
    // Taken before the run and compared after it, so that a job which touches its input object
    // fails in whichever test runs it.
    FileStamp stamp = Stamp(dir.file("ship.lwo"));
    std::string input;
    // Each job picks menu item 1 and names the object without its extension; the 4 that leaves the
    // menu is added once, after the last job.
    for (int j = 0; j < jobs; ++j)
        input += "1\nship\n" + answers;
    Generated g;
    g.run = RunProgram(Program::Early, dir, input + "4\n");
    EXPECT_EQ(Stamp(dir.file("ship.lwo")), stamp);
    if (dir.exists("ship.mod")) g.mod = dir.read("ship.mod");
    // At most ship.lwo and ship.mod may be there: a leftover temporary or extra output file fails
    // here.
    EXPECT_LE(dir.files().size(), 2u);
    return g;
}

// Each point is the one before plus (3, 3, 3), so any triangle on them has a zero normal. A test
// about the direction of normals needs other points.
const std::vector<Point> kPoints = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};

LwoBuilder example(std::uint16_t flags = 4) {
    LwoBuilder b;
    b.points(kPoints).surfaces({"hull"}).surf("hull", {0xC8, 0x64, 0x32, 0x00}, flags);
    b.polygons({{{0, 1, 2}, 1}});
    return b;
}

// A section starts with a 4-byte tag and a 4-byte size, and each material record takes 28 bytes:
// record 0 starts 8 bytes after the tag, record 1 at 36.
std::size_t matsRecord(const Bytes& mod, std::size_t s) {
    return findTag(mod, "MATS") + 8 + 28 * s;
}

TEST(Generate, ExampleFileByteForByte) {
    Generated g = generate(example().finish());
    const std::string menu = Menu(Program::Early);
    EXPECT_EQ(g.run.out,
              menu +
                  "Enter name of LWO file.\nSuccessfully Opened ship.lwo.\n"
                  "Successfully created ship.mod.\n"
                  "Enter the radius surrounding the ship.(0-100)\n"
                  "\nCreating MDLS section. . .\nCreating STRS section . . .\n"
                  "Starting MATS Section . . . searching through LWO file SRFS section . . . "
                  "found 1 surfaces in LWO file . . . searching through LWO file SURF sections "
                  ". . . found beginning of SURF section.  Storing all colors and flag settings "
                  ". . . writing MATS section . . .\nCreating PNTS section . . .\n"
                  "Creating MOD0 section . . .\nCreating VTXS section . . .\n"
                  "Creating 1 POLY sections . . .\nDeterming total size of file . . .\n"
                  "Calculating face normals for 1 polygons . . .\n"
                  "Calculating vertex normals for 1 polygons . . .\n" +
                  menu + "Exiting Program.");
    // Sizes leave out a section's own tag and size field. MOD0's 164 is 8 for its two counts, 44
    // for VTXS and 112 for POLY; the 272 of MDLS is the whole 280 bytes less 8.
    ByteWriter w;
    w.tag("MDLS").u32le(272).u32le(512).f32le(50.0f).u32le(1).f32le(5.0f).u32le(0);
    w.f32le(350.0f).f32le(355.0f).f32le(360.0f).f32le(365.0f);
    // The size 9 counts the leading zero byte, the seven characters and their closing zero. The
    // three bytes of padding up to a multiple of four are not in it, though they do count in the
    // total.
    w.tag("STRS").u32le(9).u8(0).str("gen_1_1").u8(0).zeros(3);
    w.tag("MATS").u32le(28).u32le(4).u8(0xC8).u8(0x64).u8(0x32).u8(0).zeros(16).u32le(1);
    w.tag("PNTS").u32le(0);
    // The points go in unchanged, z included, at 12 bytes each: three of them make the 36.
    w.tag("MOD0").u32le(164).u32le(3).u32le(1).tag("VTXS").u32le(36);
    for (const Point& p : kPoints)
        w.f32le(p[0]).f32le(p[1]).f32le(p[2]);
    // The three points are collinear: the face normal is zero, and so is every vertex normal.
    w.tag("POLY").u32le(104).u32le(3).u32le(0).zeros(12);
    // The object's corners 0, 1, 2 are held in reverse. Each corner takes 28 bytes, so POLY's 104
    // is 20 for the count, material and face normal plus 3 * 28.
    for (std::uint32_t corner : {2u, 1u, 0u})
        w.u32le(corner).zeros(12).f32le(1.0f).f32le(1.0f).u32le(0);
    EXPECT_EQ(g.mod.size(), 280u);
    EXPECT_EQ(g.mod, w.b);
}

TEST(Generate, NoPolygonsReportsTheMissingPolyInBothNormalPasses) {
    LwoBuilder b;
    // The POLS chunk is present but empty, which is accepted; an object without the chunk is
    // refused, as a later test shows.
    b.points(kPoints).surfaces({"hull"}).surf("hull", {0xC8, 0x64, 0x32, 0x00}, 4).polygons({});
    Generated g = generate(b.finish());
    const std::string menu = Menu(Program::Early);
    EXPECT_EQ(g.run.out,
              menu +
                  "Enter name of LWO file.\nSuccessfully Opened ship.lwo.\n"
                  "Successfully created ship.mod.\n"
                  "Enter the radius surrounding the ship.(0-100)\n"
                  "\nCreating MDLS section. . .\nCreating STRS section . . .\n"
                  "Starting MATS Section . . . searching through LWO file SRFS section . . . "
                  "found 1 surfaces in LWO file . . . searching through LWO file SURF sections "
                  ". . . found beginning of SURF section.  Storing all colors and flag settings "
                  ". . . writing MATS section . . .\nCreating PNTS section . . .\n"
                  "Creating MOD0 section . . .\nCreating VTXS section . . .\n"
                  "Creating 0 POLY sections . . .\nDeterming total size of file . . .\n"
                  "Calculating face normals for 0 polygons . . .\nSection Not found.\n"
                  "ERROR (NORMAL SECTION):  Could not find POLY section.\n"
                  "Calculating vertex normals for 0 polygons . . .\nSection Not found.\n"
                  "ERROR (VERTEX NORMAL SECTION):  Could not find POLY section.\n" +
                  menu + "Exiting Program.");
    // The same file as in the example less its one POLY of 112 bytes: the total falls from 272 to
    // 160 and MOD0 from 164 to 52. The errors printed by the normal passes do not stop the file
    // from being written.
    ByteWriter w;
    w.tag("MDLS").u32le(160).u32le(512).f32le(50.0f).u32le(1).f32le(5.0f).u32le(0);
    w.f32le(350.0f).f32le(355.0f).f32le(360.0f).f32le(365.0f);
    w.tag("STRS").u32le(9).u8(0).str("gen_1_1").u8(0).zeros(3);
    w.tag("MATS").u32le(28).u32le(4).u8(0xC8).u8(0x64).u8(0x32).u8(0).zeros(16).u32le(1);
    w.tag("PNTS").u32le(0);
    w.tag("MOD0").u32le(52).u32le(3).u32le(0).tag("VTXS").u32le(36);
    for (const Point& p : kPoints)
        w.f32le(p[0]).f32le(p[1]).f32le(p[2]);
    EXPECT_EQ(g.mod, w.b);
}

TEST(Generate, FlagValueIsTheMaterialType) {
    // The flags are stored whole, low byte first: 0x0104 gives the bytes 4, 1, 0, 0, so a type cut
    // to its low byte would fail. Only the first entry names std::tuple; the braces after it take
    // its type.
    for (auto [flags, low, high] : {std::tuple{0, 0, 0}, {0x0104, 4, 1}, {5, 5, 0}}) {
        Generated g = generate(example(std::uint16_t(flags)).finish());
        std::size_t rec = matsRecord(g.mod, 0);
        EXPECT_EQ(slice(g.mod, rec, 4), bytesOf({low, high, 0, 0})) << flags;
    }
}

TEST(Generate, NoSurfAnywhereGivesOneDefaultRecord) {
    LwoBuilder b;
    b.points(kPoints).surfaces({"a", "b", "c"}).polygons({{{0, 1, 2}, 1}});
    Generated g = generate(b.finish());
    EXPECT_NE(
        g.run.out.find("searching through LWO file SURF sections . . .Section Not found.\n no SURF "
                       "sections found.  Creating one MATS entry for MOD file . . .Creating PNTS"),
        std::string::npos)
        << g.run.out;
    // Three surfaces are named, yet one record is written: the 32 bytes compared are the size
    // field and one record of 28, and PNTS follows at 8 + 28 = 36.
    std::size_t mats = findTag(g.mod, "MATS");
    EXPECT_EQ(
        slice(g.mod, mats + 4, 32),
        ByteWriter().u32le(28).u32le(2).u8(0x33).u8(0x66).u8(0xE5).u8(0xFF).zeros(16).u32le(1).b);
    EXPECT_EQ(findTag(g.mod, "PNTS"), mats + 36);
}

TEST(Generate, SurfBeforePolsIsStillUsed) {
    LwoBuilder b;
    b.points(kPoints).surfaces({"a"}).surf("a", {1, 2, 3, 4}, 3).polygons({{{0, 1, 2}, 1}});
    Generated g = generate(b.finish());
    // Eight bytes cover the type, from the flags 3, and the four colour bytes after it.
    EXPECT_EQ(slice(g.mod, matsRecord(g.mod, 0), 8), bytesOf({3, 0, 0, 0, 1, 2, 3, 4}));
}

TEST(Generate, EmptySurfaceListWritesNoRecord) {
    LwoBuilder b;
    b.points(kPoints).surfaces({}).surf("a", {1, 2, 3, 4}, 3).polygons({{{0, 1, 2}, 1}});
    Generated g = generate(b.finish());
    EXPECT_NE(
        g.run.out.find(
            "found 0 surfaces in LWO file . . . searching through LWO file SURF sections . . . "
            "found beginning of SURF section.  Storing all colors and flag settings . . . "
            "writing MATS section . . .\n"),
        std::string::npos);
    // The number of records follows the names in SRFS, not the SURF chunks: the SURF for a is
    // found and reported, but MATS has size 0 and PNTS comes right after its 8-byte header.
    std::size_t mats = findTag(g.mod, "MATS");
    EXPECT_EQ(u32le(g.mod, mats + 4), 0u);
    EXPECT_EQ(findTag(g.mod, "PNTS"), mats + 8);
}

TEST(Generate, TwoJobsInOneRunGiveTheSameFile) {
    Generated once = generate(example().finish());
    // The second job writes over the first one's ship.mod, so anything carried over from the first
    // job, such as counts or offsets, would show as a difference.
    Generated twice = generate(example().finish(), "50\n", 2);
    EXPECT_EQ(twice.mod, once.mod);
    // Leaving through menu item 4 ends the program with status 1, even after jobs that succeeded.
    EXPECT_EQ(twice.run.status, 1);
}

TEST(Generate, PointsKeepTheirZAndTheNormalPointsTheOtherWay) {
    LwoBuilder b;
    b.points({{0, 0, 0}, {1, 0, 0}, {0, 1, -2.5f}}).surfaces({"a"}).surf("a", {1, 1, 1, 1}, 1);
    b.polygons({{{2, 1, 0}, 1}}); // held reversed: corners 0, 1, 2 of the POLY are points 0, 1, 2
    Generated g = generate(b.finish());
    std::size_t vtxs = findTag(g.mod, "VTXS");
    // Point data starts 8 bytes after the tag, so point 0's z is at 16 and point 2's at 8 + 24 + 8
    // = 40. Comparing bytes also tells 0 from -0, which a float comparison would not.
    EXPECT_EQ(slice(g.mod, vtxs + 16, 4), bytesOf({0, 0, 0, 0}));
    EXPECT_EQ(f32le(g.mod, vtxs + 40), -2.5f);

    LwoBuilder flat;
    flat.points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).surfaces({"a"}).surf("a", {1, 1, 1, 1}, 1);
    flat.polygons({{{2, 1, 0}, 1}});
    Generated f = generate(flat.finish());
    std::size_t poly = findTag(f.mod, "POLY");
    // Corners 0, 1, 2 run along x and then y, whose cross product is (0, 0, 1); the file holds it
    // negated, so its zeros are -0.
    EXPECT_EQ(slice(f.mod, poly + 16, 12), ByteWriter().f32le(-0.0f).f32le(-0.0f).f32le(-1.0f).b);
    // The first corner starts at 28 with its point index, so its normal is at 32. Unlike the face
    // normal, its zeros are positive, and the byte comparison holds both to that.
    EXPECT_EQ(slice(f.mod, poly + 32, 20),
              ByteWriter().f32le(0.0f).f32le(0.0f).f32le(-1.0f).f32le(1.0f).f32le(1.0f).b);
}

TEST(Generate, FilesThatDoNotFitAreRefusedAndNothingIsCreated) {
    std::string longName(15, 'n');
    LwoPoly big;
    // Taking i modulo 3 keeps every corner on an existing point, so that the count of 16 is all
    // there is to refuse.
    for (std::uint16_t i = 0; i < 16; ++i)
        big.corners.push_back(i % 3);
    struct Case {
        const char* name;
        LwoBuilder lwo;
        std::string message;
    } cases[5];
    cases[0].name = "NoPoints";
    cases[0].lwo.surfaces({"a"}).surf("a", {1, 1, 1, 1}, 1).polygons({{{0, 1, 2}, 1}});
    cases[0].message =
        "Section Not found.\nERROR: Could not find PNTS section in LWO file.  This model has no points.\n";
    cases[1].name = "NoPolygons";
    cases[1].lwo.points(kPoints).surfaces({"a"}).surf("a", {1, 1, 1, 1}, 1);
    cases[1].message =
        "Section Not found.\nERROR: Could not find POLS section in LWO file.  This model has no polys.\n";
    // Names are counted from 1 in the message: the short name a comes first, so the one of 15
    // characters is number 2.
    cases[2].name = "LongSurfaceName";
    cases[2].lwo.points(kPoints).surfaces({"a", longName}).polygons({{{0, 1, 2}, 1}});
    cases[2].message =
        "ERROR: Surface name 2 in the SRFS section of ship.lwo has 15 characters; at most 14 fit.  "
        "The model is not created.\n";
    cases[3].name = "SixteenCorners";
    cases[3].lwo.points(kPoints).surfaces({"a"}).surf("a", {1, 1, 1, 1}, 1).polygons({big});
    cases[3].message =
        "ERROR: Polygon 1 of the POLS section in ship.lwo has 16 corners; at most 15 fit.\n";
    cases[4].name = "TooManySurfaces";
    cases[4]
        .lwo.points(kPoints)
        .surfaces(std::vector<std::string>(51, "s"))
        .polygons({{{0, 1, 2}, 1}});
    cases[4].message =
        "ERROR: The SRFS section of ship.lwo names more than 50 surfaces; at most 50 fit.\n";
    for (const Case& c : cases) {
        Generated g = generate(c.lwo.finish());
        EXPECT_TRUE(g.mod.empty()) << c.name;
        // The message must be followed directly by the menu and the exit, so a refused job may
        // print nothing more and must not end the program.
        EXPECT_TRUE(g.run.out.ends_with(c.message + Menu(Program::Early) + "Exiting Program."))
            << c.name << "\n"
            << g.run.out;
    }
}

TEST(Generate, ModThatCannotBeCreatedEndsOnlyTheJob) {
    TempDir dir;
    dir.write("ship.lwo", example().finish());
    // A folder holding the output's name makes creating ship.mod fail, whatever the permissions of
    // the user running the test.
    mkdir(dir.file("ship.mod").c_str(), 0755);
    dir.write("boat.lwo", example().finish());
    // Only boat gets a radius: the other two jobs end before that question, and an answer typed
    // for them would be read by the menu instead.
    RunResult r = RunProgram(Program::Early, dir, "1\nnone\n1\nship\n1\nboat\n50\n4\n");
    const std::string menu = Menu(Program::Early);
    EXPECT_NE(
        r.out.find(
            "Enter name of LWO file.\nError: Could not open none.lwo.  Terminating conversion.\n" +
            menu +
            "Enter name of LWO file.\nSuccessfully Opened ship.lwo.\nError:  Could not create ship.mod.  "
            "Terminating conversion.\n" +
            menu +
            "Enter name of LWO file.\nSuccessfully Opened boat.lwo.\n"
            "Successfully created boat.mod.\n"),
        std::string::npos)
        << r.out;
    EXPECT_EQ(dir.read("boat.mod").size(), 280u);
    EXPECT_FALSE(dir.exists("none.mod"));
}

} // namespace
