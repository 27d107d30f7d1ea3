/*
 * Input is pulled a byte at a time into a line buffer, and each read takes one token from it, so
 * answers typed ahead on one line serve the prompts that follow. All three reads start in
 * skipToText, which refills the buffer once only blanks are left and throws ProgramMustEnd when
 * the source runs dry. Messages go the other way: a diagnostic added to the report reaches
 * MenuListener, which writes it to standard output.
 */
#include "app/console.h"

#include "fileio/platform.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace kw {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

Console::Console(Report& report, ConsoleSource source)
    : report_(report),
      source_(source ? std::move(source) : ConsoleSource(platform::ReadInputByte)) {}

bool Console::fillLine() {
    line_.clear();
    at_ = 0;
    int c;
    while ((c = source_()) != EOF) {
        line_.push_back(static_cast<char>(c));
        if (c == '\n') return true;
    }
    // A last line without a line end still counts; false means that the input ended before any
    // byte came.
    return !line_.empty();
}

// Skips blanks and line breaks up to the next character; at the end of input the program
// must end.
void Console::skipToText() {
    for (;;) {
        while (at_ < line_.size() && isBlank(line_[at_]))
            ++at_;
        if (at_ < line_.size()) return;
        if (!fillLine()) {
            report_.Error("\nError:  End of input reached.  Exiting program.\n");
            throw ProgramMustEnd{1};
        }
    }
}

bool Console::ReadInt(std::int32_t& value) {
    skipToText();
    const char* start = line_.c_str() + at_;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(start, &end, 10);
    // ERANGE catches what overflows long long, the bounds what fits there but not in 32 bits, such
    // as 3000000000.
    if (end == start || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
        discardLine();
        return false;
    }
    // Only the number is taken: after "12abc" the next read starts at "abc".
    at_ += static_cast<std::size_t>(end - start);
    value = static_cast<std::int32_t>(v);
    return true;
}

bool Console::ReadFloat(float& value) {
    skipToText();
    const char* start = line_.c_str() + at_;
    char* end = nullptr;
    // strtof also accepts "nan" and "inf", so the caller must check the range.
    float v = std::strtof(start, &end);
    if (end == start) {
        discardLine();
        return false;
    }
    at_ += static_cast<std::size_t>(end - start);
    value = v;
    return true;
}

std::string Console::ReadWord() {
    skipToText();
    std::size_t from = at_;
    while (at_ < line_.size() && !isBlank(line_[at_]))
        ++at_;
    return line_.substr(from, at_ - from);
}

void WriteConsoleText(std::FILE* stream, const char* text, std::size_t length) {
    platform::WriteText(stream, text, length);
}

void MenuListener::Heard(const Diagnostic& diagnostic) {
    const std::string& text = diagnostic.message;
    if (diagnostic.severity == Severity::Warning) {
        std::string noted = "NOTE: " + text;
        WriteConsoleText(stdout, noted.data(), noted.size());
    } else {
        WriteConsoleText(stdout, text.data(), text.size());
    }
}

} // namespace kw
