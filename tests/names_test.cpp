// Names beyond ASCII, typed at the menu in a folder whose own name is beyond ASCII, or given
// to the command line as paths through it: they reach the disk and the messages exactly as
// typed. On Windows they pass through the system's UTF-16 names and command line, whatever
// the code pages of the system and the console.
#include "support/builders.h"
#include "support/run.h"

#include <gtest/gtest.h>

using namespace kwtest;

namespace {

const std::string kFolder = "Gr\xC3\xB6\xC3\x9F"
                            "e";             // Größe
const std::string kShip = "schiff_\xC3\xBC"; // schiff_ü
// Beyond the ANSI code page of a Western system too: a program that took its arguments in
// that code page would get question marks for it.
const std::string kFleet = "\xD0\xA4\xD0\xBB\xD0\xBE\xD1\x82"; // Флот

Bytes cubeLwo() {
    LwoBuilder b;
    b.points(CubePoints(1.0f)).surfaces({"hull", "deck"}).polygons(CubeQuads());
    b.surf("hull", {1, 2, 3, 0}, 4).surf("deck", {4, 5, 6, 0}, 0).uvim({"hull.tga", "deck.tga"});
    return b.finish();
}

// Create New Model, MOD to LWO of the new model, and the import of its object back.
std::string roundTrip(const std::string& base) {
    return "3\n" + base + "\n20\n1\n" + base + "\n0\n2\n" + base + "1\n" + base + "\n4\n";
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(Names, MenuJobsBeyondAsciiWriteTheNamesAsTyped) {
    // The same session under an ASCII name, to compare with.
    TempDir plain;
    plain.write("schiff_u.lwo", cubeLwo());
    RunResult expected = RunProgram(Program::Keelwright, plain, roundTrip("schiff_u"));
    ASSERT_NE(expected.out.find("Import Completed.\n"), std::string::npos) << expected.out;

    TempDir dir(kFolder);
    dir.write(kShip + ".lwo", cubeLwo());
    RunResult r = RunProgram(Program::Keelwright, dir, roundTrip(kShip));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, replaceAll(expected.out, "schiff_u", kShip));

    std::vector<std::string> names;
    for (const auto& [name, bytes] : dir.files())
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{kShip + ".lwo", kShip + ".mod", kShip + "1.lwo"}));
    for (const char* end : {".lwo", ".mod", "1.lwo"})
        EXPECT_EQ(dir.read(kShip + end), plain.read(std::string("schiff_u") + end)) << end;
}

TEST(Names, BytesThatAreNotUtf8) {
    // schiff_ü in Latin-1, as an answers file saved in a Windows code page gives it.
    const std::string base = "schiff_\xFC";
    ModSpec layout;
    layout.meshes = {FanMesh(4)};
    TempDir dir;
    dir.write(base + ".mod", BuildMod(layout));
    RunResult r = RunProgram(Program::Keelwright, dir, "1\n" + base + "\n0\n4\n");
    EXPECT_EQ(r.status, 1);
    if (WindowsPrograms()) {
        // Windows names are text: the name is refused, shown as typed, and nothing is written.
        EXPECT_NE(r.out.find("Error: The name " + base +
                             ".mod is not UTF-8 text.  Names given through a file or "
                             "a pipe must be UTF-8.\nError: Could not open " +
                             base + ".mod.  Terminating conversion.\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(dir.files().size(), 1u);
    } else {
        // POSIX names are bytes: they pass through unchanged.
        EXPECT_NE(r.out.find("Successfully Opened " + base + "1.lwo.\n"), std::string::npos)
            << r.out;
        EXPECT_TRUE(dir.exists(base + "1.lwo"));
    }
}

// The command line with paths through Größe, and an output folder named beyond ASCII: each
// name reaches the disk and standard output exactly as given, and each file holds what the
// same commands write under ASCII names.
TEST(Names, CommandLinePathsBeyondAsciiWriteTheNamesAsGiven) {
    struct Step {
        std::vector<std::string> args;
        std::string written; // standard output: the path of each file written
    };
    // The commands on a folder, a ship and an output folder inside it, run in dir.
    auto run = [](const TempDir& dir, const std::string& folder, const std::string& ship,
                  const std::string& fleet) {
        const std::string base = folder + "/" + ship, out = folder + "/" + fleet;
        dir.makeFolder(out);
        dir.write(base + ".lwo", cubeLwo());
        const Step steps[] = {
            {{"create", "--radius", "20", base + ".lwo"}, base + ".mod\n"},
            {{"export", base + ".mod"}, base + "1.lwo\n"},
            {{"import", base + "1.lwo", base + ".mod"}, base + ".mod\n"},
            {{"export", "-o", out, base + ".mod"}, out + "/" + ship + "1.lwo\n"},
            {{"create", "--radius", "20", "-o", out + "/" + ship + ".mod", base + ".lwo"},
             out + "/" + ship + ".mod\n"},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.args[0] + " " + step.args.back());
            RunResult r = RunCommand(dir, step.args);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err.find("rror"), std::string::npos) << r.err; // warnings only
            EXPECT_EQ(r.out, step.written);
        }
    };
    TempDir plain, dir;
    run(plain, "Groesse", "schiff_u", "Flotte");
    run(dir, kFolder, kShip, kFleet);

    // The paths on disk, byte for byte, and what each file holds.
    auto named = [](const std::string& path) {
        return replaceAll(replaceAll(replaceAll(path, "Groesse", kFolder), "Flotte", kFleet),
                          "schiff_u", kShip);
    };
    std::map<std::string, Bytes> expected;
    for (const auto& [path, bytes] : plain.tree())
        expected[named(path)] = bytes;
    ASSERT_EQ(expected.size(), 5u);
    const std::map<std::string, Bytes> files = dir.tree();
    auto paths = [](const std::map<std::string, Bytes>& tree) {
        std::vector<std::string> all;
        for (const auto& [path, bytes] : tree)
            all.push_back(path);
        return all;
    };
    EXPECT_EQ(paths(files), paths(expected));
    EXPECT_TRUE(files == expected) << "a file differs from the one written under ASCII names";
}

} // namespace
