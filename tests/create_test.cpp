// Create New Model through the real program.
#include "support/builders.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace kwtest;

namespace {

// What the program prints while it reads an LWO that has one surface and neither a UVCV nor a UVIM
// section. The surface count is part of the text, so an input with two surfaces needs its own
// expectation.
const std::string kReadingNoTextures =
    " searching through LWO file SRFS section . . . found 1 surfaces in LWO file . . . "
    "searching through LWO file SURF sections . . . found beginning of SURF section.  Storing all "
    "colors and flag settings . . .Section Not found.\nNOTE: No UVCV section in LWO file.  No "
    "textures will be on this model\nSection Not found.\nNOTE: Could not find UVIM section in LWO file.\n";
// The question is printed again after an answer that is refused, so expected outputs repeat this
// string once for each time the radius is asked.
const std::string kRadius = "Enter the radius surrounding the ship.(0-100)\n";

// What one run left behind: mod stays empty when no ship.mod exists afterwards, and holds the
// earlier bytes when the run did not replace them.
struct Created {
    RunResult run;
    Bytes mod;
};

// Plays one menu session: 3 picks the conversion, ship is the base name, answers feeds the
// dialogue and 4 leaves the program. The answers must end in a newline and cover every question
// asked, otherwise the closing 4 is taken as a dialogue answer. An earlierMod is put in place
// first, so that a failing run can be seen to leave it alone.
Created create(const Bytes& lwo, const std::string& answers, const Bytes* earlierMod = nullptr) {
    TempDir dir;
    dir.write("ship.lwo", lwo);
    if (earlierMod) dir.write("ship.mod", *earlierMod);
    // Taken before the run and compared after it, so a conversion that touches its source file
    // fails in every test that goes through here.
    FileStamp stamp = Stamp(dir.file("ship.lwo"));
    Created c;
    c.run = RunProgram(Program::Keelwright, dir, "3\nship\n" + answers + "4\n");
    EXPECT_EQ(Stamp(dir.file("ship.lwo")), stamp);
    // Reading is guarded because a run that fails without an earlier .mod may leave no file at
    // all.
    if (dir.exists("ship.mod")) c.mod = dir.read("ship.mod");
    EXPECT_LE(dir.files().size(), 2u) << "no file is left beside the .mod";
    // An untouched earlier .mod is exempt: the tests pass three arbitrary bytes there, too few to
    // hold the header fields read below.
    if (!c.mod.empty() && (!earlierMod || c.mod != *earlierMod)) {
        // The size field leaves out the tag and itself, eight bytes together: a file of 272 bytes
        // stores 264.
        EXPECT_EQ(u32le(c.mod, 4), c.mod.size() - 8);
        EXPECT_EQ(u32le(c.mod, 16), 1u);
    }
    return c;
}

// The string pool of a .mod: its size field and its bytes with the padding.
std::pair<std::uint32_t, Bytes> pool(const Bytes& mod) {
    // The size field and the space up to MATS differ by the padding. With no names the field says
    // 1, for the leading zero byte, while four bytes lie between the two sections.
    std::size_t strs = findTag(mod, "STRS");
    std::uint32_t size = u32le(mod, strs + 4);
    return {size, slice(mod, strs + 8, findTag(mod, "MATS") - strs - 8)};
}

// Builds the expected pool. The leading zero byte makes offset 0 the empty name, so the first real
// name starts at offset 1. A name may itself contain a zero byte, since the whole std::string is
// copied.
Bytes withZeros(std::initializer_list<std::string> names, std::size_t pad) {
    Bytes b{0};
    for (const std::string& n : names) {
        b.insert(b.end(), n.begin(), n.end());
        b.push_back(0);
    }
    // The callers choose pad to bring the pool to a multiple of four: hull and NULL take 1 + 5 + 5
    // = 11 bytes, so one zero is added.
    b.insert(b.end(), pad, 0);
    return b;
}

// All three points have z = 0, which the .mod stores as -0.0 because z changes sign on the way.
std::vector<Point> triangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

// Corner numbers count points from 0, but the surface number after them counts from 1. Points past
// the first three belong to no polygon and so come up in the naming dialogue; pts must hold at
// least three.
LwoBuilder oneTriangle(std::vector<Point> pts = triangle) {
    LwoBuilder b;
    b.points(pts)
        .surfaces({"hull"})
        .polygons({{{0, 1, 2}, 1}})
        .surf("hull", {0x33, 0x66, 0xE5, 0xFF}, 4);
    return b;
}

// Pins the whole console output and each byte of the .mod for one untextured triangle. All its
// points are used, so the radius is the sole answer the dialogue needs.
TEST(CreateNewModel, SmallestModelByteForByte) {
    Created c = create(oneTriangle().finish(), "50\n");
    const std::string menu = Menu(Program::Keelwright);
    EXPECT_EQ(c.run.out,
              menu +
                  "Enter name of LWO file to convert: (Do not include extension)\n"
                  "Successfully Opened ship.lwo.\nSuccessfully Opened ship.mod.\n" +
                  kReadingNoTextures + kRadius +
                  "\nCreating MDLS section. . .\nCreating STRS section . . .\n"
                  "Creating MATS section . . .\nCreating PNTS section . . .\n"
                  "Creating MOD0 section . . .\n. . .creating VTXS sub-section. . ."
                  ". . .creating 1 POLY sections . . .Determing total size of file . . .\n"
                  "Calculating face normals for 1 polygons . . .\n"
                  "Calculating vertex normals for 1 polygons . . .\n" +
                  menu + "Exiting Program.");
    ByteWriter w;
    // The 264 is the sum of what follows it: 36 bytes of MDLS fields, 12 for STRS, 36 for MATS, 8
    // for PNTS and 172 for MOD0 with its own tag and size.
    w.tag("MDLS").u32le(264).u32le(512).f32le(50.0f).u32le(1).f32le(5.0f).u32le(0);
    w.f32le(350.0f).f32le(355.0f).f32le(360.0f).f32le(365.0f);
    w.tag("STRS").u32le(1).zeros(4);
    w.tag("MATS").u32le(28).u32le(2).u8(0x33).u8(0x66).u8(0xE5).u8(0xFF).zeros(16).u32le(1);
    w.tag("PNTS").u32le(0);
    w.tag("MOD0").u32le(164).u32le(3).u32le(1);
    w.tag("VTXS").u32le(36);
    for (const Point& p : triangle)
        w.f32le(p[0]).f32le(p[1]).f32le(p[2] * -1.0f);
    // A POLY holds its corner count, its material counted from 0 and the face normal, then 28
    // bytes a corner: 20 + 3 * 28 = 104. The negative zeros matter because the comparison is by
    // bytes.
    w.tag("POLY").u32le(104).u32le(3).u32le(0).f32le(-0.0f).f32le(-0.0f).f32le(-1.0f);
    // The LWO lists the corners as 0, 1, 2 and the .mod holds them backwards. Negating z mirrors
    // the model and flips its winding; the reversed order balances that. Without a UV record, u
    // and v are both 1.
    for (std::uint32_t corner : {2u, 1u, 0u})
        w.u32le(corner).f32le(0.0f).f32le(0.0f).f32le(-1.0f).f32le(1.0f).f32le(1.0f).u32le(0);
    EXPECT_EQ(c.mod.size(), 272u);
    EXPECT_EQ(c.mod, w.b);
    // Offset 16 skips the tag, the size, x and y of the first vertex. Bytes are compared because
    // 0.0 and -0.0 are equal as floats.
    EXPECT_EQ(slice(c.mod, findTag(c.mod, "VTXS") + 16, 4),
              bytesOf({0, 0, 0, 0x80})); // z 0.0 -> -0.0
}

// Six answers, six questions: -1 is too low, 101 too high, fast is passed over without a message,
// nan gets the message for too low, 100.5 is too high and 50 is taken.
TEST(CreateNewModel, RadiusIsAskedUntilItFits) {
    Created c = create(oneTriangle().finish(), "-1\n101\nfast\nnan\n100.5\n50\n");
    EXPECT_NE(c.run.out.find(kRadius + "Error:  Zoom factor is to low.\n" + kRadius +
                             "Error: Zoom factor is to high.\n" + kRadius + kRadius +
                             "Error:  Zoom factor is to low.\n" + kRadius +
                             "Error: Zoom factor is to high.\n" + kRadius + "\nCreating MDLS"),
              std::string::npos)
        << c.run.out;
    EXPECT_EQ(f32le(c.mod, 12), 50.0f);
    // Both ends of the range are allowed values.
    EXPECT_EQ(f32le(create(oneTriangle().finish(), "100\n").mod, 12), 100.0f);
    EXPECT_EQ(f32le(create(oneTriangle().finish(), "0\n").mod, 12), 0.0f);
}

// The type depends on flag bit 4 and on the texture: with the bit it is 3 textured and 2
// untextured, without it 5 and 4. A name of NULL counts as untextured, also behind a path.
TEST(CreateNewModel, MaterialTypesFromSmoothingAndTexture) {
    LwoBuilder b;
    b.points(triangle).surfaces({"a", "b", "c", "d", "e"}).polygons({{{0, 1, 2}, 1}});
    b.surf("a", {1, 0, 0, 0}, 4).surf("b", {2, 0, 0, 0}, 4).surf("c", {3, 0, 0, 0}, 0);
    b.surf("d", {4, 0, 0, 0}, 0).surf("e", {5, 0, 0, 0}, 0x0104);
    b.uvim({"maps\\hull.tga", "NULL", "C:\\NULL.tga", "hull.bmp"}); // surface e has no entry
    Created c = create(b.finish(), "50\n");
    std::size_t mats = findTag(c.mod, "MATS");
    EXPECT_EQ(u32le(c.mod, mats + 4), 140u);
    struct Want {
        std::uint32_t type, textureRef;
    } want[] = {{3, 1}, {2, 1}, {4, 1}, {5, 1}, {3, 0}};
    // Colour bytes 1 to 5 in the input let the loop see that materials keep the order of the
    // surfaces. The untextured b and c still carry reference 1, while e, textured by its flags but
    // without a name, carries 0.
    for (std::size_t s = 0; s < 5; ++s) {
        std::size_t rec = mats + 8 + 28 * s;
        EXPECT_EQ(u32le(c.mod, rec), want[s].type) << s;
        EXPECT_EQ(c.mod[rec + 4], s + 1) << s;
        EXPECT_EQ(u32le(c.mod, rec + 24), want[s].textureRef) << s;
    }
    // Directory and extension are dropped and equal names are stored once: hull.tga and hull.bmp
    // share one entry, as do the two NULLs.
    EXPECT_EQ(pool(c.mod).second, withZeros({"hull", "NULL"}, 1));
}

// The answers are the radius, then 1, 1, 7 to make the first point hardpoint 7, then 0 to decline
// the second.
TEST(CreateNewModel, PointTaggingNamesAndPool) {
    // Points 3 and 4 are used by no polygon; texture names hull and wing come first.
    std::vector<Point> pts = triangle;
    pts.push_back({1.0f, 2.0f, 3.0f});
    pts.push_back({-4.0f, 5.5f, 6.0f});
    LwoBuilder b;
    b.points(pts).surfaces({"a", "b"}).polygons({{{0, 1, 2}, 1}, {{2, 1, 0}, 2}});
    b.surf("a", {1, 0, 0, 0}, 4).surf("b", {2, 0, 0, 0}, 4).uvim({"hull.tga", "wing.tga"});
    Created c = create(b.finish(), "50\n1\n1\n7\n0\n");
    EXPECT_NE(
        c.run.out.find("Creating STRS section . . .\n"
                       "The following point is unused: 1.000000, 2.000000, 3.000000\n"
                       "Do you wish to assign it a value?\nChoose one.\n1.  Hardpoint\n"
                       "2.  Damagepoint\n3.  Pivotpoint\nAssign a hardpoint number between 1-25\n"
                       "The following point is unused: -4.000000, 5.500000, 6.000000\n"
                       "Do you wish to assign it a value?\nCreating MATS section . . .\n"),
        std::string::npos)
        << c.run.out;
    auto [size, bytes] = pool(c.mod);
    EXPECT_EQ(size, 22u);
    EXPECT_EQ(bytes, withZeros({"hull", "wing", "HardPoint7"}, 2));
    std::size_t pnts = findTag(c.mod, "PNTS");
    ByteWriter records;
    // The last word of a record is the name's offset in the pool: the zero byte, hull and wing
    // take 1 + 5 + 5 = 11 bytes, so HardPoint7 starts at 11. Here z keeps its sign, unlike in
    // VTXS.
    records.f32le(1.0f).f32le(2.0f).f32le(3.0f).u32le(11);
    // A declined point still gets its record, with offset 0, the empty name.
    records.f32le(-4.0f).f32le(5.5f).f32le(6.0f).u32le(0);
    EXPECT_EQ(u32le(c.mod, pnts + 4), 32u);
    EXPECT_EQ(slice(c.mod, pnts + 8, 32), records.b);
}

// The first two added points lie exactly on triangle corners. They are offered all the same, as
// use is decided by a point's number and not by its position.
LwoBuilder withUnused(int unused) {
    std::vector<Point> pts = triangle;
    for (int i = 0; i < unused; ++i)
        pts.push_back({float(i), 0.0f, 0.0f});
    return oneTriangle(pts);
}

// Each case gives the answers for its unused points and the names they must produce. Quadrant 3
// gives the letter c and 6 gives f, with a separate count for each quadrant, hence c1, c2, f1, c3.
// A pivot's designation fills three places: ABCD is cut to ABC, and AB leaves a zero byte in the
// third, so that string needs its explicit length of 12.
TEST(CreateNewModel, NamesOfEveryKind) {
    struct Case {
        const char* name;
        int points;
        std::string answers;
        std::vector<std::string> names;
        std::size_t pad;
    } cases[] = {
        {"HardpointAndDamagepoint", 2, "1\n1\n7\n1\n2\n1\n", {"HardPoint7", "a1"}, 1},
        {"TwoDigitHardpoint", 1, "1\n1\n12\n", {"HardPoint12"}, 3},
        {"HardpointOutOfBounds", 1, "1\n1\n0\n26\nx\n25\n", {"HardPoint25"}, 3},
        {"QuadrantsAndCounters",
         4,
         "1\n2\n3\n1\n2\n3\n1\n2\n6\n1\n2\n3\n",
         {"c1", "c2", "f1", "c3"},
         3},
        {"PivotShortDesignation", 1, "1\n3\nAB\n4\n", {std::string("AB\0_1_4pivot", 12)}, 2},
        {"PivotLongDesignation", 1, "1\n3\nABCD\n0\n10\n9\n", {"ABC_1_9pivot"}, 2},
        {"DeclinedSkippedAndWrong", 3, "0\n1\n2\n9\n1\n5\n", {}, 3},
    };
    for (const Case& c : cases) {
        Created made = create(withUnused(c.points).finish(), "50\n" + c.answers);
        Bytes want{0};
        for (const std::string& n : c.names) {
            want.insert(want.end(), n.begin(), n.end());
            want.push_back(0);
        }
        // Measured before the padding is added, since the size field in the file does not count
        // it.
        std::uint32_t length = std::uint32_t(want.size());
        want.insert(want.end(), c.pad, 0);
        EXPECT_EQ(pool(made.mod), std::make_pair(length, want)) << c.name << "\n" << made.run.out;
        // A record takes 16 bytes whether the point was named, declined, skipped or answered
        // wrongly.
        EXPECT_EQ(u32le(made.mod, findTag(made.mod, "PNTS") + 4), 16u * std::uint32_t(c.points))
            << c.name;
    }
}

// Four points: the first three become a1, a2 and a3. The last is refused in quadrant 1, gets an
// error for 7 and is skipped with 9, and the quadrant question is printed before each of these
// answers.
TEST(CreateNewModel, DialogueMessages) {
    // A fourth damage point in quadrant 1 is refused; the quadrant question comes again.
    Created full = create(withUnused(4).finish(), "50\n1\n2\n1\n1\n2\n1\n1\n2\n1\n1\n2\n1\n7\n9\n");
    const std::string quadrant =
        "What shield quadrant is the damage point located in?\n1: Forward Shield\n"
        "2: Forward Right Shield\n3: Rear Right Shield\n4: Rear Shield\n"
        "5: Rear Left Shield\n6: Forward Left Shield\n9 - Skip Point\n";
    EXPECT_NE(full.run.out.find(quadrant +
                                "Shield quadrant already has three damagepoints assigned to it.\n"
                                "Please select again.\n" +
                                quadrant + "Error.\n" + quadrant +
                                "Skipping point.\nCreating MATS section"),
              std::string::npos)
        << full.run.out;
    EXPECT_EQ(pool(full.mod).second, withZeros({"a1", "a2", "a3"}, 2));

    // A kind outside 1 to 3 is not asked for again: the point goes without a name and creation
    // continues.
    Created wrongKind = create(withUnused(1).finish(), "50\n1\n4\n");
    EXPECT_NE(wrongKind.run.out.find("3.  Pivotpoint\nError.\nCreating MATS section"),
              std::string::npos);
    // An unfit pivot number prints its message, and the next number is read without the question
    // being repeated. The hardpoint number below behaves the same way.
    Created pivots = create(withUnused(1).finish(), "50\n1\n3\nXYZ\n0\n4\n");
    EXPECT_NE(
        pivots.run.out.find("Enter max THREE letter designation of ship.\nEnter pivot point number "
                            "between 1-9.\nPivot number out of bounds.\nCreating MATS"),
        std::string::npos);
    Created hard = create(withUnused(1).finish(), "50\n1\n1\n30\n3\n");
    EXPECT_NE(
        hard.run.out.find(
            "Assign a hardpoint number between 1-25\nHardpoint out of bounds.\nCreating MATS"),
        std::string::npos);
}

// The surfaces are crossed over, polygon 0 on the second and polygon 1 on the first, so a material
// number taken from the polygon's position would show. Only polygon 0 has a UV record.
TEST(CreateNewModel, TextureCoordinatesAndMesh) {
    std::vector<Point> pts = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 1, 1}};
    LwoBuilder b;
    b.points(pts).surfaces({"a", "b"}).polygons({{{0, 1, 2}, 2}, {{1, 2, 3}, 1}});
    b.surf("a", {1, 0, 0, 0}, 4).surf("b", {2, 0, 0, 0}, 4);
    b.uvcv({{0, {{0.1f, 0.25f}, {0.2f, 1.0f}, {0.3f, 0.0f}}}}).uvim({"hull.tga", "hull.tga"});
    Created c = create(b.finish(), "50\n");
    std::size_t vtxs = findTag(c.mod, "VTXS");
    EXPECT_EQ(u32le(c.mod, vtxs + 4), 48u);
    EXPECT_EQ(f32le(c.mod, vtxs + 16), -3.0f);
    std::size_t poly0 = findTag(c.mod, "POLY");
    EXPECT_EQ(u32le(c.mod, poly0 + 12), 1u); // surface 2 is material 1
    // Corners in stored order 2, 1, 0 with their own coordinates, v turned over.
    struct Corner {
        std::uint32_t index;
        float u, v;
    } want[] = {{2, 0.3f, 1.0f}, {1, 0.2f, -0.0f}, {0, 0.1f, 0.75f}};
    // The stored v is 1 - v, so 0.25 becomes 0.75. An input of 1.0 is stored as -0.0, not 0.0,
    // which a byte comparison can tell apart.
    for (std::size_t k = 0; k < 3; ++k) {
        std::size_t rec = poly0 + 28 + 28 * k;
        EXPECT_EQ(u32le(c.mod, rec), want[k].index);
        EXPECT_EQ(slice(c.mod, rec + 16, 8), ByteWriter().f32le(want[k].u).f32le(want[k].v).b) << k;
    }
    // The search starts four bytes on, or it would find the same POLY tag again.
    std::size_t poly1 = findTag(c.mod, "POLY", poly0 + 4);
    EXPECT_EQ(slice(c.mod, poly1 + 28 + 16, 8),
              ByteWriter().f32le(1.0f).f32le(1.0f).b); // no UV record
}

