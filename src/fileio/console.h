// The console reader behind every prompt.
//
// It reads what "%d", "%s" and "%f" would read, with two differences that keep a prompt
// from spinning: text that is not a number is consumed with the rest of its line (the
// value keeps what it held), and at the end of standard input the program ends with a
// message, settling its files, instead of asking again.
#pragma once

#include "keelwright/report.h"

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

// Every message of the programs goes through Say (prompts and progress), SayWarning or
// SayError, printf-style, so that each carries its severity from where it is made. The
// menus print them all alike on standard output; the command line sends them to a sink of
// its own, which shows errors and warnings on standard error and keeps progress back. A
// warning's text leaves out its label: the menus show it after "NOTE: ", the command line
// after "warning: ". Severity is the one of keelwright/report.h.
#if defined(__MINGW32__)
#define KW_PRINTF_FORMAT(f, a) __attribute__((format(__MINGW_PRINTF_FORMAT, f, a)))
#else
#define KW_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#endif
void Say(const char* format, ...) KW_PRINTF_FORMAT(1, 2);
void SayWarning(const char* format, ...) KW_PRINTF_FORMAT(1, 2);
void SayError(const char* format, ...) KW_PRINTF_FORMAT(1, 2);
void SayText(const char* text, Severity severity = Severity::Progress);

// Receives each message's text and severity; null puts messages on standard output again.
using MessageSink = void (*)(Severity severity, const char* text, std::size_t length);
void SetMessageSink(MessageSink sink);

// True while the menus take the messages: words that the menu prints exactly stay as they
// are there, where the command line may say the same thing in words of its own.
bool MenuWords();

// How many errors have been said so far: a job compares the count before and after a step.
std::size_t ErrorsSaid();

// Writes a message to standard output or standard error in one piece, as Say does: names
// beyond ASCII show as typed on a Windows console too.
void WriteConsoleText(std::FILE* stream, const char* text, std::size_t length);

} // namespace kw
