// Win32 implementation of the platform layer.
#include "fileio/platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>

namespace kw::platform {

namespace {

// The error of the last call that failed here, kept apart from later calls that succeed; each
// thread's own, as the system keeps its last error.
thread_local DWORD savedError = 0;

bool fail() {
    savedError = GetLastError();
    return false;
}

HANDLE native(Handle h) {
    return reinterpret_cast<HANDLE>(h.value);
}

// UTF-8 as UTF-16. With MB_ERR_INVALID_CHARS in flags, bytes that are not UTF-8 make it fail;
// without, they become U+FFFD.
bool widen(const char* text, std::size_t count, DWORD flags, std::wstring& wide) {
    wide.clear();
    if (count == 0) return true;
    if (count > 0x7FFFFFFFu) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    const int size = static_cast<int>(count);
    int length = MultiByteToWideChar(CP_UTF8, flags, text, size, nullptr, 0);
    if (length <= 0) return false;
    wide.resize(static_cast<std::size_t>(length));
    return MultiByteToWideChar(CP_UTF8, flags, text, size, wide.data(), length) == length;
}

// Names are UTF-8 inside the program and UTF-16 for the system, whatever the ANSI code
// page: every name goes through the wide calls. False, with the system's error for it,
// when the bytes are not UTF-8.
bool toWide(const std::string& name, std::wstring& wide) {
    return widen(name.data(), name.size(), MB_ERR_INVALID_CHARS, wide) ? true : fail();
}

// UTF-16 from the system as UTF-8; a lone surrogate becomes U+FFFD.
std::string toUtf8(const wchar_t* wide, std::size_t count) {
    std::string text;
    if (count == 0 || count > 0x7FFFFFFFu) return text;
    const int size = static_cast<int>(count);
    int length = WideCharToMultiByte(CP_UTF8, 0, wide, size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return text;
    text.resize(static_cast<std::size_t>(length));
    if (WideCharToMultiByte(CP_UTF8, 0, wide, size, text.data(), length, nullptr, nullptr) !=
        length)
        text.clear();
    return text;
}

HANDLE openWide(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
    std::wstring name;
    if (!toWide(path, name)) return INVALID_HANDLE_VALUE;
    HANDLE f = CreateFileW(name.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) savedError = GetLastError();
    return f;
}

DWORD shareBits(Share share) {
    switch (share) {
    case Share::None:
        return 0;
    case Share::Read:
        return FILE_SHARE_READ;
    case Share::ReadWrite:
        return FILE_SHARE_READ | FILE_SHARE_WRITE;
    }
    return 0;
}

bool readAll(HANDLE f, ByteBlock& contents) {
    DWORD high = 0;
    DWORD low = GetFileSize(f, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return fail();
    // Positions in both formats are 32-bit; a file beyond that cannot be one of ours.
    if (high != 0 || low > 0x7FFFFFFFu) {
        savedError = ERROR_FILE_TOO_LARGE;
        return false;
    }
    contents.resize(low); // read over whole below
    DWORD done = 0;
    while (done < low) {
        DWORD got = 0;
        if (!ReadFile(f, contents.data() + done, low - done, &got, nullptr)) return fail();
        if (got == 0) break;
        done += got;
    }
    contents.resize(done);
    return true;
}

} // namespace

bool OpenExisting(const std::string& path, Access access, Share share, Handle& handle,
                  ByteBlock& contents) {
    HANDLE f = INVALID_HANDLE_VALUE;
    if (access != Access::Read)
        f = openWide(path, GENERIC_READ | GENERIC_WRITE, shareBits(share), OPEN_EXISTING);
    if (f == INVALID_HANDLE_VALUE && access == Access::ReadWrite) return false;
    if (f == INVALID_HANDLE_VALUE)
        f = openWide(path, GENERIC_READ, shareBits(share), OPEN_EXISTING);
    if (f == INVALID_HANDLE_VALUE) return false;
    if (!readAll(f, contents)) {
        CloseHandle(f);
        return false;
    }
    handle.value = reinterpret_cast<std::intptr_t>(f);
    return true;
}

// Links are rare on Windows and need a privilege to make: a name is replaced as it is.
std::string FinalTarget(const std::string& path) {
    return path;
}

bool CanReplace(const std::string& path) {
    std::wstring name;
    if (!toWide(path, name)) return false;
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return true;
        savedError = error;
        return false;
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
        savedError = ERROR_ACCESS_DENIED;
        return false;
    }
    HANDLE f = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return fail();
    CloseHandle(f);
    return true;
}

bool CreateBeside(const std::string& target, Share share, Handle& handle, std::string& tempPath) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".kw-%lu-%u", GetCurrentProcessId(), attempt);
        std::string name = target + suffix;
        // Deleting shared: an interrupt removes the file while the job still holds it.
        HANDLE f = openWide(name, GENERIC_READ | GENERIC_WRITE,
                            shareBits(share) | FILE_SHARE_DELETE, CREATE_NEW);
        if (f != INVALID_HANDLE_VALUE) {
            tempPath = name;
            handle.value = reinterpret_cast<std::intptr_t>(f);
            return true;
        }
        if (savedError != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

bool WriteAll(Handle handle, const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        DWORD put = 0;
        DWORD chunk = static_cast<DWORD>(size - done > 0x40000000u ? 0x40000000u : size - done);
        if (!WriteFile(native(handle), data + done, chunk, &put, nullptr)) return fail();
        done += put;
    }
    return FlushFileBuffers(native(handle)) ? true : fail();
}

bool MoveReplacing(const std::string& from, const std::string& to) {
    std::wstring wideFrom, wideTo;
    if (!toWide(from, wideFrom) || !toWide(to, wideTo)) return false;
    return MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? true
               : fail();
}

void Close(Handle& handle) {
    if (handle.valid()) CloseHandle(native(handle));
    handle.value = -1;
}

void RemoveFile(const std::string& path) {
    std::wstring name;
    if (toWide(path, name)) DeleteFileW(name.c_str());
}

bool IsFolder(const std::string& path) {
    std::wstring name;
    if (!toWide(path, name)) return false;
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool MakeFolder(const std::string& path) {
    std::wstring name;
    if (!toWide(path, name)) return false;
    return CreateDirectoryW(name.c_str(), nullptr) ? true : fail();
}

void RemoveEmptyFolder(const std::string& path) {
    std::wstring name;
    if (toWide(path, name)) RemoveDirectoryW(name.c_str());
}

bool NameIsText(const std::string& path) {
    std::wstring wide;
    return widen(path.data(), path.size(), MB_ERR_INVALID_CHARS, wide);
}

void HintLargeBlock(void*, std::size_t) {}

std::string LastErrorText() {
    wchar_t* text = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, savedError, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                  reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string result = text ? toUtf8(text, length) : std::string();
    if (text) LocalFree(text);
    return result;
}

void PrepareConsole() {
    // Messages are written exactly as given: no carriage return is added before a line feed.
    _setmode(_fileno(stdout), _O_BINARY);
}

void WriteText(std::FILE* stream, const char* text, std::size_t length) {
    // A console takes UTF-16 whatever its code page, and one whole message at a time; the C
    // library would hand it the bytes one by one, to be read in the console's code page.
    HANDLE out = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (length == 0 || out == INVALID_HANDLE_VALUE || !GetConsoleMode(out, &mode)) {
        std::fwrite(text, 1, length, stream);
        return;
    }
    std::fflush(stream);
    std::wstring wide;
    widen(text, length, 0, wide); // bytes that are not UTF-8 show as U+FFFD
    std::size_t done = 0;
    while (done < wide.size()) {
        DWORD put = 0;
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 0x4000));
        if (!WriteConsoleW(out, wide.data() + done, chunk, &put, nullptr) || put == 0) return;
        done += put;
    }
}

