// MOD to LWO through the real programs.
#include "support/builders.h"
#include "support/lwocheck.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <map>

using namespace kwtest;

namespace {

// Prompts are compared byte for byte with the program's output, so a change of wording or spacing
// there has to be repeated here.
const std::string kAskName = "Enter name of MOD file to be converted? (Do not include extension)\n";
const std::string kAskOneSurface = "Enter '1' to extract model as one surface, '0' otherwise. (See "
                                   "instructions for more details.)\n";

// Runs MOD to LWO on ship.mod. Every object the job leaves is walked by the structural
// check, unless the test shows a case where the object copies a wrong size from the .mod
// (or names surfaces the .mod cannot describe).
enum class Walk { Objects, Skip };
RunResult exportShip(const TempDir& dir, const Bytes& mod, int oneSurface = 0,
                     Program program = Program::Keelwright, Walk walk = Walk::Objects) {
    // Snapshot taken before the run, so that an object a test planted beforehand, such as a
    // three-byte ship1.lwo, is walked only if the program changed it.
    std::map<std::string, Bytes> before = dir.files();
    dir.write("ship.mod", mod);
    // The script picks the conversion from the menu, names the file without its extension and
    // leaves with 4. Only Keelwright gets an answer to the surface question; for the other program
    // oneSurface is ignored, since an extra line would be taken as a menu choice.
    std::string input = program == Program::Keelwright
                            ? "1\nship\n" + std::to_string(oneSurface) + "\n4\n"
                            : "2\nship\n4\n";
    RunResult r = RunProgram(program, dir, input);
    EXPECT_EQ(dir.read("ship.mod"), mod) << "the .mod must not change";
    for (const auto& [name, bytes] : dir.files()) {
        // The count test comes first because operator[] on the map would insert an empty entry for
        // a name that was not there before.
        bool written = name.ends_with(".lwo") && (!before.count(name) || before[name] != bytes);
        if (written && walk == Walk::Objects) {
            EXPECT_EQ(CheckLwo(bytes), "") << name;
        }
    }
    return r;
}

// One polygon on material 0 over three points, which makes 36 bytes of point data. The coordinates
// include a negative, a fraction and a zero.
ModMesh triangle() {
    ModMesh m;
    m.points = {{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}, {-7.0f, 8.5f, 0.0f}};
    m.polys = {{{0, 1, 2}, 0}};
    return m;
}

// The SRFS chunk's data of an object we wrote.
Bytes srfsData(const Bytes& lwo) {
    // A chunk is a four-byte tag, a big-endian four-byte size and then the data, hence the offsets
    // 4 and 8. The object must hold a SRFS chunk; one of size 0 gives empty data.
    std::size_t at = findTag(lwo, "SRFS");
    return slice(lwo, at + 8, u32be(lwo, at + 4));
}

// Expected surface list for n materials: the decimal names 1 to n in order, each in the terminated
// and padded form that LwoName gives.
Bytes surfNames(int n) {
    Bytes b;
    for (int i = 1; i <= n; ++i) {
        Bytes name = LwoName(std::to_string(i));
        b.insert(b.end(), name.begin(), name.end());
    }
    return b;
}

TEST(ModToLwo, SmallestObjectByteForByte) {
    TempDir dir;
    ModSpec layout;
    layout.materials = {{3, {0x80, 0x40, 0x20, 0x00}, 1}};
    layout.meshes = {triangle()};
    RunResult r = exportShip(dir, BuildMod(layout));
    const std::string menu = Menu(Program::Keelwright);
    EXPECT_EQ(r.out, menu + kAskName + "Successfully Opened ship.mod.\n" +
                         "Successfully Opened ship1.lwo.\n" + kAskOneSurface + menu +
                         "Exiting Program.");
    ByteWriter want;
    // The FORM size leaves out its own 8-byte header: 4 for LWOB, 44 for PNTS, 10 for SRFS, 18 for
    // POLS and 28 for SURF make 104, and the whole file is 112 bytes.
    want.tag("FORM").u32be(104).tag("LWOB");
    want.tag("PNTS").u32be(36);
    for (const Point& p : triangle().points)
        want.f32be(p[0]).f32be(p[1]).f32be(p[2]);
    want.tag("SRFS").u32be(2).u8('1').u8(0);
    // A polygon record is the corner count, the corners in reverse order and the surface number.
    // Corners 0, 1, 2 come out as 2, 1, 0, and material 0 becomes surface 1 because surfaces count
    // from one.
    want.tag("POLS").u32be(10).u16be(3).u16be(2).u16be(1).u16be(0).u16be(1);
    // 20 bytes of data: 2 for the name, 10 for COLR and 8 for FLAG. The sub-chunks inside SURF
    // have two-byte sizes, unlike the four-byte sizes of the chunks around them.
    want.tag("SURF").u32be(20).u8('1').u8(0);
    // The fourth colour byte is written as 0xFF whatever the material holds; here the .mod has
    // 0x00.
    want.tag("COLR").u16be(4).u8(0x80).u8(0x40).u8(0x20).u8(0xFF);
    want.tag("FLAG").u16be(2).u16be(4);
    Bytes lwo = dir.read("ship1.lwo");
    EXPECT_EQ(lwo.size(), 112u);
    EXPECT_EQ(lwo, want.b);
    EXPECT_EQ(CheckLwo(lwo), "");
    // Point data starts at offset 20, after the 12 bytes of FORM header and LWOB and the 8 bytes
    // of PNTS header.
    EXPECT_EQ(slice(lwo, 20, 4), bytesOf({0x3F, 0x80, 0x00, 0x00})); // x = 1.0
    EXPECT_EQ(dir.files().size(), 2u);
}

TEST(ModToLwo, EachMeshFromItsOwnMod0) {
    TempDir dir;
    ModSpec layout;
    // The meshes differ in their points, and the last also in its point count, so an object built
    // from the wrong MOD0 section fails the comparison below.
    layout.meshes = {FanMesh(5, 0.0f), FanMesh(5, 10.0f), FanMesh(4, 20.0f)};
    RunResult r = exportShip(dir, BuildMod(layout));
    for (int m = 0; m < 3; ++m) {
        Bytes lwo = dir.read("ship" + std::to_string(m + 1) + ".lwo");
        EXPECT_EQ(CheckLwo(lwo), "") << m;
        ByteWriter pts;
        for (const Point& p : layout.meshes[m].points)
            pts.f32be(p[0]).f32be(p[1]).f32be(p[2]);
        EXPECT_EQ(slice(lwo, 20, pts.size()), pts.b) << "mesh " << m + 1;
        // Each triangle takes 10 bytes: 2 for the count, 6 for three corners and 2 for the
        // surface.
        EXPECT_EQ(u32be(lwo, findTag(lwo, "POLS") + 4), layout.meshes[m].polys.size() * 10);
    }
}

TEST(ModToLwo, SurfaceNamesAndTheirPadding) {
    // The counts reach names of one, two and three digits, which differ in whether a padding byte
    // is needed to keep the length even.
    for (int count : {3, 12, 100}) {
        TempDir dir;
        ModSpec layout;
        layout.materials.assign(std::size_t(count), ModMaterial{1, {1, 2, 3, 4}, 1});
        layout.meshes = {triangle()};
        exportShip(dir, BuildMod(layout));
        Bytes lwo = dir.read("ship1.lwo");
        EXPECT_EQ(CheckLwo(lwo), "");
        EXPECT_EQ(srfsData(lwo), surfNames(count));
        if (count == 12) {
            // Nine one-digit names of 2 bytes and three two-digit names of 4 bytes: 18 + 12 = 30.
            EXPECT_EQ(srfsData(lwo).size(), 30u);
        }
        if (count == 100) {
            // Steps to the tenth SURF chunk. Each search starts 4 bytes past the last hit,
            // otherwise it would find the same tag again.
            std::size_t s10 = findTag(lwo, "SURF");
            for (int i = 1; i < 10; ++i)
                s10 = findTag(lwo, "SURF", s10 + 4);
            // The name 10 needs a terminator and a padding byte, so it takes 4 bytes and the chunk
            // size grows from 20 to 22.
            EXPECT_EQ(slice(lwo, s10 + 4, 8), bytesOf({0, 0, 0, 22, '1', '0', 0, 0}));
            Bytes names = srfsData(lwo);
            // The name 100 with its terminator is already 4 bytes long and gets no padding.
            EXPECT_EQ(slice(names, names.size() - 4, 4), bytesOf({'1', '0', '0', 0}));
        }
    }
}

TEST(ModToLwo, MaterialTypesGiveFlags) {
    // Pairs of material type in the .mod and the FLAG value expected in the object.
    for (auto [type, flag] : {std::pair{1u, 0}, {3u, 4}, {5u, 8}}) {
        TempDir dir;
        ModSpec layout;
        layout.materials = {{type, {9, 8, 7, 6}, 1}};
        layout.meshes = {triangle()};
        exportShip(dir, BuildMod(layout));
        Bytes lwo = dir.read("ship1.lwo");
        std::size_t surf = findTag(lwo, "SURF");
        // Skips the 8-byte SURF header and the 2-byte name, then compares COLR (10 bytes) and FLAG
        // (8 bytes) together. The material's fourth byte, 6, must not show up.
        EXPECT_EQ(slice(lwo, surf + 10, 18), ByteWriter()
                                                 .tag("COLR")
                                                 .u16be(4)
                                                 .u8(9)
                                                 .u8(8)
                                                 .u8(7)
                                                 .u8(0xFF)
                                                 .tag("FLAG")
                                                 .u16be(2)
                                                 .u16be(std::uint32_t(flag))
                                                 .b)
            << "type " << type;
    }
}

TEST(ModToLwo, UntexturedTypesEndTheProgramAndLeaveTheEarlierObject) {
    for (std::uint32_t type : {2u, 4u, 0u}) {
        TempDir dir;
        // Stands in for an object from an earlier run. The three bytes are no valid LWO, which
        // does no harm because exportShip does not walk unchanged files.
        dir.write("ship1.lwo", bytesOf({1, 2, 3}));
        ModSpec layout;
        layout.materials = {{type, {9, 8, 7, 6}, 1}};
        layout.meshes = {triangle()};
        RunResult r = exportShip(dir, BuildMod(layout));
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.out.ends_with(kAskOneSurface + "Error:  Invalid surface property.\n"))
            << r.out;
        EXPECT_EQ(dir.read("ship1.lwo"), bytesOf({1, 2, 3}));
        // Just ship.mod and the planted object: the failed run must not leave a partial or
        // temporary file behind.
        EXPECT_EQ(dir.files().size(), 2u);
    }
}

