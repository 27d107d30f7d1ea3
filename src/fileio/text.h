// Names and messages as a line of text shows them. A name comes from a file's bytes or from
// the user, and may hold anything: what is UTF-8 shows as the characters it encodes, and
// what would garble a line or is no text at all shows as \xNN, so that every byte is told.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kw {

// The byte length (1 to 4) of the UTF-8 character that bytes begin with; 0 when they begin
// with no whole character: a stray continuation byte, a sequence cut short, an overlong
// form, a surrogate (U+D800 to U+DFFF) or a code point beyond U+10FFFF.
std::size_t Utf8CharLength(std::string_view bytes);

// True when every byte of bytes belongs to a UTF-8 character.
bool IsUtf8(std::string_view bytes);

// bytes as a line shows them: each UTF-8 character as it is, except the control characters
// (U+0000 to U+001F, U+007F to U+009F) and the non-characters U+FFFE and U+FFFF, and every
// byte of those and of what is not UTF-8 as \xNN. With keepLineEnds, '\n' stays as it is.
std::string ShownText(std::string_view bytes, bool keepLineEnds = false);

// At most maxBytes of text, cut at the start of a character so that the cut leaves no
// piece of one.
std::string_view CutText(std::string_view text, std::size_t maxBytes);

// What a message quotes of a value: at most maxBytes of it as ShownText shows them, and "..."
// where it was cut.
std::string ShownExcerpt(std::string_view text, std::size_t maxBytes);

} // namespace kw
