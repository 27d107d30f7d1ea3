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
    va_copy(again, args);
    std::string text;
    int length = std::vsnprintf(small, sizeof small, format, args);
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

} // namespace

void Report::Add(Diagnostic diagnostic) {
    if (diagnostic.severity == Severity::Error) ++errors_;
    if (diagnostic.severity == Severity::Warning) ++warnings_;
    if (listener_ != nullptr) listener_->Heard(diagnostic);
    if (diagnostic.severity != Severity::Progress && kept_.size() < kMaxKept)
        kept_.push_back(std::move(diagnostic));
}

void Report::Say(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    Add(said(Severity::Progress, formatted(format, args)));
    va_end(args);
}

void Report::Warning(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    Add(said(Severity::Warning, formatted(format, args)));
    va_end(args);
}

void Report::Error(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    Add(said(Severity::Error, formatted(format, args)));
    va_end(args);
}

void Report::Text(const char* text, Severity severity) {
    Add(said(severity, text));
}

} // namespace kw
