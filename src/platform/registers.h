// The register set handed to a software interrupt, as the PC's 16-bit registers.
#pragma once

#include <cstdint>

namespace quorvix {

// Holds ten 16-bit registers as plain words that start at zero. The byte halves of ax, bx, cx and
// dx are not stored apart: the getters cut them out of the word and the setters merge them back,
// so a write to a word shows at once in its halves.
struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t si = 0;
  std::uint16_t di = 0;
  std::uint16_t bp = 0;
  std::uint16_t ds = 0;
  std::uint16_t es = 0;
  std::uint16_t flags = 0;

  // A mask for bit 0 of flags; combine it bitwise so the other flags stay.
  static constexpr std::uint16_t kCarryFlag = 0x0001;

  // With ax 0x1954, al() gives 0x54 and ah() gives 0x19.
  constexpr std::uint8_t al() const { return static_cast<std::uint8_t>(ax & 0xFF); }
  constexpr std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
  constexpr std::uint8_t bl() const { return static_cast<std::uint8_t>(bx & 0xFF); }
  constexpr std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
  constexpr std::uint8_t cl() const { return static_cast<std::uint8_t>(cx & 0xFF); }
  constexpr std::uint8_t ch() const { return static_cast<std::uint8_t>(cx >> 8); }
  constexpr std::uint8_t dl() const { return static_cast<std::uint8_t>(dx & 0xFF); }
  constexpr std::uint8_t dh() const { return static_cast<std::uint8_t>(dx >> 8); }

  // The mask keeps the high half: 0x1954 with 0x03 becomes 0x1903.
  constexpr void set_al(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0xFF00) | v); }
  constexpr void set_ah(std::uint8_t v) {
    // v widens to int before the shift, so its bits survive.
    ax = static_cast<std::uint16_t>((ax & 0x00FF) | (v << 8));
  }
  constexpr void set_bl(std::uint8_t v) { bx = static_cast<std::uint16_t>((bx & 0xFF00) | v); }
  constexpr void set_bh(std::uint8_t v) {
    bx = static_cast<std::uint16_t>((bx & 0x00FF) | (v << 8));
  }
  constexpr void set_cl(std::uint8_t v) { cx = static_cast<std::uint16_t>((cx & 0xFF00) | v); }
  constexpr void set_ch(std::uint8_t v) {
    cx = static_cast<std::uint16_t>((cx & 0x00FF) | (v << 8));
  }
  constexpr void set_dl(std::uint8_t v) { dx = static_cast<std::uint16_t>((dx & 0xFF00) | v); }
  constexpr void set_dh(std::uint8_t v) {
    // Leaves dl alone: dx 0x0001 with 0x02 becomes 0x0201.
    dx = static_cast<std::uint16_t>((dx & 0x00FF) | (v << 8));
  }
};

}  // namespace quorvix
