// How each code page 437 byte looks on the sysop's terminal, and which byte a
// character typed there stands for.
//
// Every byte has a printable look, the control range included (byte 1 is a
// smiling face, byte 27 an arrow), because on the PC screen every cell shows
// a glyph. None of the looks is a control character for the terminal, so a
// cell can never turn into a terminal command.
#pragma once

#include <cstdint>
#include <optional>

namespace quorvix {

// The Unicode character the PC shows for the byte; always one column wide.
char32_t Cp437ToUnicode(std::uint8_t byte);

// The byte of a character typed on a Unicode keyboard: ASCII as itself
// (control characters included), the PC's letters, signs and graphics as
// their byte; nothing for characters the code page lacks.
std::optional<std::uint8_t> UnicodeToCp437(char32_t character);

// The look on a terminal that cannot show Unicode: either a printable ASCII
// character, or a line-drawing symbol named by its VT100 alternate-charset
// letter (the terminal library turns it into the terminal's own, or into an
// ASCII stand-in when it has none).
struct PlainGlyph {
  char ascii = ' ';      // 0x20-0x7E
  char lineDrawing = 0;  // the alternate-charset letter, 0 when ascii is used
};
PlainGlyph Cp437ToPlain(std::uint8_t byte);

}  // namespace quorvix
