// Every command against every kind of bad input, through the real program: a job that
// cannot do what was asked ends with status 1, says why on standard error, lists nothing
// and leaves the folder as it was; a .mod that a command says it wrote passes check.
#include "support/builders.h"
#include "support/run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include <sys/stat.h>

using namespace kwtest;

namespace {

// The undamaged model, with one cube mesh, two materials and one pool string. The bad models are
// cut or altered from it, and it is the target the import commands would write to.
Bytes cubeMod() {
    ModSpec layout;
    layout.materials = {{3, {1, 2, 3, 0}, 1}, {5, {4, 5, 6, 0}, 1}};
    layout.strings = {"hull"};
    layout.meshes = {CubeMesh(0)};
    return BuildMod(layout);
}

// Eight points, as cubeMod's mesh has: the import takes it.
Bytes cubeLwo(float scale = 2.0f, std::uint16_t secondSurface = 2, float nanAt = 0.0f) {
    std::vector<Point> points = CubePoints(scale);
    // Zero means the points stay as they are. A NaN compares unequal to everything, zero included,
    // so it passes this test just as INFINITY does.
    if (nanAt != 0.0f) points[3][1] = nanAt;
    std::vector<LwoPoly> quads = CubeQuads();
    // Surfaces count from 1 in the order of the names given below, so with two names the default 2
    // is the last valid number.
    quads[1].surface = secondSurface;
    LwoBuilder b;
    b.points(points).surfaces({"1", "2"}).polygons(quads);
    b.surf("1", {1, 2, 3, 0}, 4).surf("2", {4, 5, 6, 0}, 0);
    return b.finish();
}

// The first n bytes of b; n must not exceed b.size(), or the end iterator would lie past the
// buffer.
Bytes cut(const Bytes& b, std::size_t n) {
    return Bytes(b.begin(), b.begin() + std::ptrdiff_t(n));
}

// A few lengths through the program; the in-process tests take every length.
std::vector<std::size_t> sampleLengths(std::size_t size) {
    // Each length must be shorter than the file or the cut is no damage, so the good file has to
    // be longer than 45 bytes. For 300 bytes the last four are 100, 150, 287 and 299.
    return {1, 11, 17, 45, size / 3, size / 2, size - 13, size - 1};
}

// One bad input. kind defaults to Bytes_, so a list of three values means a file with those
// contents; bytes is not used for Folder and Missing.
struct Input {
    std::string name; // of the class of input
    std::string file; // the name it is given
    Bytes bytes;
    enum { Bytes_, Folder, Missing, Unreadable } kind = Bytes_;
};

// Each class of bad input, for a model ("bad.mod") or an object ("bad.lwo").
std::vector<Input> badInputs(const std::string& file, const Bytes& good, const Bytes& other) {
    std::vector<Input> list;
    for (std::size_t n : sampleLengths(good.size()))
        list.push_back({"cut at " + std::to_string(n), file, cut(good, n)});
    // A sound file of the other format under this name, so the extension promises what the
    // contents do not hold.
    list.push_back({"renamed", file, other});
    list.push_back({"empty", file, {}});
    list.push_back({"zeros", file, Bytes(200, 0)});
    list.push_back({"folder", file, {}, Input::Folder});
    list.push_back({"missing", file, {}, Input::Missing});
    // Root can read a file whatever its permission bits say, so the input would not be bad for it.
    if (!RunningAsRoot()) list.push_back({"unreadable", file, good, Input::Unreadable});
    return list;
}

std::vector<Input> badMods() {
    std::vector<Input> list = badInputs("bad.mod", cubeMod(), cubeLwo());
    ModSpec twoPromised;
    // The header counts two meshes while only one is built, so a reader that trusts the count runs
    // out of sections.
    twoPromised.meshCount = 2;
    twoPromised.meshes = {CubeMesh(0)};
    list.push_back({"more meshes promised than held", "bad.mod", BuildMod(twoPromised)});
    Bytes manyPolys = cubeMod();
    std::size_t mod0 = findTag(manyPolys, "MOD0");
    // findTag gives the offset of the tag itself, so 12 skips the 8-byte section header and 4
    // bytes of the body. Both bytes are 0xFF, so the count is 65535 in either byte order, and the
    // file's length does not change.
    manyPolys[mod0 + 12] = manyPolys[mod0 + 13] = 0xFF; // the polygon count: 65535
    list.push_back({"polygon count 0xFFFF", "bad.mod", manyPolys});
    return list;
}

std::vector<Input> badLwos() {
    std::vector<Input> list = badInputs("bad.lwo", cubeLwo(), cubeMod());
    list.push_back({"NaN coordinate", "bad.lwo", cubeLwo(2.0f, 2, std::nanf(""))});
    list.push_back({"infinite coordinate", "bad.lwo", cubeLwo(2.0f, 2, INFINITY)});
    // With two surfaces named, 0 lies just below the valid numbers, 3 just above them, and 32767
    // is the largest positive signed 16-bit value.
    for (std::uint16_t surface : {std::uint16_t(0), std::uint16_t(3), std::uint16_t(32767)})
        list.push_back({"surface " + std::to_string(surface), "bad.lwo", cubeLwo(2.0f, surface)});
    return list;
}

// Puts the input into the folder. A missing input leaves nothing there, and only the command line
// names it.
void place(const TempDir& dir, const Input& in) {
    switch (in.kind) {
    case Input::Bytes_:
        dir.write(in.file, in.bytes);
        break;
    case Input::Folder:
        dir.makeFolder(in.file);
        break;
    case Input::Missing:
        break;
    case Input::Unreadable:
        dir.write(in.file, in.bytes); // its permissions are taken away once the tree is noted
        break;
    }
}

// One command line without the program's name. args must not be empty, because args[0] is read as
// the command's name.
struct Command {
    std::vector<std::string> args;
    bool examines = false; // check: the problems go to standard output
};

// Runs one command on one input in a folder of its own, so no run sees what another left. The
// files are noted before the run and compared after it, which catches a file made, changed or
// removed by a job that fails.
void expectRefused(const Input& in, const Command& c) {
    SCOPED_TRACE(in.name + ": keelwright " + [&] {
        std::string s;
        for (const std::string& a : c.args)
            s += a + " ";
        return s;
    }());
    TempDir dir;
    dir.write("good.mod", cubeMod());
    dir.write("good.lwo", cubeLwo(3.0f));
    // An export of bad.mod would give its first mesh this name. The file stands there so that an
    // export that overwrites it before failing shows up in the tree.
    dir.write("bad1.lwo", text("hand-edited"));
    place(dir, in);
    const auto before = dir.tree();
    // The permissions go after the first tree is noted and come back before the second is, so
    // neither is taken while the file is shut.
    if (in.kind == Input::Unreadable) chmod(dir.file(in.file).c_str(), 0);
    RunResult r = RunCommand(dir, c.args);
    if (in.kind == Input::Unreadable) chmod(dir.file(in.file).c_str(), 0644);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // A check of a folder, a missing file or an unreadable one is held only to its status and the
    // unchanged tree; its output is not looked at.
    if (!c.examines) {
        EXPECT_EQ(r.out, "");
        // The message must name the bad file, except for an import of damaged contents: there the
        // text sought is empty, which find meets at position 0 of any string, so nothing is asked.
        EXPECT_NE(r.err.find(in.kind == Input::Bytes_ && c.args[0] == "import" ? "" : in.file),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(r.err.ends_with("\n")) << r.err;
    } else if (in.kind == Input::Bytes_) {
        EXPECT_NE(r.out, ""); // the problems, one a line
    }
    EXPECT_EQ(dir.tree(), before);
}

} // namespace

TEST(BadInput, EveryCommandRefusesEveryKindOfDamage) {
    // In the import the bad file is the target, not the source, so the command must refuse it
    // before writing into it.
    const Command modCommands[] = {
        {{"export", "bad.mod"}},
        {{"export", "--format", "obj", "bad.mod"}},
        {{"import", "good.lwo", "bad.mod"}},
        {{"check", "bad.mod"}, true},
    };
    // Each pair is a run of the program: 16 bad models with 4 commands make 64 runs, or 60 as
    // root, where the unreadable one is left out.
    for (const Input& in : badMods()) {
        for (const Command& c : modCommands)
            expectRefused(in, c);
    }
    // The first create would make a new bad.mod and the second would replace good.mod, so the tree
    // comparison covers both a stray new file and a lost old one.
    const Command lwoCommands[] = {
        {{"create", "--radius", "5", "bad.lwo"}},
        {{"create", "--radius", "5", "-o", "good.mod", "bad.lwo"}},
        {{"import", "bad.lwo", "good.mod"}},
        {{"check", "bad.lwo"}, true},
    };
    for (const Input& in : badLwos()) {
        for (const Command& c : lwoCommands) {
            // The import reads points only: the surfaces are the model's own.
            if (c.args[0] == "import" && in.name.starts_with("surface")) continue;
            expectRefused(in, c);
        }
    }
}

TEST(BadInput, MessagesNameTheFileKindAndTheReason) {
    // says must occur somewhere in standard error; never must not, and is left empty where there
    // is nothing to rule out.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string says;
        std::string never;
    };
    const Case cases[] = {
        {"CreateIntoAMissingFolder",
         {"create", "--radius", "5", "-o", "nofolder/x.mod", "good.lwo"},
         "keelwright: error: Could not create nofolder/x.mod: ",
         "Terminating import"},
        {"ImportIntoAnObjectRenamed",
         {"import", "good.lwo", "lwo.mod"},
         "keelwright: error: lwo.mod is not a MOD file: it does not begin with MDLS.",
         "in LWO file"},
        {"ImportOfACutObject",
         {"import", "cut.lwo", "good.mod"},
         "keelwright: error: The FORM header of cut.lwo gives a size of ",
         "Storeing"},
        {"LwoExportOfPromisedMeshes",
         {"export", "two.mod"},
         "keelwright: error: two.mod has no MOD0 section for mesh 2.",
         ""},
        {"ThousandsOfMissingPolygonsAreOneLine",
         {"export", "many.mod"},
         "keelwright: error: many.mod holds 6 POLY sections after MOD0 1, whose polygon count is 65535.",
         ""},
    };
    ModSpec two;
    two.meshCount = 2;
    two.meshes = {CubeMesh(0)};
    Bytes many = cubeMod();
    // The same change as in badMods: the count says 65535 while the cube's 6 polygons are still
    // there, which are the two numbers the message gives.
    many[findTag(many, "MOD0") + 12] = many[findTag(many, "MOD0") + 13] = 0xFF;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("good.mod", cubeMod());
        dir.write("good.lwo", cubeLwo(3.0f));
        dir.write("lwo.mod", cubeLwo());
        // The first 150 bytes keep the FORM header whole, so its size is still that of the full
        // file and no longer fits what follows.
        dir.write("cut.lwo", cut(cubeLwo(), 150));
        dir.write("two.mod", BuildMod(two));
        dir.write("many.mod", many);
        RunResult r = RunCommand(dir, c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // An empty string is found in any text, so without this test a case with nothing to rule
        // out would fail.
        if (!c.never.empty()) {
            EXPECT_EQ(r.err.find(c.never), std::string::npos) << r.err;
        }
        // At most three lines are allowed, so a reader that complained of each of the 65535
        // promised polygons would fail here.
        EXPECT_LT(std::count(r.err.begin(), r.err.end(), '\n'), 4) << r.err;
    }
}

