// Jobs on the largest model, stopped by a signal at chosen moments, from the menus of both
// programs and from the command line: whatever the moment and the signal, the .mod is the
// earlier file or the complete new one, the .lwo files are unchanged, and the folder holds
// nothing else. On Linux the file being written has no name until the job completes, so this
// holds even for SIGKILL, but for one instant: the finished file is given a name beside
// big.mod and then moved over it, two calls that a kill cannot be held off between. A
// SIGKILL that lands there leaves the complete new .mod under that name and the earlier
// big.mod in place, as the README says.
//
// No moment is timed: a moment is a line the program has shown (and, for the answers that
// start a job, a few pauses after it), and only where the program is waiting for an answer
// is the outcome fixed. Elsewhere the machine's load decides where in the job the signal
// lands, and either outcome is right.
#include "support/builders.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kwtest;

namespace {

const std::string kAskRadius = "Enter the radius surrounding the ship.(0-100)\n";
const std::string kVertexNormals = "Calculating vertex normals for 65535 polygons . . .\n";

enum class Front { Menu, Early, CommandLine };
enum class Work { Create, Import };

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
    Program program = Program::Keelwright;
    std::vector<std::string> args;       // the command line's, none for a menu
    std::map<std::string, Bytes> inputs; // the .lwo files, never changed
    Bytes earlierMod, newMod;
    std::vector<Moment> moments;
};

bool underLauncher() {
    const char* prefix = std::getenv("KW_RUN_PREFIX");
    return prefix && *prefix;
}

const Bytes& bigLwo() {
    static const Bytes lwo = BandLwo(kMaxModelItems);
    return lwo;
}
const Bytes& editLwo() {
    static const Bytes lwo = BandLwo(kMaxModelItems, 1.0f);
    return lwo;
}

// The menu answers or the command line that does the work, and the lines it shows on its way
// (the command line shows them with --verbose).
struct Script {
    std::string answersToTheJob; // up to the last question before the job works
    std::string lastAnswer;
    std::vector<std::string> args;
    std::vector<std::string> progress;
};

Script scriptFor(Front front, Work work) {
    const bool early = front == Front::Early;
    Script s;
    if (work == Work::Create) {
        s.answersToTheJob = early ? "1\nbig\n" : "3\nbig\n";
        s.lastAnswer = "50\n";
        s.args = {"create", "--radius", "50", "--verbose", "big.lwo"};
        s.progress = {"Creating MDLS section", kVertexNormals};
    } else {
        s.answersToTheJob = early ? "3\nedit\nbig\n" : "2\nedit\nbig\n";
        s.args = {"import", "--verbose", "edit.lwo", "big.mod"};
        s.progress = {"Successfully Opened big.mod.\n", "Import Completed.\n", kVertexNormals};
    }
    if (front != Front::CommandLine) s.args.clear();
    return s;
}

// Runs the job to its end in a folder holding files and returns the .mod it leaves.
Bytes completed(Front front, Work work, const std::map<std::string, Bytes>& files) {
    const Script s = scriptFor(front, work);
    TempDir dir;
    for (const auto& [name, bytes] : files)
        dir.write(name, bytes);
    const Program program = front == Front::Early ? Program::Early : Program::Keelwright;
    if (front == Front::CommandLine)
        RunCommand(dir, s.args);
    else
        RunProgram(program, dir, s.answersToTheJob + s.lastAnswer + "4\n");
    return dir.read("big.mod");
}

