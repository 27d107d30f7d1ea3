// POSIX implementation of the platform layer.
#include "fileio/platform.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/statfs.h>
#endif
#include <unistd.h>

namespace kw::platform {

namespace {

int fdOf(Handle h) {
    return static_cast<int>(h.value);
}

// Reasons of our own for refusing an input, kept in errno beside the system's codes (far
// above them) so that LastErrorText words them like the system's.
enum Refusal : int {
    kRefusedFirst = 0x4B570000,
    kCharDevice = kRefusedFirst,
    kBlockDevice,
    kSocket,
    kKernelFile,
    kWouldWait,
    kPipeNotReplaceable,
    kRefusedEnd,
};

const char* refusalText(int code) {
    switch (code) {
    case kCharDevice:
        return "a character device, not a file";
    case kBlockDevice:
        return "a block device, not a file";
    case kSocket:
        return "a socket, not a file";
    case kKernelFile:
        return "a file of the kernel's own file system, not a stored file";
    case kWouldWait:
        return "reading it would wait for data, so it is not a stored file";
    case kPipeNotReplaceable:
        return "a pipe, which can be read but not replaced";
    default:
        return "";
    }
}

bool refuse(int code) {
    errno = code;
    return false;
}

// Refuses what st describes unless it is a regular file or a pipe. Nothing is opened for it:
// opening a device may act on it.
bool readableKind(const struct stat& st) {
    if (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode)) return true;
    if (S_ISDIR(st.st_mode)) return refuse(EISDIR);
    if (S_ISCHR(st.st_mode)) return refuse(kCharDevice);
    if (S_ISBLK(st.st_mode)) return refuse(kBlockDevice);
    return refuse(kSocket);
}

// The kernel's own file systems show their interfaces as regular files, some of which wait
// for events when read or change what they report by being read (a log read once).
bool onKernelFileSystem(const std::string& path) {
#ifdef __linux__
    struct statfs fs {};
    if (statfs(path.c_str(), &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case BPF_FS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
#else
    (void)path;
    return false;
#endif
}

// Positions in both formats are 32-bit; a file beyond that cannot be one of ours.
constexpr std::size_t kMaxInput = 0x7FFFFFFFu;

// Reads fd to its end. A regular file is read without waiting (its descriptor is left
// non-blocking): one that has no data at hand is refused. A pipe waits for its writer.
bool readAll(int fd, bool pipe, std::size_t expected, ByteBlock& contents) {
    ByteBlock().swap(contents);
    contents.reserve(expected);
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
            if (errno == EAGAIN && !pipe) errno = kWouldWait;
            return false;
        }
        if (got == 0) break;
        if (!inside) contents.insert(contents.end(), more, more + got);
        done += static_cast<std::size_t>(got);
        if (done > kMaxInput) {
            errno = EFBIG;
            return false;
        }
    }
    contents.resize(done);
    return true;
}

} // namespace

bool OpenExisting(const std::string& path, Access access, Share, Handle& handle,
                  ByteBlock& contents) {
    // What the name is, decided before it is opened, and again on what was opened.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !readableKind(st)) return false;
    if (S_ISREG(st.st_mode) && onKernelFileSystem(path)) return refuse(kKernelFile);
    const bool pipe = S_ISFIFO(st.st_mode);
    if (pipe && access == Access::ReadWrite) return refuse(kPipeNotReplaceable);
    // Without waiting: opening a pipe waits for a writer otherwise. A pipe is never opened
    // for writing too: we would be a writer of our own and never see its end.
    const int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = -1;
    if (access != Access::Read && !pipe) fd = open(path.c_str(), O_RDWR | flags);
    if (fd < 0 && access != Access::ReadWrite) fd = open(path.c_str(), O_RDONLY | flags);
    if (fd < 0) return false;
    struct stat opened {};
    bool ok = fstat(fd, &opened) == 0 && readableKind(opened);
    if (ok && S_ISFIFO(opened.st_mode) != pipe) ok = refuse(kWouldWait); // changed under us
    if (ok && static_cast<unsigned long long>(opened.st_size) > kMaxInput) ok = refuse(EFBIG);
    // A pipe without a writer reads as empty; one with a writer is read until it closes.
    if (ok && pipe) ok = fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
    if (ok) ok = readAll(fd, pipe, pipe ? 0 : static_cast<std::size_t>(opened.st_size), contents);
    if (!ok) {
        int saved = errno;
        close(fd);
        errno = saved;
        return false;
    }
    handle.value = fd;
    return true;
}

