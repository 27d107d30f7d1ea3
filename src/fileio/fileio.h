// Byte-level access to the files of a job.
//
// An open File holds all of its bytes in memory with one current position, and every
// read, write and seek behaves exactly as on the unbuffered file: reads at the end
// deliver fewer bytes (0 at or past the end), writes past the end fill the gap with
// zeros, and a seek that would go before offset 0 or past 32 bits fails and leaves the
// position where it was. Callers rely on these positions: sections are found by tag and
// their fields read at fixed distances from where the search left off.
//
// What reaches the disk, and when:
// - an input file (the .lwo of every job, the .mod of MOD to LWO) is never written,
//   whatever happens to its bytes in memory;
// - a file opened for update reaches the disk at CommitFiles, replaced in
//   one step;
// - a created file is written beside its final name and replaces the earlier file of
//   that name only at CommitFiles, together with the job's other outputs. Until then an
//   earlier file stays whole.
// A replaced file keeps its owner, group and permissions where the system lets us give
// them; a symbolic link is followed and the file it names is replaced. A file with other
// hard links is replaced by a new file under this name: the other names keep the old bytes.
// A file dropped by AbandonFile, by an early return, by a ProgramMustEnd on its way to the
// menu or by the menus' EndProgram leaves the disk as it was before the job. So does an interrupt
// (Ctrl-C, SIGTERM, SIGHUP, a closed console), which removes the job's temporary files and
// ends the program. On Linux the files being written have no name until all of a job's are
// on the disk: a kill before then leaves nothing behind, and one while they take their names
// leaves each whole, old or new.
#pragma once

#include "fileio/platform.h"
#include "keelwright/report.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kw {

enum class FileKind { Input, Update, Created };

using platform::ByteBlock;

struct File {
    std::string name;   // as the user gave it, for messages
    std::string target; // created and updated files: what is replaced, name or where its links lead
    FileKind kind = FileKind::Input;
    ByteBlock bytes;
    std::uint32_t pos = 0;
    bool written = false; // an update file was written to
    platform::Handle handle;
    std::string tempName; // created files: where the bytes go until the job completes, when named
    bool open = false;

    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();
};

using FilePtr = std::unique_ptr<File>;

// Seek origins, as the platform's file interface numbers them.
enum SeekOrigin { kSeekBegin = 0, kSeekCurrent = 1, kSeekEnd = 2 };

// The sharing asked for when a file is opened (enforced where the system enforces it).
using platform::Share;

// Each returns null when the file cannot be opened or created; ReportLastError then tells
// why. An input is opened for reading, or with InputAccess::AsIfWritten for reading and
// writing where the system allows it (the .lwo files, whose fields are read in place); an
// update file must be writable.
enum class InputAccess { Read, AsIfWritten };
FilePtr OpenInputFile(Report& report, const std::string& name, Share share,
                      InputAccess access = InputAccess::Read);
FilePtr OpenUpdateFile(Report& report, const std::string& name, Share share);
FilePtr CreateNewFile(Report& report, const std::string& name, Share share);

// Drops what the job wrote to this file: the disk keeps what it held before the job.
void AbandonFile(File* file);

// For an input file that the job has read all it needs from: its bytes are given back to
// the system before the job goes on to build its output, and a later read delivers
// nothing. The file stays open until CommitFiles, as before. Other files are left as they are.
void ReleaseInput(File& file);

// For the menus' ending: drops every file still open, as the program ends.
void AbandonOpenFiles();

// Thrown by a step that has found a file it cannot go on with, after reporting why. The
// job catches it, drops the files it created or updated, and returns to the menu.
struct JobFailed {};
[[noreturn]] inline void FailJob() {
    throw JobFailed{};
}

// Plain transfers at the current position. Reads return the bytes delivered.
inline std::uint32_t ReadBytes(File& f, void* dst, std::uint32_t count);
inline void WriteBytes(File& f, const void* src, std::uint32_t count);
inline bool SeekFile(File& f, std::int64_t distance, SeekOrigin origin);
// Makes room for the file to reach size bytes, which it is about to: it grows to that
// size without moving its bytes again.
void ReserveFile(File& f, std::uint64_t size);
inline std::uint32_t GetFileSize(const File& f);
inline std::uint32_t Remaining(const File& f) {
    return f.pos < f.bytes.size() ? static_cast<std::uint32_t>(f.bytes.size() - f.pos) : 0;
}

// Writes block at the current position as WriteBytes would. A file still empty at its start
// takes the block itself as its bytes, without a copy: a file built whole in memory is held
// once.
void WriteBlock(File& f, ByteBlock&& block);

// A record written whole: the next count bytes at the current position become part of the
// file as WriteBytes of count bytes would make them (a gap before them reads as zeros),
// the position moves past them, and the result points at them. The caller stores every
// one of the count bytes before the file is used again. A count of 0 changes nothing and
// returns null.
inline std::uint8_t* WriteRoom(File& f, std::uint32_t count);

