// The sysop's keys as the door sees them: the bytes the terminal sends,
// decoded into the bytes a PC keyboard gives.
#pragma once

#include <cstdint>
#include <cwchar>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvix {

// A key as the door reads it: one byte, or 0 followed by a PC scan code.
struct PcKey {
  std::uint8_t first = 0;
  std::uint8_t second = 0;
  bool extended = false;  // two bytes: 0, then the scan code in `second`
  bool operator==(const PcKey&) const = default;
};

// A terminal key code (the library's KEY_* values); nothing for keys a PC
// keyboard does not have or the door has no use for.
std::optional<PcKey> PcKeyForKeyCode(int keyCode);
// Every key code that PcKeyForKeyCode gives a key for: the only ones worth
// asking the terminal description about.
std::span<const int> KeyCodesWithPcKey();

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

// Turns the bytes typed on the terminal into PC keys.
//
// Characters come in the locale's character set (UTF-8, say) and become
// their code page 437 byte; control characters are keys as they are, DEL is
// Backspace. ESC starts an escape sequence, whose end is known from its form
// alone:
//   CSI   ESC [ parameters (0x30-0x3F) intermediates (0x20-0x2F) final
//         (0x40-0x7E); ESC [ [ and one byte (the Linux console's F1-F5);
//         ESC [ M and three bytes (an X10 mouse report)
//   SS3   ESC O, then the same form as CSI
//   strings  ESC ] (OSC), ESC P (DCS), ESC _, ESC ^, ESC X, ended by BEL or
//         by ESC and a backslash
// A complete sequence that is a known key gives that key; any other complete
// sequence (a focus report, a bracketed-paste mark, a mouse or cursor
// position report, a terminal's answer) is dropped whole. A known key whose
// bytes no longer key extends is taken as soon as it is complete, even where
// its form would go on (rxvt's ESC [ 2 $).
// ESC followed by anything else gives ESC, then that byte as a key of its
// own. When nothing more comes within the escape wait (the caller's clock),
// Expire ends what waits: a lone ESC is ESC; a sequence cut short is dropped
// unless it is a known key.
class KeyDecoder {
 public:
  // Makes the sequence a known key, unless it is known already or no PC key
  // stands for the key code. Only sequences that start with ESC count.
  void Learn(std::string_view sequence, int keyCode);

  // Decodes the bytes; the keys they complete are appended to `keys`.
  void Feed(std::string_view bytes, std::vector<PcKey>& keys);
  // Whether bytes wait for the rest of a sequence or a character.
  bool waiting() const { return state_ != State::kGround || partialCharacter_; }
  // Nothing more came within the escape wait.
  void Expire(std::vector<PcKey>& keys);

 private:
  enum class State { kGround, kEscape, kSequence, kLinuxFunction, kMouse, kString, kStringEscape };
  struct Known {
    std::string sequence;
    PcKey key;
  };

  void Take(unsigned char byte, std::vector<PcKey>& keys);
  void TakeCharacter(unsigned char byte, std::vector<PcKey>& keys);
  void Begin(State state, unsigned char byte);
  void Keep(unsigned char byte);
  // The sequence is complete: its key, or nothing.
  void Finish(std::vector<PcKey>& keys);
  const Known* Find() const;
  bool ExtendedByAnother() const;

  // Longer sequences are no keys; only their form is followed.
  static constexpr std::size_t kLongestKept = 32;

  std::vector<Known> known_;
  State state_ = State::kGround;
  std::string sequence_;
  bool cut_ = false;  // the sequence grew beyond kLongestKept
  int mouseBytesLeft_ = 0;
  std::mbstate_t characterState_{};
  bool partialCharacter_ = false;
};

}  // namespace quorvix
