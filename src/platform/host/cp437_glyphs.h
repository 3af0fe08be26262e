// How each code page 437 byte looks on the sysop's terminal, and which byte a
// character typed there stands for (the tables of platform/cp437.h).
//
// None of the looks is a control character for the terminal, so a cell can
// never turn into a terminal command.
#pragma once

#include <cstdint>

#include "platform/cp437.h"

namespace quorvix {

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
