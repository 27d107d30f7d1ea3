#include "fileio/fileio.h"

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <span>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kw {

namespace {

// Every file that is open, so that the menus' ending can settle them all. Readings on other
// threads open and close their files at the same time: the list is kept under its lock.
struct OpenFiles {
    std::mutex lock;
    std::vector<File*> files;
};
OpenFiles& openFiles() {
    static OpenFiles open;
    return open;
}

void remember(File* f) {
    OpenFiles& open = openFiles();
    std::lock_guard hold(open.lock);
    open.files.push_back(f);
}

void forget(File* f) {
    OpenFiles& open = openFiles();
    std::lock_guard hold(open.lock);
    open.files.erase(std::remove(open.files.begin(), open.files.end(), f), open.files.end());
}

// The file opened last, or null when none is open.
File* lastOpen() {
    OpenFiles& open = openFiles();
    std::lock_guard hold(open.lock);
    return open.files.empty() ? nullptr : open.files.back();
}

// A name the system cannot take is refused with the reason before anything is opened; the
// job then reports the file as one it could not open.
bool nameAccepted(Report& report, const std::string& name) {
    if (platform::NameIsText(name)) return true;
    report.Error(
        "Error: The name %s is not UTF-8 text.  Names given through a file or a pipe must be "
        "UTF-8.\n",
        name.c_str());
    return false;
}

FilePtr openExisting(Report& report, const std::string& name, FileKind kind,
                     platform::Access access, Share share) {
    if (!nameAccepted(report, name)) return nullptr;
    auto f = std::make_unique<File>();
    if (!platform::OpenExisting(name, access, share, f->handle, f->bytes)) return nullptr;
    f->name = name;
    f->kind = kind;
    f->open = true;
    remember(f.get());
    return f;
}

// ---- temporary files -------------------------------------------------------
// Each step that names, moves or removes a temporary file records it for the interrupt
// handler in the same step, with interrupts held, so that an interrupt finds every named
// temporary file of the job and nothing else.

struct InterruptsHeld {
    InterruptsHeld() { platform::HoldInterrupts(); }
    ~InterruptsHeld() { platform::ReleaseInterrupts(); }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

// The platform's calls keep their error for ReportLastError: the holds and records around
// them do not touch it.
bool createBeside(const std::string& target, Share share, platform::Handle& temp,
                  std::string& tempName) {
    InterruptsHeld held;
    if (!platform::CreateBeside(target, share, temp, tempName)) return false;
    if (!tempName.empty()) platform::tempFiles.add(tempName);
    return true;
}

bool moveOver(std::string& tempName, const std::string& target) {
    InterruptsHeld held;
    if (!platform::MoveReplacing(tempName, target)) return false;
    platform::tempFiles.remove(tempName);
    tempName.clear();
    return true;
}

void removeTemp(std::string& tempName) {
    if (tempName.empty()) return;
    InterruptsHeld held;
    platform::RemoveFile(tempName);
    platform::tempFiles.remove(tempName);
    tempName.clear();
}

// The system's reason for the last failure, as the end of a sentence.
std::string lastReason() {
    std::string text = platform::LastErrorText();
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

// Drops a file of a set that is not completed: its bytes beside the target go, the target
// keeps what it held.
void dropFile(File& f) {
    platform::Close(f.handle);
    removeTemp(f.tempName);
    f.open = false;
    forget(&f);
}

// Writes a file's bytes beside its target, complete and flushed. A file without a name stays
// open and unnamed until it takes its target's; a named one is closed, for the same reason.
bool writeBeside(File& f) {
    if (f.kind == FileKind::Update) {
        platform::Close(f.handle); // the system may refuse to replace a file we hold open
        if (!createBeside(f.target, Share::Read, f.handle, f.tempName)) return false;
    }
    if (!platform::WriteAll(f.handle, f.bytes.data(), f.bytes.size())) return false;
    if (!f.tempName.empty()) platform::Close(f.handle);
    return true;
}

// A finished file takes its target's name, in one step as the target sees it.
bool takeName(File& f) {
    if (!f.tempName.empty()) return moveOver(f.tempName, f.target);
    // An interrupt waits through both calls where a temporary name is needed: none meets it.
    InterruptsHeld held;
    return platform::TakeName(f.handle, f.target);
}

} // namespace

std::string LastErrorReason() {
    return lastReason();
}

bool WillWrite(const File& f) {
    return f.open && (f.kind == FileKind::Created || (f.kind == FileKind::Update && f.written));
}

bool CommitFiles(Report& report, std::span<File* const> files) {
    std::vector<File*> set;
    for (File* f : files)
        if (f != nullptr && f->open && std::find(set.begin(), set.end(), f) == set.end())
            set.push_back(f);
    File* failed = nullptr;
    std::string reason;
    // Every file complete and on the disk first, without a name where the system allows it:
    // a kill meanwhile leaves nothing of the job behind.
    for (File* f : set) {
        if (WillWrite(*f) && !writeBeside(*f)) {
            failed = f;
            reason = lastReason();
            break;
        }
    }
    // Then each takes its name. A failure here (the target turned into a folder meanwhile)
    // leaves the files named so far in place: a rename cannot be taken back.
    if (failed == nullptr) {
        for (File* f : set) {
            if (!WillWrite(*f)) continue;
            if (!takeName(*f)) {
                failed = f;
                reason = lastReason();
                break;
            }
        }
    }
    for (File* f : set)
        dropFile(*f);
    if (failed == nullptr) return true;
    report.Error("Error: Could not write %s: %s.\n", failed->name.c_str(), reason.c_str());
    return false;
}

bool CommitFiles(Report& report, std::initializer_list<File*> files) {
    return CommitFiles(report, std::span<File* const>(files.begin(), files.size()));
}

File::~File() {
    AbandonFile(this);
}

FilePtr OpenInputFile(Report& report, const std::string& name, Share share, InputAccess access) {
    return openExisting(report, name, FileKind::Input,
                        access == InputAccess::Read ? platform::Access::Read
                                                    : platform::Access::ReadWriteOrRead,
                        share);
}

FilePtr OpenUpdateFile(Report& report, const std::string& name, Share share) {
    FilePtr f = openExisting(report, name, FileKind::Update, platform::Access::ReadWrite, share);
    if (f) f->target = platform::FinalTarget(name);
    return f;
}

FilePtr CreateNewFile(Report& report, const std::string& name, Share share) {
    if (!nameAccepted(report, name)) return nullptr;
    const std::string target = platform::FinalTarget(name);
    if (!platform::CanReplace(target)) return nullptr;
    auto f = std::make_unique<File>();
    if (!createBeside(target, share, f->handle, f->tempName)) return nullptr;
    f->name = name;
    f->target = target;
    f->kind = FileKind::Created;
    f->open = true;
    remember(f.get());
    return f;
}

void ReleaseInput(File& f) {
    if (f.kind != FileKind::Input) return;
    ByteBlock().swap(f.bytes);
    f.pos = 0;
}

void AbandonFile(File* f) {
    if (f == nullptr || !f->open) return;
    platform::Close(f->handle);
    if (f->kind == FileKind::Created) removeTemp(f->tempName);
    f->open = false;
    forget(f);
}

void AbandonOpenFiles() {
    while (File* f = lastOpen())
        AbandonFile(f);
}

namespace {
void reserve(File& f, std::uint64_t size) {
    if (size > f.bytes.capacity() && size <= 0xFFFFFFFFull)
        f.bytes.reserve(static_cast<std::size_t>(size));
}
} // namespace

void ReserveFile(File& f, std::uint64_t size) {
    reserve(f, size);
}

void WriteBlock(File& f, ByteBlock&& block) {
    assert(block.size() <= 0xFFFFFFFFull);
    if (block.empty()) return;
    if (!f.bytes.empty() || f.pos != 0) {
        WriteBytes(f, block.data(), static_cast<std::uint32_t>(block.size()));
        return;
    }
    f.bytes = std::move(block);
    f.pos = static_cast<std::uint32_t>(f.bytes.size());
    f.written = true;
}

namespace detail {

// Writes that reach past the end of the file.
std::uint8_t* GrowForWrite(File& f, std::uint32_t count) {
    if (count == 0) return nullptr;
    std::uint64_t end = std::uint64_t{f.pos} + count;
    assert(end <= 0xFFFFFFFFull);
    // Grow by half again rather than doubling: a file written to its end holds at most
    // half its size unused.
    if (end > f.bytes.capacity())
        reserve(f, std::max<std::uint64_t>(end, f.bytes.capacity() * 3 / 2));
    if (end > f.bytes.size()) {
        // New bytes are left as they are: the caller stores the record, and a gap between
        // the old end and the record reads as zeros.
        const std::size_t oldEnd = f.bytes.size();
        f.bytes.resize(static_cast<std::size_t>(end));
        if (f.pos > oldEnd) std::memset(f.bytes.data() + oldEnd, 0, f.pos - oldEnd);
    }
    std::uint8_t* at = f.bytes.data() + f.pos;
    f.pos = static_cast<std::uint32_t>(end);
    f.written = true;
    return at;
}

} // namespace detail

// ---- back-patched sizes ----------------------------------------------------

namespace {
void writeAt(File& f, std::uint32_t at, void (*write)(File&, std::uint32_t), std::uint32_t v) {
    std::uint32_t end = f.pos;
    SeekFile(f, at, kSeekBegin);
    write(f, v);
    SeekFile(f, end, kSeekBegin);
}
} // namespace

std::uint32_t BeginSection(File& f, const char tag[4]) {
    WriteTag(f, tag);
    std::uint32_t sizeAt = f.pos;
    WriteZeros(4, f);
    return sizeAt;
}

void PatchSize(File& f, std::uint32_t sizeAt, std::uint32_t size, int width) {
    // A 2-byte size leaves the field's other two bytes zero.
    writeAt(f, sizeAt, width == 2 ? WriteU16LE : WriteU32LE, size);
}

void PatchSizeBE(File& f, std::uint32_t sizeAt, std::uint32_t size) {
    writeAt(f, sizeAt, WriteU32BE, size);
}

void RequireBytes(Report& report, const File& f, std::uint64_t need, const char* section,
                  std::uint32_t index, const char* ending) {
    if (need <= Remaining(f)) return;
    report.Error("Error: %s ends inside %s %u (%llu bytes needed, %u left).  %s\n", f.name.c_str(),
                 section, index, static_cast<unsigned long long>(need), Remaining(f), ending);
    FailJob();
}

// ---- the five operations ---------------------------------------------------

int FindSection(Report& report, int origin, int occurrence, File& f, char c1, char c2, char c3,
                char c4) {
    if (origin == kFromStart) f.pos = 0;
    if (origin == kFromEnd) f.pos = GetFileSize(f);
    const std::uint8_t tag[4] = {static_cast<std::uint8_t>(c1), static_cast<std::uint8_t>(c2),
                                 static_cast<std::uint8_t>(c3), static_cast<std::uint8_t>(c4)};
    const std::uint8_t* data = f.bytes.data();
    const std::size_t size = f.bytes.size();
    std::size_t i = f.pos;
    int matches = 0;
    // A byte that breaks a partial match is itself tested as a first character, while the
    // bytes matched before it are not looked at again; after a complete match that is not
    // the one wanted, the tag's last byte is tested as a first character. The scan knows no
    // section boundaries and meets the end of the file only by running out of bytes.
    if (i < size) {
        std::uint8_t hand = data[i++];
        for (;;) {
            if (hand != tag[0]) {
                // Bytes that are not the first character cannot start a match: skip to the
                // next one that is.
                const void* next = i < size ? std::memchr(data + i, tag[0], size - i) : nullptr;
                if (next == nullptr) goto notFound;
                i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - data) + 1;
                hand = tag[0];
            }
            int k = 1;
            for (; k < 4; ++k) {
                if (i >= size) goto notFound;
                hand = data[i++];
                if (hand != tag[k]) break;
            }
            if (k < 4) continue;
            if (++matches == occurrence) {
                f.pos = static_cast<std::uint32_t>(i);
                return 1;
            }
        }
    }
notFound:
    f.pos = static_cast<std::uint32_t>(size);
    report.Say("Section Not found.\n");
    return 0;
}

void SwapInPlace(int direction, File& f, int width) {
    if (width != 2 && width != 4) return;
    std::uint32_t w = static_cast<std::uint32_t>(width);
    std::uint32_t start = f.pos;
    if (direction == kFieldEndsHere) {
        if (start < w) return; // the seek back would fail
        start -= w;
    }
    // A field that does not lie wholly inside the file is left alone: reversing part of it
    // would change bytes that the matching call could not restore.
    if (start > f.bytes.size() || f.bytes.size() - start < w) return;
    std::reverse(f.bytes.begin() + start, f.bytes.begin() + start + w);
    if (f.kind == FileKind::Update) f.written = true;
    f.pos = direction == kFieldEndsHere ? start + w : start;
}

void ReportLastError(Report& report) {
    report.Error("%s", platform::LastErrorText().c_str());
}

} // namespace kw