TEST(ModToLwo, ThousandSurfacesEndTheProgramAfter999Names) {
    TempDir dir;
    dir.write("ship1.lwo", bytesOf({7}));
    ModSpec layout;
    // 1000 materials are refused with exit status 1, and as with a bad material type the object
    // already on disk must survive.
    layout.materials.assign(1000, ModMaterial{1, {1, 2, 3, 4}, 1});
    layout.meshes = {triangle()};
    RunResult r = exportShip(dir, BuildMod(layout));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with(kAskOneSurface + "Error:  Too many Surfaces in MOD file\n"));
    EXPECT_EQ(dir.read("ship1.lwo"), bytesOf({7}));
    EXPECT_EQ(dir.files().size(), 2u);
}

TEST(ModToLwo, OneSurfaceOption) {
    TempDir dir;
    ModSpec layout;
    // Only the first material has type 5 and the colour 10; the others have type 3 and the colours
    // 11 to 14. The single surface can thus be traced back to the material it was taken from.
    for (std::uint8_t i = 0; i < 5; ++i)
        layout.materials.push_back({i == 0 ? 5u : 3u, {std::uint8_t(10 + i), 0, 0, 0}, 1});
    layout.materials.erase(layout.materials.begin()); // the default one
    layout.meshes = {FanMesh(7)};
    // Spreads the polygons over all five materials, so that a surface number of 1 in every record
    // can only come from the option.
    for (std::size_t p = 0; p < layout.meshes[0].polys.size(); ++p)
        layout.meshes[0].polys[p].material = std::uint16_t(p % 5);
    exportShip(dir, BuildMod(layout), 1);
    Bytes lwo = dir.read("ship1.lwo");
    EXPECT_EQ(CheckLwo(lwo), "");
    EXPECT_EQ(srfsData(lwo), bytesOf({'1', 0}));
    std::size_t pols = findTag(lwo, "POLS");
    for (std::size_t p = 0; p < layout.meshes[0].polys.size(); ++p)
        EXPECT_EQ(u16be(lwo, pols + 8 + 10 * p + 8), 1u);
    std::size_t surf = findTag(lwo, "SURF");
    EXPECT_EQ(findTag(lwo, "SURF", surf + 4), std::string::npos);
    // Offset 16 is the SURF header (8), the name (2) and the COLR tag and size (6). The flag at 26
    // follows the 4 colour bytes and the 6 bytes of FLAG tag and size; 8 belongs to type 5, where
    // type 3 would give 4.
    EXPECT_EQ(slice(lwo, surf + 16, 4), bytesOf({10, 0, 0, 0xFF}));
    EXPECT_EQ(u16be(lwo, surf + 26), 8u);

    TempDir again; // without the option every polygon keeps its own material
    exportShip(again, BuildMod(layout), 0);
    Bytes many = again.read("ship1.lwo");
    EXPECT_EQ(srfsData(many), surfNames(5));
    // Polygon 3 uses material 3, which is surface 4.
    EXPECT_EQ(u16be(many, findTag(many, "POLS") + 8 + 10 * 3 + 8), 4u);
}