TEST(CreateNewModel, LaterUVRecordKeepsTheSlotsItDoesNotName) {
    // Two records for the quad: the later one names only its first two corners, which the
    // polygon holds in slots 2 and 1; slots 3 and 4 keep the earlier record's coordinates.
    // The triangle has no record.
    LwoBuilder b;
    b.points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}).surfaces({"hull"});
    b.polygons({{{0, 1, 2, 3}, 1}, {{0, 1, 2}, 1}}).surf("hull", {0x33, 0x66, 0xE5, 0xFF}, 4);
    b.uvcv({{0, {{0.125f, 0.25f}, {0.375f, 0.5f}, {0.625f, 0.75f}, {0.875f, 0.0f}}},
            {0, {{0.5f, 0.125f}, {0.25f, 1.0f}}}});
    Created c = create(b.finish(), "50\n");
    // The text is written out here because kReadingNoTextures does not fit: this LWO has a UVCV
    // section and lacks just the UVIM.
    const std::string menu = Menu(Program::Keelwright);
    EXPECT_EQ(
        c.run.out,
        menu +
            "Enter name of LWO file to convert: (Do not include extension)\n"
            "Successfully Opened ship.lwo.\nSuccessfully Opened ship.mod.\n"
            " searching through LWO file SRFS section . . . found 1 surfaces in LWO file . . . "
            "searching through LWO file SURF sections . . . found beginning of SURF section.  "
            "Storing all colors and flag settings . . . searching through LWO file UVCV "
            "section . . .Section Not found.\nNOTE: Could not find UVIM section in LWO file.\n" +
            kRadius +
            "\nCreating MDLS section. . .\nCreating STRS section . . .\n"
            "Creating MATS section . . .\nCreating PNTS section . . .\n"
            "Creating MOD0 section . . .\n. . .creating VTXS sub-section. . ."
            ". . .creating 2 POLY sections . . .Determing total size of file . . .\n"
            "Calculating face normals for 2 polygons . . .\n"
            "Calculating vertex normals for 2 polygons . . .\n" +
            menu + "Exiting Program.");
    // Corners in stored order, each with its point index and u, 1 - v.
    struct Corner {
        std::uint32_t index;
        float u, v;
    };
    // A record is turned round by its own length, not by the polygon's. The later one has two
    // pairs, so its first, (0.5, 0.125), goes to slot 2 as (0.5, 0.875) and its second to slot 1.
    // Slots 3 and 4 still show the first record's second and first pairs.
    const std::vector<Corner> quad = {
        {3, 0.25f, -0.0f}, {2, 0.5f, 0.875f}, {1, 0.375f, 0.5f}, {0, 0.125f, 0.75f}};
    // The triangle comes after the quad, so the 1.0 values also show that no coordinates carry
    // over from one polygon to the next.
    const std::vector<Corner> bare = {{2, 1.0f, 1.0f}, {1, 1.0f, 1.0f}, {0, 1.0f, 1.0f}};
    std::size_t poly = findTag(c.mod, "POLY");
    for (const std::vector<Corner>& corners : {quad, bare}) {
        ASSERT_NE(poly, std::string::npos);
        // This must stop the test on a mismatch, since the loop below reads as many corner records
        // as the expectation has.
        ASSERT_EQ(u32le(c.mod, poly + 8), corners.size());
        for (std::size_t k = 0; k < corners.size(); ++k) {
            std::size_t rec = poly + 28 + 28 * k;
            EXPECT_EQ(u32le(c.mod, rec), corners[k].index) << k;
            EXPECT_EQ(slice(c.mod, rec + 16, 12),
                      ByteWriter().f32le(corners[k].u).f32le(corners[k].v).u32le(0).b)
                << "corner " << k << " of the " << corners.size() << "-corner polygon";
        }
        poly = findTag(c.mod, "POLY", poly + 4);
    }
}

