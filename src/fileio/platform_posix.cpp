// POSIX implementation of the platform layer.
#include "fileio/platform.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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
    contents.clear();
    contents.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    for (;;) {
        if (done == contents.size()) contents.resize(done + 65536); // the file may have grown
        ssize_t got = read(fd, contents.data() + done, contents.size() - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break;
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

} // namespace kw::platform