TEST(ModToLwo, VtxsSizeIsCopiedEvenWhenItDisagrees) {
    TempDir dir;
    ModSpec layout;
    layout.meshes = {triangle()};
    // Three points need 36 bytes, but the section claims 24. A walk that trusted the copied size
    // would look for the next chunk at 44, in the middle of the points, so the structural check is
    // skipped.
    layout.meshes[0].vtxsSize = 24;
    exportShip(dir, BuildMod(layout), 0, Program::Keelwright, Walk::Skip);
    Bytes lwo = dir.read("ship1.lwo");
    EXPECT_EQ(u32be(lwo, 16), 24u);             // the size field copies the .mod
    EXPECT_EQ(findTag(lwo, "SRFS"), 20u + 36u); // all three points are written
}

TEST(ModToLwo, LargeMeshGetsItsWholePointDataSize) {
    TempDir dir;
    ModSpec layout;
    // 6000 points of 12 bytes make 72000, more than 16 bits can hold; a size cut to 16 bits would
    // read 6464.
    layout.meshes = {FanMesh(6000)};
    exportShip(dir, BuildMod(layout));
    Bytes lwo = dir.read("ship1.lwo");
    EXPECT_EQ(u32be(lwo, 16), 72000u);
    EXPECT_EQ(CheckLwo(lwo), "");
}

