// The text of the last screen: what the local screen showed when the door
// ended, left in the sysop's terminal where the terminal would hide it.
#pragma once

#include <string>

#include "platform/text_screen.h"

namespace quorvix {

// The rows from the first to the last that shows anything, in the leftmost
// `columns` columns, as the glyphs they show, without colours and trailing
// blanks, each row ended by CR LF: what a PC left on its screen when the door
// ended. The glyphs are Unicode in the locale's character set when `unicode`
// (a glyph the locale cannot write becomes its ASCII stand-in), else ASCII.
std::string LastScreenText(const TextScreen& screen, int columns, bool unicode);

}  // namespace quorvix
