// The PC keyboard's keys as a program reads them: one byte, or for an
// extended key 0 and then its scan code, as the BIOS reports them. The door
// reads them (the sysop's keys, and the edited line) and the host's
// consoles give them (terminal_keys.h): one table for both.
#pragma once

#include <cstdint>

namespace quorvix {

// The keys that give a control byte.
inline constexpr std::uint8_t kKeyBackspace = 8;
inline constexpr std::uint8_t kKeyTab = 9;
inline constexpr std::uint8_t kKeyEnter = 13;
inline constexpr std::uint8_t kKeyEscape = 27;

// The scan codes of the extended keys.
enum ScanCode : std::uint8_t {
  kScanShiftTab = 0x0F,
  kScanF1 = 0x3B,
  kScanF2 = 0x3C,
  kScanF3 = 0x3D,
  kScanF4 = 0x3E,
  kScanF5 = 0x3F,
  kScanF6 = 0x40,
  kScanF7 = 0x41,
  kScanF8 = 0x42,
  kScanF9 = 0x43,
  kScanF10 = 0x44,
  kScanHome = 0x47,
  kScanUp = 0x48,
  kScanPageUp = 0x49,
  kScanLeft = 0x4B,
  kScanCentre = 0x4C,  // the keypad's 5
  kScanRight = 0x4D,
  kScanEnd = 0x4F,
  kScanDown = 0x50,
  kScanPageDown = 0x51,
  kScanInsert = 0x52,
  kScanDelete = 0x53,
  kScanF11 = 0x85,
  kScanF12 = 0x86,
};

// F1 to F10 are ten codes in a row; F11 and F12 came later and lie apart.
static_assert(kScanF10 == kScanF1 + 9);

// The number of a function key F1 to F10; 0 for any other code.
constexpr std::uint8_t FunctionKeyNumber(std::uint8_t scan) {
  return scan >= kScanF1 && scan <= kScanF10 ? static_cast<std::uint8_t>(scan - kScanF1 + 1) : 0;
}

}  // namespace quorvix
