// The console reader behind every prompt.
//
// It reads what "%d", "%s" and "%f" would read, with two differences that keep a prompt
// from spinning: text that is not a number is consumed with the rest of its line (the
// value keeps what it held), and at the end of standard input the program ends with a
// message, settling its files, instead of asking again.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

bool ReadInt(std::int32_t& value);
bool ReadFloat(float& value);
std::string ReadWord();

// Where the console's characters come from: standard input, unless a harness installs a
// source of its own (returning EOF at its end). Installing one also drops any unread text.
using ConsoleSource = int (*)();
void SetConsoleSource(ConsoleSource source);

} // namespace kw
