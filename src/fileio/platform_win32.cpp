// Win32 implementation of the platform layer.
#include "fileio/platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace kw::platform {

namespace {

// The error of the last call that failed here, kept apart from later calls that succeed.
DWORD savedError = 0;

bool fail() {
    savedError = GetLastError();
    return false;
}

HANDLE native(Handle h) { return reinterpret_cast<HANDLE>(h.value); }

DWORD shareBits(Share share) {
    switch (share) {
    case Share::None: return 0;
    case Share::Read: return FILE_SHARE_READ;
    case Share::ReadWrite: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    }
    return 0;
}

bool readAll(HANDLE f, std::vector<std::uint8_t>& contents) {
    DWORD high = 0;
    DWORD low = GetFileSize(f, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return fail();
    // Positions in both formats are 32-bit; a file beyond that cannot be one of ours.
    if (high != 0 || low > 0x7FFFFFFFu) {
        savedError = ERROR_FILE_TOO_LARGE;
        return false;
    }
    contents.assign(low, 0);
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
                  std::vector<std::uint8_t>& contents) {
    HANDLE f = INVALID_HANDLE_VALUE;
    if (access != Access::Read)
        f = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, shareBits(share), nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE && access == Access::ReadWrite) return fail();
    if (f == INVALID_HANDLE_VALUE)
        f = CreateFileA(path.c_str(), GENERIC_READ, shareBits(share), nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return fail();
    if (!readAll(f, contents)) {
        CloseHandle(f);
        return false;
    }
    handle.value = reinterpret_cast<std::intptr_t>(f);
    return true;
}

bool CanReplace(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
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
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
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
        HANDLE f = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, shareBits(share), nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f != INVALID_HANDLE_VALUE) {
            tempPath = name;
            handle.value = reinterpret_cast<std::intptr_t>(f);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return fail();
    }
    return fail();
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
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? true
               : fail();
}

void Close(Handle& handle) {
    if (handle.valid()) CloseHandle(native(handle));
    handle.value = -1;
}

void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }

std::string LastErrorText() {
    char* text = nullptr;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, savedError, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                  reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string result = length && text ? std::string(text, length) : std::string();
    if (text) LocalFree(text);
    return result;
}

void PrepareConsole() {
    // Messages are written exactly as given: no carriage return is added before a line feed.
    _setmode(_fileno(stdout), _O_BINARY);
}

} // namespace kw::platform
