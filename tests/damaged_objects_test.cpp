// Objects that create refuses. LightWave objects damaged inside, their FORM size right:
// check reports each, create and import on the command line refuse it with check's own
// lines, and the menu creates or imports no .mod that check rejects. Objects of points
// alone, in every format. And no .mod that check rejects is written, whatever the reading.
#include "support/builders.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace kwtest;

namespace {

// The FORM size put right for bytes changed after the builder finished.
Bytes formSized(Bytes b) {
    ByteWriter w;
    w.b = b;
    w.patch32be(4, std::uint32_t(b.size() - 8));
    return w.b;
}

LwoBuilder cube() {
    LwoBuilder b;
    b.points(CubePoints(2.0f)).surfaces({"1", "2"}).polygons(CubeQuads());
    b.surf("1", {1, 2, 3, 0}, 4).surf("2", {4, 5, 6, 0}, 0);
    return b;
}

struct Damaged {
    std::string name;
    Bytes lwo;
    std::string says; // in check's lines
};

std::vector<Damaged> damaged() {
    std::vector<Damaged> list;
    Bytes srfs = cube().finish();
    std::memcpy(srfs.data() + 8, "SRFS", 4);
    list.push_back({"form type SRFS", srfs, "byte 8: FORM header: form type 'SRFS', not LWOB"});

    // The form type SRFS over a first chunk whose tag reads as a size of 4 and whose size
    // field as the names "1" and "2": the reading takes its surfaces from there, and the walk
    // by chunk sizes stops at once (five problems).
    Bytes early = cube().finish();
    std::memcpy(early.data() + 8, "SRFS", 4);
    const Bytes names = ByteWriter().u32be(4).str("1").u8(0).str("2").u8(0).b;
    early.insert(early.begin() + 12, names.begin(), names.end());
    list.push_back({"form type SRFS read as the surfaces", formSized(early),
                    "byte 16: \\x00\\x00\\x00\\x04 chunk: size 822096384, but only"});

    Bytes past = cube().finish();
    ByteWriter uvim;
    uvim.tag("UVIM").u32be(100).str("hull.tga");
    past.insert(past.end(), uvim.b.begin(), uvim.b.end());
    list.push_back(
        {"chunk past the end", formSized(past), "UVIM chunk: size 100, but only 8 bytes follow"});

    // The reading finds a chunk by its tag's bytes wherever they stand: here inside another
    // chunk, before the chunk or where the file has none (found by the generate fuzz target).
    LwoBuilder inside = cube();
    inside.chunk("JUNK", ByteWriter().tag("UVIM").u32be(6).str("a.tga").u8(0).b);
    list.push_back({"a tag inside another chunk", inside.finish(),
                    "UVIM chunk: the reading takes these bytes, inside the JUNK chunk at byte 264, "
                    "for the UVIM "
                    "chunk, which the file does not have"});
    LwoBuilder polygonsFirst;
    polygonsFirst.points(CubePoints()).polygons(CubeQuads()).surfaces({"1", "2"});
    polygonsFirst.surf("1", {1, 2, 3, 0}, 4).surf("2", {4, 5, 6, 0}, 0);
    list.push_back({"POLS before SRFS", polygonsFirst.finish(),
                    "POLS chunk: the reading looks for it from byte 208 (after the SRFS chunk) and "
                    "does not find it"});

    LwoBuilder tooMany;
    tooMany.points(std::vector<Point>(65536, Point{0, 0, 0}))
        .surfaces({"1"})
        .polygons({{{0, 1, 2}, 1}});
    tooMany.surf("1", {1, 2, 3, 0}, 4);
    list.push_back(
        {"65536 points", tooMany.finish(), "PNTS chunk: 65536 points; a .mod holds at most 65535"});
    LwoBuilder loose;
    loose.points(std::vector<Point>(4099, Point{1, 2, 3}))
        .surfaces({"1"})
        .polygons({{{0, 1, 2}, 1}});
    loose.surf("1", {1, 2, 3, 0}, 4);
    list.push_back({"4096 points that no polygon uses", loose.finish(),
                    "PNTS chunk: 4096 points that no polygon uses; a .mod holds at most 4095"});

    LwoBuilder noPoints, noSurfaces, noPolygons, empty;
    noPoints.surfaces({"1"}).polygons({{{0, 1, 2}, 1}}).surf("1", {1, 2, 3, 0}, 4);
    noSurfaces.points(CubePoints()).polygons(CubeQuads()).surf("1", {1, 2, 3, 0}, 4);
    noPolygons.points(CubePoints()).surfaces({"1"}).surf("1", {1, 2, 3, 0}, 4);
    empty.points(CubePoints()).surfaces({"1"}).polygons({}).surf("1", {1, 2, 3, 0}, 4);
    list.push_back({"no PNTS", noPoints.finish(), "byte 12: PNTS chunk: the file has none"});
    list.push_back({"no SRFS", noSurfaces.finish(), "byte 12: SRFS chunk: the file has none"});
    list.push_back({"no POLS", noPolygons.finish(), "byte 12: POLS chunk: the file has none"});
    list.push_back({"points and no polygon", empty.finish(),
                    "POLS chunk: no polygon; a model needs at least one"});

    // Cut inside each chunk, the FORM size made to agree.
    const Bytes whole = EveryChunkLwo();
    for (const char* tag : {"PNTS", "SRFS", "POLS", "SURF", "UVCV", "UVIM"}) {
        const std::size_t at = findTag(whole, tag);
        list.push_back({std::string("cut inside ") + tag, formSized(slice(whole, 0, at + 11)),
                        std::string(tag) + " chunk: size "});
    }
    return list;
}

// check's lines as create says them: each an error, closed by a stop.
std::string asErrors(const std::string& lines) {
    std::string s;
    for (std::size_t at = 0; at < lines.size();) {
        std::size_t end = lines.find('\n', at);
        // "FILE: byte N: ..." as "FILE: error: byte N: ...".
        const std::string line = lines.substr(at, end - at);
        const std::size_t file = line.find(": ");
        s += line.substr(0, file) + ": error: " + line.substr(file + 2) + ".\n";
        at = end + 1;
    }
    return s;
}

TEST(DamagedLwo, CheckReportsWhatCreateAndImportRefuse) {
    ModSpec layout;
    layout.meshes = {CubeMesh(0)};
    const Bytes mod = BuildMod(layout);
    for (const Damaged& d : damaged()) {
        SCOPED_TRACE(d.name);
        TempDir dir;
        dir.write("bad.lwo", d.lwo);
        dir.write("good.mod", mod);
        RunResult check = RunCommand(dir, {"check", "bad.lwo"});
        EXPECT_EQ(check.status, 1);
        EXPECT_NE(check.out.find(d.says), std::string::npos) << check.out;

        RunResult create = RunCommand(dir, {"create", "--radius", "5", "bad.lwo"});
        EXPECT_EQ(create.status, 1);
        EXPECT_EQ(create.out, "");
        EXPECT_EQ(create.err, asErrors(check.out));
        EXPECT_FALSE(dir.exists("bad.mod"));

        RunResult import = RunCommand(dir, {"import", "bad.lwo", "good.mod"});
        EXPECT_EQ(import.status, 1);
        EXPECT_EQ(import.err, asErrors(check.out));
        EXPECT_EQ(dir.read("good.mod"), mod);
        EXPECT_EQ(dir.read("bad.lwo"), d.lwo);
    }
}

// The menu goes on as it always has over a damaged object (its own messages, the end of the
// program at a missing SRFS), and refuses one whose .mod check would reject: no model it
// creates or imports into is one that check rejects.
TEST(DamagedLwo, MenuCreatesNoModelThatCheckRejects) {
    ModSpec layout;
    layout.meshes = {CubeMesh(0)};
    const Bytes mod = BuildMod(layout);
    std::string answers = "5\n";
    for (int i = 0; i < 20; ++i)
        answers += "0\n";
    for (const Damaged& d : damaged()) {
        SCOPED_TRACE(d.name);
        TempDir dir;
        dir.write("bad.lwo", d.lwo);
        RunResult r = RunProgram(Program::Keelwright, dir, "3\nbad\n" + answers + "4\n", 30);
        EXPECT_FALSE(r.hung || r.crashed);
        EXPECT_EQ(r.status, 1);
        if (dir.exists("bad.mod")) {
            RunResult check = RunCommand(dir, {"check", "bad.mod"});
            EXPECT_EQ(check.status, 0) << check.out << r.out;
        }
        EXPECT_EQ(dir.read("bad.lwo"), d.lwo);

        // The import: the model is left as it was, or what it became passes check.
        dir.write("good.mod", mod);
        r = RunProgram(Program::Keelwright, dir, "2\nbad\ngood\n4\n", 30);
        EXPECT_FALSE(r.hung || r.crashed);
        if (dir.read("good.mod") != mod) {
            RunResult check = RunCommand(dir, {"check", "good.mod"});
            EXPECT_EQ(check.status, 0) << check.out << r.out;
        }
    }
}

// An object found by the generate fuzz target: it begins "F222" and holds a FORM of its own
// further in, where the menu's reading finds its chunks by their tags, and its strings spell
// POLY. The model the menu made of it once failed check, its normals written into the
// strings; they now go into the mesh's own POLY sections, and the model passes check.
TEST(DamagedLwo, MenuMakesASoundModelOfTheFuzzersObject) {
    const std::string hex = "46323232000001f4323f010061000001000001e4530000006cbf800000bf8000535246"
                            "530000000c68756c6c00002665"
                            "636b0000504f4c53000000040000000100030002504f4c530000000000040006000701"
                            "04000121040000001156010000"
                            "6000000400050001000200040002000300070006000200040000000200060004000100"
                            "04000100050007000300025355"
                            "5246464f524d0000004c4c574f42504e545300000001040001070400000011a8600000"
                            "b0000104000500010002000406"
                            "0004000100040001000500070003000253555246464f524d0000004c4c574f42504e54"
                            "53000000240000000000000000"
                            "000000003f8000000000001868756c6c0000434f4c520004020102036c464c41470002"
                            "000453555246000000183f8000"
                            "0042800000bf8000003f800000bf464f524d0000004c4c574f4250000000000000004e"
                            "540a0a0a0a0a0a0a0a0a0a0a0a"
                            "0a0a0a0a0000000400050001000200040000756c6c0000434f4c520000504f4c5900c5"
                            "0300464c414700020004535552"
                            "46000000186465636b000000464f524d0000000000000000464c414700003f80000000"
                            "0000005556494d00000018433a"
                            "5c4b64206d6170735c6800000048740030383800000000000000000000c00000004000"
                            "000040000000c0000000c00000"
                            "4c530000000a2003000000c000000040000201000200010000400000";
    Bytes lwo;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
        lwo.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(at, 2), nullptr, 16)));
    TempDir dir;
    dir.write("x.lwo", lwo);
    RunResult r = RunProgram(Program::Keelwright, dir, "3\nx\n50\n4\n", 30);
    EXPECT_EQ(r.status, 1); // the menu's Exit
    ASSERT_TRUE(dir.exists("x.mod")) << r.out;
    EXPECT_EQ(RunCommand(dir, {"check", "x.mod"}).status, 0);
    EXPECT_EQ(dir.read("x.lwo"), lwo);
}

