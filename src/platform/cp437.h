// Code page 437 and Unicode: the character the PC shows for each byte, and
// the byte of a character. The sysop's terminal, a UTF-8 caller's line and a
// user base that stores UTF-8 all go through these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvix {

// The Unicode character the PC shows for the byte; always one column wide.
// Every byte has a printable look, the control range included (byte 1 is a
// smiling face, byte 27 an arrow), because on the PC screen every cell shows
// a glyph.
char32_t Cp437ToUnicode(std::uint8_t byte);

// The byte of a character typed on a Unicode keyboard: ASCII as itself
// (control characters included), the PC's letters, signs and graphics as
// their byte; nothing for characters the code page lacks.
std::optional<std::uint8_t> UnicodeToCp437(char32_t character);

// Reads UTF-8 a byte at a time: no overlong form, no surrogate, nothing past
// 10FFFFh.
class Utf8Decoder {
 public:
  enum class Step : std::uint8_t {
    kMore,       // the byte began or went on with a character
    kCharacter,  // a character is complete: character() holds it
    kBroken,     // the byte cannot stand here: what came before it is no character
  };
  // After kBroken with `retake` set, the byte itself may start a character
  // and must be taken again (a letter after a sequence cut short).
  Step Take(std::uint8_t byte, bool& retake);
  char32_t character() const { return gathered_; }
  // A character was begun and not finished.
  bool pending() const { return missing_ > 0; }

 private:
  char32_t gathered_ = 0;
  std::uint8_t missing_ = 0;  // continuation bytes still to come
  // The range the next continuation byte must lie in (narrower after E0h,
  // EDh, F0h and F4h).
  std::uint8_t lowest_ = 0x80;
  std::uint8_t highest_ = 0xBF;
};

// UTF-8 text in code page 437: each character as its byte, `?` for a
// character the code page lacks and for each broken sequence; at most
// `capacity` bytes, the rest cut. Gives the bytes written to `out`.
std::size_t Utf8ToCp437(std::string_view utf8, char* out, std::size_t capacity);

}  // namespace quorvix
