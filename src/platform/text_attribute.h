// The PC's text colours and the attribute byte of a text cell.
#pragma once

#include <cstdint>

namespace quorvix {

// The sixteen colours of the PC's text modes, in the order of its video
// hardware; 8 to 15 are the bright forms of 0 to 7.
enum PcColour : std::uint8_t {
  kBlack,
  kBlue,
  kGreen,
  kCyan,
  kRed,
  kMagenta,
  kBrown,
  kLightGrey,
  kDarkGrey,
  kLightBlue,
  kLightGreen,
  kLightCyan,
  kLightRed,
  kLightMagenta,
  kYellow,
  kWhite,
};
// The bright form of a colour 0-7 is the colour plus this.
inline constexpr std::uint8_t kBright = 8;
// A foreground colour plus this (16 to 31) blinks.
inline constexpr std::uint8_t kBlinking = 16;
// The colours a background takes: 0 to 7.
inline constexpr std::uint8_t kBackgroundColours = 8;

// The attribute byte of a text cell: bits 0-3 the foreground, 4-6 the
// background, bit 7 blink. Made without a byte it is light grey on black,
// as the video BIOS leaves a text mode.
class TextAttribute {
 public:
  constexpr TextAttribute() = default;
  constexpr explicit TextAttribute(std::uint8_t byte) : byte_(byte) {}
  static constexpr TextAttribute Of(std::uint8_t foreground, std::uint8_t background) {
    return TextAttribute().WithForeground(foreground).WithBackground(background);
  }

  constexpr std::uint8_t byte() const { return byte_; }
  constexpr std::uint8_t foreground() const { return byte_ & kForegroundBits; }  // 0-15
  constexpr std::uint8_t background() const {                                    // 0-7
    return static_cast<std::uint8_t>((byte_ & kBackgroundBits) >> kBackgroundShift);
  }
  constexpr bool blink() const { return (byte_ & kBlinkBit) != 0; }

  // The foreground 0-15, or 16-31 for the same blinking (higher bits are
  // dropped); the background stays.
  constexpr TextAttribute WithForeground(std::uint8_t colour) const {
    const std::uint8_t blink = (colour & kBlinking) != 0 ? kBlinkBit : 0;
    return TextAttribute(
        static_cast<std::uint8_t>((byte_ & kBackgroundBits) | (colour & kForegroundBits) | blink));
  }
  // The background 0-7 (higher bits are dropped); foreground and blink stay.
  constexpr TextAttribute WithBackground(std::uint8_t colour) const {
    const int background = (colour & (kBackgroundColours - 1)) << kBackgroundShift;
    return TextAttribute(static_cast<std::uint8_t>((byte_ & ~kBackgroundBits) | background));
  }

  friend constexpr bool operator==(TextAttribute, TextAttribute) = default;

 private:
  static constexpr std::uint8_t kForegroundBits = 0x0F;
  static constexpr std::uint8_t kBackgroundBits = 0x70;
  static constexpr std::uint8_t kBlinkBit = 0x80;
  static constexpr int kBackgroundShift = 4;

  std::uint8_t byte_ = kLightGrey;  // on black
};

}  // namespace quorvix
