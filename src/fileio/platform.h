// The operating system's files, seen through the few calls the file layer needs.
// One implementation per platform; nothing above the file layer includes this.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kw::platform {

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
// it holds the file, with its sharing, while the job runs.
bool OpenExisting(const std::string& path, Access access, Share share, Handle& handle,
                  std::vector<std::uint8_t>& contents);

// True when a file at path could be replaced by us: it does not exist, or it exists and
// opening it for writing is allowed. Nothing is changed.
bool CanReplace(const std::string& path);

// Creates a new, empty file beside target under a name of its own and holds it open.
// The new file takes the permissions of target when that exists.
bool CreateBeside(const std::string& target, Share share, Handle& handle, std::string& tempPath);

// Writes all bytes to a handle from CreateBeside and flushes them to the disk.
bool WriteAll(Handle handle, const std::uint8_t* data, std::size_t size);

// Moves from over to, replacing to in one step.
bool MoveReplacing(const std::string& from, const std::string& to);

void Close(Handle& handle);
void RemoveFile(const std::string& path);

// The system's text for the last failed call here, as the system words it.
std::string LastErrorText();

// False when the system cannot take path as a name at all: on Windows, where names reach the
// system as UTF-16, bytes that are not UTF-8. POSIX takes every name byte for byte.
bool NameIsText(const std::string& path);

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

// Large blocks: a file's bytes and the working arrays, up to several MB each. Memory that
// a process touches for the first time costs a page fault per 4 KiB, which on a virtual
// machine is most of a job's time. PrepareMemory (once, before the first such block;
// later calls do nothing) has the blocks come from one region; PrepareLargeBlock, just
// before a block of the given size is obtained, asks for the room it will take to be
// backed by large pages where the system offers them; PopulateBlock, once a block is
// obtained and when all of it is about to be filled, has the system provide its pages in
// one call. Nothing else changes: all three are hints that a system may ignore.
void PrepareMemory();
void PrepareLargeBlock(std::size_t bytes);
void PopulateBlock(void* data, std::size_t bytes);

} // namespace kw::platform
