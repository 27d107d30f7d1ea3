// The console reader behind every prompt.
//
// It reads what "%d", "%s" and "%f" would read, with two differences that keep a prompt
// from spinning: text that is not a number is consumed with the rest of its line (the
// value keeps what it held), and at the end of standard input the program ends with a
// message, settling its files, instead of asking again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kw {

bool ReadInt(std::int32_t& value);
bool ReadFloat(float& value);
std::string ReadWord();

// Where the console's characters come from: standard input, unless a harness installs a
// source of its own (returning EOF at its end). Installing one also drops any unread text.
using ConsoleSource = int (*)();
void SetConsoleSource(ConsoleSource source);

// Every message of the programs (prompts, progress, notes and errors) goes through Say,
// printf-style. The menus leave it on standard output; the command line sends it to a
// sink of its own, to show it on standard error or keep it back.
#if defined(__MINGW32__)
#define KW_PRINTF_FORMAT(f, a) __attribute__((format(__MINGW_PRINTF_FORMAT, f, a)))
#else
#define KW_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#endif
void Say(const char* format, ...) KW_PRINTF_FORMAT(1, 2);
void SayText(const char* text);

// Receives each message's text; null puts messages on standard output again.
using MessageSink = void (*)(const char* text, std::size_t length);
void SetMessageSink(MessageSink sink);

// Writes a message to standard output or standard error in one piece, as Say does: names
// beyond ASCII show as typed on a Windows console too.
void WriteConsoleText(std::FILE* stream, const char* text, std::size_t length);

} // namespace kw
