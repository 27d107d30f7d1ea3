// The command line, run as a script would run it: the jobs leave what the menu leaves,
// usage errors say what is wrong, and nothing is read from the console.
#include "support/builders.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>

using namespace kwtest;

namespace {

// Reads the file that the build names in KW_EXAMPLE_SHIP, in binary mode so that Windows does not
// translate its line ends. The stream is not checked: a missing file gives empty Bytes, and the
// failure then shows in the test that uses them. The tags files below name points 10, 11 and 12 of
// this ship, so those numbers have to change if the example does.
Bytes exampleShip() {
    std::ifstream in(KW_EXAMPLE_SHIP, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Three meshes is the most that the LightWave export takes, so this model reaches the limit
// without passing it. The two materials give the export more than one surface to write or, with
// --one-surface, to merge.
Bytes threeMeshMod() {
    ModSpec layout;
    layout.materials = {{3, {1, 2, 3, 0}, 1}, {5, {4, 5, 6, 0}, 1}};
    layout.meshes = {FanMesh(4, 0.0f, 0), FanMesh(5, 1.0f, 1), CubeMesh(1)};
    return BuildMod(layout);
}

// One cube of 8 points and 6 polygons. No material is set here, and the builder's own table then
// holds one, which the messages for damaged meshes below count on.
Bytes cubeMod() {
    ModSpec layout;
    layout.meshes = {CubeMesh(0)};
    return BuildMod(layout);
}

// The object imported over cubeMod(). It keeps the cube's number of points, since import refuses a
// source whose count differs from the model's, and it brings two surfaces where the model has one
// material.
Bytes editedCube() {
    LwoBuilder b;
    b.points(CubePoints(2.0f)).surfaces({"1", "2"}).polygons(CubeQuads());
    b.surf("1", {1, 2, 3, 0}, 4).surf("2", {4, 5, 6, 0}, 0);
    return b.finish();
}

// A triangle on points 0 to 2, then `unused` points that no polygon uses.
Bytes withUnused(int unused) {
    // The source has 3 + unused points: withUnused(6) has 9, numbered 0 to 8, of which 3 to 8 can
    // be named. The refusals of point 0 and point 99 depend on those numbers, and withUnused(0)
    // leaves nothing to name.
    return TriangleWithUnused(unused, 2.0f);
}

// Answers that would name points, were the command line to read the console.
const std::string kTempting = "1\n1\n7\n1\n1\n7\n1\n1\n7\n1\n1\n7\n20\n";

// Builds what a job prints on standard output: one path to a line, the last line ended too. No
// paths give an empty string.
std::string lines(const std::vector<std::string>& paths) {
    std::string s;
    for (const std::string& p : paths)
        s += p + "\n";
    return s;
}

// ---- the jobs leave what the menu leaves ------------------------------------------------------

struct SameAsMenu {
    const char* name;
    // Written under these names at the top of the menu's directory, and into `folder` in the
    // command's. A ship.lwo becomes Ship.LWO there when the arguments ask for that name.
    std::vector<std::pair<std::string, Bytes>> inputs; // by the menu's file names
    // The first answer picks the job: 1 exports, 2 imports, 3 creates. The answer that ends the
    // program is left out, because the loop adds it.
    std::string menu;                                  // the answers typed to the menu
    std::string folder;                                // where the command line finds the inputs
    // The source or model comes last where its case matters: the loop looks at args.back() to
    // decide how to name the input file.
    std::vector<std::string> args;
    // The order counts: standard output must list the second paths in exactly this order. An
    // output may also be an input, as cube.mod is for Import.
    std::vector<std::pair<std::string, std::string>> outputs; // the menu's file, the command's
    std::string tags = "";                                    // written to folder/ship tags.txt
    std::vector<std::string> folders = {};                    // made before the command runs
};

// Runs each job twice on the same input bytes, once through the menu and once as a command, and
// requires the same output bytes. The menu's result is the reference, so a change that alters both
// alike passes here.
TEST(CommandLine, JobsLeaveWhatTheMenuLeaves) {
    // A space and a folder name of 100 letters, so the path is well over 100 characters before the
    // file name is added. The command has to keep both whole.
    const std::string fleet = "my fleet/" + std::string(100, 'd');
    // For create, the menu asks about each unused point in turn: 0 skips it; 1 names it, followed
    // by the kind (1 hardpoint, 2 damage, 3 pivot) and its values. In CreateInTheOrderOfThePoints
    // the answers 1, 2, 1 make point 3 damage of quadrant 1, then 1, 3, ABCD, 9 make point 4 a
    // pivot, and the final 0 skips point 8. The tags file gives point 6 before point 3, yet point
    // 3 must still be the first damage point of quadrant 1.
    const SameAsMenu cases[] = {
        {"Export",
         {{"ship.mod", threeMeshMod()}},
         "1\nship\n0\n",
         fleet,
         {"export", fleet + "/ship.mod"},
         {{"ship1.lwo", fleet + "/ship1.lwo"},
          {"ship2.lwo", fleet + "/ship2.lwo"},
          {"ship3.lwo", fleet + "/ship3.lwo"}}},
        {"ExportOneSurfaceIntoAFolder",
         {{"ship.mod", threeMeshMod()}},
         "1\nship\n1\n",
         "my fleet",
         {"export", "--one-surface", "-o", "out put/lwo files", "my fleet/ship.mod"},
         {{"ship1.lwo", "out put/lwo files/ship1.lwo"},
          {"ship2.lwo", "out put/lwo files/ship2.lwo"},
          {"ship3.lwo", "out put/lwo files/ship3.lwo"}},
         "",
         {"out put/lwo files"}},
        {"Import",
         {{"edit.lwo", editedCube()}, {"cube.mod", cubeMod()}},
         "2\nedit\ncube\n",
         "my fleet",
         {"import", "my fleet/edit.lwo", "my fleet/cube.mod"},
         {{"cube.mod", "my fleet/cube.mod"}}},
        {"CreateWithoutTags",
         {{"ship.lwo", exampleShip()}},
         "3\nship\n20\n0\n0\n0\n",
         "my fleet",
         {"create", "--radius", "20", "my fleet/ship.lwo"},
         {{"ship.mod", "my fleet/ship.mod"}}},
        {"CreateWithEveryKindOfTag",
         {{"ship.lwo", exampleShip()}},
         "3\nship\n20\n1\n1\n5\n1\n2\n2\n1\n3\nKW\n1\n",
         "my fleet",
         {"create", "--radius", "20", "--tags", "my fleet/ship tags.txt", "-o",
          "out put/new ship.mod", "my fleet/ship.lwo"},
         {{"ship.mod", "out put/new ship.mod"}},
         "# the README's walk\n10 hardpoint 5\n11 damage 2   # forward right\n12 pivot KW 1\n",
         {"out put"}},
        // Damage points are numbered per quadrant in the order of the points, whatever the
        // order of the lines; a point that no line names stays unnamed.
        {"CreateInTheOrderOfThePoints",
         {{"ship.lwo", withUnused(6)}},
         "3\nship\n12.345\n1\n2\n1\n1\n3\nABCD\n9\n1\n2\n3\n1\n2\n1\n1\n1\n12\n0\n",
         "my fleet",
         {"create", "--radius", "12.345", "--tags", "my fleet/ship tags.txt", "my fleet/ship.lwo"},
         {{"ship.mod", "my fleet/ship.mod"}},
         "\n6 damage 1\n\t3 damage 1\n5 damage 3\r\n4 pivot ABC 9 # the menu keeps the first three letters of ABCD\n\n7 hardpoint 12\n"},
        {"CreateFromAnUpperCaseName",
         {{"ship.lwo", withUnused(1)}},
         "3\nship\n100\n1\n3\nAB\n4\n",
         "my fleet",
         {"create", "--tags=my fleet/ship tags.txt", "--radius=100", "my fleet/Ship.LWO"},
         {{"ship.mod", "my fleet/Ship.mod"}},
         "3 pivot AB 4"},
    };
    for (const SameAsMenu& c : cases) {
        SCOPED_TRACE(c.name);
        // Two directories, so neither run can pick up or overwrite a file of the other.
        TempDir menuDir, cliDir;
        cliDir.makeFolder(c.folder);
        for (const std::string& f : c.folders)
            cliDir.makeFolder(f);
        for (const auto& [name, bytes] : c.inputs) {
            menuDir.write(name, bytes);
            // The menu is answered with "ship" and looks for ship.lwo, while the command is given
            // Ship.LWO. The file needs the exact name of the argument, or it would not be found on
            // a file system that tells cases apart.
            std::string cliName =
                name == "ship.lwo" && c.args.back().ends_with(".LWO") ? "Ship.LWO" : name;
            cliDir.write(c.folder + "/" + cliName, bytes);
        }
        if (!c.tags.empty())
            cliDir.write(c.folder + "/ship tags.txt", Bytes(c.tags.begin(), c.tags.end()));
        // Taken once the inputs, the tags file and the folders are in place, so that any later
        // difference is the command's doing.
        const auto before = cliDir.tree();

        // The added 4 leaves the menu; without it the program would still be waiting for an answer
        // when the input ends.
        RunResult menu = RunProgram(Program::Keelwright, menuDir, c.menu + "4\n");
        // "rror" finds both "Error" and "error". The case stops here, since the files of a failed
        // menu run are no reference to compare with.
        ASSERT_EQ(menu.out.find("rror"), std::string::npos) << menu.out;
        // The tempting answers are on standard input. A create that read them would name points,
        // and its model would then differ from the menu's in CreateWithoutTags, where each point
        // is skipped.
        RunResult cli = RunCommand(cliDir, c.args, kTempting);
        EXPECT_EQ(cli.status, 0) << cli.err;
        // Warnings only (a fixture names an image and gives no texture coordinates).
        for (std::size_t at = 0; at < cli.err.size(); at = cli.err.find('\n', at) + 1)
            EXPECT_TRUE(std::regex_search(cli.err.substr(at, cli.err.find('\n', at) - at),
                                          std::regex("^(\\S.*: )?warning: ")))
                << cli.err;
        std::vector<std::string> written;
        for (const auto& [menuName, cliPath] : c.outputs) {
            written.push_back(cliPath);
            // Stops the test before a missing file is read; the comparison after it needs both
            // files.
            ASSERT_TRUE(cliDir.exists(cliPath)) << cliPath;
            EXPECT_EQ(cliDir.read(cliPath), menuDir.read(menuName)) << cliPath;
        }
        // Standard output holds the written paths and nothing else, so a script can read it line
        // by line. Messages belong on standard error.
        EXPECT_EQ(cli.out, lines(written));
        // The inputs are as they were and nothing else was written.
        auto after = cliDir.tree();
        // Outputs are left out here because they were compared above. For a file that has gone,
        // after[path] gives empty bytes, which differ from what it held.
        for (const auto& [path, bytes] : before) {
            bool output = false;
            for (const auto& [menuName, cliPath] : c.outputs)
                output = output || cliPath == path;
            if (!output) {
                EXPECT_EQ(after[path], bytes) << path;
            }
        }
        // Counts only outputs that did not exist before. The first Export case adds three files,
        // so fresh is 3; Import rewrites cube.mod in place, so fresh is 0 and the number of
        // entries must stay the same.
        std::size_t fresh = 0;
        for (const auto& [menuName, cliPath] : c.outputs)
            fresh += before.count(cliPath) ? 0 : 1;
        EXPECT_EQ(after.size(), before.size() + fresh);
    }
}

// Four meshes is one over the limit. ship1.lwo is the first name the export would write, so its
// old contents show that the count is checked before any output is opened, not after three meshes
// are done.
TEST(CommandLine, MoreThanThreeMeshesFailsAndWritesNothing) {
    ModSpec layout;
    layout.meshes = {FanMesh(4), FanMesh(4, 1.0f), FanMesh(4, 2.0f), FanMesh(4, 3.0f)};
    TempDir dir;
    dir.write("ship.mod", BuildMod(layout));
    dir.write("ship1.lwo", text("earlier"));
    RunResult r = RunCommand(dir, {"export", "ship.mod"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(
        r.err,
        "keelwright: error: Program not capable of handling more than three meshes.  Terminating conversion.\n");
    EXPECT_EQ(dir.read("ship1.lwo"), text("earlier"));
    // The model and the earlier ship1.lwo, with no ship2.lwo or ship3.lwo beside them.
    EXPECT_EQ(dir.files().size(), 2u);
}

// The LightWave export's check of each mesh keeps only its polygons, yet finds what a whole
// reading finds: a corner past the points, a material past the table, a polygon cut short.
TEST(CommandLine, ExportRefusesADamagedMeshAndWritesNothing) {
    const struct {
        const char* what;
        // Gets the layout by reference so that it can spoil it before building, or build it sound
        // and then spoil the bytes. It returns the file to write in both cases.
        std::function<Bytes(ModSpec&)> damaged;
        std::string message;
    } cases[] = {
        {"a corner past the points",
         [](ModSpec& l) {
             // Indexes count from 0 and messages from 1, so polys[1] is reported as POLY 2 and
             // meshes[0] as mesh 1. Point 99 is far past the cube's last point, 7.
             l.meshes[0].polys[1].corners[1] = 99;
             return BuildMod(l);
         },
         "keelwright: error: POLY 2 of mesh 1 in ship.mod uses point 99, but the mesh has 8 "
         "points.  Terminating conversion.\n"},
        {"a material past the table",
         [](ModSpec& l) {
             // The last polygon is the one spoiled, so the check has to go through the whole mesh
             // to find it: polys[5] is reported as POLY 6.
             l.meshes[0].polys[5].material = 3;
             return BuildMod(l);
         },
         "keelwright: error: POLY 6 of mesh 1 in ship.mod uses material 3, but its MATS section "
         "holds 1.  Terminating conversion.\n"},
        {"the last polygon cut short",
         [](ModSpec& l) {
             Bytes b = BuildMod(l);
             // POLY 6 is the last thing in the file, so cutting 10 bytes shortens that polygon
             // alone: 112 needed less 10 leaves the 102 in the message. Data added after the
             // polygons by the builder would change these figures.
             b.resize(b.size() - 10);
             return b;
         },
         "keelwright: error: ship.mod ends inside POLY 6 (112 bytes needed, 102 left).  "
         "Terminating conversion.\n"},
    };
    for (const auto& c : cases) {
        // Built anew for each case, because the function changes the layout it is given.
        ModSpec layout;
        layout.meshes = {CubeMesh(0)};
        TempDir dir;
        dir.write("ship.mod", c.damaged(layout));
        dir.write("ship1.lwo", text("earlier"));
        RunResult r = RunCommand(dir, {"export", "ship.mod"});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, c.message) << c.what;
        EXPECT_EQ(dir.read("ship1.lwo"), text("earlier")) << c.what;
        EXPECT_EQ(dir.files().size(), 2u) << c.what;
    }
}

// Verbose adds messages to standard error and leaves standard output with the paths alone, so
// turning it on does not break a script that reads them. The export's messages are compared whole,
// the longer ones of create only in part.
TEST(CommandLine, VerboseShowsTheJobsMessagesOnStandardError) {
    TempDir dir;
    dir.write("cube.mod", cubeMod());
    RunResult r = RunCommand(dir, {"export", "--verbose", "cube.mod"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "cube1.lwo\n");
    EXPECT_EQ(r.err, "Successfully Opened cube.mod.\nSuccessfully Opened cube1.lwo.\n");

    dir.write("ship.lwo", withUnused(0));
    // The option comes after the source here and before it in the next run; both orders have to
    // work.
    r = RunCommand(dir, {"create", "--radius", "5", "ship.lwo", "--verbose"});
    EXPECT_EQ(r.out, "ship.mod\n");
    EXPECT_NE(
        r.err.find(
            "\nCreating MDLS section. . .\nCreating STRS section . . .\nCreating MATS section"),
        std::string::npos)
        << r.err;

    // A message that breaks a line within it, after one that ended none: the line breaks
    // where the text does, and a name's own line break is still shown escaped.
    dir.write("ship.lwo", exampleShip());
    r = RunCommand(dir, {"create", "--radius", "5", "--verbose", "ship.lwo"});
    EXPECT_NE(r.err.find("UVIM section . . .\nCreating MDLS section. . .\n"), std::string::npos)
        << r.err;
    // The jobs' messages carry line breaks of their own. If they went through the escaping meant
    // for names, they would show up as \x0A.
    EXPECT_EQ(r.err.find("\\x0A"), std::string::npos) << r.err;
    if (!WindowsPrograms()) { // Windows takes no line break in a name
        dir.write("odd\nship.lwo", exampleShip());
        r = RunCommand(dir, {"create", "--radius", "5", "--verbose", "odd\nship.lwo"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("Successfully Opened odd\\x0Aship.lwo.\n"), std::string::npos)
            << r.err;
    }
}

// export -o makes its folder and the parents missing, as mkdir -p does, and names in an error
// the one it cannot make; a job that fails leaves no folder behind.
TEST(CommandLine, ExportMakesTheFolderItWritesInto) {
    TempDir dir;
    dir.write("ship.mod", threeMeshMod());
    // Two folders are missing, and the messages name the parent first, since new has to exist
    // before new/dir can be made.
    RunResult r = RunCommand(dir, {"export", "--verbose", "-o", "new/dir", "ship.mod"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "new/dir/ship1.lwo\nnew/dir/ship2.lwo\nnew/dir/ship3.lwo\n");
    EXPECT_NE(r.err.find("Made the folder new.\nMade the folder new/dir.\n"), std::string::npos)
        << r.err;
    // The same folder again, with a slash at its end. It must count as the one already there, and
    // the three files are written over without complaint.
    r = RunCommand(dir, {"export", "--verbose", "-o", "new/dir/", "ship.mod"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("Made the folder"), std::string::npos) << r.err; // it is there

    // A plain file stands where a folder is needed, so nothing can be made below it.
    dir.write("blocked", text("a file"));
    dir.write("bad.mod", text("not a model"));
    const auto before = dir.tree();
    r = RunCommand(dir, {"export", "-o", "blocked/out", "ship.mod"});
    EXPECT_EQ(r.status, 1);
    // The message names blocked, the part that could not be made, and then the folder that was
    // asked for. The system's reason follows and is not compared.
    EXPECT_NE(r.err.find("the folder blocked for blocked/out: "), std::string::npos) << r.err;
    // bad.mod has the right extension and exists, so the command gets as far as reading it and
    // fails there. By then it must not have left made or made/here behind.
    r = RunCommand(dir, {"export", "-o", "made/here", "bad.mod"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.tree(), before);
    // Asks the file system itself for the folder, so the check does not depend on how tree()
    // treats empty folders.
    EXPECT_FALSE(std::filesystem::exists(dir.file("made")));
}

// The command line writes a mesh number after a '_' where the model's name ends in a digit;
// the menu keeps its names as they always were. Import takes the files back by those names.
TEST(CommandLine, MeshNumberApartFromANameThatEndsInADigit) {
    TempDir dir;
    // Joined directly, mesh 1 of "cruiser mk2" would be "cruiser mk21", which reads as another
    // model's name.
    dir.write("cruiser mk2.mod", threeMeshMod());
    RunResult r = RunCommand(dir, {"export", "cruiser mk2.mod"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "cruiser mk2_1.lwo\ncruiser mk2_2.lwo\ncruiser mk2_3.lwo\n");
    r = RunCommand(dir, {"export", "--format", "obj", "-o", "obj", "cruiser mk2.mod"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The OBJ finds its materials by the name written inside it, so the '_' has to be in that line
    // as well as in the name of the .mtl file. The name is given without the folder, as both files
    // lie in obj.
    const Bytes obj = dir.read("obj/cruiser mk2_2.obj");
    EXPECT_NE(std::string(obj.begin(), obj.end()).find("mtllib cruiser mk2_2.mtl"),
              std::string::npos);
    EXPECT_TRUE(dir.tree().count("obj/cruiser mk2_2.mtl"));
    // Each import writes the model back, so meshes 2 and 3 go into a model that the passes before
    // have already changed. That works as long as an import leaves the other meshes' point counts
    // alone.
    for (const char* mesh : {"1", "2", "3"}) {
        r = RunCommand(dir, {"import", "--mesh", mesh, std::string("cruiser mk2_") + mesh + ".lwo",
                             "cruiser mk2.mod"});
        EXPECT_EQ(r.status, 0) << mesh << r.err;
    }
    EXPECT_EQ(RunCommand(dir, {"export", "ship.mod"}).status, 1); // none there
    // A name that ends in a letter still gets the number joined directly, as the menu does it.
    dir.write("ship.mod", cubeMod());
    EXPECT_EQ(RunCommand(dir, {"export", "ship.mod"}).out, "ship1.lwo\n");

    // The same model through the menu: 1 exports, mk2 is the name, 0 declines the single surface
    // and 4 leaves. The names run together as mk21 to mk23.
    dir.write("mk2.mod", threeMeshMod());
    r = RunProgram(Program::Keelwright, dir, "1\nmk2\n0\n4\n");
    for (const char* name : {"mk21.lwo", "mk22.lwo", "mk23.lwo"})
        EXPECT_TRUE(dir.files().count(name)) << name << r.out;
    EXPECT_FALSE(dir.files().count("mk2_1.lwo"));
}

// Every line that a failing command writes to standard error takes the compilers' form,
// "FILE: error: ..." or "keelwright: error: ...", warnings likewise; a usage error is
// followed by its hint alone.
TEST(CommandLine, MessagesTakeOneForm) {
    TempDir dir;
    dir.write("ship.lwo", exampleShip());
    Bytes cut = exampleShip();
    // The header still gives the size of the whole object, so the first 100 bytes contradict it at
    // byte 4, where an IFF file keeps the size after "FORM". The end of this test relies on that.
    cut.resize(100);
    dir.write("cut.lwo", cut);
    // Two vertices and a face that asks for a ninth.
    dir.write("bad.obj", text("v 0 0 0\nv 1 0 0\nf 1 2 9\n"));
    dir.write("cube.mod", cubeMod());
    // Three points against the cube's eight, so the import is refused for the count.
    dir.write("edit.lwo", withUnused(0));
    ModSpec four;
    four.meshes = {FanMesh(4), FanMesh(4, 1.0f), FanMesh(4, 2.0f), FanMesh(4, 3.0f)};
    dir.write("four.mod", BuildMod(four));
    // Two tagged points share one entry of the string pool, so both are called HardPoint1. The
    // check command reports this as a warning and still ends with status 0.
    ModSpec twice;
    twice.meshes = {FanMesh(4)};
    twice.strings = {"HardPoint1"};
    twice.tags = {{{1, 0, 0}, PoolOffset(twice, 0)}, {{2, 0, 0}, PoolOffset(twice, 0)}};
    dir.write("twice.mod", BuildMod(twice));
    dir.write("blocked", text("a file"));

    // The last two are usage errors, which print the hint as a second line. Of the rest only check
    // succeeds, and it still has something to say on standard error. A new command that succeeds
    // needs the status test below changed.
    const std::vector<std::vector<std::string>> commands = {
        {"export", "none.mod"},
        {"export", "four.mod"},
        {"export", "-o", "blocked/out", "cube.mod"},
        {"create", "--radius", "5", "bad.obj"},
        {"create", "--radius", "5", "cut.lwo"},
        {"create", "--radius", "5", "--tags", "none.txt", "ship.lwo"},
        {"import", "edit.lwo", "cube.mod"},
        {"import", "--mesh", "2", "ship.lwo", "cube.mod"},
        {"info", "cut.lwo"},
        {"check", "twice.mod"},
        {"render", "cut.lwo"},
        {"convert", "ship.lwo"},
        {"create", "ship.lwo"},
    };
    // The part before "error" or "warning" is optional and must start with something other than a
    // space, so an indented continuation line does not match.
    const std::regex form("(\\S.*: )?(error|warning): .*");
    const std::string hint =
        "Run 'keelwright --help' for the commands, 'keelwright help COMMAND' for one.";
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[0] + " " + args.back());
        const RunResult r = RunCommand(dir, args);
        // Compares two truths: the status is 0 exactly when the command is check.
        EXPECT_EQ(r.status == 0, args[0] == "check") << r.err;
        // Without this a silent failure would pass, as the loop below would have no line to look
        // at.
        ASSERT_FALSE(r.err.empty());
        std::size_t lines = 0;
        for (std::size_t at = 0; at < r.err.size(); ++lines) {
            // When the last line has no line break, find gives npos and min brings it back to the
            // end of the text. The line is then still checked, and end + 1 ends the loop.
            const std::size_t end = std::min(r.err.find('\n', at), r.err.size());
            const std::string line = r.err.substr(at, end - at);
            // The hint is accepted only as the second line (lines is 1 there), so it cannot come
            // first, stand alone or be repeated further down.
            EXPECT_TRUE(std::regex_match(line, form) || (lines == 1 && line == hint)) << r.err;
            at = end + 1;
        }
    }
    const RunResult r = RunCommand(dir, {"info", "cut.lwo"});
    // rfind from position 0 can match only at the start, so this tests the beginning of the
    // message and leaves the sizes after it open.
    EXPECT_EQ(r.err.rfind("cut.lwo: error: byte 4: FORM header: size ", 0), 0u) << r.err;
    // The system's reason differs by system.
    EXPECT_EQ(RunCommand(dir, {"export", "none.mod"})
                  .err.rfind("keelwright: error: Could not open none.mod: ", 0),
              0u);
}

// ---- what goes wrong -------------------------------------------------------------------------

struct Refused {
    const char* name;
    std::vector<std::string> args;
    // 2 for a usage error, found in the command line itself; 1 for a job that was started and
    // failed.
    int status;
    // Any part of the text will do. One that ends in ": " also asks for a reason after it on the
    // same line, which is not compared because it depends on the system.
    std::string says; // on standard error
    // Written to tags.txt when not empty; otherwise no tags file exists.
    std::string tags = "";
};

TEST(CommandLine, RefusalsSayWhyAndWriteNothing) {
    // The form with '=', used by one case so that both ways of giving an option a value are
    // covered.
    const std::string inFour = "--tags=tags.txt";
    // four.lwo has points 0 to 8, with 3 to 8 free to be named, so each tags text below fails for
    // its own reason and not for want of points.
    const std::vector<std::string> createFour = {"create", "--radius", "20",
                                                 "--tags", "tags.txt", "four.lwo"};
    const Refused cases[] = {
        {"UnknownCommand",
         {"convert", "ship.lwo"},
         2,
         "keelwright: error: unknown command 'convert'\n"},
        {"UnknownFirstOption", {"--fast"}, 2, "keelwright: error: unknown option '--fast'\n"},
        {"UnknownOption", {"export", "--fast", "fleet.mod"}, 2, "--fast"},
        {"MissingArgument", {"import", "ship.lwo"}, 2, "MODEL.mod is required"},
        {"ExtraArgument", {"export", "fleet.mod", "more.mod"}, 2, "more.mod"},
        {"UnknownFormat", {"export", "--format", "fbx", "fleet.mod"}, 2, "fbx"},
        {"ModelNotAMod",
         {"export", "ship.lwo"},
         2,
         "keelwright: error: the model must be a .mod file: ship.lwo\n"},
        {"SourceNotAnObject",
         {"create", "--radius", "20", "fleet.mod"},
         2,
         "must be an .lwo, .obj, .gltf or .glb file: fleet.mod"},
        {"OutputNotAMod",
         {"create", "--radius", "20", "-o", "ship2.lwo", "ship.lwo"},
         2,
         "-o must be a .mod file"},
        {"RadiusMissing", {"create", "ship.lwo"}, 2, "--radius is required"},
        {"RadiusTooHigh",
         {"create", "--radius", "100.5", "ship.lwo"},
         2,
         "keelwright: error: --radius must be a number from 0 to 100, not '100.5'\n"},
        {"RadiusNegative", {"create", "--radius", "-1", "ship.lwo"}, 2, "not '-1'"},
        {"RadiusNotANumber", {"create", "--radius", "20m", "ship.lwo"}, 2, "not '20m'"},
        {"RadiusNaN", {"create", "--radius", "nan", "ship.lwo"}, 2, "not 'nan'"},
        {"RadiusEmpty", {"create", "ship.lwo", "--radius", ""}, 2, "not ''"},
        {"RadiusWithoutValue", {"create", "ship.lwo", "--radius"}, 2, "--radius"},
        // Whole-number options give their range in plain numbers.
        {"MeshZero",
         {"render", "--mesh", "0", "fleet.mod"},
         2,
         "keelwright: error: --mesh must be a whole number from 1 to 255, not '0'\n"},
        {"MeshNegative", {"render", "--mesh", "-1", "fleet.mod"}, 2, "from 1 to 255, not '-1'\n"},
        {"MeshAbove255", {"render", "--mesh", "256", "fleet.mod"}, 2, "from 1 to 255, not '256'\n"},
        {"MeshBeyondInt",
         {"render", "--mesh", "99999999999999999999", "fleet.mod"},
         2,
         "not '99999999999999999999'\n"},
        {"MeshFraction", {"render", "--mesh", "1.5", "fleet.mod"}, 2, "not '1.5'\n"},
        {"MeshNotANumber", {"render", "--mesh", "two", "fleet.mod"}, 2, "not 'two'\n"},
        {"MeshEmpty", {"render", "--mesh", "", "fleet.mod"}, 2, "not ''\n"},
        {"MeshWithoutValue", {"render", "fleet.mod", "--mesh"}, 2, "--mesh"},
        {"SizeTooSmall",
         {"render", "--size", "199", "fleet.mod"},
         2,
         "keelwright: error: --size must be a whole number from 200 to 20000, not '199'\n"},
        {"SizeTooLarge",
         {"render", "--size", "20001", "fleet.mod"},
         2,
         "from 200 to 20000, not '20001'\n"},
        {"SizeWithExponent", {"render", "--size", "1e3", "fleet.mod"}, 2, "not '1e3'\n"},
        {"SizeWithSpace", {"render", "--size", " 300", "fleet.mod"}, 2, "not ' 300'\n"},
        {"MissingModel", {"export", "none.mod"}, 1, "keelwright: error: Could not open none.mod: "},
        {"MissingSource",
         {"create", "--radius", "20", "none.lwo"},
         1,
         "keelwright: error: Could not open none.lwo: "},
        {"MissingImportModel",
         {"import", "ship.lwo", "none.mod"},
         1,
         "keelwright: error: Could not open none.mod: "},
        {"MissingTagsFile",
         {"create", "--radius", "20", "--tags", "none.txt", "ship.lwo"},
         1,
         "keelwright: error: Could not open the tags file none.txt: "},
        {"ImportRefused",
         {"import", "four.lwo", "fleet.mod"},
         1,
         "keelwright: error: Number of vertices in LWO file do not match the number in the MOD file\n"},
        {"FatalEndingInsideAJob",
         {"export", "bad.mod"},
         1,
         "keelwright: error: Invalid surface property.\n"},
        {"TagNotAPointNumber", createFour, 1,
         "keelwright: error: tags.txt line 1: 'x' is not a point number", "x hardpoint 1\n"},
        {"TagKindMissing", createFour, 1, "keelwright: error: tags.txt line 3: the kind is missing",
         "# comment\n\n3\n"},
        {"TagUnknownKind", createFour, 1, "line 1: unknown kind 'turret'", "3 turret 1\n"},
        {"TagTooFewWords", createFour, 1, "line 1: a hardpoint line is POINT hardpoint N.",
         "3 hardpoint\n"},
        {"TagTooManyWords", createFour, 1, "line 1: a damage line is POINT damage Q.",
         "3 damage 1 2\n"},
        {"TagPivotWithoutDesignation", createFour, 1,
         "line 1: a pivot line is POINT pivot DESIGNATION N.", "3 pivot 1"},
        {"HardpointAbove25", createFour, 1, "line 1: hardpoint number '26' is not from 1 to 25.",
         "3 hardpoint 26\n"},
        {"HardpointZero", createFour, 1, "line 1: hardpoint number '0' is not from 1 to 25.",
         "3 hardpoint 0\n"},
        {"QuadrantAbove6", createFour, 1, "line 1: shield quadrant '7' is not from 1 to 6.",
         "3 damage 7\n"},
        {"PivotAbove9", createFour, 1, "line 1: pivot number '10' is not from 1 to 9.",
         "3 pivot KW 10\n"},
        {"PointNamedTwice", createFour, 1,
         "keelwright: error: tags.txt line 2: point 3 is named twice (first on line 1).\n",
         "3 hardpoint 1\n3 damage 1\n"},
        {"PointUsedByAPolygon", createFour, 1,
         "keelwright: error: tags.txt line 1: point 0 is used by a polygon; only points that no polygon uses can be named.\n",
         "0 hardpoint 1\n3 hardpoint 2\n"},
        {"NoSuchPoint", createFour, 1,
         "keelwright: error: tags.txt line 2: the source has no point 99 (it has 9 points, numbered from 0).\n",
         "3 hardpoint 1\n99 hardpoint 2\n"},
        {"FourthDamagePoint", createFour, 1,
         "keelwright: error: tags.txt line 1: point 7 would be the fourth damage point of shield quadrant 2; a quadrant holds 3.\n",
         "7 damage 2\n3 damage 2\n4 damage 2\n5 damage 2\n"},
        {"NameGivenTwice", createFour, 1,
         "keelwright: error: tags.txt line 2: point 4 would get the name HardPoint5, which line 1 gives another point.\n",
         "3 hardpoint 5\n4 hardpoint 5\n"},
        {"PivotNameGivenTwice", createFour, 1,
         "line 3: point 5 would get the name KW_1_1pivot, which line 1",
         "3 pivot KW 1\n4 pivot KW 2\n5 pivot KW 1\n"},
        {"DesignationOfFourLetters", createFour, 1,
         "keelwright: error: tags.txt line 1: the designation 'ABCD' is longer than three letters.\n",
         "3 pivot ABCD 1\n"},
        {"ZeroByteInALine", createFour, 1,
         "keelwright: error: tags.txt line 1: 'x\\x00y' is not a point number (the point's index from 0).\n",
         std::string("x\0y hardpoint 1\n", 16)},
        {"EveryBadLineIsNamed",
         {"create", "--radius", "20", inFour, "four.lwo"},
         1,
         "keelwright: error: tags.txt line 1: hardpoint number '30' is not from 1 to 25.\n"
         "keelwright: error: tags.txt line 3: shield quadrant '0' is not from 1 to 6.\n",
         "3 hardpoint 30\n4 hardpoint 1\n5 damage 0\n"},
        {"InfoWithoutFile", {"info"}, 2, "FILE is required"},
        {"InfoJsonWithoutFile", {"info", "--json"}, 2, "FILE is required"},
        {"CheckWithoutFile", {"check"}, 2, "FILE is required"},
        {"InfoOfAnUnknownKind",
         {"info", "notes.txt"},
         2,
         "keelwright: error: the file must be a .mod, .lwo, .obj, .gltf or .glb file: notes.txt\n"},
        {"CheckWithoutExtension",
         {"check", "ship"},
         2,
         "the file must be a .mod, .lwo, .obj, .gltf or .glb file: ship\n"},
        {"CheckDotInTheFolderOnly",
         {"check", "fleet.mod/ship"},
         2,
         "must be a .mod, .lwo, .obj, .gltf or .glb file: fleet.mod/ship\n"},
        {"CheckUnknownOption", {"check", "--json", "ship.lwo"}, 2, "--json"},
        {"InfoExtraArgument", {"info", "ship.lwo", "ship.mod"}, 2, "ship.mod"},
        {"InfoMissingFile",
         {"info", "none.mod"},
         1,
         "keelwright: error: Could not open none.mod: "},
        {"CheckMissingFile",
         {"check", "none.obj"},
         1,
         "keelwright: error: Could not open none.obj: "},
        {"CheckAFolder",
         {"check", "folder.lwo"},
         1,
         "keelwright: error: Could not open folder.lwo: "},
    };
    // The 2 at the start of the material is what the export answers with "Invalid surface
    // property."; threeMeshMod(), which exports, has 3 and 5 there.
    ModSpec bad;
    bad.materials = {{2, {1, 1, 1, 1}, 1}};
    bad.meshes = {FanMesh(4)};
    // Three bytes put where a job would write: ship.mod and four.mod for create, bad1.lwo for
    // export. A refused command that opened its output too early would lose them.
    const Bytes old = bytesOf({'o', 'l', 'd'});
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("ship.lwo", exampleShip());
        dir.write("ship.mod", old);
        dir.write("four.lwo", withUnused(6));
        dir.write("four.mod", old);
        dir.write("fleet.mod", threeMeshMod());
        dir.write("bad.mod", BuildMod(bad));
        dir.write("bad1.lwo", old);
        // Its name passes the test of the extension, so the command goes on to open it and fails
        // there with status 1 instead of 2.
        dir.makeFolder("folder.lwo");
        if (!c.tags.empty()) dir.write("tags.txt", Bytes(c.tags.begin(), c.tags.end()));
        const auto before = dir.tree();
        // The console answers are offered here too: a create without --radius has to refuse, not
        // take the number from standard input.
        RunResult r = RunCommand(dir, c.args, kTempting);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        if (c.says.ends_with(": ")) { // the system's reason follows on the same line
            const std::size_t reason = r.err.find(c.says) + c.says.size();
            EXPECT_LT(reason, r.err.size()) << r.err;
            // EXPECT_LT reports a failure but goes on, so the index is tested again before the
            // character is read.
            if (reason < r.err.size()) {
                EXPECT_NE(r.err[reason], '\n') << r.err;
            }
        }
        if (c.status == 2) {
            EXPECT_TRUE(r.err.ends_with(
                "Run 'keelwright --help' for the commands, 'keelwright help COMMAND' for one.\n"));
        }
        // A refused command prints no path, so a script that reads standard output sees no file to
        // take up.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir.tree(), before);
    }
}

// create over a model whose tagged points have names, with nothing to name the new one's,
// warns with the old names and writes the model all the same.
TEST(CommandLine, CreateOverATaggedModelWarnsOfItsNames) {
    // The three names come from ship.tags: 10 hardpoint 5 gives HardPoint5, 11 damage 2 gives b1
    // and 12 pivot KW 1 gives KW_1_1pivot. The text is compared whole, so any change of wording
    // has to be made here as well.
    const std::string warning =
        "warning: ship.mod: the model it replaces names 3 tagged points (HardPoint5, b1, "
        "KW_1_1pivot); nothing names the 3 points of the new one that no polygon uses, which are "
        "written without names. Give the names with --tags FILE (keelwright info of a copy of "
        "the old model shows where each stood).\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        // True also means that the points of the new model end up without names; the last check of
        // the loop uses it for that.
        bool warned;
    } cases[] = {
        {"no tags", {"create", "--radius", "20", "ship.lwo"}, 0, true},
        {"a tags file", {"create", "--radius", "20", "--tags", "ship.tags", "ship.lwo"}, 0, false},
        {"the OBJ's comments",
         {"create", "--radius", "20", "-o", "ship.mod", "ship1.obj"},
         0,
         false},
        {"--no-clobber", {"create", "--radius", "20", "--no-clobber", "ship.lwo"}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("ship.lwo", exampleShip());
        dir.write("ship.tags", text("10 hardpoint 5\n11 damage 2\n12 pivot KW 1\n"));
        // Sets up the model to be replaced, with names. It asserts, because without a named model
        // there is nothing to warn of and the case would prove nothing.
        ASSERT_EQ(
            RunCommand(dir, {"create", "--radius", "20", "--tags", "ship.tags", "ship.lwo"}).status,
            0);
        // Gives the third case its source: the exported ship1.obj carries the names in its
        // comments, so create finds them there without a tags file.
        ASSERT_EQ(RunCommand(dir, {"export", "--format", "obj", "ship.mod"}).status, 0);
        RunResult r = RunCommand(dir, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.find(warning) != std::string::npos, c.warned) << r.err;
        // A shorter piece of the same warning. With it, a case that should be silent also fails
        // when the warning appears with other names or counts.
        EXPECT_EQ(r.err.find("the model it replaces") != std::string::npos, c.warned) << r.err;
        // The first tagged point's name, HardPoint5, is there or not.
        const Bytes mod = dir.read("ship.mod");
        // From the start of PNTS, 8 bytes pass the tag and the size and 12 more the first point's
        // coordinates, which leaves the offset of its name; 0 means it has none. With --no-clobber
        // the old model is still there, so its name must be found.
        EXPECT_EQ(u32le(mod, findTag(mod, "PNTS") + 8 + 12) == 0, c.warned);
    }
}

TEST(CommandLine, HelpAndVersion) {
    TempDir dir;
    RunResult version = RunCommand(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    // KW_VERSION is joined to the text by the compiler, so the build has to define it as a string
    // literal.
    EXPECT_EQ(version.out, "keelwright " KW_VERSION "\n");

    RunResult help = RunCommand(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    // The line break and two spaces before the name, and the space after it, tie the match to the
    // list of commands; the word somewhere in a sentence would not count.
    for (const char* command : {"export", "import", "create", "info", "check", "help"})
        EXPECT_NE(help.out.find(std::string("\n  ") + command + " "), std::string::npos) << command;
    EXPECT_EQ(RunCommand(dir, {"-h"}).out, help.out);
    EXPECT_EQ(RunCommand(dir, {"help"}).out, help.out);

    RunResult create = RunCommand(dir, {"help", "create"});
    EXPECT_EQ(create.status, 0);
    EXPECT_NE(create.out.find("Usage: keelwright create [OPTIONS] SOURCE"), std::string::npos)
        << create.out;
    for (const char* option : {"--radius R", "--tags FILE", "-o OUT.mod", "--verbose"})
        EXPECT_NE(create.out.find(option), std::string::npos) << option;
    // Both ways of asking must print the same text, and --help has to win over the missing source,
    // which would otherwise be a usage error.
    EXPECT_EQ(RunCommand(dir, {"create", "--help"}).out, create.out);

    // Asking for help on an unknown command is a usage error, told on standard error with status
    // 2.
    RunResult unknown = RunCommand(dir, {"help", "convert"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("no command 'convert'"), std::string::npos);
    // None of the runs above may leave a file behind.
    EXPECT_TRUE(dir.tree().empty());
}

} // namespace
