// The console reader behind every prompt of the menus.
//
// It reads what "%d", "%s" and "%f" would read, with two differences that keep a prompt
// from spinning: text that is not a number is consumed with the rest of its line (the
// value keeps what it held), and at the end of its input the program ends with a message,
// settling its files, instead of asking again.
#pragma once

#include "keelwright/report.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace kw {

// Thrown, after saying why, where the menus end the program at once: the end of the
// console's input, Exit Program. Only the menu front ends throw and catch it, and end the
// program with this status; the job's files are dropped as it unwinds.
struct ProgramMustEnd {
    int status;
};

// Where the console's characters come from, returning EOF at their end.
using ConsoleSource = std::function<int()>;

// The menus' console: one per menu run, which owns it and passes it to its dialogues. The
// end of input is said to the report the menu gives it.
class Console {
  public:
    // Reads standard input when source is empty.
    explicit Console(Report& report, ConsoleSource source = {});

    bool ReadInt(std::int32_t& value);
    bool ReadFloat(float& value);
    std::string ReadWord();

    Report& report() { return report_; }

  private:
    bool fillLine();
    void skipToText();
    void discardLine() { at_ = line_.size(); }

    Report& report_;
    ConsoleSource source_;
    std::string line_; // the unread rest of the current input line from at_
    std::size_t at_ = 0;
};

// Writes a message to standard output or standard error in one piece: names beyond ASCII
// show as typed on a Windows console too.
void WriteConsoleText(std::FILE* stream, const char* text, std::size_t length);

// Prints what the menus say as they always have, in order with their prompts: progress and
// errors as they are, a warning after "NOTE: ".
class MenuListener : public Listener {
  public:
    void Heard(const Diagnostic& diagnostic) override;
};

} // namespace kw
