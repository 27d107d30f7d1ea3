// Import modified model into MOD file, through both programs.
#include "support/builders.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace kwtest;

namespace {

Bytes exampleShip() {
    std::ifstream in(KW_EXAMPLE_SHIP, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string str(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

const std::string kAskLwo =
    "Enter name of LWO file to import into MOD file. (Do not include extension)\n";
const std::string kAskMod = "Enter name of MOD file to import to. (Do not include extension)\n";

// The scale changes positions and leaves the order of points and quads alone, so the result still
// matches the mesh of cubeMod() and an import has something to move.
Bytes cubeLwo(float scale, int dropPoints = 0) {
    std::vector<Point> pts = CubePoints(scale);
    pts.resize(pts.size() - std::size_t(dropPoints));
    std::vector<LwoPoly> quads = CubeQuads();
    if (dropPoints) quads.clear();
    LwoBuilder b;
    b.points(pts).surfaces({"1", "2"}).polygons(quads);
    b.surf("1", {1, 2, 3, 0}, 4).surf("2", {4, 5, 6, 0}, 0);
    return b.finish();
}

Bytes cubeMod(int extraMeshes = 0) {
    ModSpec layout;
    layout.meshes = {CubeMesh()};
    for (int i = 0; i < extraMeshes; ++i)
        layout.meshes.push_back(FanMesh(6, float(i + 3)));
    Bytes mod = BuildMod(layout);
    mod[17] = 0x0C; // the rest of the mesh count field, kept by the import
    mod[18] = 0x0B;
    mod[19] = 0x0A;
    return mod;
}

// The cube's .mod cut to length, its mesh size made to agree with the cut.
Bytes cutWithMeshSize(std::size_t length) {
    Bytes mod = slice(cubeMod(), 0, length);
    std::size_t mod0 = findTag(mod, "MOD0");
    ByteWriter w{mod};
    // The size field follows the MOD0 tag and counts the bytes after these 8, hence length - mod0
    // - 8. Left unpatched, the import would stop at the declared size, as the ModCutShort case
    // does, and never reach the checks that these cuts are meant for.
    w.patch32le(mod0 + 4, std::uint32_t(length - mod0 - 8));
    return w.b;
}

struct Import {
    RunResult run;
    Bytes before, after;
};

Import importCube(const Bytes& lwo, const Bytes& mod, Program program = Program::Keelwright) {
    TempDir dir;
    dir.write("edit.lwo", lwo);
    dir.write("cube.mod", mod);
    FileStamp lwoStamp = Stamp(dir.file("edit.lwo"));
    Import r;
    r.before = mod;
    r.run =
        RunProgram(program, dir,
                   std::string(program == Program::Keelwright ? "2" : "3") + "\nedit\ncube\n4\n");
    r.after = dir.read("cube.mod");
    EXPECT_EQ(Stamp(dir.file("edit.lwo")), lwoStamp);
    EXPECT_EQ(dir.files().size(), 2u);
    return r;
}

// Byte ranges of a mesh (from 1) that an import may change: its points and its normals, and
// the mesh count when the menu's import records one mesh.
std::vector<bool> importable(const Bytes& mod, int mesh = 1, bool meshCount = true) {
    std::vector<bool> may(mod.size(), false);
    std::size_t mod0 = findTag(mod, "MOD0");
    for (int m = 1; m < mesh; ++m)
        mod0 = findTag(mod, "MOD0", mod0 + 4);
    const std::size_t end = std::min(mod.size(), mod0 + 8 + u32le(mod, mod0 + 4));
    std::size_t vtxs = findTag(mod, "VTXS", mod0);
    std::uint32_t points = u32le(mod, mod0 + 8);
    for (std::size_t i = vtxs + 8; i < vtxs + 8 + 12 * points; ++i)
        may[i] = true;
    for (std::size_t p = findTag(mod, "POLY", mod0); p < end; p = findTag(mod, "POLY", p + 4)) {
        for (std::size_t i = p + 16; i < p + 28; ++i)
            may[i] = true;
        for (std::uint32_t c = 0; c < u32le(mod, p + 8); ++c)
            for (std::size_t i = p + 32 + 28 * c; i < p + 44 + 28 * c; ++i)
                may[i] = true;
    }
    may[16] = meshCount;
    return may;
}

// Where before and after differ outside what may change, as "byte N" lines.
std::string changedOutside(const Bytes& before, const Bytes& after, const std::vector<bool>& may) {
    if (before.size() != after.size()) return "the size changed";
    std::string changed;
    for (std::size_t i = 0; i < after.size(); ++i)
        if (!may[i] && after[i] != before[i]) changed += "byte " + std::to_string(i) + "\n";
    return changed;
}

// Three meshes, each as Create New Model writes it (so its normals are those the import
// computes): the example ship with its tags, a cube with a loose point, a band of triangles.
// The meshes after the first are taken from their own models, whose MOD0 section comes last.
Bytes threeCreatedMeshes() {
    TempDir dir;
    dir.write("ship.lwo", exampleShip());
    dir.write("tags.txt", text("10 hardpoint 5\n11 damage 2\n12 pivot KW 1\n"));
    dir.write("cube.lwo", EveryChunkLwo());
    dir.write("band.lwo", BandLwo(40));
    EXPECT_EQ(
        RunCommand(dir, {"create", "--radius", "20", "--tags", "tags.txt", "ship.lwo"}).status, 0);
    EXPECT_EQ(RunCommand(dir, {"create", "--radius", "20", "cube.lwo"}).status, 0);
    EXPECT_EQ(RunCommand(dir, {"create", "--radius", "20", "band.lwo"}).status, 0);
    ByteWriter w{dir.read("ship.mod")};
    for (const char* other : {"cube.mod", "band.mod"}) {
        Bytes mod = dir.read(other);
        w.raw(slice(mod, findTag(mod, "MOD0"), mod.size() - findTag(mod, "MOD0")));
    }
    w.b[16] = 3;
    w.patch32le(4, std::uint32_t(w.size() - 8));
    return w.b;
}

TEST(Import, PointsAndNormalsReplacedAndOneMeshRecorded) {
    Import r = importCube(cubeLwo(2.0f), cubeMod());
    const std::string menu = Menu(Program::Keelwright);
    EXPECT_EQ(
        r.run.out,
        menu + kAskLwo + "Successfully Opened edit.lwo.\n" + kAskMod +
            "Successfully Opened cube.mod.\n" +
            " searching through LWO file SRFS section . . . found 2 surfaces in LWO file . . . "
            "searching through LWO file SURF sections . . . found beginning of SURF section.  "
            "Storing all colors and flag settings . . .Section Not found.\nNOTE: No UVCV "
            "section in LWO file.  No textures will be on this model\nSection Not found.\n"
            "NOTE: Could not find UVIM section in LWO file.\nImport Completed.\n"
            "Calculating face normals for 6 polygons . . .\n"
            "Calculating vertex normals for 6 polygons . . .\n" +
            menu + "Exiting Program.");
    std::size_t vtxs = findTag(r.after, "VTXS");
    ByteWriter pts;
    for (const Point& p : CubePoints(2.0f))
        pts.f32le(p[0]).f32le(p[1]).f32le(p[2]);
    EXPECT_EQ(slice(r.after, vtxs + 8, 96), pts.b);
    EXPECT_EQ(slice(r.after, 16, 4), bytesOf({1, 0x0C, 0x0B, 0x0A}));
    EXPECT_EQ(changedOutside(r.before, r.after, importable(r.before)), "");
    // Quad 0 lies in z = -2; its first corners in the .mod are points 2, 3 and 1, whose
    // cross product is (0, 0, -16).
    std::size_t poly = findTag(r.after, "POLY");
    EXPECT_EQ(slice(r.after, poly + 16, 12), ByteWriter().f32le(-0.0f).f32le(-0.0f).f32le(-1.0f).b);
    // Corner 0 of quad 0 is point 2, used by three quads facing three axes: a mean of three
    // unit normals, each component a third.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(std::fabs(f32le(r.after, poly + 32 + 4 * std::size_t(k))), 1.0 / 3.0, 1e-6);
}

// A point whose bytes in the .mod spell POLY (x = 0x594C4F50, 3.6e15) is a point like any
// other: the normals go to the polygons after the points, and check passes (a fuzzing find).
TEST(Import, PointSpellingPolyKeepsItsBytes) {
    std::vector<Point> pts = CubePoints(2.0f);
    const std::uint32_t bits = 0x594C4F50u; // "POLY" little-endian
    std::memcpy(&pts[0][0], &bits, sizeof bits);
    LwoBuilder b;
    b.points(pts).surfaces({"1", "2"}).polygons(CubeQuads());
    b.surf("1", {1, 2, 3, 0}, 4).surf("2", {4, 5, 6, 0}, 0);
    ModSpec layout; // a cube that check passes: two materials for its two surfaces
    layout.materials = {{3, {1, 2, 3, 0}, 1}, {5, {4, 5, 6, 0}, 1}};
    layout.meshes = {CubeMesh()};
    Import r = importCube(b.finish(), BuildMod(layout));
    EXPECT_NE(r.run.out.find("Import Completed."), std::string::npos) << r.run.out;
    const std::size_t vtxs = findTag(r.after, "VTXS");
    EXPECT_EQ(slice(r.after, vtxs + 8, 4), text("POLY"));
    EXPECT_EQ(changedOutside(r.before, r.after, importable(r.before)), "");
    TempDir dir;
    dir.write("cube.mod", r.after);
    RunResult check = RunCommand(dir, {"check", "cube.mod"});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
}

TEST(Import, PointCountMismatchLeavesTheModAsItWas) {
    Import r = importCube(cubeLwo(2.0f, 0), cubeMod());
    ASSERT_EQ(r.after, importCube(cubeLwo(2.0f), cubeMod()).after); // a sanity pair
    Bytes nine = [] {
        std::vector<Point> pts = CubePoints(2.0f);
        pts.push_back({0, 0, 0});
        LwoBuilder b;
        b.points(pts)
            .surfaces({"1", "2"})
            .polygons(CubeQuads())
            .surf("1", {1, 2, 3, 0}, 4)
            .surf("2", {4, 5, 6, 0}, 0);
        return b.finish();
    }();
    Import bad = importCube(nine, cubeMod());
    EXPECT_NE(bad.run.out.find(
                  "ERROR: Number of vertices in LWO file do not match the number in the MOD file\n"
                  "\t   you are importing to.  Unable to proceed with import.\nImport Failed.\n"),
              std::string::npos)
        << bad.run.out;
    EXPECT_EQ(bad.after, bad.before);
}

TEST(Import, OtherMeshesKeepTheirBytes) {
    Import r = importCube(cubeLwo(3.0f), cubeMod(2));
    std::size_t second = findTag(r.before, "MOD0", findTag(r.before, "MOD0") + 4);
    EXPECT_EQ(slice(r.after, second, r.after.size() - second),
              slice(r.before, second, r.before.size() - second));
    EXPECT_EQ(r.after[16], 1);
    EXPECT_NE(r.after, r.before);
}

TEST(Import, ExportedAndImportedBackKeepsThePoints) {
    TempDir dir;
    Bytes mod = cubeMod();
    dir.write("cube.mod", mod);
    // The export names its file after the model and the mesh number, so cube gives cube1, which
    // the import then reads back into the same .mod.
    RunResult r = RunProgram(Program::Keelwright, dir, "1\ncube\n0\n2\ncube1\ncube\n4\n");
    EXPECT_NE(r.out.find("Import Completed.\n"), std::string::npos) << r.out;
    Bytes after = dir.read("cube.mod");
    std::size_t vtxs = findTag(mod, "VTXS");
    EXPECT_EQ(slice(after, vtxs, 8 + 96), slice(mod, vtxs, 8 + 96));
}

TEST(Import, FailuresLeaveTheModWhole) {
    struct Case {
        const char* name;
        Bytes lwo;
        Bytes mod;
        std::string message;
    } cases[] = {
        {"NoPoints",
         [] {
             LwoBuilder b;
             b.surfaces({"1"});
             return b.finish();
         }(),
         cubeMod(), "This model has no points.\nStoreing Properties Failed.\n"},
        {"PolygonsDoNotMatch",
         [] {
             std::vector<LwoPoly> tris = {{{0, 1, 2}, 1}, {{1, 2, 3}, 1}};
             LwoBuilder b;
             b.points(CubePoints(2.0f)).surfaces({"1"}).polygons(tris).surf("1", {1, 1, 1, 1}, 0);
             return b.finish();
         }(),
         cubeMod(),
         "ERROR: POLY 1 of cube.mod has 4 corners, but polygon 1 of the LWO file has 3.  "
         "The normals cannot be written.\nImport Failed.\n"},
        {"ModCutShort", cubeLwo(2.0f), slice(cubeMod(), 0, cubeMod().size() - 30),
         "ERROR: cube.mod ends inside its MOD0 section (952 bytes declared, 922 left).  Unable to "
         "proceed with import.\nImport Failed.\n"},
        // The same cuts with a mesh size that agrees with them.
        {"VtxsShorterThanItsPoints", cubeLwo(2.0f),
         cutWithMeshSize(std::size_t(findTag(cubeMod(), "VTXS") + 8 + 50)),
         "ERROR: The VTXS section of cube.mod holds fewer than its 8 points.  Unable to proceed with import.\n"
         "Import Failed.\n"},
        {"PolyCutShort", cubeLwo(2.0f), cutWithMeshSize(cubeMod().size() - 30),
         "ERROR: cube.mod ends inside POLY 6.  The normals cannot be written.\nImport Failed.\n"},
    };
    for (const Case& c : cases) {
        Import r = importCube(c.lwo, c.mod);
        EXPECT_EQ(r.after, r.before) << c.name;
        EXPECT_TRUE(r.run.out.ends_with(c.message + Menu(Program::Keelwright) + "Exiting Program."))
            << c.name << "\n"
            << r.run.out;
    }
}

TEST(Import, ModWithoutMod0EndsTheProgram) {
    ModSpec layout;
    Import r = importCube(cubeLwo(2.0f), BuildMod(layout));
    EXPECT_EQ(r.run.status, 1);
    EXPECT_TRUE(r.run.out.ends_with(
        "Section Not found.\nERROR: Could not find MOD0 section in LWO file.\n"));
    EXPECT_EQ(r.after, r.before);
}

TEST(Import, MissingFilesEndTheJob) {
    TempDir dir;
    // No name is given for the .mod, since the job ends before that question is asked.
    RunResult r = RunProgram(Program::Keelwright, dir, "2\nnone\n4\n");
    EXPECT_NE(r.out.find(kAskLwo + "Error: Could not open none.lwo.  Terminating import.\n" +
                         Menu(Program::Keelwright)),
              std::string::npos);
    dir.write("edit.lwo", cubeLwo(1.0f));
    r = RunProgram(Program::Keelwright, dir, "2\nedit\nnone\n4\n");
    EXPECT_NE(r.out.find(kAskMod + "Error: Could not open none.mod.  Terminating import.\n" +
                         Menu(Program::Keelwright)),
              std::string::npos);
}

TEST(Import, EarlyEditionReadsGeometryOnly) {
    Import r = importCube(cubeLwo(2.0f), cubeMod(), Program::Early);
    const std::string menu = Menu(Program::Early);
    EXPECT_EQ(r.run.out, menu + kAskLwo + "Successfully Opened edit.lwo.\n" + kAskMod +
                             "Successfully Opened cube.mod.\nImport Completed.\n"
                             "Calculating face normals for 6 polygons . . .\n"
                             "Calculating vertex normals for 6 polygons . . .\n" +
                             menu + "Exiting Program.");
    std::size_t poly = findTag(r.after, "POLY");
    EXPECT_EQ(slice(r.after, poly + 16, 12), ByteWriter().f32le(-0.0f).f32le(-0.0f).f32le(1.0f).b);

    LwoBuilder polsFirst;
    polsFirst.polygons(CubeQuads()).points(CubePoints(2.0f));
    Import bad = importCube(polsFirst.finish(), cubeMod(), Program::Early);
    EXPECT_NE(
        bad.run.out.find("Section Not found.\nERROR: Could not find POLS section in LWO file.\n"
                         "Storeing Properties Failed.\n"),
        std::string::npos);
    EXPECT_EQ(bad.after, bad.before);
}

// Create New Model, then an export and an import that move no point, by the menu and by the
// command line, LightWave and OBJ: the import writes back the points and the normals that
// Create New Model wrote, and the .mod is the one created, byte for byte.
TEST(Import, UneditedRoundTripLeavesTheModAsCreated) {
    const struct {
        const char* what;
        std::string menu; // the answers to the menu, or else commands
        std::vector<std::vector<std::string>> commands;
    } ways[] = {
        {"menu, LightWave", "1\nship\n0\n2\nship1\nship\n4\n", {}},
        {"command line, LightWave",
         "",
         {{"export", "ship.mod"}, {"import", "ship1.lwo", "ship.mod"}}},
        {"command line, OBJ",
         "",
         {{"export", "--format", "obj", "ship.mod"}, {"import", "ship1.obj", "ship.mod"}}},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        TempDir dir;
        dir.write("ship.lwo", exampleShip());
        RunProgram(Program::Keelwright, dir,
                   "3\nship\n20\n0\n0\n0\n4\n"); // the loose points untagged
        ASSERT_TRUE(dir.exists("ship.mod"));
        const Bytes created = dir.read("ship.mod");
        if (!way.menu.empty()) {
            RunResult r = RunProgram(Program::Keelwright, dir, way.menu);
            EXPECT_NE(r.out.find("Import Completed.\n"), std::string::npos) << r.out;
        }
        for (const auto& command : way.commands) {
            RunResult r = RunCommand(dir, command);
            ASSERT_EQ(r.status, 0) << r.err;
        }
        EXPECT_EQ(dir.read("ship.mod"), created);
    }
}

// ---- a model of several meshes ---------------------------------------------------------------

// Every mesh exported in every format and brought back unedited into its own mesh: the
// command line keeps the mesh count and the normals come out as Create New Model wrote them.
TEST(ImportIntoSeveralMeshes, UneditedRoundTripOfEachMeshChangesNoByte) {
    const Bytes created = threeCreatedMeshes();
    TempDir dir;
    dir.write("fleet.mod", created);
    ASSERT_EQ(RunCommand(dir, {"check", "fleet.mod"}).status, 0);
    const struct {
        const char* format;
        std::vector<const char*> companions; // written beside each mesh file
    } formats[] = {{"lwo", {}}, {"obj", {".mtl"}}, {"gltf", {".bin"}}, {"glb", {}}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.format);
        const std::string folder = std::string("out-") + f.format;
        dir.makeFolder(folder);
        RunResult e = RunCommand(dir, {"export", "--format", f.format, "-o", folder, "fleet.mod"});
        ASSERT_EQ(e.status, 0) << e.err;
        std::string listed;
        for (int m = 1; m <= 3; ++m) {
            const std::string base = folder + "/fleet" + std::to_string(m);
            listed += base + "." + f.format + "\n";
            for (const char* companion : f.companions)
                listed += base + companion + "\n";
        }
        EXPECT_EQ(e.out, listed);
        for (int m = 1; m <= 3; ++m) {
            const std::string mesh = folder + "/fleet" + std::to_string(m) + "." + f.format;
            RunResult r =
                RunCommand(dir, {"import", "--mesh", std::to_string(m), mesh, "fleet.mod"});
            ASSERT_EQ(r.status, 0) << mesh << ": " << r.err;
            EXPECT_EQ(r.out, "fleet.mod\n");
            EXPECT_EQ(dir.read("fleet.mod"), created) << mesh;
        }
    }
}

TEST(ImportIntoSeveralMeshes, AMovedPointChangesOnlyItsMesh) {
    const Bytes created = threeCreatedMeshes();
    TempDir dir;
    dir.write("fleet.mod", created);
    ASSERT_EQ(RunCommand(dir, {"export", "--format", "obj", "fleet.mod"}).status, 0);
    // Point 2 of the cube, a corner of three quads, moved out along x.
    std::string obj = str(dir.read("fleet2.obj"));
    std::size_t v = 0;
    for (int k = 0; k <= 2; ++k)
        v = obj.find("\nv ", v + 1);
    obj.replace(v + 1, obj.find('\n', v + 1) - v - 1, "v 5 -1 1");
    dir.write("edited.obj", text(obj));
    RunResult r = RunCommand(dir, {"import", "--mesh", "2", "edited.obj", "fleet.mod"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes after = dir.read("fleet.mod");
    EXPECT_EQ(changedOutside(created, after, importable(created, 2, false)), "");
    const std::size_t mod0 = findTag(created, "MOD0", findTag(created, "MOD0") + 4);
    const std::size_t point2 = mod0 + 24 + 2 * 12; // after MOD0's head and counts and VTXS's head
    EXPECT_EQ(slice(after, point2, 12), ByteWriter().f32le(5).f32le(-1).f32le(1).b);
    EXPECT_EQ(slice(after, mod0 + 24, 24), slice(created, mod0 + 24, 24)); // points 0 and 1 stay
    // The quads at that corner turned: their face normals and the corner's normals changed.
    std::size_t changedNormals = 0;
    for (std::size_t i = point2 + 12; i < after.size(); ++i)
        changedNormals += after[i] != created[i];
    EXPECT_GT(changedNormals, 0u);
    EXPECT_EQ(after[16], 3);
    EXPECT_EQ(RunCommand(dir, {"check", "fleet.mod"}).status, 0);
}

// The menu's import records one mesh, as it always has; check then warns of the others but
// passes the file, which the game reads as a model of one mesh.
TEST(ImportIntoSeveralMeshes, MenuRecordsOneMeshAndCheckWarns) {
    const Bytes created = threeCreatedMeshes();
    TempDir dir;
    dir.write("fleet.mod", created);
    RunResult m = RunProgram(Program::Keelwright, dir, "1\nfleet\n0\n2\nfleet1\nfleet\n4\n");
    EXPECT_NE(m.out.find("Import Completed.\n"), std::string::npos) << m.out;
    const Bytes after = dir.read("fleet.mod");
    EXPECT_EQ(after[16], 1);
    EXPECT_EQ(changedOutside(created, after, importable(created)), "");
    RunResult c = RunCommand(dir, {"check", "fleet.mod"});
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.out, "");
    EXPECT_EQ(
        c.err,
        "fleet.mod: warning: byte 16: MDLS header: mesh count 1, but the file holds 3 MOD0 sections; "
        "the game reads the first 1\n"
        "fleet.mod: warning: byte 132: MATS material 1: texture hull: no file found beside fleet.mod "
        "(hull with .bmp, .tga or .png, in any letter case)\n"
        "fleet.mod: warning: byte 160: MATS material 2: texture deck: no file found beside fleet.mod "
        "(deck with .bmp, .tga or .png, in any letter case)\n"
        "fleet.mod: warning: byte 188: MATS material 3: texture engine: no file found beside "
        "fleet.mod (engine with .bmp, .tga or .png, in any letter case)\n");
    // A mesh beyond the count is none the command line imports into.
    RunResult r = RunCommand(dir, {"import", "--mesh", "2", "fleet2.lwo", "fleet.mod"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err,
        "keelwright: error: fleet.mod has 1 mesh (the mesh count of its header): there is no mesh 2 to import "
        "into.\n");
    EXPECT_EQ(dir.read("fleet.mod"), after);
}

TEST(ImportIntoSeveralMeshes, RefusalsLeaveTheModAsItWas) {
    const Bytes created = threeCreatedMeshes();
    ModSpec fewer;
    fewer.meshCount = 3;
    fewer.meshes = {CubeMesh(0), CubeMesh(0)};
    const struct {
        const char* what;
        Bytes mod;
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {"a mesh beyond the count",
         created,
         {"import", "--mesh", "4", "fleet1.lwo", "fleet.mod"},
         1,
         "keelwright: error: fleet.mod has 3 meshes (the mesh count of its header): there is no mesh 4 to import into.\n"},
        {"fewer meshes than counted",
         BuildMod(fewer),
         {"import", "--mesh", "2", "fleet1.lwo", "fleet.mod"},
         1,
         "keelwright: error: fleet.mod has a mesh count of 3, but holds 2 MOD0 sections.  Unable to proceed with import.\n"},
        {"the first mesh's object into the second",
         created,
         {"import", "--mesh", "2", "fleet1.lwo", "fleet.mod"},
         1,
         "keelwright: error: The LWO file has 13 points, but mesh 2 of fleet.mod has 9.  Unable to proceed with import.\n"},
        {"an OBJ of the third into the second",
         created,
         {"import", "--mesh", "2", "fleet3.obj", "fleet.mod"},
         1,
         "keelwright: error: fleet3.obj has 40 points, but mesh 2 of fleet.mod has 9, of which its polygons use 8.  Unable to "
         "proceed with import.\n"},
        {"mesh 0",
         created,
         {"import", "--mesh", "0", "fleet1.lwo", "fleet.mod"},
         2,
         "keelwright: error: --mesh must be a whole number from 1 to 255, not '0'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("fleet.mod", created);
        ASSERT_EQ(RunCommand(dir, {"export", "fleet.mod"}).status, 0);
        ASSERT_EQ(RunCommand(dir, {"export", "--format", "obj", "fleet.mod"}).status, 0);
        dir.write("fleet.mod", c.mod);
        RunResult r = RunCommand(dir, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with(c.message)) << r.err;
        EXPECT_EQ(dir.read("fleet.mod"), c.mod);
    }
}

} // namespace
