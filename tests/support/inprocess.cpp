#include "support/inprocess.h"

#include "app/app.h"
#include "cli/cli.h"
#include "early/early.h"
#include "app/console.h"
#include "fileio/fileio.h"
#include "model/model.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace kwtest {

namespace {

// Standard error as the test process had it, for the messages that end the process while a
// run has it pointed at a file of its own.
int testStderr() {
    // The copy is made on the first call, so that call has to come before descriptor 2 is
    // redirected; RunScope's constructor sees to it.
    static const int fd = dup(2);
    return fd;
}

// A plain array, so the crash handler can read it without allocating. A label longer than 511
// characters is cut, and an empty string means no run is armed.
char currentCase[512]; // what a crash or a hang names

// Uses write() rather than stdio because onCrash calls it from a signal handler, where the
// interrupted code may hold a stdio lock.
void say(const char* a, const char* b) {
    const int fd = testStderr();
    (void)!write(fd, a, std::strlen(a));
    (void)!write(fd, b, std::strlen(b));
    (void)!write(fd, "\n", 1);
}

void onCrash(int signal) {
    if (currentCase[0] != '\0') say("crashed in the run in process: ", currentCase);
    // With the default action back, the raised signal ends the process with the status of the real
    // crash.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Names the case on a crash, unless a sanitizer already watches the signal.
void watchCrashes() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
            struct sigaction old {};
            if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
                std::signal(s, onCrash);
        }
    });
}

// Ends the process when a run outlives its time.
class Watchdog {
  public:
    void arm(const std::string& label, int seconds) {
        std::lock_guard lock(mutex_);
        std::snprintf(currentCase, sizeof currentCase, "%s", label.c_str());
        deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        armed_ = true;
        if (!thread_.joinable()) thread_ = std::thread([this] { watch(); });
        wake_.notify_one();
    }
    // The watcher is not woken here: it sleeps on to the old deadline, finds armed_ false and
    // waits again.
    void disarm() {
        std::lock_guard lock(mutex_);
        armed_ = false;
        currentCase[0] = '\0';
    }

  private:
    [[noreturn]] void watch() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!armed_)
                wake_.wait(lock);
            else if (wake_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_ &&
                     std::chrono::steady_clock::now() >= deadline_) {
                say("hung in the run in process: ", currentCase);
                std::_Exit(1);
            }
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::chrono::steady_clock::time_point deadline_;
    bool armed_ = false;
    std::thread thread_;
};

Watchdog& watchdog() {
    static Watchdog* w = new Watchdog; // kept until the process ends, its thread with it
    return *w;
}

// A console source that types text, then ends.
kw::ConsoleSource typing(const std::string& text) {
    return [text, at = std::size_t{0}]() mutable {
        return at < text.size() ? static_cast<unsigned char>(text[at++]) : EOF;
    };
}

std::string readBack(std::FILE* f) {
    std::string s;
    std::rewind(f);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        s.append(buffer, n);
    return s;
}

// For one run: the folder as the working folder, standard output and error into files, the
// watchdog armed; all put back however the run ends.
class RunScope {
  public:
    RunScope(const TempDir& dir, const std::string& label, int timeoutSeconds) {
        watchCrashes();
        testStderr();
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) throw std::runtime_error("getcwd failed");
        cwd_ = cwd;
        std::fflush(stdout);
        std::fflush(stderr);
        out_ = std::tmpfile();
        err_ = std::tmpfile();
        savedOut_ = dup(1);
        savedErr_ = dup(2);
        if (!out_ || !err_ || savedOut_ < 0 || savedErr_ < 0 || dup2(fileno(out_), 1) < 0 ||
            dup2(fileno(err_), 2) < 0 || chdir(dir.path().c_str()) != 0)
            throw std::runtime_error("cannot set up a run in process");
        watchdog().arm(label, timeoutSeconds);
    }
    ~RunScope() {
        watchdog().disarm();
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(savedOut_, 1);
        dup2(savedErr_, 2);
        close(savedOut_);
        close(savedErr_);
        (void)!chdir(cwd_.c_str());
        if (out_) std::fclose(out_);
        if (err_) std::fclose(err_);
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

    void collect(RunResult& r) {
        std::fflush(stdout);
        std::fflush(stderr);
        r.out = readBack(out_);
        r.err = readBack(err_);
    }

  private:
    std::string cwd_;
    std::FILE* out_ = nullptr;
    std::FILE* err_ = nullptr;
    int savedOut_ = -1;
    int savedErr_ = -1;
};

} // namespace

RunResult RunMenuInProcess(Program program, const TempDir& dir, const std::string& input,
                           const std::string& label, int timeoutSeconds) {
    RunResult r;
    RunScope scope(dir, label, timeoutSeconds);
    r.status = program == Program::Keelwright ? kw::KeelwrightMenu(typing(input))
                                              : kw::early::EarlyMenu(typing(input));
    scope.collect(r);
    return r;
}

RunResult RunCommandInProcess(const TempDir& dir, const std::vector<std::string>& args,
                              const std::string& label, int timeoutSeconds) {
    RunResult r;
    RunScope scope(dir, label, timeoutSeconds);
    r.status = kw::cli::Run(args);
    scope.collect(r);
    return r;
}

} // namespace kwtest