std::string FinalTarget(const std::string& path) {
    std::string at = path;
    // As many links as the system itself follows; a longer chain is left for the open to refuse.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1,
                         '\0');
        ssize_t n = readlink(at.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<std::size_t>(n) >= link.size()) return at;
        link.resize(static_cast<std::size_t>(n));
        if (link.empty()) return at;
        if (link.front() == '/') {
            at = link;
        } else {
            std::size_t slash = at.rfind('/');
            at = slash == std::string::npos ? link : at.substr(0, slash + 1) + link;
        }
    }
    return at;
}

bool CanReplace(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return errno == ENOENT;
    // Only a stored file is replaced, and the refusal says what stands there instead.
    if (S_ISFIFO(st.st_mode)) return refuse(kPipeNotReplaceable);
    if (!S_ISREG(st.st_mode)) return readableKind(st);
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC); // no O_TRUNC: nothing changes
    if (fd < 0) return false;
    close(fd);
    return true;
}

namespace {

// Tries at a free name before giving up, as mkostemp does.
constexpr unsigned kNameAttempts = 100;

// The folder a path names its file in, for an unnamed file to live in.
std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Six letters and digits, the pattern of mkostemp, different at every call.
std::string randomSuffix() {
    static std::uint64_t state = [] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return static_cast<std::uint64_t>(now.tv_nsec) ^
               static_cast<std::uint64_t>(now.tv_sec) << 30 ^
               static_cast<std::uint64_t>(getpid()) << 40;
    }();
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    state += 0x9E3779B97F4A7C15ull; // splitmix64
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    std::string suffix;
    for (int i = 0; i < 6; ++i, z /= 62)
        suffix.push_back(kLetters[z % 62]);
    return suffix;
}