// The job with the complete new .mod that it makes when it is left to finish; an import
// starts from the model the same front end created.
Job jobFor(Front front, Work work) {
    const Script s = scriptFor(front, work);
    Job job;
    job.program = front == Front::Early ? Program::Early : Program::Keelwright;
    job.args = s.args;
    job.inputs = {{"big.lwo", bigLwo()}};
    job.earlierMod = bytesOf({'e', 'a', 'r', 'l', 'i', 'e', 'r'});
    if (work == Work::Import) {
        job.earlierMod = completed(front, Work::Create, job.inputs);
        job.inputs["edit.lwo"] = editLwo();
    }
    std::map<std::string, Bytes> start = job.inputs;
    start["big.mod"] = job.earlierMod;
    job.newMod = completed(front, work, start);

    const std::string answers = front == Front::CommandLine ? "" : s.answersToTheJob + s.lastAnswer;
    if (front != Front::CommandLine && !s.lastAnswer.empty())
        job.moments.push_back(
            {"at the last question", s.answersToTheJob, {kAskRadius}, 0, Expect::Earlier});
    // Right after the last answer: reading the files.
    job.moments.push_back({"reading", answers, {}, 0, Expect::Either});
    std::vector<std::string> shown;
    for (const std::string& line : s.progress) {
        shown.push_back(line);
        job.moments.push_back({"at a progress line", answers, shown, 0, Expect::Either});
    }
    // Right after the last line the file is written and takes its place.
    for (int ms : {5, 20})
        job.moments.push_back({"writing", answers, shown, ms, Expect::Either});
    if (front != Front::CommandLine) {
        shown.push_back("Choose one: ");
        job.moments.push_back({"after the job", answers, shown, 0, Expect::New});
    }
    return job;
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGKILL};

struct Case {
    Front front;
    Work work;
    int signal; // 0: each moment takes the next of kSignals
};

const char* nameOf(Front f) {
    return f == Front::Menu ? "Menu" : f == Front::Early ? "EarlyMenu" : "CommandLine";
}

std::string caseName(const Case& c) {
    return std::string(nameOf(c.front)) + (c.work == Work::Create ? "_Create_" : "_Import_") +
           (c.signal ? sigabbrev_np(c.signal) : "EachSignalInTurn");
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << caseName(c);
}

class Interrupted : public testing::TestWithParam<Case> {};

TEST_P(Interrupted, LeavesTheEarlierModOrTheNewOneAndNothingElse) {
    // The moments are lines of output, which a Windows program under Wine shows only at its
    // end; CtrlCRemovesTheNamedFileBeingWritten covers it.
    if (underLauncher()) GTEST_SKIP() << "signals to a POSIX program";
    const Job job = jobFor(GetParam().front, GetParam().work);
    std::size_t turn = 0;
    for (const Moment& m : job.moments) {
        const int signal =
            GetParam().signal ? GetParam().signal : kSignals[turn++ % std::size(kSignals)];
        SCOPED_TRACE(std::string(m.label) + ", " + std::to_string(m.lines.size()) + " lines, " +
                     std::to_string(m.delayMs) + " ms, SIG" + sigabbrev_np(signal));
        TempDir dir;
        std::map<std::string, FileStamp> stamps;
        for (const auto& [name, bytes] : job.inputs) {
            dir.write(name, bytes);
            stamps[name] = Stamp(dir.file(name));
        }
        dir.write("big.mod", job.earlierMod);

        LiveProgram program(job.program, dir, job.args);
        program.type(m.input);
        for (const std::string& line : m.lines)
            ASSERT_TRUE(program.waitFor(line)) << program.out();
        std::this_thread::sleep_for(std::chrono::milliseconds(m.delayMs));
        const int status = program.stop(signal);

        // The command line may have completed before the signal came.
        const bool ended = !job.args.empty() && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!ended) {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), signal);
        }
        const Bytes mod = dir.read("big.mod");
        const bool earlier = mod == job.earlierMod, complete = mod == job.newMod;
        EXPECT_TRUE(ended                      ? complete
                    : m.mod == Expect::Earlier ? earlier
                    : m.mod == Expect::New     ? complete
                                               : earlier || complete)
            << "a .mod of " << mod.size() << " bytes";
        for (const auto& [name, stamp] : stamps)
            EXPECT_EQ(Stamp(dir.file(name)), stamp) << name;
        for (const auto& [name, bytes] : dir.files()) {
            if (name == "big.mod" || job.inputs.count(name)) continue;
            const bool killedInTheInstant =
                signal == SIGKILL && !ended && earlier && bytes == job.newMod &&
                name.size() == std::string("big.mod.kw-XXXXXX").size() &&
                name.starts_with("big.mod.kw-");
            EXPECT_TRUE(killedInTheInstant) << name << " was left behind";
        }
    }
}

