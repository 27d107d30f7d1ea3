/*
 * Builds Diagnostics from printf-style calls and from texts given whole, then counts, announces
 * and keeps them. Each reporting call makes one Diagnostic, with its message and the positions of
 * its own line breaks, and hands it to Add, which alone changes the counts and the kept list. The
 * positions tell a break that the caller wrote from one that an argument brought in.
 */
#include "keelwright/report.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

namespace kw {

namespace {

std::string formatted(const char* format, std::va_list args) KW_PRINTF_FORMAT(1, 0);
std::string formatted(const char* format, std::va_list args) {
    char small[512];
    std::va_list again;
    // The first vsnprintf uses args up, so the copy for a second pass has to be taken before it.
    va_copy(again, args);
    std::string text;
    int length = std::vsnprintf(small, sizeof small, format, args);
    // The length leaves out the terminator: 511 characters just fit in small, 512 need the second
    // pass. A negative length, a failure, leaves the text empty.
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof small) {
        text.assign(small, static_cast<std::size_t>(length));
    } else if (length >= 0) {
        text.assign(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(again);
    return text;
}

Diagnostic said(Severity severity, std::string text) {
    Diagnostic d;
    d.severity = severity;
    d.message = std::move(text);
    return d;
}

// The text made, and where the format's own line breaks fall in it: the format is made again
// with each of them as another byte, and the made texts differ just there.
Diagnostic said(Severity severity, const char* format, std::va_list args) KW_PRINTF_FORMAT(2, 0);
Diagnostic said(Severity severity, const char* format, std::va_list args) {
    std::va_list again;
    va_copy(again, args);
    Diagnostic d = said(severity, formatted(format, args));
    std::string marked(format);
    const std::size_t inner = marked.empty() ? 0 : marked.size() - 1; // its closing one aside
    // npos is not below inner, so a format with no line break, or with only a closing one, is not
    // made twice.
    if (marked.find('\n') < inner) {
        for (char& c : marked)
            if (c == '\n') c = '\x01';
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
        const std::string other = formatted(marked.c_str(), again);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
        // With the format "%s\nb" and the argument "x\ny" the message is "x\ny\nb": index 1 is a
        // break in both texts and is left out, index 3 differs and is listed.
        for (std::size_t i = 0; i + 1 < d.message.size() && i < other.size(); ++i)
            if (d.message[i] == '\n' && other[i] != '\n') d.lineBreaks.push_back(i);
    }
    va_end(again);
    return d;
}

// A text given whole: every line break in it is its own.
Diagnostic whole(Severity severity, const char* text) {
    Diagnostic d = said(severity, text);
    for (std::size_t i = 0; i + 1 < d.message.size(); ++i)
        if (d.message[i] == '\n') d.lineBreaks.push_back(i);
    return d;
}

} // namespace

void Report::Add(Diagnostic diagnostic) {
    if (diagnostic.severity == Severity::Error) ++errors_;
    if (diagnostic.severity == Severity::Warning) ++warnings_;
    // The listener comes before the push, which moves the diagnostic away. It hears progress too,
    // and whatever comes once kMaxKept are kept.
    if (listener_ != nullptr) listener_->Heard(diagnostic);
    if (diagnostic.severity != Severity::Progress && kept_.size() < kMaxKept)
        kept_.push_back(std::move(diagnostic));
}

void Report::Say(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    Add(said(Severity::Progress, format, args));
    va_end(args);
}

void Report::Warning(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    Add(said(Severity::Warning, format, args));
    va_end(args);
}

void Report::WarningOf(const std::string& file, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    Diagnostic d = said(Severity::Warning, format, args);
    va_end(args);
    d.file = file;
    Add(std::move(d));
}

void Report::Error(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    Add(said(Severity::Error, format, args));
    va_end(args);
}

void Report::Text(const char* text, Severity severity) {
    Add(whole(severity, text));
}

} // namespace kw
