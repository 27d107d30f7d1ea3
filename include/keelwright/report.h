// What a reading, a writing or a job has to say: progress, warnings and errors, each one a
// Diagnostic added to the Report that the caller passes in. A listener given to the report
// hears each diagnostic as it is added (the menus print them there, in order with their
// prompts); the report itself keeps the warnings and errors, so that a caller decides
// from it whether the work did what was asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
};

// Hears each diagnostic as it is added.
class Listener {
  public:
    virtual ~Listener() = default;
    virtual void Heard(const Diagnostic& diagnostic) = 0;
};

class Report {
  public:
    explicit Report(Listener* listener = nullptr) : listener_(listener) {}

    void Add(Diagnostic diagnostic);

    std::size_t Errors() const { return errors_; }
    std::size_t Warnings() const { return warnings_; }
    // The warnings and errors, in the order they came, up to kMaxKept of them.
    const std::vector<Diagnostic>& Kept() const { return kept_; }

    // A file of broken items would otherwise hold a diagnostic per item in memory.
    static constexpr std::size_t kMaxKept = 10000;

  private:
    Listener* listener_;
    std::vector<Diagnostic> kept_;
    std::size_t errors_ = 0;
    std::size_t warnings_ = 0;
};

} // namespace kw