// With no polygon the single point counts as unused, so the dialogue needs a 0 after the radius.
// Both normal passes report an error, yet the .mod is completed and put in place.
TEST(CreateNewModel, NoPolygonsReportsTheMissingPolyInBothNormalPasses) {
    LwoBuilder b;
    b.points({{1.0f, 2.0f, 3.0f}})
        .surfaces({"hull"})
        .polygons({})
        .surf("hull", {0x33, 0x66, 0xE5, 0xFF}, 4);
    Created c = create(b.finish(), "50\n0\n");
    const std::string menu = Menu(Program::Keelwright);
    EXPECT_EQ(c.run.out,
              menu +
                  "Enter name of LWO file to convert: (Do not include extension)\n"
                  "Successfully Opened ship.lwo.\nSuccessfully Opened ship.mod.\n" +
                  kReadingNoTextures + kRadius +
                  "\nCreating MDLS section. . .\nCreating STRS section . . .\n"
                  "The following point is unused: 1.000000, 2.000000, 3.000000\n"
                  "Do you wish to assign it a value?\n"
                  "Creating MATS section . . .\nCreating PNTS section . . .\n"
                  "Creating MOD0 section . . .\n. . .creating VTXS sub-section. . ."
                  ". . .creating 0 POLY sections . . .Determing total size of file . . .\n"
                  "Calculating face normals for 0 polygons . . .\nSection Not found.\n"
                  "ERROR (NORMAL SECTION):  Could not find POLY section.\n"
                  "Calculating vertex normals for 0 polygons . . .\nSection Not found.\n"
                  "ERROR (VERTEX NORMAL SECTION):  Could not find POLY section.\n" +
                  menu + "Exiting Program.");
    ByteWriter w;
    w.tag("MDLS").u32le(144).u32le(512).f32le(50.0f).u32le(1).f32le(5.0f).u32le(0);
    w.f32le(350.0f).f32le(355.0f).f32le(360.0f).f32le(365.0f);
    w.tag("STRS").u32le(1).zeros(4);
    w.tag("MATS").u32le(28).u32le(2).u8(0x33).u8(0x66).u8(0xE5).u8(0xFF).zeros(16).u32le(1);
    // The same point appears twice in the file: here with z = 3 as an unused point, and in VTXS
    // with z = -3 as a vertex.
    w.tag("PNTS").u32le(16).f32le(1.0f).f32le(2.0f).f32le(3.0f).u32le(0); // offered, not named
    w.tag("MOD0").u32le(28).u32le(1).u32le(0).tag("VTXS").u32le(12).f32le(1.0f).f32le(2.0f).f32le(
        -3.0f);
    EXPECT_EQ(c.mod, w.b);
}

