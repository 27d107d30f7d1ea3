// Checks of the Win32 file layer that need a Windows system (run under Wine in CI):
// the system's text for an error in UTF-8, the arguments in UTF-8, the sharing of the files
// a job holds, and the replacement of a created file only when its job completes.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "app/console.h"
#include "fileio/fileio.h"
#include "fileio/platform.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok) ++failures;
}

bool opensForWriting(const char* path) {
    HANDLE f = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    CloseHandle(f);
    return true;
}

bool opensForReading(const char* path) {
    HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    CloseHandle(f);
    return true;
}

std::string contents(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool isUtf8(const std::string& text) {
    return text.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                               static_cast<int>(text.size()), nullptr, 0) > 0;
}

} // namespace

int main(int argc, char** argv) {
    kw::MenuListener listener; // what the file layer says is printed, as the menus print it
    kw::Report report(&listener, kw::Words::Menu);
    // The system's words for a missing file and for a folder opened as a file, as the
    // system words them, in UTF-8 (under Wine, run once in French to have letters beyond
    // ASCII in them).
    kw::FilePtr missing = kw::OpenInputFile(report, "no-such-file.lwo", kw::Share::Read);
    check(!missing, "a missing file is not opened");
    std::string text = kw::platform::LastErrorText();
    check(!text.empty() && text.back() == '\n', "the system has words for the error");
    check(isUtf8(text), "the system's words come as UTF-8");
    std::printf("system text: [");
    kw::ReportLastError(report);
    std::printf("]\n");
    kw::FilePtr folder = kw::OpenInputFile(report, ".", kw::Share::Read);
    check(!folder, "a folder is not opened as a file");
    check(isUtf8(kw::platform::LastErrorText()), "the system's words come as UTF-8");
    std::printf("system text: [");
    kw::ReportLastError(report);
    std::printf("]\n");

    // Started with one argument beyond ASCII: the arguments come as UTF-8, whatever the
    // ANSI code page.
    if (argc > 1) {
        std::vector<std::string> args = kw::platform::Arguments(argc, argv);
        check(args.size() == 2 && args[1] == "Gr\xC3\xB6\xC3\x9F"
                                             "e",
              "the arguments come as UTF-8");
    }

    { std::ofstream("held.lwo", std::ios::binary) << "FORMdata"; }
    {
        kw::FilePtr held =
            kw::OpenInputFile(report, "held.lwo", kw::Share::Read, kw::InputAccess::AsIfWritten);
        check(held != nullptr, "an existing file is opened");
        check(!opensForWriting("held.lwo"),
              "a file held shared for reading refuses a second writer");
        check(opensForReading("held.lwo"), "a file held shared for reading lets readers in");
        kw::CommitFiles(report, {held.get()});
    }
    check(opensForWriting("held.lwo"), "the file is free again after the job");

    { std::ofstream("ship.mod", std::ios::binary) << "old"; }
    {
        kw::FilePtr created = kw::CreateNewFile(report, "ship.mod", kw::Share::None);
        check(created != nullptr, "a file is created beside an earlier one");
        kw::WriteTag(*created, "MDLS");
        check(contents("ship.mod") == "old", "the earlier file is whole while the job runs");
        kw::CommitFiles(report, {created.get()});
    }
    check(contents("ship.mod") == "MDLS", "the created file replaces it when the job completes");
    {
        kw::FilePtr dropped = kw::CreateNewFile(report, "ship.mod", kw::Share::None);
        kw::WriteTag(*dropped, "XXXX");
        kw::AbandonFile(dropped.get());
    }
    check(contents("ship.mod") == "MDLS", "a dropped job leaves the file as it was");
    DeleteFileA("held.lwo");
    DeleteFileA("ship.mod");
    return failures == 0 ? 0 : 1;
}