// "/proc/self/fd/N": the unnamed file, as linkat can reach it without privileges.
std::string procPathOf(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// A file without a name in target's folder: its fd, -1 with errno set when the folder refuses
// a new file, or -2 when the file system (or a missing /proc) cannot give us one.
int openUnnamed(const std::string& target) {
#ifdef O_TMPFILE
    int fd = open(folderOf(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? -2 : -1;
    if (access(procPathOf(fd).c_str(), F_OK) != 0) {
        close(fd);
        return -2;
    }
    return fd;
#else
    (void)target;
    return -2;
#endif
}

} // namespace

namespace {

constexpr char kTempMark[] = ".kw-";
constexpr std::size_t kSuffixLength = sizeof kTempMark - 1 + 6;

// target's folder and name, the name cut short enough for a suffix to fit the folder's
// limit on a name (at a character's start, so that a UTF-8 name stays text).
std::string tempBase(const std::string& target) {
    std::size_t slash = target.rfind('/');
    std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    long limit = pathconf(folderOf(target).c_str(), _PC_NAME_MAX);
    std::size_t room = limit > static_cast<long>(kSuffixLength)
                           ? static_cast<std::size_t>(limit) - kSuffixLength
                           : NAME_MAX - kSuffixLength;
    std::size_t length = target.size() - nameAt;
    if (length <= room) return target;
    length = room;
    while (length > 0 && (static_cast<unsigned char>(target[nameAt + length]) & 0xC0) == 0x80)
        --length;
    return target.substr(0, nameAt + length);
}

// What the replaced file had: its owner and group where we may give them (root may; others
// may give a group they belong to), its permissions without setuid and setgid. A file that
// the user made theirs stays theirs.
void takeOver(int fd, const std::string& target) {
    struct stat st {};
    if (stat(target.c_str(), &st) != 0) {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
        return;
    }
    if (st.st_uid != geteuid() || st.st_gid != getegid()) {
        if (fchown(fd, st.st_uid, st.st_gid) != 0 &&
            fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
            // The file becomes ours, as a copy would.
        }
    }
    fchmod(fd, st.st_mode & 0777);
}

} // namespace

bool CreateBeside(const std::string& target, Share, Handle& handle, std::string& tempPath) {
    tempPath.clear();
    int fd = openUnnamed(target);
    if (fd == -1) return false;
    if (fd == -2) {
        std::string pattern = tempBase(target) + kTempMark + "XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        fd = mkostemp(buf.data(), O_CLOEXEC);
        if (fd < 0) return false;
        tempPath.assign(buf.data());
    }
    takeOver(fd, target);
    handle.value = fd;
    return true;
}

bool TakeName(Handle handle, const std::string& target) {
    const std::string unnamed = procPathOf(fdOf(handle));
    // A new name: one link, and the file never had another.
    if (linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != EEXIST) return false;
    // A name taken (before the job, or meanwhile): a temporary name, at once moved over it.
    const std::string base = tempBase(target);
    for (unsigned attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = base + kTempMark + randomSuffix();
        if (linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        if (rename(name.c_str(), target.c_str()) == 0) return true;
        const int saved = errno;
        unlink(name.c_str());
        errno = saved;
        return false;
    }
    return false;
}

bool WriteAll(Handle handle, const std::uint8_t* data, std::size_t size) {
    // Beyond the file size limit the system ends the program by SIGXFSZ, unless that is
    // ignored: then the write fails with EFBIG, an error of this file like any other.
    static const bool ignoring = [] {
        struct sigaction now {};
        if (sigaction(SIGXFSZ, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) &&
            now.sa_handler == SIG_DFL)
            signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)ignoring;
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

void RemoveFile(const std::string& path) {
    unlink(path.c_str());
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolder(const std::string& path) {
    return mkdir(path.c_str(), 0777) == 0;
}

void RemoveEmptyFolder(const std::string& path) {
    rmdir(path.c_str());
}

// Large pages are a hint: where the system has none to give, the block is used as it is.
void HintLargeBlock(void* block, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    madvise(block, bytes, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

std::string LastErrorText() {
    const int code = errno;
    if (code >= kRefusedFirst && code < kRefusedEnd) return std::string(refusalText(code)) + "\n";
    return std::string(std::strerror(code)) + "\n";
}

bool NameIsText(const std::string&) {
    return true;
}

namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t interruptSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kInterrupts)
        sigaddset(&set, s);
    return set;
}

// Only async-signal-safe calls: the program may be anywhere outside a held step, even
// inside malloc.
void onInterrupt(int signal) {
    tempFiles.forEach([](const char* path) { unlink(path); });
    // End as the signal ends a program that does not catch it, so that the parent sees the
    // signal (a shell reports 128 + its number).
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}

void installHandler() {
    struct sigaction act {};
    act.sa_handler = onInterrupt;
    act.sa_mask = interruptSet(); // a second interrupt waits for the first to finish
    for (int s : kInterrupts) {
        struct sigaction now {};
        if (sigaction(s, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) &&
            now.sa_handler == SIG_DFL)
            sigaction(s, &act, nullptr);
    }
}

// The handler is installed once, by the first hold of any thread.
void watchInterrupts() {
    static const bool installed = (installHandler(), true);
    (void)installed;
}

// Each thread's holds: a signal mask is the thread's own, and so are its steps on temporary
// files (a program of one thread holds them all).
thread_local int holdDepth = 0;
thread_local sigset_t maskBeforeHold;

} // namespace

void HoldInterrupts() {
    if (holdDepth++ > 0) return;
    watchInterrupts();
    sigset_t set = interruptSet();
    pthread_sigmask(SIG_BLOCK, &set, &maskBeforeHold);
}

void ReleaseInterrupts() {
    if (--holdDepth > 0) return;
    pthread_sigmask(SIG_SETMASK, &maskBeforeHold, nullptr); // a signal held back is handled here
}

void PrepareConsole() {}

void WriteText(std::FILE* stream, const char* text, std::size_t length) {
    std::fwrite(text, 1, length, stream);
}

int ReadInputByte() {
    return std::getchar();
}

std::vector<std::string> Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace kw::platform
