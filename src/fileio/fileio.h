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
// - a file opened for update reaches the disk at CloseFiles, replaced in one step;
// - a created file is written beside its final name and replaces the earlier file of
//   that name only at CloseFiles. Until then an earlier file stays whole.
// A file dropped by AbandonFile, by an early return or by EndProgram leaves the disk as
// it was before the job.
#pragma once

#include "fileio/platform.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kw {

enum class FileKind { Input, Update, Created };

struct File {
    std::string name;
    FileKind kind = FileKind::Input;
    std::vector<std::uint8_t> bytes;
    std::uint32_t pos = 0;
    bool written = false; // an update file was written to
    platform::Handle handle;
    std::string tempName; // created files: where the bytes go until the job completes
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
FilePtr OpenInputFile(const std::string& name, Share share, InputAccess access = InputAccess::Read);
FilePtr OpenUpdateFile(const std::string& name, Share share);
FilePtr CreateNewFile(const std::string& name, Share share);

// Drops what the job wrote to this file: the disk keeps what it held before the job.
void AbandonFile(File* file);

// Ends the program with the given status after abandoning every file still open.
[[noreturn]] void EndProgram(int status);

// Thrown by a step that has found a file it cannot go on with, after printing why. The
// job catches it, drops the files it created or updated, and returns to the menu.
struct JobFailed {};
[[noreturn]] inline void FailJob() { throw JobFailed{}; }

// Where EndProgram goes once the files are settled: std::exit unless a harness that runs
// whole sessions in one process installs its own (which must not return).
using EndProgramHandler = void (*)(int status);
void SetEndProgramHandler(EndProgramHandler handler);

// Plain transfers at the current position. Reads return the bytes delivered.
std::uint32_t ReadBytes(File& f, void* dst, std::uint32_t count);
void WriteBytes(File& f, const void* src, std::uint32_t count);
bool SeekFile(File& f, std::int64_t distance, SeekOrigin origin);
// Makes room for the file to reach size bytes without moving its bytes again.
void ReserveFile(File& f, std::uint64_t size);
std::uint32_t GetFileSize(const File& f);
inline std::uint32_t Remaining(const File& f) {
    return f.pos < f.bytes.size() ? static_cast<std::uint32_t>(f.bytes.size() - f.pos) : 0;
}

// Little-endian fields, as the .mod holds them. A read that meets the end of the file
// returns false and leaves the value 0.
bool ReadU8(File& f, std::uint8_t& v);
bool ReadU16LE(File& f, std::uint32_t& v);
bool ReadU32LE(File& f, std::uint32_t& v);
bool ReadF32LE(File& f, float& v);
void WriteU8(File& f, std::uint8_t v);
void WriteU16LE(File& f, std::uint32_t v); // the low 16 bits
void WriteU32LE(File& f, std::uint32_t v);
void WriteF32LE(File& f, float v);
void WriteTag(File& f, const char tag[4]);

// Big-endian fields, as the .lwo holds them.
void WriteU16BE(File& f, std::uint32_t v); // the low 16 bits
void WriteU32BE(File& f, std::uint32_t v);
void WriteF32BE(File& f, float v);

// Back-patched sizes, for the sections of both formats (a tag, then a 4-byte size that is
// known only once the content is written). BeginSection writes the tag and a zero size and
// returns where the size goes; the patches write the size there and return to the current
// position.
std::uint32_t BeginSection(File& f, const char tag[4]);
void PatchSize(File& f, std::uint32_t sizeAt, std::uint32_t size, int width); // LE, 2 or 4 bytes
void PatchSizeBE(File& f, std::uint32_t sizeAt, std::uint32_t size);           // BE, 4 bytes

inline void SkipBytes(File& f, std::int64_t n) { SeekFile(f, n, kSeekCurrent); }

// Fails the job when fewer than need bytes remain where the fields of item index of a
// section are about to be read, after a message naming the file, the section, the item and
// the bytes missing; ending is the message's last sentence.
void RequireBytes(const File& f, std::uint64_t need, const char* section, std::uint32_t index,
                  const char* ending);

// Reads a big-endian field in place with a SwapInPlace pair: the field is reversed, read
// little-endian and reversed back, so the file holds its bytes again afterwards. A field
// that does not lie wholly inside the file is not touched: the result is false and the
// position is unchanged.
bool ReadFieldBE16(File& f, std::uint32_t& v);
bool ReadFieldBE32(File& f, std::uint32_t& v);
bool ReadFieldBEF32(File& f, float& v);

// Origins of FindSection.
enum SectionOrigin { kFromStart = 0, kFromEnd = 1, kFromCurrent = 2 };
// Directions of SwapInPlace.
enum SwapDirection { kFieldStartsHere = 0, kFieldEndsHere = 1 };

int FindSection(int origin, int occurrence, File& f, char c1, char c2, char c3, char c4);
inline int FindSection(int origin, int occurrence, File& f, const char tag[4]) {
    return FindSection(origin, occurrence, f, tag[0], tag[1], tag[2], tag[3]);
}
void SwapInPlace(int direction, File& f, int width);
void WriteZeros(int count, File& f);
// Completes the job's files: created and updated files reach the disk, inputs are closed.
// Returns false when a file could not be written (a message names it).
bool CloseFiles(int count, File* first, File* second, File* third, File* last);
void ReportLastError();

} // namespace kw