// The three earlier bytes are no .mod; they just have to be found again unchanged after each kind
// of failure.
TEST(CreateNewModel, FailuresLeaveTheEarlierModWhole) {
    const Bytes earlier = bytesOf({'o', 'l', 'd'});
    LwoBuilder noPoints;
    noPoints.surfaces({"a"}).polygons({});
    // No answers are given because this failure comes before the radius question; the next input
    // read is the menu's 4.
    Created c = create(noPoints.finish(), "", &earlier);
    EXPECT_NE(c.run.out.find("This model has no points.\nStoreing Properties Failed.\n" +
                             Menu(Program::Keelwright)),
              std::string::npos);
    EXPECT_EQ(c.mod, earlier);

    LwoBuilder huge;
    // One point more than the 65535 allowed, which is refused before the radius is asked.
    huge.points(std::vector<Point>(65536, Point{0, 0, 0})).surfaces({"a"}).polygons({});
    c = create(huge.finish(), "", &earlier);
    EXPECT_NE(
        c.run.out.find("ERROR: ship.lwo has 65536 points and 0 polygons; a MOD file holds at most "
                       "65535 of each.  The model is not created.\n"),
        std::string::npos);
    EXPECT_EQ(c.mod, earlier);

    // One unused point over the limit. The radius is still asked, but the input has no answers for
    // the points, so the refusal has to come before any of them is offered.
    c = create(withUnused(4096).finish(), "50\n", &earlier);
    EXPECT_NE(
        c.run.out.find(
            "ERROR: The model has more than 4095 points that no polygon uses; the PNTS section "
            "holds at most 4095.  The model is not created.\n"),
        std::string::npos);
    EXPECT_EQ(c.mod, earlier);

    // End of input in the dialogue ends the program; the earlier .mod stays.
    TempDir dir;
    dir.write("ship.lwo", withUnused(2).finish());
    dir.write("ship.mod", earlier);
    // The input stops right after the first point is accepted for naming, and has no closing 4, so
    // the program has to end by itself with status 1.
    RunResult r = RunProgram(Program::Keelwright, dir, "3\nship\n50\n1\n", 20);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.read("ship.mod"), earlier);
    EXPECT_EQ(dir.files().size(), 2u);
}

