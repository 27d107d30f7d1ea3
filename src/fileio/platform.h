// The operating system's files, seen through the few calls the file layer needs.
// One implementation per platform; nothing above the file layer includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kw::platform {

// An allocator that leaves new elements as they are until written: a buffer that is about to
// be read into or written over whole is not first filled with zeros. Where a gap must read as
// zeros, the file layer stores them itself.
// A block of a few MiB or more (a file's bytes) is aligned to 2 MiB and marked for large
// pages (HintLargeBlock), so that filling it takes a fault per 2 MiB rather than per 4 KiB.
// A last part of 1 MiB or more is rounded up to a whole large page, which costs less memory
// than the 256 or more faults it saves; a shorter one is left to small pages.
constexpr std::size_t kLargeBlock = std::size_t{2} << 20;
void HintLargeBlock(void* block, std::size_t bytes);

template <class T> struct LeftAsIs : std::allocator<T> {
    using value_type = T;
    template <class U> struct rebind { using other = LeftAsIs<U>; };
    LeftAsIs() noexcept = default;
    template <class U> LeftAsIs(const LeftAsIs<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n < kLargeBlock / sizeof(T)) return std::allocator<T>::allocate(n);
        if (n > (SIZE_MAX - kLargeBlock) / sizeof(T)) throw std::bad_alloc();
        const std::size_t used = n * sizeof(T), last = used % kLargeBlock;
        const std::size_t bytes = last >= kLargeBlock / 2 ? used + (kLargeBlock - last) : used;
        void* block = ::operator new (bytes, std::align_val_t{kLargeBlock});
        HintLargeBlock(block, bytes);
        return static_cast<T*>(block);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n < kLargeBlock / sizeof(T)) return std::allocator<T>::deallocate(p, n);
        ::operator delete (p, std::align_val_t{kLargeBlock});
    }
    template <class U> void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// The bytes of a file, or of a block written to one.
using ByteBlock = std::vector<std::uint8_t, LeftAsIs<std::uint8_t>>;

// A file descriptor on POSIX, a HANDLE on Windows.
struct Handle {
    std::intptr_t value = -1;
    bool valid() const { return value != -1; }
};

// Whom else the open lets in while we hold the file (honoured where the system enforces it).
enum class Share { None, Read, ReadWrite };

// The access an open asks for. ReadWriteOrRead asks for both and falls back to reading
// only where writing is refused: a file that is only read loses nothing by it.
enum class Access { Read, ReadWrite, ReadWriteOrRead };

// Opens an existing file and reads all of it. Nothing is ever written through the handle;
// it holds the file, with its sharing, while the job runs. A pipe is read once, to its end
// (only for reading: it cannot be replaced); devices, sockets, folders and the files of the
// kernel's own file systems are refused before anything is read, and so is a file whose
// reading would wait. Nothing here waits for a writer or for data that may never come.
bool OpenExisting(const std::string& path, Access access, Share share, Handle& handle,
                  ByteBlock& contents);

// The file that replacing path replaces: path itself, or the file its symbolic links lead
// to, which is then replaced in its own folder and the links keep pointing at it.
std::string FinalTarget(const std::string& path);

// True when a file at path could be replaced by us: it does not exist, or it exists and
// opening it for writing is allowed. Nothing is changed.
bool CanReplace(const std::string& path);

// Creates a new, empty file beside target (a FinalTarget) and holds it open. Where the
// system can, the file has no name at all (tempPath is left empty) until TakeName gives it
// target's, so that a program killed outright leaves nothing behind; elsewhere it is created
// under a temporary name of its own: target's name and a suffix, the name cut short where
// the folder's limit on a name's length requires it. When target exists the new file takes
// its permissions, without setuid and setgid, and its owner and group as far as the system
// lets us give them.
bool CreateBeside(const std::string& target, Share share, Handle& handle, std::string& tempPath);

// Gives a file from CreateBeside that has no name yet the name target. Where target does not
// exist, the file is linked there in one step and never has another name. Where it does, no
// call replaces a name by a file without one: the file is linked under a temporary name
// beside target and moved over it straight away, so that the temporary name exists only
// between those two calls (and is removed again when the move fails). The caller holds
// interrupts for the whole call.
bool TakeName(Handle handle, const std::string& target);

