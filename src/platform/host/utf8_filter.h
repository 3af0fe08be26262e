// The UTF-8 layer of a line whose caller's terminal speaks UTF-8 (the ",utf8"
// option of DOOR_COMn, or DOOR_CHARSET=utf8): pure byte transformations, no
// I/O. The door and the sysop's screen stay in code page 437.
//
// Output: bytes 80h-FFh become the UTF-8 of the character the PC shows for
// them (the table of cp437_glyphs.h); 00h-7Fh, the control bytes and every
// escape sequence among them, go as they are.
//
// Input: each well-formed UTF-8 character becomes its code page 437 byte,
// ASCII as itself; a character the code page lacks is dropped, and so is a
// broken sequence (a stray continuation byte, an overlong form, a surrogate,
// a byte that can never start one, a sequence cut short by another byte):
// nothing the caller sends reaches the door as 80h-FFh unless it was a whole
// character. A sequence that a read cuts in two is put together.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/cp437.h"

namespace quorvix {

// The UTF-8 form of a character.
struct Utf8Sequence {
  std::array<std::uint8_t, 4> bytes{};
  std::uint8_t length = 0;
};
Utf8Sequence Utf8Of(char32_t character);

class Utf8Input {
 public:
  // Filters the bytes in place; gives how many code page 437 bytes now stand
  // at the front.
  std::size_t Filter(std::span<std::uint8_t> bytes);

 private:
  // Keeps a character begun in one read for the next.
  Utf8Decoder decoder_;
};

// Appends the UTF-8 of the bytes while `out` holds fewer than `limit` bytes
// (a character may pass the limit by two bytes; it is never cut). Gives how
// many of `bytes` were taken. The output never holds FFh.
std::size_t Utf8Encode(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out,
                       std::size_t limit);

}  // namespace quorvix