namespace {

// Characters asked of the console at a time; a longer line comes in several reads.
constexpr DWORD kConsoleChunk = 4096;
constexpr char kCtrlZ = '\x1A';

// Text typed at a console, read as UTF-16 and kept as UTF-8 until it is taken.
struct ConsoleInput {
    std::string bytes;
    std::size_t at = 0;
    wchar_t highSurrogate = 0; // the first half of a character whose second half is not read yet
    bool ended = false;
};

// Reads what the user typed next. False at the end of the input: a failed read, or Ctrl+Z,
// which ends typed input as it does for every console program that reads text.
bool readConsole(HANDLE in, ConsoleInput& input) {
    wchar_t buffer[kConsoleChunk + 1];
    DWORD start = 0;
    if (input.highSurrogate != 0) buffer[start++] = input.highSurrogate;
    input.highSurrogate = 0;
    DWORD got = 0;
    for (;;) {
        SetLastError(NO_ERROR);
        if (ReadConsoleW(in, buffer + start, kConsoleChunk, &got, nullptr) && got > 0) break;
        // Ctrl+C breaks off the read; the program ends through its control handler, or
        // the user goes on typing where Ctrl+C is ignored.
        if (GetLastError() != ERROR_OPERATION_ABORTED) return false;
    }
    DWORD count = start + got;
    if (IS_HIGH_SURROGATE(buffer[count - 1])) input.highSurrogate = buffer[--count];
    std::string text = toUtf8(buffer, count);
    input.bytes.clear();
    input.at = 0;
    // Enter gives a carriage return and a line feed; the reader takes lines by line feeds.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == kCtrlZ) {
            input.ended = true;
            break;
        }
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        input.bytes.push_back(text[i]);
    }
    return true;
}

} // namespace