TEST(BadInput, NoClobberWritesNothingWhereAFileExists) {
    TempDir dir;
    dir.write("ship.mod", cubeMod());
    dir.write("ship.lwo", cubeLwo());
    dir.write("ship1.lwo", text("hand-edited"));
    const auto before = dir.tree();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"export", "--no-clobber", "ship.mod"},
          {"create", "--no-clobber", "--radius", "5", "ship.lwo"},
          {"create", "--radius", "5", "--no-clobber", "-o", "ship1.lwo.mod", "ship.lwo"}}) {
        // Only the third command has seven arguments. Its output name is free until a folder takes
        // it here, so a folder in the way must be refused as a file is.
        if (args.back() == "ship.lwo" && args.size() == 7) dir.makeFolder("ship1.lwo.mod");
        RunResult r = RunCommand(dir, args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("exists; with --no-clobber it is left as it is"), std::string::npos)
            << r.err;
    }
    auto after = dir.tree();
    EXPECT_EQ(after, before);

    // The ship1.lwo beside the model does not stop this export, because the output goes into
    // another folder where that name is free.
    RunResult fresh = RunCommand(dir, {"export", "--no-clobber", "-o", "out", "ship.mod"});
    EXPECT_EQ(fresh.status, 0) << fresh.err; // the folder made
    EXPECT_EQ(fresh.out, "out/ship1.lwo\n");
}

