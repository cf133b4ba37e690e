// Code page 437, the character set of the board's files and of a caller's DOS terminal, mapped to
// Unicode for the outputs read by today's programs (a web page, a UTF-8 terminal, JSON).
//
// Contract: bytes 0 to 127 are ASCII and stand for themselves, control bytes included (the
// bulletins hold none); bytes 128 to 255 are the glyphs a DOS screen shows for them (0x82 "é",
// 0xB3 "│", 0xDB "█", 0xFF the no-break space). The one table of the system; nothing fails.
#pragma once

#include <string>
#include <string_view>

namespace toolkit {

// The Unicode code point that code page 437 shows for the byte.
char32_t Cp437CodePoint(unsigned char byte);

// The UTF-8 form of that code point: 1 byte for ASCII, 2 or 3 for the others.
std::string_view Cp437Utf8(unsigned char byte);

// s with every byte above 127 replaced by its UTF-8 form; the other bytes as they are. Not held to
// the text limit: a whole file can pass through it.
std::string Cp437ToUtf8(std::string_view s);

}  // namespace toolkit
