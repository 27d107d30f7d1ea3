// Damaged input: every job over every truncation of its fixture, and over single-byte
// changes, must end without a crash or a hang and leave the files it only reads as they were.
// Each sweep runs every case in the test process (inprocess.h), and a sample of the cases
// through the real programs.
#include "support/builders.h"
#include "support/inprocess.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace kwtest;

namespace {

enum class Through { Process, Programs };

class Robustness : public ::testing::TestWithParam<Through> {
  protected:
    bool inProcess() const { return GetParam() == Through::Process; }

    // Every case in process. Through the programs, every n-th (KW_ROBUSTNESS_STRIDE, 13
    // unless set: 1 runs every case through the programs too) and the last: a start costs
    // milliseconds natively and far more under an emulator.
    bool runs(std::size_t i, std::size_t count) const {
        if (inProcess()) return true;
        const char* env = std::getenv("KW_ROBUSTNESS_STRIDE");
        const long n = env ? std::strtol(env, nullptr, 10) : 13;
        return n <= 1 || i % std::size_t(n) == 0 || i + 1 == count;
    }

    RunResult menu(Program program, const TempDir& dir, const std::string& input,
                   const std::string& label) const {
        return inProcess() ? RunMenuInProcess(program, dir, input, label)
                           : RunProgram(program, dir, input, 30);
    }

    RunResult command(const TempDir& dir, const std::vector<std::string>& args,
                      const std::string& label) const {
        return inProcess() ? RunCommandInProcess(dir, args, label) : RunCommand(dir, args, "", 30);
    }
};

Bytes threeMeshMod() {
    ModSpec layout;
    layout.materials = {{3, {1, 2, 3, 0}, 1}, {5, {4, 5, 6, 0}, 1}};
    layout.meshes = {FanMesh(4, 0.0f, 0), FanMesh(4, 1.0f, 1), FanMesh(5, 2.0f, 1)};
    return BuildMod(layout);
}

std::string answers() {
    std::string s = "50\n";
    for (int i = 0; i < 20; ++i)
        s += "1\n2\n1\n";
    return s;
}

// A menu session over damaged bytes written as name ends with status 1 and leaves the file
// as it was; the empty string when it did.
std::string fault(const RunResult& r, const TempDir& dir, const std::string& name,
                  const Bytes& damaged) {
    std::string why;
    if (r.hung)
        why = "hung";
    else if (r.crashed)
        why = "crashed";
    else if (r.status != 1)
        why = "exit status " + std::to_string(r.status);
    else if (dir.read(name) != damaged)
        why = "changed the file it reads";
    if (!why.empty()) why += "\n" + r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
    return why;
}

TEST_P(Robustness, ModToLwoOverEveryTruncation) {
    const Bytes mod = threeMeshMod();
    for (std::size_t len = 0; len < mod.size(); ++len) {
        if (!runs(len, mod.size())) continue;
        const std::string label = "MOD to LWO, length " + std::to_string(len);
        TempDir dir;
        const Bytes cut = slice(mod, 0, len);
        dir.write("ship.mod", cut);
        const std::string why =
            fault(menu(Program::Keelwright, dir, "1\nship\n0\n4\n", label), dir, "ship.mod", cut);
        ASSERT_EQ(why, "") << label;
    }
}

TEST_P(Robustness, ReadingOverEveryTruncationAndByteChange) {
    const Bytes lwo = EveryChunkLwo();
    const std::string create = "3\nship\n" + answers() + "4\n";
    const std::string early = "1\nship\n" + answers() + "4\n";
    auto runOver = [&](Program program, const std::string& input, const Bytes& damaged,
                       const std::string& label) {
        TempDir dir;
        dir.write("ship.lwo", damaged);
        const std::string why = fault(menu(program, dir, input, label), dir, "ship.lwo", damaged);
        EXPECT_EQ(why, "") << label;
        return why.empty();
    };
    for (std::size_t len = 0; len < lwo.size(); ++len) {
        if (!runs(len, lwo.size())) continue;
        const Bytes cut = slice(lwo, 0, len);
        ASSERT_TRUE(
            runOver(Program::Keelwright, create, cut, "create, length " + std::to_string(len)));
        ASSERT_TRUE(runOver(Program::Early, early, cut, "generate, length " + std::to_string(len)));
    }
    for (std::size_t at = 12; at < lwo.size(); ++at) {
        if (!runs(at - 12, lwo.size() - 12)) continue;
        for (std::uint8_t value : {std::uint8_t(lwo[at] ^ 0xFF), std::uint8_t(lwo[at] + 1)}) {
            Bytes flipped = lwo;
            flipped[at] = value;
            ASSERT_TRUE(
                runOver(Program::Keelwright, create, flipped,
                        "create, byte " + std::to_string(at) + " = " + std::to_string(value)));
        }
    }
}

TEST_P(Robustness, ImportIntoEveryTruncationLeavesTheModWhole) {
    ModSpec layout;
    layout.meshes = {CubeMesh(0)};
    const Bytes mod = BuildMod(layout);
    LwoBuilder b;
    b.points(CubePoints(2.0f)).surfaces({"1", "2"}).polygons(CubeQuads());
    b.surf("1", {1, 2, 3, 0}, 4).surf("2", {4, 5, 6, 0}, 0);
    const Bytes lwo = b.finish();
    for (std::size_t len = 0; len < mod.size(); ++len) {
        if (!runs(len, mod.size())) continue;
        TempDir dir;
        const Bytes cut = slice(mod, 0, len);
        dir.write("edit.lwo", lwo);
        dir.write("cube.mod", cut);
        for (Program program : {Program::Keelwright, Program::Early}) {
            const std::string label =
                std::string(program == Program::Keelwright ? "import" : "early import") +
                ", length " + std::to_string(len);
            RunResult r =
                menu(program, dir,
                     program == Program::Keelwright ? "2\nedit\ncube\n4\n" : "3\nedit\ncube\n4\n",
                     label);
            ASSERT_FALSE(r.hung || r.crashed) << label;
            ASSERT_EQ(dir.read("cube.mod"), cut) << label << "\n" << r.out;
            ASSERT_EQ(dir.read("edit.lwo"), lwo) << label;
        }
    }
}

// Create New Model, in the menu and on the command line, over every cut of an object whose
// FORM size is made to agree and over single-byte changes: the command line writes a .mod
// only from an object that check passes, and no .mod either writes is one that check rejects.
TEST_P(Robustness, CreateWritesOnlyWhatCheckPasses) {
    const Bytes lwo = EveryChunkLwo();
    std::vector<std::pair<std::string, Bytes>> damaged;
    for (std::size_t len = 12; len < lwo.size(); ++len) {
        ByteWriter cut;
        cut.b = slice(lwo, 0, len);
        cut.patch32be(4, std::uint32_t(len - 8));
        damaged.push_back({"length " + std::to_string(len), cut.b});
    }
    for (std::size_t at = 8; at < lwo.size(); ++at) {
        Bytes changed = lwo;
        changed[at] = std::uint8_t(changed[at] + 1);
        damaged.push_back({"byte " + std::to_string(at) + " + 1", changed});
    }
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        if (!runs(i, damaged.size())) continue;
        const auto& [what, bytes] = damaged[i];
        for (const bool onCommandLine : {false, true}) {
            const std::string label = (onCommandLine ? "create, " : "Create New Model, ") + what;
            TempDir dir;
            dir.write("ship.lwo", bytes);
            RunResult r =
                onCommandLine
                    ? command(dir, {"create", "--radius", "50", "ship.lwo"}, label)
                    : menu(Program::Keelwright, dir, "3\nship\n" + answers() + "4\n", label);
            ASSERT_FALSE(r.hung || r.crashed) << label;
            if (!dir.exists("ship.mod")) continue;
            if (onCommandLine) {
                ASSERT_EQ(
                    command(dir, {"check", "ship.lwo"}, label + ", check of the object").status, 0)
                    << label;
            }
            RunResult check = command(dir, {"check", "ship.mod"}, label + ", check");
            ASSERT_EQ(check.status, 0) << label << "\n" << check.out << r.out << r.err;
        }
    }
}

