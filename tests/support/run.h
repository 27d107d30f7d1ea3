// Running the built programs as a user would: in a fresh folder, answers typed on standard
// input, output and the files left behind compared afterwards.
#pragma once

#include "support/bytes.h"

#include <map>
#include <string>
#include <vector>

namespace kwtest {

enum class Program { Keelwright, Early };

// A fresh folder under the system's temporary folder, removed with everything in it. Given a
// name, the folder has exactly that name, inside a fresh folder of its own.
class TempDir {
  public:
    explicit TempDir(const std::string& name = "");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const Bytes& bytes) const;
    Bytes read(const std::string& name) const;
    bool exists(const std::string& name) const;
    // Every regular file in the folder, by name.
    std::map<std::string, Bytes> files() const;
    // Every regular file in the folder and the folders below, by path from the folder.
    std::map<std::string, Bytes> tree() const;
    // Makes a folder (and the folders above it) inside this one.
    void makeFolder(const std::string& name) const;

  private:
    std::string root_; // what the destructor removes
    std::string path_;
};

struct RunResult {
    std::string out;
    std::string err; // RunCommand only; carriage returns dropped

    int status = -1; // exit status, or -1 when the program did not end by itself
    bool hung = false;
    bool crashed = false;
};

// The program a run starts (KW_KEELWRIGHT or KW_KEELWRIGHT_EARLY when set), for a test that
// starts it through a tool of its own (as another user, under a limit).
std::string ProgramPath(Program program);

// Starts the program in dir with input on its standard input. The program to run comes
// from the build, or from KW_KEELWRIGHT / KW_KEELWRIGHT_EARLY; KW_RUN_PREFIX names a
// command to start it through (an emulator, for instance).
RunResult RunProgram(Program program, const TempDir& dir, const std::string& input,
                     int timeoutSeconds = 60);

// Runs keelwright with arguments in dir, input on its standard input, and keeps its
// standard error apart.
RunResult RunCommand(const TempDir& dir, const std::vector<std::string>& args,
                     const std::string& input = "", int timeoutSeconds = 60);

// Runs another program (args[0], found on PATH) in dir, with nothing on its standard input
// and its standard error kept apart.
RunResult RunTool(const TempDir& dir, const std::vector<std::string>& args,
                  int timeoutSeconds = 60);

// The path of an executable of that name on PATH, or an empty string.
std::string FindTool(const std::string& name);

// A program started in dir with args, a pipe on its standard input and a terminal for its
// output and errors (so that it shows each line as it prints it; a pipe under KW_RUN_PREFIX,
// and the output then shows only at the end): a test types answers, waits for lines and
// stops the program at the moment it chooses.
class LiveProgram {
  public:
    LiveProgram(Program program, const TempDir& dir, const std::vector<std::string>& args = {});
    ~LiveProgram(); // a program still running is killed
    LiveProgram(const LiveProgram&) = delete;
    LiveProgram& operator=(const LiveProgram&) = delete;

    void type(const std::string& text);
    // Waits until text appears in the output after what earlier waits found; false when
    // the program ends or timeoutSeconds pass first.
    bool waitFor(const std::string& text, int timeoutSeconds = 60);
    // Sends signal, waits for the program to end and returns its wait status (the program is
    // killed outright when it has not ended after timeoutSeconds).
    int stop(int signal, int timeoutSeconds = 60);
    const std::string& out() const { return out_; }

  private:
    int readSome(int timeoutMs); // bytes read, 0 for none yet, -1 at the end of the output
    int pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string out_;
    std::size_t seen_ = 0;
    bool launcher_ = false;
};

// The menu as each program prints it.
std::string Menu(Program program);

// File contents and modification time, to show that a file was left alone.
struct FileStamp {
    Bytes bytes;
    long long mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp Stamp(const std::string& path);

bool RunningAsRoot();

// True when the programs under test are the Windows builds (KW_KEELWRIGHT names an .exe).
bool WindowsPrograms();

} // namespace kwtest
