/*
 * Asks the video BIOS, through interrupts on the run's machine, about the adapter and the mode,
 * and sets mode and cursor; upper-casing and a file test stand apart. The adapter kind decides the
 * character height, which decides the cursor's scan lines. Nothing is kept between calls, so the
 * answers follow a mode change.
 */
#include "support/support.h"

#include "platform/registers.h"
#include "run.h"

namespace quorvix {

namespace {

constexpr std::uint8_t kVideoBios = 0x10;
constexpr std::uint8_t kEquipmentList = 0x11;

// Adapter kinds.
constexpr std::uint8_t kMonochrome = 0;
constexpr std::uint8_t kColourGraphics = 1;
constexpr std::uint8_t kEgaMono = 2;
constexpr std::uint8_t kEgaColour = 3;

Registers EgaInformation(Run& run) {
  Registers r;
  r.set_ah(0x12);
  r.bx = 0x0010;
  run.machine.Intr(kVideoBios, r);
  return r;
}

void SetCursorShape(Run& run, std::uint16_t shape) {
  Registers r;
  r.set_ah(0x01);
  r.cx = shape;
  run.machine.Intr(kVideoBios, r);
}

}  // namespace

Text255 UpperCase(std::string_view text) {
  Text255 upper(text);
  for (std::size_t i = 0; i < upper.size(); ++i) {
    upper[i] = UpperAscii(upper[i]);
  }
  return upper;
}

// Tests by opening, so a file that is there but cannot be opened counts as missing.
bool FileExists(Run& run, std::string_view fileName) {
  TextFile file(run.machine);
  if (file.Reset(fileName) != kDosOk) return false;
  file.Close();
  return true;
}

bool HasEgaOrBetter(Run& run) {
  // A BIOS without this call leaves BX as it was set, so an unchanged 0x0010 means no EGA.
  return EgaInformation(run).bx != 0x0010;
}

std::uint8_t DisplayAdapter(Run& run) {
  if (HasEgaOrBetter(run)) return EgaInformation(run).bh() == 0 ? kEgaColour : kEgaMono;
  Registers r;
  run.machine.Intr(kEquipmentList, r);
  // Bits 4 and 5 hold the start-up video mode: AL 0x30 gives 3, monochrome.
  switch ((r.al() >> 4) & 0x03) {
    case 3:
      return kMonochrome;
    default:
      return kColourGraphics;  // 40x25 colour, 80x25 colour, or no start-up mode named
  }
}

std::uint8_t CharacterHeight(Run& run) {
  switch (DisplayAdapter(run)) {
    case kColourGraphics:
      return 8;
    case kMonochrome:
      return 14;
    default: {
      Registers r;
      r.ax = 0x1130;
      r.set_bh(0);
      run.machine.Intr(kVideoBios, r);
      // CX holds the bytes per character of the font in use, 16 for an 8x16 font.
      return static_cast<std::uint8_t>(r.cx);
    }
  }
}

void HideCursor(Run& run) {
  // Bit 5 of CH, the start line's register, turns the cursor off.
  SetCursorShape(run, 0x2000);
}

std::uint8_t CurrentVideoMode(Run& run) {
  Registers r;
  r.set_ah(0x0F);
  run.machine.Intr(kVideoBios, r);
  return r.al();
}

void SetVideoMode(Run& run, std::uint8_t mode) {
  Registers r;
  r.set_ah(0x00);
  r.set_al(mode);
  run.machine.Intr(kVideoBios, r);
}

void ShowNormalCursor(Run& run) {
  // The height is asked once per register, as the two lowest scan lines are set apart.
  std::uint8_t start = static_cast<std::uint8_t>(CharacterHeight(run) - 2);
  std::uint8_t end = static_cast<std::uint8_t>(CharacterHeight(run) - 1);
  // Start line in CH, end line in CL: height 16 gives 14 and 15, so 0x0E0F.
  SetCursorShape(run, static_cast<std::uint16_t>((start << 8) | end));
}

}  // namespace quorvix