// Writes all bytes to a handle from CreateBeside and flushes them to the disk. A write
// beyond the process's file size limit fails here with the system's reason; it does not end
// the program.
bool WriteAll(Handle handle, const std::uint8_t* data, std::size_t size);

// Moves from over to, replacing to in one step.
bool MoveReplacing(const std::string& from, const std::string& to);

void Close(Handle& handle);
void RemoveFile(const std::string& path);

// Whether path names a folder (following a link to one).
bool IsFolder(const std::string& path);
// Makes one folder, its parent already there; false, with the system's reason, when it
// cannot (also when something is there already).
bool MakeFolder(const std::string& path);
// Removes a folder that is empty; one that is not stays.
void RemoveEmptyFolder(const std::string& path);

// The system's text for the last failed call here, as the system words it.
std::string LastErrorText();

// False when the system cannot take path as a name at all: on Windows, where names reach the
// system as UTF-16, bytes that are not UTF-8. POSIX takes every name byte for byte.
bool NameIsText(const std::string& path);

// ---- interrupts ----------------------------------------------------------------------------
// An interrupt (SIGINT, SIGTERM or SIGHUP; on Windows Ctrl-C, Ctrl-Break or a closed console)
// removes every named temporary file in tempFiles and ends the program as an interrupted
// program ends: by the signal's default action, or with STATUS_CONTROL_C_EXIT. Earlier files
// are never touched: a temporary file replaces its target in one step or not at all.

// Named temporary files alive at once: where outputs are named from their start (Windows, a
// file system without unnamed files) a job holds all of them before the first takes its place
// (MOD to LWO's three OBJ meshes with their MTL files), with room to spare.
constexpr std::size_t kMaxTempFiles = 16;
// Bytes of a path with its terminator: PATH_MAX on Linux, so that every path the system
// accepts fits; far beyond the 260 UTF-16 characters of a Windows path, as UTF-8.
constexpr std::size_t kMaxTempPath = 4096;

// The names in fixed storage, which the interrupt handler reads without allocating or
// locking. Changed only while interrupts are held (HoldInterrupts), so that the handler
// sees each file either named and recorded or not there at all.
class TempFileNames {
  public:
    // Records path. False when it does not fit a slot or every slot is taken: that file is
    // then not removed on an interrupt (the name says it is ours and safe to delete).
    bool add(std::string_view path) {
        if (path.size() >= kMaxTempPath) return false;
        for (Slot& s : slots_) {
            if (s.used) continue;
            std::memcpy(s.path, path.data(), path.size());
            s.path[path.size()] = '\0';
            s.used = true;
            return true;
        }
        return false;
    }
    void remove(std::string_view path) {
        for (Slot& s : slots_)
            if (s.used && path == s.path) s.used = false;
    }
    // Calls f with each recorded path; only reads the storage.
    template <class F> void forEach(F f) const {
        for (const Slot& s : slots_)
            if (s.used) f(s.path);
    }

  private:
    struct Slot {
        bool used = false;
        char path[kMaxTempPath] = {};
    };
    Slot slots_[kMaxTempFiles] = {};
};

inline constinit TempFileNames tempFiles;

// Holds interrupts off until the matching ReleaseInterrupts (pairs may nest): a step that
// names, moves or removes a temporary file and records it in tempFiles runs whole before
// the handler looks. The first hold installs the handler, for signals that still have their
// default action (an ignored signal stays ignored, a harness keeps its own handler).
void HoldInterrupts();
void ReleaseInterrupts();

// Sets the console up for the messages: they reach standard output byte for byte.
void PrepareConsole();

// Writes UTF-8 text to standard output or standard error in one piece: byte for byte to a
// file or a pipe; a Windows console is given it as UTF-16, whatever its code page.
void WriteText(std::FILE* stream, const char* text, std::size_t length);

// The next byte of standard input, or EOF at its end. Text typed at a Windows console is
// read as UTF-16 and comes as UTF-8; a pipe or a file comes byte for byte.
int ReadInputByte();

// The program's arguments as UTF-8, its own name first: argv as it is on POSIX; on Windows
// the command line as the system holds it, in UTF-16, whatever the ANSI code page.
std::vector<std::string> Arguments(int argc, char** argv);

} // namespace kw::platform