int ReadInputByte() {
    static const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    static const bool console = [] {
        DWORD mode = 0;
        return GetConsoleMode(in, &mode) != 0;
    }();
    if (!console) return std::getchar(); // a pipe or a file: its bytes are UTF-8 already
    static ConsoleInput input;
    while (input.at == input.bytes.size()) {
        if (input.ended || !readConsole(in, input)) {
            input.ended = true;
            return EOF;
        }
    }
    return static_cast<unsigned char>(input.bytes[input.at++]);
}

std::vector<std::string> Arguments(int argc, char** argv) {
    // The arguments as the system holds them, in UTF-16: argv went through the ANSI code
    // page, which loses every character it lacks.
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i)
        args.push_back(toUtf8(wide[i], wcslen(wide[i])));
    LocalFree(wide);
    return args;
}

bool TakeName(Handle, const std::string&) {
    savedError = ERROR_NOT_SUPPORTED; // CreateBeside names every file here
    return false;
}

// ---- interrupts ----------------------------------------------------------------------------

namespace {

// Held by each step on a temporary file. The handler takes it and never gives it back: it
// waits for a step under way to finish, and no step starts after it has looked.
SRWLOCK stepLock = SRWLOCK_INIT;
thread_local int holdDepth = 0; // each thread's holds; the lock serialises their steps

// The system runs this on a thread of its own while the job's thread goes on, so it may
// call what any thread may.
BOOL WINAPI onControl(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        break;
    default:
        return FALSE;
    }
    AcquireSRWLockExclusive(&stepLock);
    tempFiles.forEach([](const char* path) { RemoveFile(path); });
    // What a console program ended by Ctrl-C returns. Not ExitProcess: that flushes the C
    // library's streams, whose lock the job's thread, still running, may be holding.
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

} // namespace

void HoldInterrupts() {
    if (holdDepth++ > 0) return;
    static const bool watching = SetConsoleCtrlHandler(onControl, TRUE) != 0; // once
    (void)watching;
    AcquireSRWLockExclusive(&stepLock);
}

void ReleaseInterrupts() {
    if (--holdDepth == 0) ReleaseSRWLockExclusive(&stepLock);
}

} // namespace kw::platform
