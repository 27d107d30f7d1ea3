#include "support/run.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <stdexcept>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace kwtest {

namespace {

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void removeTree(const std::string& path) {
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            std::string full = path + "/" + name;
            struct stat st {};
            if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                chmod(full.c_str(), 0700);
                removeTree(full);
            } else {
                unlink(full.c_str());
            }
        }
        closedir(d);
    }
    rmdir(path.c_str());
}

std::string programPath(Program program) {
    const char* env =
        std::getenv(program == Program::Keelwright ? "KW_KEELWRIGHT" : "KW_KEELWRIGHT_EARLY");
    if (env && *env) return env;
    return program == Program::Keelwright ? KW_KEELWRIGHT_PATH : KW_EARLY_PATH;
}

} // namespace

TempDir::TempDir(const std::string& name) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kwtest-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    root_ = path_ = buf.data();
    if (!name.empty()) {
        path_ = root_ + "/" + name;
        if (mkdir(path_.c_str(), 0700) != 0) {
            removeTree(root_);
            throw std::runtime_error("mkdir " + path_ + " failed");
        }
    }
}

TempDir::~TempDir() {
    removeTree(root_);
}

void TempDir::write(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes TempDir::read(const std::string& name) const {
    std::string s = readWhole(file(name));
    return Bytes(s.begin(), s.end());
}

bool TempDir::exists(const std::string& name) const {
    struct stat st {};
    return stat(file(name).c_str(), &st) == 0;
}

std::map<std::string, Bytes> TempDir::files() const {
    std::map<std::string, Bytes> result;
    if (DIR* d = opendir(path_.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            struct stat st {};
            if (stat(file(name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                result[name] = read(name);
        }
        closedir(d);
    }
    return result;
}

namespace {
void collect(const std::string& root, const std::string& below,
             std::map<std::string, Bytes>& into) {
    std::string folder = below.empty() ? root : root + "/" + below;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            std::string relative = below.empty() ? name : below + "/" + name;
            struct stat st {};
            if (stat((root + "/" + relative).c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                collect(root, relative, into);
            } else if (S_ISREG(st.st_mode)) {
                std::string data = readWhole(root + "/" + relative);
                into[relative] = Bytes(data.begin(), data.end());
            }
        }
        closedir(d);
    }
}
} // namespace

std::map<std::string, Bytes> TempDir::tree() const {
    std::map<std::string, Bytes> result;
    collect(path_, "", result);
    return result;
}

void TempDir::makeFolder(const std::string& name) const {
    for (std::size_t at = name.find('/');; at = name.find('/', at + 1)) {
        mkdir(file(name.substr(0, at)).c_str(), 0755);
        if (at == std::string::npos) break;
    }
}

namespace {

// The command that starts one of our programs: through KW_RUN_PREFIX when that names a
// launcher. A tool (a program other than ours) is run as named, never through the launcher.
std::vector<std::string> commandFor(std::optional<Program> program, bool& throughLauncher) {
    std::vector<std::string> args;
    const char* prefix = std::getenv("KW_RUN_PREFIX");
    throughLauncher = program && prefix && *prefix;
    if (throughLauncher) {
        std::istringstream words(prefix);
        for (std::string w; words >> w;)
            args.push_back(w);
    }
    if (program) args.push_back(programPath(*program));
    return args;
}

[[noreturn]] void execute(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// Under an emulator a start costs more and the machine's other work can hold it up.
int scaled(int seconds, bool throughLauncher) {
    return seconds * (throughLauncher ? 4 : 1);
}

// Runs the program (or the tool args[0]) once with args in dir; standard error goes to its
// own file when keepErr.
RunResult runOnce(std::optional<Program> program, const TempDir& dir,
                  const std::vector<std::string>& programArgs, const std::string& input,
                  int timeoutSeconds, bool keepErr, bool& throughLauncher) {
    std::string inPath = dir.path() + "/../" + dir.path().substr(dir.path().rfind('/') + 1) + ".in";
    std::string outPath = inPath.substr(0, inPath.size() - 3) + ".out";
    std::string errPath = inPath.substr(0, inPath.size() - 3) + ".err";
    {
        std::ofstream in(inPath, std::ios::binary);
        in << input;
    }
    std::vector<std::string> args = commandFor(program, throughLauncher);
    args.insert(args.end(), programArgs.begin(), programArgs.end());

    pid_t pid = fork();
    if (pid == 0) {
        int in = open(inPath.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || chdir(dir.path().c_str()) != 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        if (keepErr) {
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err < 0) _exit(127);
            dup2(err, 2);
        }
        execute(args);
    }
    // A program that waits for input it will never get hangs for good.
    const auto limit = std::chrono::seconds(scaled(timeoutSeconds, throughLauncher));
    const auto start = std::chrono::steady_clock::now();
    RunResult result;
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() - start >= limit) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.hung = true;
            break;
        }
        usleep(5000);
    }
    if (!result.hung) {
        if (WIFEXITED(status))
            result.status = WEXITSTATUS(status);
        else
            result.crashed = true;
    }
    result.out = readWhole(outPath);
    if (keepErr) {
        // Standard error is in text mode on Windows.
        result.err = readWhole(errPath);
        std::erase(result.err, '\r');
        unlink(errPath.c_str());
    }
    unlink(inPath.c_str());
    unlink(outPath.c_str());
    return result;
}

// Attempts at a run through the launcher. Wine, on a loaded machine, now and then ends a
// program's start with status 1 before the program runs, having printed nothing, or fails
// in its own Linux loader as it ends ("Inconsistency detected by ld.so", status 127).
constexpr int kLauncherAttempts = 3;
constexpr int kLauncherLoaderStatus = 127;

// Our programs never end with status 1 in silence: a failed job and a check that finds
// something both say so; and no program of ours ends with status 127. Through the launcher,
// such an end is the launcher's failure, and the run is made again; started directly, the
// result stands.
RunResult run(std::optional<Program> program, const TempDir& dir,
              const std::vector<std::string>& programArgs, const std::string& input,
              int timeoutSeconds, bool keepErr) {
    for (int attempt = 1;; ++attempt) {
        bool throughLauncher = false;
        RunResult result =
            runOnce(program, dir, programArgs, input, timeoutSeconds, keepErr, throughLauncher);
        const bool failedStart =
            throughLauncher && result.status == 1 && result.out.empty() && result.err.empty();
        const bool failedLoader = throughLauncher && result.status == kLauncherLoaderStatus;
        if (!(failedStart || failedLoader) || attempt == kLauncherAttempts) return result;
    }
}

} // namespace

RunResult RunProgram(Program program, const TempDir& dir, const std::string& input,
                     int timeoutSeconds) {
    return run(program, dir, {}, input, timeoutSeconds, false);
}

RunResult RunCommand(const TempDir& dir, const std::vector<std::string>& args,
                     const std::string& input, int timeoutSeconds) {
    return run(Program::Keelwright, dir, args, input, timeoutSeconds, true);
}

RunResult RunTool(const TempDir& dir, const std::vector<std::string>& args, int timeoutSeconds) {
    return run(std::nullopt, dir, args, "", timeoutSeconds, true);
}

std::string FindTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

LiveProgram::LiveProgram(Program program, const TempDir& dir,
                         const std::vector<std::string>& programArgs) {
    // A program that has ended refuses what is typed: the write fails instead of ending us.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args = commandFor(program, launcher_);
    args.insert(args.end(), programArgs.begin(), programArgs.end());
    int in[2], out[2] = {-1, -1};
    if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for the program's input");
    // A terminal makes the C library show each line as it is printed. An emulator draws a
    // console of its own on a terminal: there the output goes through a pipe and shows at
    // the end.
    std::string terminal;
    if (launcher_) {
        if (pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe for the program's output");
        output_ = out[0];
    } else {
        output_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (output_ < 0 || grantpt(output_) != 0 || unlockpt(output_) != 0)
            throw std::runtime_error("no terminal for the program");
        terminal = ptsname(output_);
    }
    pid_ = fork();
    if (pid_ == 0) {
        int outFd = launcher_ ? out[1] : open(terminal.c_str(), O_RDWR | O_NOCTTY);
        if (outFd < 0 || chdir(dir.path().c_str()) != 0) _exit(127);
        if (!launcher_) {
            termios raw{};
            tcgetattr(outFd, &raw);
            cfmakeraw(&raw); // the bytes as written, no carriage returns added
            tcsetattr(outFd, TCSANOW, &raw);
        }
        dup2(in[0], 0);
        dup2(outFd, 1);
        dup2(outFd, 2); // the command line's progress
        // The program meets the signals as a user's shell would leave them.
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            std::signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execute(args);
    }
    close(in[0]);
    if (out[1] >= 0) close(out[1]);
    input_ = in[1];
}

LiveProgram::~LiveProgram() {
    if (pid_ > 0) stop(SIGKILL);
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
}

void LiveProgram::type(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t put = write(input_, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return; // the program has ended
        done += std::size_t(put);
    }
}

int LiveProgram::readSome(int timeoutMs) {
    pollfd p{output_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return 0;
    char buf[4096];
    ssize_t got = read(output_, buf, sizeof buf);
    if (got < 0 && errno == EINTR) return 0;
    if (got <= 0) return -1; // EIO once the program has closed its side
    out_.append(buf, std::size_t(got));
    return int(got);
}

bool LiveProgram::waitFor(const std::string& text, int timeoutSeconds) {
    const auto limit =
        std::chrono::steady_clock::now() + std::chrono::seconds(scaled(timeoutSeconds, launcher_));
    for (;;) {
        std::size_t at = out_.find(text, seen_);
        if (at != std::string::npos) {
            seen_ = at + text.size();
            return true;
        }
        if (std::chrono::steady_clock::now() >= limit || readSome(50) < 0) return false;
    }
}

int LiveProgram::stop(int signal, int timeoutSeconds) {
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    const auto limit =
        std::chrono::steady_clock::now() + std::chrono::seconds(scaled(timeoutSeconds, launcher_));
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
        if (std::chrono::steady_clock::now() >= limit) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        readSome(5); // what it prints on its way out
    }
    while (readSome(0) > 0) {
    }
    pid_ = -1;
    return status;
}

std::string Menu(Program program) {
    if (program == Program::Keelwright)
        return "Choose one: \n1. MOD to LWO?\n2. Import modified model into MOD file?\n"
               "3. Create New Model?\n4. Exit Program?\n";
    return "Choose one: \n1. keelwright?\n2. MOD to LWO?\n3. Import modified model into MOD file?\n"
           "4. Exit Program?\n";
}

FileStamp Stamp(const std::string& path) {
    FileStamp s;
    std::string data = readWhole(path);
    s.bytes.assign(data.begin(), data.end());
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return s;
}

std::string ProgramPath(Program program) {
    return programPath(program);
}

bool RunningAsRoot() {
    return geteuid() == 0;
}

bool WindowsPrograms() {
    return programPath(Program::Keelwright).ends_with(".exe");
}

} // namespace kwtest
