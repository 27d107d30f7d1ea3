// Jobs on the largest model, stopped by a signal at chosen moments: whatever the moment and
// the signal, the .mod is the earlier file or the complete new one, the .lwo files are
// unchanged, and the folder holds nothing else. On Linux the file being written has no name
// until the job completes, so this holds even for SIGKILL.
#include "support/builders.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>

using namespace kwtest;

namespace {

const std::string kAskRadius = "Enter the radius surrounding the ship.(0-100)\n";

enum class Expect { Earlier, New, Either };

// Where a run is stopped: after input is typed, the lines waited for in order, then delayMs.
struct Moment {
    const char* label;
    std::string input;
    std::vector<std::string> lines;
    int delayMs;
    Expect mod;
};

struct Job {
    std::map<std::string, Bytes> inputs; // the .lwo files, never changed
    Bytes earlierMod, newMod;
    std::vector<Moment> moments;
};

bool underLauncher() {
    const char* prefix = std::getenv("KW_RUN_PREFIX");
    return prefix && *prefix;
}

// Several delays after the last answer, to land in reading, working, writing and replacing.
void addDelays(std::vector<Moment>& moments, const std::string& input) {
    for (int ms : {0, 50, 150, 400})
        moments.push_back({"working", input, {}, ms, Expect::Either});
}

// The jobs, with the complete new .mod that each makes when it is left to finish.
const std::vector<Job>& jobs() {
    static const std::vector<Job> all = [] {
        const Bytes lwo = BandLwo(kMaxModelItems), edit = BandLwo(kMaxModelItems, 1.0f);
        const Bytes earlier = bytesOf({'e', 'a', 'r', 'l', 'i', 'e', 'r'});
        TempDir dir;
        dir.write("big.lwo", lwo);
        RunProgram(Program::Keelwright, dir, "3\nbig\n50\n4\n");
        const Bytes created = dir.read("big.mod");
        dir.write("edit.lwo", edit);
        RunProgram(Program::Keelwright, dir, "2\nedit\nbig\n4\n");
        const Bytes imported = dir.read("big.mod");

        Job create{{{"big.lwo", lwo}}, earlier, created, {}};
        create.moments.push_back({"at the radius question", "3\nbig\n", {kAskRadius}, 0, Expect::Earlier});
        addDelays(create.moments, "3\nbig\n50\n");
        create.moments.push_back({"after the job", "3\nbig\n50\n", {kAskRadius, "Choose one: "}, 0, Expect::New});

        Job import{{{"big.lwo", lwo}, {"edit.lwo", edit}}, created, imported, {}};
        const std::string answers = "2\nedit\nbig\n";
        import.moments.push_back({"as the import starts", answers, {"Successfully Opened big.mod.\n"}, 0, Expect::Either});
        import.moments.push_back({"at Import Completed", answers, {"Import Completed.\n"}, 0, Expect::Either});
        addDelays(import.moments, answers);
        import.moments.push_back({"after the job", answers, {"Import Completed.\n", "Choose one: "}, 0, Expect::New});
        return std::vector<Job>{create, import};
    }();
    return all;
}

// The jobs by their index in jobs(), named without building them.
const char* const kJobNames[] = {"CreateNewModel", "Import"};

struct Case {
    int job;
    int signal;
};

void PrintTo(const Case& c, std::ostream* os) { *os << kJobNames[c.job] << ", SIG" << sigabbrev_np(c.signal); }

class Interrupted : public testing::TestWithParam<Case> {};

TEST_P(Interrupted, LeavesTheEarlierModOrTheNewOneAndNothingElse) {
    // The moments are lines of output, which a Windows program under Wine shows only at its
    // end; CtrlCRemovesTheNamedFileBeingWritten covers it.
    if (underLauncher()) GTEST_SKIP() << "signals to a POSIX program";
    const Job& job = jobs()[std::size_t(GetParam().job)];
    const int signal = GetParam().signal;
    for (const Moment& m : job.moments) {
        SCOPED_TRACE(std::string(m.label) + ", " + std::to_string(m.delayMs) + " ms");
        TempDir dir;
        std::map<std::string, FileStamp> stamps;
        for (const auto& [name, bytes] : job.inputs) {
            dir.write(name, bytes);
            stamps[name] = Stamp(dir.file(name));
        }
        dir.write("big.mod", job.earlierMod);

        LiveProgram program(Program::Keelwright, dir);
        program.type(m.input);
        for (const std::string& line : m.lines) ASSERT_TRUE(program.waitFor(line)) << program.out();
        std::this_thread::sleep_for(std::chrono::milliseconds(m.delayMs));
        const int status = program.stop(signal);

        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        const Bytes mod = dir.read("big.mod");
        const bool earlier = mod == job.earlierMod, complete = mod == job.newMod;
        EXPECT_TRUE(m.mod == Expect::Earlier ? earlier : m.mod == Expect::New ? complete : earlier || complete)
            << "a .mod of " << mod.size() << " bytes";
        for (const auto& [name, stamp] : stamps) EXPECT_EQ(Stamp(dir.file(name)), stamp) << name;
        EXPECT_EQ(dir.files().size(), job.inputs.size() + 1);
        for (const auto& [name, bytes] : dir.files())
            EXPECT_TRUE(name == "big.mod" || job.inputs.count(name)) << name << " was left behind";
    }
}

std::string caseName(const testing::TestParamInfo<Case>& info) {
    return std::string(kJobNames[info.param.job]) + "_" + sigabbrev_np(info.param.signal);
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
                         testing::Values(Case{0, SIGINT}, Case{0, SIGTERM}, Case{0, SIGHUP}, Case{0, SIGKILL},
                                         Case{1, SIGINT}, Case{1, SIGTERM}, Case{1, SIGHUP}, Case{1, SIGKILL}),
                         caseName);

// Under Wine, SIGINT reaches a Windows program as Ctrl-C, through its console control
// handler. The file being written has a name there from the start of the job; the handler
// removes it.
TEST(InterruptedConsole, CtrlCRemovesTheNamedFileBeingWritten) {
    if (!underLauncher()) GTEST_SKIP() << "a Windows program under an emulator";
    const Bytes earlier = bytesOf({'e', 'a', 'r', 'l', 'i', 'e', 'r'});
    TempDir dir;
    dir.write("ship.lwo", BandLwo(3));
    dir.write("ship.mod", earlier);
    LiveProgram program(Program::Keelwright, dir);
    program.type("3\nship\n"); // then it waits for the radius
    auto named = [&] { return dir.files().size() == 3; };
    for (int i = 0; i < 4000 && !named(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(named()) << "the file being written never appeared";
    const int status = program.stop(SIGINT);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0xC000013A & 0xFF) << "STATUS_CONTROL_C_EXIT, as the emulator passes it on";
    EXPECT_EQ(dir.files(), (std::map<std::string, Bytes>{{"ship.lwo", BandLwo(3)}, {"ship.mod", earlier}}));
}

} // namespace