// check over every cut of a model and of an object: each cut is reported, one line or
// more naming the file, and the walk neither crashes nor hangs.
TEST_P(Robustness, CheckReportsEveryTruncation) {
    const std::pair<std::string, Bytes> fixtures[] = {{"ship.mod", threeMeshMod()},
                                                      {"ship.lwo", EveryChunkLwo()}};
    for (const auto& [name, whole] : fixtures) {
        for (std::size_t len = 0; len < whole.size(); ++len) {
            if (!runs(len, whole.size())) continue;
            const std::string label = "check " + name + ", length " + std::to_string(len);
            TempDir dir;
            const Bytes cut = slice(whole, 0, len);
            dir.write(name, cut);
            RunResult r = command(dir, {"check", name}, label);
            ASSERT_FALSE(r.hung || r.crashed) << label;
            ASSERT_EQ(r.status, 1) << label;
            ASSERT_TRUE(r.out.starts_with(name + ": byte ") && r.out.ends_with("\n"))
                << label << "\n"
                << r.out;
            ASSERT_EQ(r.err, "") << label;
            ASSERT_EQ(dir.read(name), cut) << label;
        }
    }
}

// The sweeps' cases in process stand for the programs' runs: the same transcript, status and
// files, for a job that completes, one that fails and a command.
TEST(InProcess, RunsAsTheProgramsRun) {
    const Bytes mod = threeMeshMod();
    struct Case {
        Program program;
        std::string input;
        std::vector<std::string> args; // a command when not empty
        Bytes modBytes;
    };
    const Case cases[] = {
        {Program::Keelwright, "1\nship\n0\n4\n", {}, mod},
        {Program::Early, "2\nship\n4\n", {}, slice(mod, 0, 300)},
        {Program::Keelwright, "1\nship\n", {}, mod}, // ends at the end of input
        {Program::Keelwright, "", {"check", "ship.mod"}, slice(mod, 0, 300)},
        {Program::Keelwright, "", {"export", "ship.mod"}, mod},
    };
    for (const Case& c : cases) {
        TempDir inProcess, program;
        inProcess.write("ship.mod", c.modBytes);
        program.write("ship.mod", c.modBytes);
        const std::string label = c.args.empty() ? c.input : c.args[0];
        RunResult a = c.args.empty() ? RunMenuInProcess(c.program, inProcess, c.input, label)
                                     : RunCommandInProcess(inProcess, c.args, label);
        RunResult b =
            c.args.empty() ? RunProgram(c.program, program, c.input) : RunCommand(program, c.args);
        EXPECT_EQ(a.out, b.out) << label;
        EXPECT_EQ(a.status, b.status) << label;
        if (!c.args.empty()) {
            EXPECT_EQ(a.err, b.err) << label;
        }
        EXPECT_EQ(inProcess.files(), program.files()) << label;
    }
}

INSTANTIATE_TEST_SUITE_P(Sweeps, Robustness, ::testing::Values(Through::Process, Through::Programs),
                         [](const ::testing::TestParamInfo<Through>& p) {
                             return p.param == Through::Process ? "InProcess" : "ThroughPrograms";
                         });

} // namespace
