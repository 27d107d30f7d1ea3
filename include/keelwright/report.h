// What a reading, a writing or a job has to say: progress, warnings and errors, each one a
// Diagnostic added to the Report that the caller passes in. A listener given to the report
// hears each diagnostic as it is added (the menus print them there, in order with their
// prompts); the report itself keeps the warnings and errors, so that a caller decides
// from it whether the work did what was asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#if defined(__MINGW32__)
#define KW_PRINTF_FORMAT(f, a) __attribute__((format(__MINGW_PRINTF_FORMAT, f, a)))
#elif defined(__GNUC__)
#define KW_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define KW_PRINTF_FORMAT(f, a)
#endif

namespace kw {

enum class Severity { Progress, Warning, Error };

// The byte offset of a diagnostic that no byte stands for (a count beyond what a model
// holds, a file as a whole).
inline constexpr std::uint64_t kNoByte = UINT64_MAX;

struct Diagnostic {
    Severity severity = Severity::Error;
    std::string file;             // the file it concerns; empty for none
    std::uint64_t byte = kNoByte; // where in that file, when known
    std::uint32_t line = 0;       // the line of a text file, from 1; 0 for none
    std::string item;             // the section and item, or a JSON path ("nodes[3].mesh")
    std::string message;          // what is wrong; for progress, the text as shown
    std::size_t count = 1;        // the findings it stands for ("N more, not listed")
    // Where the message's own words break a line, by offset, besides a closing line end: a
    // line break that a name brings is not one of them, so that a listener can show it escaped.
    std::vector<std::size_t> lineBreaks = {};
};

// Hears each diagnostic as it is added.
class Listener {
  public:
    virtual ~Listener() = default;
    virtual void Heard(const Diagnostic& diagnostic) = 0;
};

// Whose words a message is in: the menus print theirs exactly as they always have, where the
// command line may say the same thing in words of its own.
enum class Words { CommandLine, Menu };

class Report {
  public:
    explicit Report(Listener* listener = nullptr, Words words = Words::CommandLine)
        : listener_(listener), words_(words) {}

    void Add(Diagnostic diagnostic);

    // printf-style: a diagnostic of that severity whose message is the text made. A
    // warning's text leaves out its label: the menus show it after "NOTE: ", the command line
    // after "warning: ".
    void Say(const char* format, ...) KW_PRINTF_FORMAT(2, 3);
    void Warning(const char* format, ...) KW_PRINTF_FORMAT(2, 3);
    void Error(const char* format, ...) KW_PRINTF_FORMAT(2, 3);
    // A warning of what lies in file, which the command line names before its label; the
    // menus show only the text.
    void WarningOf(const std::string& file, const char* format, ...) KW_PRINTF_FORMAT(3, 4);
    void Text(const char* text, Severity severity = Severity::Progress);

    // True when the menus take the messages.
    bool MenuWords() const { return words_ == Words::Menu; }

    // A condition after which the menus end the program with this status (a file a step
    // cannot go on without): the work returns its failure, and only the menu turns it into
    // the ending. The command line fails the command.
    void End(int status) {
        if (!ending_) ending_ = status;
    }
    std::optional<int> Ending() const { return ending_; }
    bool MustEnd() const { return ending_.has_value(); }

    std::size_t Errors() const { return errors_; }
    std::size_t Warnings() const { return warnings_; }
    // The warnings and errors, in the order they came, up to kMaxKept of them.
    const std::vector<Diagnostic>& Kept() const { return kept_; }

    // A file of broken items would otherwise hold a diagnostic per item in memory.
    static constexpr std::size_t kMaxKept = 10000;

  private:
    Listener* listener_;
    Words words_;
    std::optional<int> ending_;
    std::vector<Diagnostic> kept_;
    std::size_t errors_ = 0;
    std::size_t warnings_ = 0;
};

} // namespace kw