// Runs the program directly, as create() is tied to the name ship. The model is the smallest one
// again, hence the same 272 bytes.
TEST(CreateNewModel, LongBaseNamesAreUsedWhole) {
    TempDir dir;
    const std::string base(120, 's');
    dir.write(base + ".lwo", oneTriangle().finish());
    RunResult r = RunProgram(Program::Keelwright, dir, "3\n" + base + "\n50\n4\n");
    EXPECT_NE(r.out.find("Successfully Opened " + base + ".mod.\n"), std::string::npos);
    EXPECT_EQ(dir.read(base + ".mod").size(), 272u);
}

// The input holds no 4: a source that cannot be opened ends the program instead of returning to
// the menu, and no .mod is left behind.
TEST(CreateNewModel, MissingLwoEndsTheProgram) {
    TempDir dir;
    RunResult r = RunProgram(Program::Keelwright, dir, "3\nnone\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("Error: Could not open none.lwo.\n"));
    EXPECT_TRUE(dir.files().empty());
}

// Every point is declined, and all 60 still get their 16-byte records.
TEST(CreateNewModel, ManyUnusedPointsAreAllOffered) {
    std::string declineAll;
    for (int i = 0; i < 60; ++i)
        declineAll += "0\n";
    Created c = create(withUnused(60).finish(), "50\n" + declineAll);
    EXPECT_EQ(u32le(c.mod, findTag(c.mod, "PNTS") + 4), 60u * 16);
}

// One session runs all the steps: 3 creates with radius 10, 1 exports the new model, 2 imports
// cube1 and 4 leaves. The cube has no unused points, so no naming answers follow the radius.
TEST(CreateNewModel, ExportedAgainAndImportedBack) {
    // A generated model with a textured, smoothed surface exports and imports cleanly.
    LwoBuilder b;
    b.points(CubePoints(1.0f)).surfaces({"a", "b"}).polygons(CubeQuads());
    b.surf("a", {1, 2, 3, 0}, 4).surf("b", {4, 5, 6, 0}, 0).uvim({"hull.tga", "deck.tga"});
    TempDir dir;
    dir.write("cube.lwo", b.finish());
    RunResult r =
        RunProgram(Program::Keelwright, dir, "3\ncube\n10\n1\ncube\n0\n2\ncube1\ncube\n4\n");
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Import Completed.\n"), std::string::npos);
    Bytes lwo = dir.read("cube1.lwo");
    // An LWO is big-endian, hence u16be, while the .mod readers are little-endian. The flags read
    // at offset 26 carry the smoothing that the material type stood for.
    std::size_t surf = findTag(lwo, "SURF");
    EXPECT_EQ(u16be(lwo, surf + 26), 4u);                           // type 3: smoothing
    EXPECT_EQ(u16be(lwo, findTag(lwo, "SURF", surf + 4) + 26), 8u); // type 5
}

TEST(CreateNewModel, ExampleShipFollowsTheGuide) {
    // The README's walk: create the model with a hardpoint, a damage point and a pivot,
    // export it, and import the exported object back.
    TempDir dir;
    std::ifstream in(KW_EXAMPLE_SHIP, std::ios::binary);
    Bytes ship((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A stream that could not be opened yields no bytes, so a wrong path stops the test here.
    ASSERT_FALSE(ship.empty());
    dir.write("ship.lwo", ship);
    // After the radius of 20 the three unused points are answered in turn: 1, 1, 5 gives
    // HardPoint5, 1, 2, 2 gives b1, and 1, 3, KW, 1 gives the pivot. The rest exports ship and
    // imports ship1.
    RunResult r =
        RunProgram(Program::Keelwright, dir,
                   "3\nship\n20\n1\n1\n5\n1\n2\n2\n1\n3\nKW\n1\n1\nship\n0\n2\nship1\nship\n4\n");
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Import Completed.\n"), std::string::npos);
    EXPECT_EQ(dir.read("ship.lwo"), ship);
    Bytes mod = dir.read("ship.mod");
    EXPECT_EQ(u32le(mod, 4), mod.size() - 8);
    std::size_t strs = findTag(mod, "STRS");
    // Cut by the size field, which leaves the padding out, so the expected pad is 0. Texture names
    // come before the point names.
    EXPECT_EQ(
        slice(mod, strs + 8, u32le(mod, strs + 4)),
        withZeros({"hull", "deck", "engine", "HardPoint5", "b1", std::string("KW\0_1_1pivot", 12)},
                  0));
}

} // namespace

// An image named POLY puts the tag's four letters into the strings, before the mesh: the
// normals are written into the mesh's own POLY sections all the same (a fuzzing find).
TEST(CreateNewModel, AnImageNamedAsASectionLeavesTheMeshWhole) {
    // The pool comes before MOD0, so a plain search for the four letters would stop at the string
    // and not at a polygon. That is why the result is judged by the check command, which prints
    // nothing for a sound file.
    LwoBuilder b;
    b.points(CubePoints(1.0f)).surfaces({"hull", "deck"}).polygons(CubeQuads());
    b.surf("hull", {1, 2, 3, 0}, 4).surf("deck", {4, 5, 6, 0}, 4).uvim({"POLY.tga", "POLY.tga"});
    TempDir dir;
    dir.write("ship.lwo", b.finish());
    RunResult made = RunCommand(dir, {"create", "--radius", "5", "ship.lwo"});
    ASSERT_EQ(made.status, 0) << made.err;
    RunResult checked = RunCommand(dir, {"check", "ship.mod"});
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_EQ(checked.out, "");
}