// Every signal at every moment from the menu; the command line and keelwright-early write
// through the same file layer and take the signals in turn.
std::vector<Case> cases() {
    std::vector<Case> all;
    for (Work work : {Work::Create, Work::Import}) {
        for (int signal : kSignals)
            all.push_back({Front::Menu, work, signal});
        all.push_back({Front::CommandLine, work, 0});
        all.push_back({Front::Early, work, 0});
    }
    return all;
}

std::string paramName(const testing::TestParamInfo<Case>& param) {
    return caseName(param.param);
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, testing::ValuesIn(cases()), paramName);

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
    for (int i = 0; i < 4000 && !named(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(named()) << "the file being written never appeared";
    const int status = program.stop(SIGINT);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0xC000013A & 0xFF)
        << "STATUS_CONTROL_C_EXIT, as the emulator passes it on";
    // The handler marks the file for deletion while the job's thread still holds it open; it
    // goes when its last handle closes. Windows closes a process's handles before its end is
    // seen; the emulator's server closes them a moment after its POSIX process has ended.
    const std::map<std::string, Bytes> left{{"ship.lwo", BandLwo(3)}, {"ship.mod", earlier}};
    for (int i = 0; i < 200 && dir.files() != left; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(dir.files(), left);
}

} // namespace

// ---- a job of several files, killed at any moment --------------------------------------------
// Every export that writes several files (and the menu's MOD to LWO) is killed outright at
// random moments spread from its start to past its end. A kill cannot be caught, so what it
// leaves is what the disk held at that moment: the outputs have no name until all are written,
// and each then takes its own in one step. A new output is linked straight to its name and never
// has another, so a folder without earlier outputs holds nothing but finished outputs; an output
// that replaces an earlier file is named beside it and moved over it at once, and a kill between
// those two calls may leave that one file under its temporary name, complete.

namespace {

// Three meshes of many points, so that the job takes some milliseconds, most of them writing.
Bytes threeBigMeshes(int meshes) {
    ModSpec layout;
    layout.strings = {"hull"};
    layout.materials = {{3, {1, 2, 3, 0}, 1}, {5, {4, 5, 6, 0}, 1}};
    for (int i = 0; i < meshes; ++i)
        layout.meshes.push_back(FanMesh(12000, float(i), std::uint16_t(i % 2)));
    return BuildMod(layout);
}

struct ManyFiles {
    const char* name;
    int meshes;
    std::vector<std::string> args; // none: the menu's MOD to LWO
};

// Starts keelwright in dir (its output dropped, standard input read from inputPath), kills it
// after delay unless delay is negative, and returns its wait status.
int runAndKill(const TempDir& dir, const std::vector<std::string>& args,
               const std::string& inputPath, std::chrono::microseconds delay) {
    std::vector<std::string> command = {ProgramPath(Program::Keelwright)};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : command)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(inputPath.c_str(), O_RDONLY), none = open("/dev/null", O_WRONLY);
        if (in < 0 || none < 0 || chdir(dir.path().c_str()) != 0) _exit(127);
        dup2(in, 0);
        dup2(none, 1);
        dup2(none, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (delay.count() >= 0) {
        std::this_thread::sleep_for(delay);
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

void PrintTo(const ManyFiles& c, std::ostream* os) {
    *os << c.name;
}

class KilledWhileWriting : public testing::TestWithParam<ManyFiles> {};

TEST_P(KilledWhileWriting, LeavesEachOutputOldOrCompleteAndNoTemporaryFileOfANewOne) {
    if (underLauncher()) GTEST_SKIP() << "signals to a POSIX program";
    const ManyFiles& c = GetParam();
    const Bytes mod = threeBigMeshes(c.meshes);
    TempDir dir, aside;
    aside.write("menu.in", text("1\nship\n0\n4\n"));
    const std::string input = aside.file("menu.in");
    dir.write("ship.mod", mod);
    const FileStamp modStamp = Stamp(dir.file("ship.mod"));

    // The complete outputs, and how long the whole job takes. The menu ends with status 1 when
    // it is left, as it always does.
    const int endStatus = c.args.empty() ? 1 : 0;
    std::map<std::string, Bytes> fresh;
    std::chrono::microseconds longest{0};
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const int status = runAndKill(dir, c.args, input, std::chrono::microseconds(-1));
        longest = std::max(longest, std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - start));
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == endStatus) << status;
        fresh = dir.files();
        fresh.erase("ship.mod");
        for (const auto& [name, bytes] : fresh)
            std::remove(dir.file(name).c_str());
    }
    ASSERT_GE(fresh.size(), c.meshes > 1 ? 3u : 2u);
    std::map<std::string, Bytes> earlier;
    for (const auto& [name, bytes] : fresh)
        earlier[name] = text("earlier " + name);

