/*
 * Reads typed answers through a one-line buffer and sends messages out through one function.
 * ReadInt, ReadFloat and ReadWord first call skipToText, which refills the buffer from the source
 * once only blanks are left, then take their text and leave the rest of the line for the next
 * read. Say, SayWarning and SayError format in sayAs and pass to deliver, which counts errors and
 * chooses between the sink and standard output. Buffer, source, sink and count are shared by all
 * callers.
 */
#include "fileio/console.h"

#include "fileio/fileio.h"
#include "fileio/platform.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kw {

namespace {

// The unread rest of the current input line.
std::string line;
std::size_t at = 0;
int readStdin() {
    return platform::ReadInputByte();
}
ConsoleSource source = readStdin;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// False means that input ended before a single byte came; a last line without a newline still
// counts as a line.
bool fillLine() {
    line.clear();
    at = 0;
    int c;
    while ((c = source()) != EOF) {
        line.push_back(static_cast<char>(c));
        if (c == '\n') return true;
    }
    return !line.empty();
}

// Skips blanks and line breaks up to the next character; at the end of input the program
// must end.
void skipToText() {
    for (;;) {
        while (at < line.size() && isBlank(line[at]))
            ++at;
        if (at < line.size()) return;
        if (!fillLine()) {
            SayError("\nError:  End of input reached.  Exiting program.\n");
            throw ProgramMustEnd{1};
        }
    }
}

void discardLine() {
    // With the whole line marked as read, the next skipToText fetches a new one.
    at = line.size();
}

} // namespace

namespace {

MessageSink sink = nullptr;
std::size_t errorsSaid = 0;

void deliver(Severity severity, const char* text, std::size_t length) {
    if (severity == Severity::Error) ++errorsSaid;
    if (sink != nullptr) {
        sink(severity, text, length);
    } else if (severity == Severity::Warning) {
        std::string noted = "NOTE: ";
        noted.append(text, length);
        WriteConsoleText(stdout, noted.data(), noted.size());
    } else {
        WriteConsoleText(stdout, text, length);
    }
}

void sayAs(Severity severity, const char* format, std::va_list args) KW_PRINTF_FORMAT(2, 0);
void sayAs(Severity severity, const char* format, std::va_list args) {
    char small[512];
    std::va_list again;
    // The first vsnprintf uses args up, so a second pass needs its own copy. A message of 600
    // characters does not fit in 512, gets a string of 601 bytes and is delivered with length 600.
    va_copy(again, args);
    int length = std::vsnprintf(small, sizeof small, format, args);
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof small) {
        deliver(severity, small, static_cast<std::size_t>(length));
    } else if (length >= 0) {
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        deliver(severity, text.data(), static_cast<std::size_t>(length));
    }
    va_end(again);
}

} // namespace

void SetMessageSink(MessageSink next) {
    // Text already buffered goes out first, so it does not appear behind what the new sink writes.
    std::fflush(stdout);
    sink = next;
}

void Say(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    sayAs(Severity::Progress, format, args);
    va_end(args);
}

void SayWarning(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    sayAs(Severity::Warning, format, args);
    va_end(args);
}

void SayError(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    sayAs(Severity::Error, format, args);
    va_end(args);
}

void SayText(const char* text, Severity severity) {
    deliver(severity, text, std::strlen(text));
}

bool MenuWords() {
    return sink == nullptr;
}

std::size_t ErrorsSaid() {
    return errorsSaid;
}

void WriteConsoleText(std::FILE* stream, const char* text, std::size_t length) {
    platform::WriteText(stream, text, length);
}

void SetConsoleSource(ConsoleSource next) {
    source = next ? next : readStdin;
    line.clear();
    at = 0;
}

bool ReadInt(std::int32_t& value) {
    skipToText();
    const char* start = line.c_str() + at;
    char* end = nullptr;
    errno = 0;
    // "12abc" gives 12 and leaves "abc" for the next read. 3000000000 fits v but not value, so the
    // line is dropped and value keeps what it held.
    long long v = std::strtoll(start, &end, 10);
    if (end == start || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
        discardLine();
        return false;
    }
    at += static_cast<std::size_t>(end - start);
    value = static_cast<std::int32_t>(v);
    return true;
}

bool ReadFloat(float& value) {
    skipToText();
    const char* start = line.c_str() + at;
    char* end = nullptr;
    float v = std::strtof(start, &end);
    if (end == start) {
        discardLine();
        return false;
    }
    at += static_cast<std::size_t>(end - start);
    value = v;
    return true;
}

std::string ReadWord() {
    skipToText();
    std::size_t from = at;
    while (at < line.size() && !isBlank(line[at]))
        ++at;
    // From "my file" this returns "my", and " file" stays for the next read.
    return line.substr(from, at - from);
}

} // namespace kw
