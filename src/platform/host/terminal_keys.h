// The sysop's keys as the door sees them: terminal key codes (decoded by the
// terminal library from the terminal's own key sequences) turned into the
// bytes a PC keyboard gives.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quorvix {

// A key as the door reads it: one byte, or 0 followed by a PC scan code.
struct PcKey {
  std::uint8_t first = 0;
  std::uint8_t second = 0;
  bool extended = false;  // two bytes: 0, then the scan code in `second`
};

// A terminal key code (the library's KEY_* values); nothing for keys a PC
// keyboard does not have or the door has no use for.
std::optional<PcKey> PcKeyForKeyCode(int keyCode);

// A character typed on the terminal, as the terminal library gave it.
std::optional<PcKey> PcKeyForCharacter(char32_t character);

// Key sequences that common terminals send although the terminal description
// in use does not list them (cursor keys without keypad mode, the Linux
// console's function keys, the older F1-F4 forms), with their key codes.
struct ExtraKeySequence {
  std::string_view sequence;
  int keyCode;
};
std::span<const ExtraKeySequence> ExtraKeySequences();

}  // namespace quorvix