TEST(BadInput, WarningsReachStandardErrorWithoutVerbose) {
    TempDir dir;
    dir.write("ship.obj",
              text("mtllib gone.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl hull\nf 1 2 3\n"));
    RunResult r = RunCommand(dir, {"create", "--radius", "1", "ship.obj"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Standard output lists only the file made, so a script can read it while the warning goes to
    // standard error.
    EXPECT_EQ(r.out, "ship.mod\n");
    EXPECT_NE(
        r.err.find(
            "keelwright: warning: ship.obj, line 1: the material library gone.mtl could not be opened"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(RunCommand(dir, {"check", "ship.mod"}).status, 0);
}

TEST(BadInput, ANameWithAControlCharacterStaysOnOneLine) {
    if (WindowsPrograms()) GTEST_SKIP() << "Windows names hold no control characters";
    TempDir dir;
    dir.write("a\nb.mod", cubeMod());
    RunResult r = RunCommand(dir, {"export", "a\nb.mod"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The listing shows the line break as the four characters \x0A, which keeps one file to a
    // line, while the file on disk has the real character in its name.
    EXPECT_EQ(r.out, "a\\x0Ab1.lwo\n");
    EXPECT_TRUE(dir.exists("a\nb1.lwo"));
    r = RunCommand(dir, {"export", "a\nmissing.mod"});
    EXPECT_EQ(r.err,
              "keelwright: error: Could not open a\\x0Amissing.mod: No such file or directory\n");
}

// A lone tagged point: the cube and one point that no polygon uses, tagged HardPoint5.
ModSpec taggedCube(int tagsNamedAlike = 1) {
    ModSpec layout;
    layout.materials = {{2, {1, 2, 3, 0}, 0}, {2, {4, 5, 6, 0}, 0}};
    layout.strings = {"HardPoint5"};
    layout.meshes = {CubeMesh()};
    // The cube's points are 0 to 7, so this one is point 8, the number the import's warnings give.
    layout.meshes[0].points.push_back({1.0f, 3.0f, 2.0f});
    // The tags share one position and one pool string, so 2 gives a true duplicate. Their z is -2
    // where the point's is 2, and the import tests still take the two as one place.
    for (int k = 0; k < tagsNamedAlike; ++k)
        layout.tags.push_back({{1.0f, 3.0f, -2.0f}, PoolOffset(layout, 0)});
    return layout;
}

TEST(Tags, CheckWarnsOfTwoTagsOfOneName) {
    TempDir dir;
    dir.write("ship.mod", BuildMod(taggedCube(2)));
    RunResult r = RunCommand(dir, {"check", "ship.mod"});
    EXPECT_EQ(r.status, 0) << r.out;
    // Position 0 means the warning is the first thing on standard error. A warning alone leaves
    // the status at 0.
    EXPECT_EQ(r.err.find("ship.mod: warning: byte "), 0u) << r.err;
    EXPECT_NE(r.err.find(": PNTS point 2: the name HardPoint5 is also that of PNTS point 1; the "
                         "game takes each hardpoint number once\n"),
              std::string::npos)
        << r.err;
    dir.write("one.mod", BuildMod(taggedCube(1)));
    // The same model with a single tag gives no warning at all, so the one above comes from the
    // repeated name.
    EXPECT_EQ(RunCommand(dir, {"check", "one.mod"}).err, "");
}

// The command line's import moves a tag with its point unless --keep-tags is given; either
// way the warning names it. Only the tag's y changes in PNTS.
TEST(Tags, ImportMovesTheTagsOfMovedPointsUnlessKeepTags) {
    std::vector<Point> points = CubePoints(1.0f);
    points.push_back({1.0f, 4.0f, 2.0f}); // the tagged point, one higher
    LwoBuilder edited;
    edited.points(points).surfaces({"1", "2"}).polygons(CubeQuads());
    edited.surf("1", {1, 2, 3, 0}, 4).surf("2", {4, 5, 6, 0}, 0);
    const Bytes mod = BuildMod(taggedCube());
    const std::size_t pnts = findTag(mod, "PNTS");
    // The 8-byte section header and one tag of 16 bytes: x, y and z as floats, then the 4-byte
    // offset of its name in the string pool.
    const Bytes tagsBefore = slice(mod, pnts, 8 + 16);
    Bytes tagsMoved = tagsBefore;
    const Bytes four = floatLE(4.0f);
    // Skips the 8-byte header and the 4 bytes of x to reach y, so the expected bytes differ from
    // the old ones in that one float.
    std::copy(four.begin(), four.end(), tagsMoved.begin() + 8 + 4);
    const std::string warning =
        "keelwright: warning: ship.mod: the point 8 of the tag HardPoint5 moved; ";
    struct Case {
        std::vector<std::string> options;
        bool moved;
    } cases[] = {{{}, true}, {{"--move-tags"}, true}, {{"--keep-tags"}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "by default" : c.options[0]);
        TempDir dir;
        dir.write("ship.mod", mod);
        dir.write("edit.lwo", edited.finish());
        std::vector<std::string> args = {"import", "edit.lwo", "ship.mod"};
        // The options go right after the command's name, as in import --keep-tags edit.lwo
        // ship.mod; an empty list inserts nothing.
        args.insert(args.begin() + 1, c.options.begin(), c.options.end());
        RunResult r = RunCommand(dir, args);
        EXPECT_EQ(r.status, 0) << r.err;
        // The whole of standard error is compared, so a warning about any of the eight unmoved
        // points would fail too.
        EXPECT_EQ(r.err,
                  warning + (c.moved
                                 ? "the tag moved with it (--keep-tags leaves it where it was)\n"
                                 : "the tag stays where it was, as --keep-tags asks\n"));
        const Bytes after = dir.read("ship.mod");
        // The section must start where it did, or the slices compared next would not cover the
        // same bytes.
        EXPECT_EQ(findTag(after, "PNTS"), pnts);
        EXPECT_EQ(slice(after, pnts, 8 + 16), c.moved ? tagsMoved : tagsBefore);
        EXPECT_EQ(RunCommand(dir, {"check", "ship.mod"}).status, 0);
    }
    TempDir dir;
    dir.write("ship.mod", mod);
    dir.write("edit.lwo", edited.finish());
    RunResult r = RunCommand(dir, {"import", "--keep-tags", "--move-tags", "edit.lwo", "ship.mod"});
    // The two options contradict each other, which is a fault of the command line: status 2, not
    // the 1 of a job that failed, and the model is left untouched.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(dir.read("ship.mod"), mod);
}

// The same through an OBJ and a glTF, whose readings read the mesh that places the tags.
TEST(Tags, ImportFromObjAndGltfNamesTheTagsOfMovedPoints) {
    const Bytes mod = BuildMod(taggedCube());
    const std::size_t tagAt = findTag(mod, "PNTS") + 8;
    for (const std::string format : {"obj", "gltf"}) {
        SCOPED_TRACE(format);
        TempDir dir;
        dir.write("ship.mod", mod);
        ASSERT_EQ(RunCommand(dir, {"export", "--format", format, "ship.mod"}).status, 0);
        if (format == "obj") {
            // The lone point, the one whose y is 3, one higher.
            const Bytes obj = dir.read("ship1.obj");
            std::string text(obj.begin(), obj.end());
            // The leading line break ties the match to the start of a line, and the space after 3
            // keeps out values such as 3.5. The replacement is also 7 characters long, and the z
            // after it stays as exported.
            const std::size_t at = text.find("\nv 1 3 ");
            ASSERT_NE(at, std::string::npos) << text;
            text.replace(at, 7, "\nv 1 4 ");
            dir.write("ship1.obj", Bytes(text.begin(), text.end()));
        } else {
            // The lone point is the POINTS primitive's one vertex: its y one higher.
            const Bytes text = dir.read("ship1.gltf");
            const nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end());
            int position = -1;
            // Mode 0 is POINTS in glTF. A primitive may leave mode out, which means 4, triangles,
            // so that default keeps it from being taken for the points.
            for (const auto& p : doc["meshes"][0]["primitives"])
                if (p.value("mode", 4) == 0) position = p["attributes"]["POSITION"].get<int>();
            ASSERT_GE(position, 0);
            const auto& accessor = doc["accessors"][static_cast<std::size_t>(position)];
            const auto& view = doc["bufferViews"][accessor["bufferView"].get<std::size_t>()];
            // glTF lets both offsets be left out, meaning 0. The 4 added skips x: with a view at
            // 96 and an accessor at 0, y lies at byte 100.
            const std::size_t at = view.value("byteOffset", std::size_t{0}) +
                                   accessor.value("byteOffset", std::size_t{0}) + 4;
            Bytes bin = dir.read("ship1.bin");
            // Proves that the offset worked out above really is the lone point's y before the
            // bytes there are overwritten.
            ASSERT_EQ(f32le(bin, at), 3.0f);
            const Bytes four = floatLE(4.0f);
            std::copy(four.begin(), four.end(), bin.begin() + static_cast<std::ptrdiff_t>(at));
            dir.write("ship1.bin", bin);
        }
        RunResult r = RunCommand(dir, {"import", "ship1." + format, "ship.mod"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "keelwright: warning: ship.mod: the point 8 of the tag HardPoint5 "
                         "moved; the tag moved with it (--keep-tags leaves it where it was)\n");
        // tagAt is where the first tag's x lies, just past the section header, so 4 bytes on is
        // its y, which must have followed the point from 3 to 4.
        EXPECT_EQ(f32le(dir.read("ship.mod"), tagAt + 4), 4.0f);
        EXPECT_EQ(RunCommand(dir, {"check", "ship.mod"}).status, 0);
    }
}
