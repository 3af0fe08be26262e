// The coding layers of a caller's line between the door's bytes and the wire:
// the telnet layer (",telnet") outermost, as the caller's telnet connection
// carries everything, and the UTF-8 layer (",utf8") inside it. Pure byte
// transformations, no I/O.
//
// From the caller: telnet commands come out first, then UTF-8 becomes code
// page 437, so a character whose bytes a telnet command splits is still one
// character. To the caller: code page 437 becomes UTF-8, then FFh is doubled;
// UTF-8 of a code page 437 character holds no FFh, so with both layers the
// door's FFh leaves as C2h A0h (a no-break space) and nothing is doubled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/host/telnet_filter.h"
#include "platform/host/utf8_filter.h"

namespace quorvix {

struct LineCoding {
  bool telnet = false;
  bool utf8 = false;

  bool operator==(const LineCoding&) const = default;
};

class LineCodec {
 public:
  explicit LineCodec(LineCoding coding) : coding_(coding) {}

  // No layer: the bytes pass as they are.
  bool plain() const { return !coding_.telnet && !coding_.utf8; }
  const LineCoding& coding() const { return coding_; }

  // What the caller sent, in place; gives how many bytes for the door now
  // stand at the front. Sequences a read cuts are put together.
  std::size_t Decode(std::span<std::uint8_t> bytes);
  // Appends the door's bytes as they go on the wire while `out` holds fewer
  // than `limit` bytes; the coded form of one byte is never cut (it may pass
  // the limit by two). Gives how many of `bytes` were taken.
  std::size_t Encode(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out,
                     std::size_t limit) const;

 private:
  LineCoding coding_;
  TelnetInput telnet_;
  Utf8Input utf8_;
};

}  // namespace quorvix