// Little-endian fields, as the .mod holds them. A read that meets the end of the file
// returns false and leaves the value 0.
inline bool ReadU8(File& f, std::uint8_t& v);
inline bool ReadU16LE(File& f, std::uint32_t& v);
inline bool ReadU32LE(File& f, std::uint32_t& v);
inline bool ReadF32LE(File& f, float& v);
inline void WriteU8(File& f, std::uint8_t v);
inline void WriteU16LE(File& f, std::uint32_t v); // the low 16 bits
inline void WriteU32LE(File& f, std::uint32_t v);
inline void WriteF32LE(File& f, float v);
inline void WriteTag(File& f, const char tag[4]);

// Big-endian fields, as the .lwo holds them.
inline void WriteU16BE(File& f, std::uint32_t v); // the low 16 bits
inline void WriteU32BE(File& f, std::uint32_t v);
inline void WriteF32BE(File& f, float v);

// The same byte orders at a pointer, for records taken or built whole (WriteRoom).
inline void PutU16LE(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutU32LE(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline void PutF32LE(std::uint8_t* p, float v) {
    PutU32LE(p, std::bit_cast<std::uint32_t>(v));
}
inline void PutU16BE(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
inline void PutU32BE(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}
inline void PutF32BE(std::uint8_t* p, float v) {
    PutU32BE(p, std::bit_cast<std::uint32_t>(v));
}
inline std::uint32_t GetU16LE(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8;
}
inline std::uint32_t GetU32LE(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}
inline float GetF32LE(const std::uint8_t* p) {
    return std::bit_cast<float>(GetU32LE(p));
}
inline std::uint32_t GetU16BE(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 8 | std::uint32_t{p[1]};
}
inline std::uint32_t GetU32BE(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}
inline float GetF32BE(const std::uint8_t* p) {
    return std::bit_cast<float>(GetU32BE(p));
}

// Back-patched sizes, for the sections of both formats (a tag, then a 4-byte size that is
// known only once the content is written). BeginSection writes the tag and a zero size and
// returns where the size goes; the patches write the size there and return to the current
// position.
std::uint32_t BeginSection(File& f, const char tag[4]);
void PatchSize(File& f, std::uint32_t sizeAt, std::uint32_t size, int width); // LE, 2 or 4 bytes
void PatchSizeBE(File& f, std::uint32_t sizeAt, std::uint32_t size);          // BE, 4 bytes

inline void SkipBytes(File& f, std::int64_t n) {
    SeekFile(f, n, kSeekCurrent);
}

// Fails the job when fewer than need bytes remain where the fields of item index of a
// section are about to be read, after a message naming the file, the section, the item and
// the bytes missing; ending is the message's last sentence.
void RequireBytes(Report& report, const File& f, std::uint64_t need, const char* section,
                  std::uint32_t index, const char* ending);

// Reads a big-endian field in place with a SwapInPlace pair: the field is reversed, read
// little-endian and reversed back, so the file holds its bytes again afterwards. A field
// that does not lie wholly inside the file is not touched: the result is false and the
// position is unchanged.
inline bool ReadFieldBE16(File& f, std::uint32_t& v);
inline bool ReadFieldBE32(File& f, std::uint32_t& v);
inline bool ReadFieldBEF32(File& f, float& v);

// Origins of FindSection.
enum SectionOrigin { kFromStart = 0, kFromEnd = 1, kFromCurrent = 2 };
// Directions of SwapInPlace.
enum SwapDirection { kFieldStartsHere = 0, kFieldEndsHere = 1 };

int FindSection(Report& report, int origin, int occurrence, File& f, char c1, char c2, char c3,
                char c4);
inline int FindSection(Report& report, int origin, int occurrence, File& f, const char tag[4]) {
    return FindSection(report, origin, occurrence, f, tag[0], tag[1], tag[2], tag[3]);
}
void SwapInPlace(int direction, File& f, int width);
inline void WriteZeros(int count, File& f);
// Completes a set of files together, as one job's outputs: every created or updated file is
// first written complete and flushed beside what it replaces, without a name where the system
// allows it (under a temporary name elsewhere); only when all are, do they take their names,
// one after another, each in one step. When one cannot be written, none replaces its
// target (the temporary files go, every earlier file stays as it was) and a message names the
// file and the system's reason. Inputs are closed; null entries are passed over. Every file of
// the set is closed afterwards. Returns false when the set was not written.
bool CommitFiles(Report& report, std::span<File* const> files);
bool CommitFiles(Report& report, std::initializer_list<File*> files);

// True when completing f writes it: a created file, or an updated one that was written to.
bool WillWrite(const File& f);

void ReportLastError(Report& report);

// The system's reason for the last failure, as the end of a sentence: no line break or full stop.
std::string LastErrorReason();

// ---- the small operations, inline: most of a job's time is spent in them ------------------

namespace detail {
std::uint8_t* GrowForWrite(File& f, std::uint32_t count);
inline void MarkFieldsRead(File& f) {
    if (f.kind == FileKind::Update) f.written = true; // a SwapInPlace pair writes the field twice
}
} // namespace detail

inline std::uint8_t* WriteRoom(File& f, std::uint32_t count) {
    // The usual case: the record lies inside the file or in room reserved at its end.
    const std::size_t size = f.bytes.size();
    if (count > 0 && f.pos < size && count <= size - f.pos) {
        std::uint8_t* at = f.bytes.data() + f.pos;
        f.pos += count;
        f.written = true;
        return at;
    }
    return detail::GrowForWrite(f, count);
}

inline std::uint32_t ReadBytes(File& f, void* dst, std::uint32_t count) {
    std::uint32_t got = count < Remaining(f) ? count : Remaining(f);
    if (got > 0) std::memcpy(dst, f.bytes.data() + f.pos, got);
    f.pos += got;
    return got;
}

inline void WriteBytes(File& f, const void* src, std::uint32_t count) {
    if (count > 0) std::memcpy(WriteRoom(f, count), src, count);
}

inline bool SeekFile(File& f, std::int64_t distance, SeekOrigin origin) {
    std::int64_t base = 0;
    if (origin == kSeekCurrent) base = f.pos;
    if (origin == kSeekEnd) base = static_cast<std::int64_t>(f.bytes.size());
    std::int64_t target = base + distance;
    if (target < 0 || target > 0xFFFFFFFFll) return false;
    f.pos = static_cast<std::uint32_t>(target);
    return true;
}

inline std::uint32_t GetFileSize(const File& f) {
    return static_cast<std::uint32_t>(f.bytes.size());
}

// A field that the file holds only in part is delivered as far as it goes, as by ReadBytes,
// and reads as 0.
inline bool ReadU8(File& f, std::uint8_t& v) {
    v = 0;
    if (Remaining(f) < 1) return false;
    v = f.bytes[f.pos++];
    return true;
}

inline bool ReadU16LE(File& f, std::uint32_t& v) {
    v = 0;
    if (Remaining(f) < 2) {
        f.pos += Remaining(f);
        return false;
    }
    v = GetU16LE(f.bytes.data() + f.pos);
    f.pos += 2;
    return true;
}

inline bool ReadU32LE(File& f, std::uint32_t& v) {
    v = 0;
    if (Remaining(f) < 4) {
        f.pos += Remaining(f);
        return false;
    }
    v = GetU32LE(f.bytes.data() + f.pos);
    f.pos += 4;
    return true;
}

inline bool ReadF32LE(File& f, float& v) {
    std::uint32_t bits;
    bool ok = ReadU32LE(f, bits);
    v = std::bit_cast<float>(bits);
    return ok;
}

inline void WriteU8(File& f, std::uint8_t v) {
    *WriteRoom(f, 1) = v;
}
inline void WriteU16LE(File& f, std::uint32_t v) {
    PutU16LE(WriteRoom(f, 2), v);
}
inline void WriteU32LE(File& f, std::uint32_t v) {
    PutU32LE(WriteRoom(f, 4), v);
}
inline void WriteF32LE(File& f, float v) {
    PutF32LE(WriteRoom(f, 4), v);
}
inline void WriteTag(File& f, const char tag[4]) {
    std::memcpy(WriteRoom(f, 4), tag, 4);
}
inline void WriteU16BE(File& f, std::uint32_t v) {
    PutU16BE(WriteRoom(f, 2), v);
}
inline void WriteU32BE(File& f, std::uint32_t v) {
    PutU32BE(WriteRoom(f, 4), v);
}
inline void WriteF32BE(File& f, float v) {
    PutF32BE(WriteRoom(f, 4), v);
}

inline void WriteZeros(int count, File& f) {
    if (count > 0)
        std::memset(WriteRoom(f, static_cast<std::uint32_t>(count)), 0,
                    static_cast<std::size_t>(count));
}

// A SwapInPlace pair reverses the field and reverses it back: its net effect on the bytes
// is nothing, so the field is read big-endian where it stands.
inline bool ReadFieldBE16(File& f, std::uint32_t& v) {
    v = 0;
    if (Remaining(f) < 2) return false;
    v = GetU16BE(f.bytes.data() + f.pos);
    f.pos += 2;
    detail::MarkFieldsRead(f);
    return true;
}

inline bool ReadFieldBE32(File& f, std::uint32_t& v) {
    v = 0;
    if (Remaining(f) < 4) return false;
    v = GetU32BE(f.bytes.data() + f.pos);
    f.pos += 4;
    detail::MarkFieldsRead(f);
    return true;
}

inline bool ReadFieldBEF32(File& f, float& v) {
    std::uint32_t bits;
    bool ok = ReadFieldBE32(f, bits);
    v = std::bit_cast<float>(bits);
    return ok;
}

} // namespace kw