TEST(ModToLwo, PolygonsWithManyCornersAreExportedWhole) {
    TempDir dir;
    ModSpec layout;
    layout.meshes = {FanMesh(20)};
    ModPoly big;
    for (std::uint16_t i = 0; i < 20; ++i)
        big.corners.push_back(i);
    // Replaces the fan's triangles with a single polygon that uses all 20 points.
    layout.meshes[0].polys = {big};
    exportShip(dir, BuildMod(layout));
    Bytes lwo = dir.read("ship1.lwo");
    EXPECT_EQ(CheckLwo(lwo), "");
    std::size_t pols = findTag(lwo, "POLS");
    EXPECT_EQ(u16be(lwo, pols + 8), 20u);
    // Corners are reversed here too: the first one written is 19, and the last, at 10 + 19 * 2 =
    // 48, is 0.
    EXPECT_EQ(u16be(lwo, pols + 10), 19u);
    EXPECT_EQ(u16be(lwo, pols + 48), 0u);
}

TEST(ModToLwo, MeshCountZeroStillAsksAndCreatesNothing) {
    TempDir dir;
    ModSpec layout;
    // The count says 0 although a mesh is laid out, so the count alone decides how many objects
    // are made.
    layout.meshCount = 0;
    layout.meshes = {triangle()};
    RunResult r = exportShip(dir, BuildMod(layout));
    const std::string menu = Menu(Program::Keelwright);
    EXPECT_EQ(r.out, menu + kAskName + "Successfully Opened ship.mod.\n" + kAskOneSurface + menu +
                         "Exiting Program.");
    EXPECT_EQ(dir.files().size(), 1u);
}