// A glTF, an OBJ or an .lwo of points alone: check reports it, and create says so in one line.
TEST(PointsWithoutPolygons, CheckReportsWhatCreateRefuses) {
    LwoBuilder lwo;
    lwo.points(CubePoints()).surfaces({"1"}).polygons({}).surf("1", {1, 2, 3, 0}, 4);
    const std::string gltf =
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1]}],)"
        R"("nodes":[{"name":"HardPoint1","translation":[1,2,3]},{"name":"HardPoint2","translation":[3,2,1]}]})";
    const std::pair<std::string, Bytes> cases[] = {
        {"pts.lwo", lwo.finish()},
        {"pts.obj", text("v 0 0 0\nv 1 0 0\nv 0 1 0\n")},
        {"pts.gltf", text(gltf)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        TempDir dir;
        dir.write(name, bytes);
        RunResult check = RunCommand(dir, {"check", name});
        EXPECT_EQ(check.status, 1);
        EXPECT_NE(check.out.find("no polygon; a model needs at least one"), std::string::npos)
            << check.out;
        RunResult create = RunCommand(dir, {"create", "--radius", "5", "-o", "pts.mod", name});
        EXPECT_EQ(create.status, 1);
        EXPECT_EQ(std::count(create.err.begin(), create.err.end(), '\n'), 1) << create.err;
        EXPECT_NE(create.err.find(name), std::string::npos) << create.err;
        EXPECT_NE(create.err.find("no polygon"), std::string::npos) << create.err;
        EXPECT_EQ(create.err.find("NORMAL SECTION"), std::string::npos) << create.err;
        EXPECT_EQ(dir.files().size(), 1u);
    }
}

// What create makes is checked before it is written: a model that check would reject is not
// created, whatever reading let it through (here a glTF point that is not a number).
TEST(CreatedModels, OneThatCheckRejectsIsNotWritten) {
    TempDir dir;
    ByteWriter bin;
    bin.f32le(std::nanf(""))
        .f32le(0)
        .f32le(0)
        .f32le(1)
        .f32le(0)
        .f32le(0)
        .f32le(0)
        .f32le(1)
        .f32le(0);
    dir.write("nan.bin", bin.b);
    dir.write(
        "nan.gltf",
        text(
            R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
            R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
            R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],)"
            R"("bufferViews":[{"buffer":0,"byteLength":36}],"buffers":[{"byteLength":36,"uri":"nan.bin"}]})"));
    RunResult r = RunCommand(dir, {"create", "--radius", "5", "nan.gltf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("nan.gltf"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("not a finite number"), std::string::npos) << r.err;
    EXPECT_FALSE(dir.exists("nan.mod"));
}

} // namespace