    // Kills alternate between a folder without the outputs and one with earlier ones.
    constexpr int kKills = 150;
    std::mt19937 random(std::hash<std::string>{}(c.name));
    std::uniform_int_distribution<long long> moment(0, longest.count() * 5 / 4);
    int before = 0, between = 0, after = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const bool replacing = kill % 2 == 1;
        for (const auto& [name, bytes] : dir.files())
            if (name != "ship.mod") std::remove(dir.file(name).c_str());
        if (replacing)
            for (const auto& [name, bytes] : earlier)
                dir.write(name, bytes);
        const std::chrono::microseconds delay(moment(random));
        SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(delay.count()) +
                     " us of " + std::to_string(longest.count()) +
                     (replacing ? ", replacing" : ", new files"));
        const int status = runAndKill(dir, c.args, input, delay);
        const bool completed = WIFEXITED(status) && WEXITSTATUS(status) == endStatus;
        ASSERT_TRUE(completed || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) << status;

        std::map<std::string, Bytes> left = dir.files();
        ASSERT_EQ(left["ship.mod"], mod);
        left.erase("ship.mod");
        std::size_t renewed = 0;
        for (const auto& [name, bytes] : fresh) {
            auto at = left.find(name);
            const bool isNew = at != left.end() && at->second == bytes;
            const bool isOld =
                replacing ? at != left.end() && at->second == earlier[name] : at == left.end();
            EXPECT_TRUE(isNew || isOld)
                << name << (at == left.end() ? " is missing" : " is neither old nor new");
            if (completed) {
                EXPECT_TRUE(isNew) << name << " after the job completed";
            }
            renewed += isNew;
            if (at != left.end()) left.erase(at);
        }
        (renewed == 0 ? before : renewed == fresh.size() ? after : between)++;
        // What remains are temporary files: none for new outputs, nor after the job; at most
        // the one caught between its two calls when replacing.
        if (!replacing || completed) {
            EXPECT_TRUE(left.empty()) << left.begin()->first << " was left behind";
            continue;
        }
        EXPECT_LE(left.size(), 1u);
        for (const auto& [temp, bytes] : left) {
            const std::string target = temp.substr(0, temp.rfind(".kw-"));
            const bool inTheInstant = temp.size() == target.size() + 10 && fresh.count(target) &&
                                      bytes == fresh[target] && dir.read(target) == earlier[target];
            EXPECT_TRUE(inTheInstant) << temp << " was left behind";
        }
    }
    EXPECT_EQ(Stamp(dir.file("ship.mod")), modStamp);
    std::printf(
        "%s: %d kills before any output was named, %d while they were, %d after (job %lld us)\n",
        c.name, before, between, after, static_cast<long long>(longest.count()));
}

const ManyFiles kManyFiles[] = {
    {"ExportLwo", 3, {"export", "--format", "lwo", "ship.mod"}},
    {"ExportObj", 3, {"export", "--format", "obj", "ship.mod"}},
    {"ExportGltf", 3, {"export", "--format", "gltf", "ship.mod"}},
    {"ExportGlb", 3, {"export", "--format", "glb", "ship.mod"}},
    {"ExportOneMeshGltf", 1, {"export", "--format", "gltf", "ship.mod"}},
    {"MenuModToLwo", 3, {}},
};

INSTANTIATE_TEST_SUITE_P(Exports, KilledWhileWriting, testing::ValuesIn(kManyFiles),
                         [](const testing::TestParamInfo<ManyFiles>& p) {
                             return std::string(p.param.name);
                         });

} // namespace