TEST(ModToLwo, MeshCountFourWritesThreeThenStops) {
    TempDir dir;
    ModSpec layout;
    layout.meshCount = 4;
    layout.meshes = {FanMesh(4), FanMesh(4, 1.0f), FanMesh(4, 2.0f), FanMesh(4, 3.0f)};
    RunResult r = exportShip(dir, BuildMod(layout));
    // The limit is reported only after the third object has been opened, and the three objects
    // must be complete despite the error.
    EXPECT_NE(r.out.find("Successfully Opened ship3.lwo.\n" + kAskOneSurface +
                         "Error:  Program not capable of handling more than three meshes.  "
                         "Terminating conversion.\n"),
              std::string::npos)
        << r.out;
    for (const char* name : {"ship1.lwo", "ship2.lwo", "ship3.lwo"})
        EXPECT_EQ(CheckLwo(dir.read(name)), "");
    EXPECT_FALSE(dir.exists("ship4.lwo"));
}

TEST(ModToLwo, ExistingObjectIsReplaced) {
    TempDir dir;
    // Longer than the new object, so a writer that did not truncate the file would leave 500 bytes
    // instead of 112.
    dir.write("ship1.lwo", Bytes(500, 0xAB));
    ModSpec layout;
    layout.meshes = {triangle()};
    exportShip(dir, BuildMod(layout));
    EXPECT_EQ(dir.read("ship1.lwo").size(), 112u);
    EXPECT_EQ(dir.files().size(), 2u);
}

TEST(ModToLwo, MissingSectionsAreReported) {
    {
        TempDir dir; // no MATS: an empty surface list, also with the one-surface option
        ModSpec layout;
        layout.withMats = false;
        layout.meshes = {triangle()};
        for (int one : {0, 1}) {
            RunResult r = exportShip(dir, BuildMod(layout), one, Program::Keelwright, Walk::Skip);
            EXPECT_NE(r.out.find("Section Not found.\nError:  Could not find MATS section.\n"),
                      std::string::npos);
            Bytes lwo = dir.read("ship1.lwo");
            EXPECT_EQ(srfsData(lwo), Bytes{});
            EXPECT_EQ(findTag(lwo, "SURF"), std::string::npos);
        }
    }
    {
        TempDir dir; // mesh count 2, one MOD0
        ModSpec layout;
        layout.meshCount = 2;
        layout.meshes = {triangle()};
        RunResult r = exportShip(dir, BuildMod(layout));
        // One missing MOD0 gives two messages, this one and another naming the POLS chunk. The
        // second object is still created, as a well-formed file with a point size of 0.
        EXPECT_NE(r.out.find("Section Not found.\nError: Could not find MOD0 section\n"),
                  std::string::npos);
        EXPECT_NE(
            r.out.find("Error:  Could not find appropriate MOD0 section to start POLS section.\n"),
            std::string::npos);
        Bytes lwo = dir.read("ship2.lwo");
        EXPECT_EQ(CheckLwo(lwo), "");
        EXPECT_EQ(u32be(lwo, 16), 0u);
    }
    {
        TempDir dir; // polyCount 3, two POLYs: the export keeps the two
        ModSpec layout;
        layout.meshes = {FanMesh(4)};
        Bytes mod = BuildMod(layout);
        // Patches the polygon count in the finished file from 2 to 3, leaving the POLY sections as
        // they are.
        mod[findTag(mod, "MOD0") + 12] = 3;
        RunResult r = exportShip(dir, mod);
        EXPECT_NE(r.out.find("Section Not found.\nError:  Could not find POLY section.\n"),
                  std::string::npos);
        Bytes lwo = dir.read("ship1.lwo");
        EXPECT_EQ(CheckLwo(lwo), "");
        // Two records of 10 bytes: the size follows the polygons found, not the count in the .mod.
        EXPECT_EQ(u32be(lwo, findTag(lwo, "POLS") + 4), 20u);
    }
}

