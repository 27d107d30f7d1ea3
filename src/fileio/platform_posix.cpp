// POSIX implementation of the platform layer.
#include "fileio/platform.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kw::platform {

namespace {

int fdOf(Handle h) { return static_cast<int>(h.value); }

bool readAll(int fd, std::vector<std::uint8_t>& contents) {
    struct stat st{};
    if (fstat(fd, &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    // Positions in both formats are 32-bit; a file beyond that cannot be one of ours.
    if (static_cast<unsigned long long>(st.st_size) > 0x7FFFFFFFull) {
        errno = EFBIG;
        return false;
    }
    const auto expected = static_cast<std::size_t>(st.st_size);
    std::vector<std::uint8_t>().swap(contents);
    PrepareLargeBlock(expected);
    contents.reserve(expected);
    PopulateBlock(contents.data(), expected);
    contents.resize(expected);
    std::size_t done = 0;
    for (;;) {
        // Past the size the file had, it may have grown: what follows is read aside and
        // appended, so that the block read so far is not moved for a file that has not.
        std::uint8_t more[16384];
        bool inside = done < contents.size();
        ssize_t got = inside ? read(fd, contents.data() + done, contents.size() - done)
                             : read(fd, more, sizeof more);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break;
        if (!inside) contents.insert(contents.end(), more, more + got);
        done += static_cast<std::size_t>(got);
        if (done > 0x7FFFFFFFu) {
            errno = EFBIG;
            return false;
        }
    }
    contents.resize(done);
    return true;
}

} // namespace

bool OpenExisting(const std::string& path, Access access, Share, Handle& handle,
                  std::vector<std::uint8_t>& contents) {
    // Without waiting: opening a named pipe to read would wait for a writer, and a name
    // that a file gives (an OBJ's material library) may be one. Only regular files are read.
    int fd = -1;
    if (access != Access::Read) fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && access != Access::ReadWrite) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!readAll(fd, contents)) {
        int saved = errno;
        close(fd);
        errno = saved;
        return false;
    }
    handle.value = fd;
    return true;
}

bool CanReplace(const std::string& path) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISREG(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC); // no O_TRUNC: nothing changes
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool CreateBeside(const std::string& target, Share, Handle& handle, std::string& tempPath) {
    std::string pattern = target + ".kw-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    int fd = mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return false;
    tempPath.assign(buf.data());
    struct stat st{};
    mode_t mode;
    if (stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    handle.value = fd;
    return true;
}

bool WriteAll(Handle handle, const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t put = write(fdOf(handle), data + done, size - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return fsync(fdOf(handle)) == 0 || errno == EINVAL;
}

bool MoveReplacing(const std::string& from, const std::string& to) {
    return rename(from.c_str(), to.c_str()) == 0;
}

void Close(Handle& handle) {
    if (handle.valid()) close(fdOf(handle));
    handle.value = -1;
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

std::string LastErrorText() { return std::string(std::strerror(errno)) + "\n"; }

bool NameIsText(const std::string&) { return true; }

void PrepareConsole() {}

void WriteText(std::FILE* stream, const char* text, std::size_t length) { std::fwrite(text, 1, length, stream); }

int ReadInputByte() { return std::getchar(); }

std::vector<std::string> Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

namespace {

// A transparent large page spans 2 MiB and is had whole: a smaller block cannot fill one.
constexpr std::size_t kLargePage = 2u << 20;
constexpr int kHeapBlocksUpTo = 32 << 20; // larger blocks get mappings of their own
constexpr int kHeapReserve = 64 << 20;    // free room the heap keeps at its end
constexpr std::size_t kPopulateFrom = 64u << 10; // smaller blocks take a few faults at most

} // namespace

void PrepareMemory() {
#ifdef __GLIBC__
    static bool done = false;
    if (done) return;
    done = true;
    // Large blocks come from the heap rather than each from a mapping of its own, and the
    // heap keeps free room at its end: consecutive blocks then share its large pages.
    mallopt(M_MMAP_THRESHOLD, kHeapBlocksUpTo);
    mallopt(M_TOP_PAD, kHeapReserve);
#endif
}

void PrepareLargeBlock(std::size_t bytes) {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    if (bytes < kLargePage || bytes >= static_cast<std::size_t>(kHeapBlocksUpTo)) return;
    // The block will be cut from the free room at the heap's end, and the allocator then
    // writes its bookkeeping just past the block: the advice must come first, since a
    // large page is had only where nothing of its span was touched before. When the room
    // is short, the heap grows now by a request that takes all of it (that bookkeeping
    // lands beside pages already in use), which is given back at once.
    std::size_t room = mallinfo2().keepcost;
    if (room < bytes + kLargePage) {
        void* volatile grow = std::malloc(room + 64); // volatile: not left out as unused
        std::free(grow);
        room = mallinfo2().keepcost;
    }
    // All of the free room is advised: the small blocks that follow a large one take
    // large pages too, rather than a page fault per 4 KiB each.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(page - 1);
    const auto from = (end - room) & ~(page - 1);
    if (room > 0 && end > from) madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);
#else
    (void)bytes;
#endif
}

void PopulateBlock(void* data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    if (data == nullptr || bytes < kPopulateFrom) return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(data) + bytes + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace kw::platform
