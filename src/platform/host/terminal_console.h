// The sysop's console on a real terminal: the virtual 80x25 PC screen drawn
// with the terminal library, and the sysop's keys read from the same terminal.
//
// Drawing
//   Each cell shows its code page 437 byte as the PC's glyph (Unicode when
//   the locale's character set is UTF-8; otherwise ASCII and the terminal's
//   line-drawing set), in its colours as terminal_colours.h gives them for
//   the colours the terminal has.
//   Only cells that differ from what was drawn last are written, and the
//   terminal library sends only the difference, so a one-cell change costs a
//   cursor move, the colours and the glyph.
//   The cursor stands at the screen's cursor and is hidden while the
//   screen's cursor shape says so. BEL on the screen rings the terminal's
//   bell once per drawing in which it was written.
//   A terminal smaller than 80x25 shows the top left part that fits and a
//   one-line hint on its last line; its size is checked at every drawing, so
//   a resize redraws the whole screen.
//
// Keys
//   The terminal is in raw mode: Ctrl-C, Ctrl-Z, Ctrl-S and Ctrl-Q are keys.
//   The console reads the terminal's bytes itself (one read for what has
//   come) and decodes them (KeyDecoder, terminal_keys.h) with the key
//   sequences of the terminal description plus common ones it may lack, into
//   the PC's key bytes: characters as their code page 437 byte, Enter as CR,
//   Backspace as BS, a lone ESC as 27 after a short wait, F1-F12, cursor and
//   editing keys as 0 and their scan code. Characters the code page lacks,
//   unknown keys and every other escape sequence (reports the terminal sends
//   on its own) are dropped whole.
//
// End
//   Restore puts the terminal back exactly as it was taken: the saved modes,
//   the normal screen, attributes, cursor and keypad. Leave, at the door's
//   end, then writes the rows the screen last showed in plain glyphs
//   (last_screen.h), where the terminal hides the door's screen on leaving
//   it (an alternate screen), so that the last message stays readable. The
//   terminal's descriptors, its saved modes and the copy a signal handler
//   puts the terminal back from are the terminal session's
//   (terminal_session.h); the copy is armed from the moment the library
//   starts until the modes are back. When the terminal goes away (hang-up),
//   the console puts down what it can and goes on as a headless one: the
//   caller's session does not depend on it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/host/host_console.h"

namespace quorvix {

// Takes the terminal open on fd (which stays the caller's; the console keeps
// its own copy) as a terminal of the given type, in the current locale.
// Gives nothing and a reason in `error` when the descriptor is no terminal or
// the type is unknown or cannot place the cursor.
std::unique_ptr<HostConsole> MakeTerminalConsole(int fd, std::string_view terminalType,
                                                 std::string& error);

// How long a lone ESC waits for the rest of a key sequence.
inline constexpr int kEscapeWaitMs = 25;

}  // namespace quorvix