TEST(ModToLwo, EveryMissingPolyIsReportedAndTheObjectHoldsTheOthers) {
    // A polygon count of 5 over two POLY sections: each of the three missing polygons is
    // reported, in both editions, and the object holds the two that were found.
    ModSpec layout;
    layout.meshes = {FanMesh(4)};
    Bytes mod = BuildMod(layout);
    mod[findTag(mod, "MOD0") + 12] = 5;
    std::string missing;
    for (int p = 0; p < 3; ++p)
        missing += "Section Not found.\nError:  Could not find POLY section.\n";
    ByteWriter want;
    // 4 for LWOB, 56 for PNTS with four points, 10 for SRFS, 28 for POLS with two triangles and 28
    // for SURF make 126.
    want.tag("FORM").u32be(126).tag("LWOB").tag("PNTS").u32be(48);
    for (const Point& p : layout.meshes[0].points)
        want.f32be(p[0]).f32be(p[1]).f32be(p[2]);
    want.tag("SRFS").u32be(2).u8('1').u8(0);
    // The fan's triangles 0, 1, 2 and 0, 2, 3, each reversed and both on surface 1.
    want.tag("POLS").u32be(20).u16be(3).u16be(2).u16be(1).u16be(0).u16be(1);
    want.u16be(3).u16be(3).u16be(2).u16be(0).u16be(1);
    want.tag("SURF").u32be(20).u8('1').u8(0);
    // No material is set in this test, so the colour and the flag come from the default material
    // of ModSpec.
    want.tag("COLR").u16be(4).u8(0x80).u8(0x40).u8(0x20).u8(0xFF).tag("FLAG").u16be(2).u16be(4);
    for (Program program : {Program::Keelwright, Program::Early}) {
        TempDir dir;
        RunResult r = exportShip(dir, mod, 0, program);
        const std::string menu = Menu(program);
        // The editions differ only in the menu and the surface question; the reports and the
        // object's bytes must be the same.
        EXPECT_EQ(r.out, menu + kAskName + "Successfully Opened ship.mod.\n" +
                             "Successfully Opened ship1.lwo.\n" +
                             (program == Program::Keelwright ? kAskOneSurface : "") + missing +
                             menu + "Exiting Program.");
        EXPECT_EQ(dir.read("ship1.lwo"), want.b);
    }
}

TEST(ModToLwo, ShortOrMissingModIsRefused) {
    TempDir dir;
    // Calls RunProgram directly because exportShip would create ship.mod. The script has no answer
    // to the surface question, as both conversions end before it is asked.
    RunResult r = RunProgram(Program::Keelwright, dir, "1\nnone\n4\n");
    EXPECT_NE(r.out.find("Error: Could not open none.mod.  Terminating conversion.\n"),
              std::string::npos);
    dir.write("tiny.mod", bytesOf({'M', 'D', 'L', 'S'}));
    r = RunProgram(Program::Keelwright, dir, "1\ntiny\n4\n");
    EXPECT_NE(r.out.find("Successfully Opened tiny.mod.\nError: tiny.mod holds 4 bytes, too few "
                         "for a MOD file header.  Terminating conversion.\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(dir.files().size(), 1u);
}

TEST(ModToLwo, EarlyEditionAsksNothingAndKeepsEveryMaterial) {
    TempDir dir;
    ModSpec layout;
    // Five equal materials: this edition must still list each as a surface of its own rather than
    // merge them.
    layout.materials.assign(5, ModMaterial{5, {1, 2, 3, 0}, 1});
    layout.meshes = {FanMesh(7)};
    for (std::size_t p = 0; p < layout.meshes[0].polys.size(); ++p)
        layout.meshes[0].polys[p].material = std::uint16_t(p % 5);
    RunResult r = exportShip(dir, BuildMod(layout), 0, Program::Early);
    const std::string menu = Menu(Program::Early);
    EXPECT_EQ(r.out, menu + kAskName +
                         "Successfully Opened ship.mod.\nSuccessfully Opened ship1.lwo.\n" + menu +
                         "Exiting Program.");
    Bytes lwo = dir.read("ship1.lwo");
    EXPECT_EQ(CheckLwo(lwo), "");
    EXPECT_EQ(srfsData(lwo), surfNames(5));
    // Polygon 4 uses material 4, so its surface number is 5.
    EXPECT_EQ(u16be(lwo, findTag(lwo, "POLS") + 8 + 10 * 4 + 8), 5u);
}

} // namespace
