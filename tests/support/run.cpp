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
#include <sys/stat.h>
#include <sys/wait.h>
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
            struct stat st{};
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
    const char* env = std::getenv(program == Program::Keelwright ? "KW_KEELWRIGHT" : "KW_KEELWRIGHT_EARLY");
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

TempDir::~TempDir() { removeTree(root_); }

void TempDir::write(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes TempDir::read(const std::string& name) const {
    std::string s = readWhole(file(name));
    return Bytes(s.begin(), s.end());
}

bool TempDir::exists(const std::string& name) const {
    struct stat st{};
    return stat(file(name).c_str(), &st) == 0;
}

std::map<std::string, Bytes> TempDir::files() const {
    std::map<std::string, Bytes> result;
    if (DIR* d = opendir(path_.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            struct stat st{};
            if (stat(file(name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) result[name] = read(name);
        }
        closedir(d);
    }
    return result;
}

namespace {
void collect(const std::string& root, const std::string& below, std::map<std::string, Bytes>& into) {
    std::string folder = below.empty() ? root : root + "/" + below;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            std::string relative = below.empty() ? name : below + "/" + name;
            struct stat st{};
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
    for (std::size_t at = name.find('/'); ; at = name.find('/', at + 1)) {
        mkdir(file(name.substr(0, at)).c_str(), 0755);
        if (at == std::string::npos) break;
    }
}

namespace {

// Runs the program with args in dir; standard error goes to its own file when keepErr.
// A tool (a program other than ours) is run as named, never through the launcher.
RunResult run(std::optional<Program> program, const TempDir& dir, const std::vector<std::string>& programArgs,
              const std::string& input, int timeoutSeconds, bool keepErr) {
    std::string inPath = dir.path() + "/../" + dir.path().substr(dir.path().rfind('/') + 1) + ".in";
    std::string outPath = inPath.substr(0, inPath.size() - 3) + ".out";
    std::string errPath = inPath.substr(0, inPath.size() - 3) + ".err";
    {
        std::ofstream in(inPath, std::ios::binary);
        in << input;
    }
    std::vector<std::string> args;
    const char* prefix = std::getenv("KW_RUN_PREFIX");
    const bool throughLauncher = program && prefix && *prefix;
    if (throughLauncher) {
        std::istringstream words(prefix);
        for (std::string w; words >> w;) args.push_back(w);
    }
    if (program) args.push_back(programPath(*program));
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
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // Under an emulator a start costs more and the machine's other work can hold it up;
    // a program that waits for input it will never get still hangs for good.
    const auto limit = std::chrono::seconds(timeoutSeconds * (throughLauncher ? 4 : 1));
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
        if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
        else result.crashed = true;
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

} // namespace

RunResult RunProgram(Program program, const TempDir& dir, const std::string& input, int timeoutSeconds) {
    return run(program, dir, {}, input, timeoutSeconds, false);
}

RunResult RunCommand(const TempDir& dir, const std::vector<std::string>& args, const std::string& input,
                     int timeoutSeconds) {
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
    struct stat st{};
    if (stat(path.c_str(), &st) == 0)
        s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return s;
}

bool RunningAsRoot() { return geteuid() == 0; }

bool WindowsPrograms() { return programPath(Program::Keelwright).ends_with(".exe"); }

} // namespace kwtest
