#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include "platform/host/terminal_keys.h"

#include <curses.h>

#include <array>

#include "platform/host/cp437_glyphs.h"

namespace quorvix {

namespace {

constexpr std::uint8_t kBackspace = 8, kEnter = 13, kDelete = 127;

struct ScanCode {
  int keyCode;
  std::uint8_t scanCode;
};

// Scan codes of the PC keyboard; the shifted cursor keys give the same codes
// as the plain ones, as the BIOS reports them.
constexpr std::array kScanCodes = {
    ScanCode{KEY_F(1), 0x3B},  ScanCode{KEY_F(2), 0x3C},      ScanCode{KEY_F(3), 0x3D},
    ScanCode{KEY_F(4), 0x3E},  ScanCode{KEY_F(5), 0x3F},      ScanCode{KEY_F(6), 0x40},
    ScanCode{KEY_F(7), 0x41},  ScanCode{KEY_F(8), 0x42},      ScanCode{KEY_F(9), 0x43},
    ScanCode{KEY_F(10), 0x44}, ScanCode{KEY_F(11), 0x85},     ScanCode{KEY_F(12), 0x86},
    ScanCode{KEY_UP, 0x48},    ScanCode{KEY_DOWN, 0x50},      ScanCode{KEY_LEFT, 0x4B},
    ScanCode{KEY_RIGHT, 0x4D}, ScanCode{KEY_HOME, 0x47},      ScanCode{KEY_END, 0x4F},
    ScanCode{KEY_PPAGE, 0x49}, ScanCode{KEY_NPAGE, 0x51},     ScanCode{KEY_IC, 0x52},
    ScanCode{KEY_DC, 0x53},    ScanCode{KEY_A1, 0x47},        ScanCode{KEY_A3, 0x49},
    ScanCode{KEY_B2, 0x4C},    ScanCode{KEY_C1, 0x4F},        ScanCode{KEY_C3, 0x51},
    ScanCode{KEY_BTAB, 0x0F},  ScanCode{KEY_SR, 0x48},        ScanCode{KEY_SF, 0x50},
    ScanCode{KEY_SLEFT, 0x4B}, ScanCode{KEY_SRIGHT, 0x4D},    ScanCode{KEY_SHOME, 0x47},
    ScanCode{KEY_SEND, 0x4F},  ScanCode{KEY_SPREVIOUS, 0x49}, ScanCode{KEY_SNEXT, 0x51},
    ScanCode{KEY_SIC, 0x52},   ScanCode{KEY_SDC, 0x53},
};

constexpr std::array kExtraSequences = {
    ExtraKeySequence{"\033[A", KEY_UP},      ExtraKeySequence{"\033[B", KEY_DOWN},
    ExtraKeySequence{"\033[C", KEY_RIGHT},   ExtraKeySequence{"\033[D", KEY_LEFT},
    ExtraKeySequence{"\033OA", KEY_UP},      ExtraKeySequence{"\033OB", KEY_DOWN},
    ExtraKeySequence{"\033OC", KEY_RIGHT},   ExtraKeySequence{"\033OD", KEY_LEFT},
    ExtraKeySequence{"\033[H", KEY_HOME},    ExtraKeySequence{"\033[F", KEY_END},
    ExtraKeySequence{"\033OH", KEY_HOME},    ExtraKeySequence{"\033OF", KEY_END},
    ExtraKeySequence{"\033[1~", KEY_HOME},   ExtraKeySequence{"\033[4~", KEY_END},
    ExtraKeySequence{"\033[7~", KEY_HOME},   ExtraKeySequence{"\033[8~", KEY_END},
    ExtraKeySequence{"\033[2~", KEY_IC},     ExtraKeySequence{"\033[3~", KEY_DC},
    ExtraKeySequence{"\033[5~", KEY_PPAGE},  ExtraKeySequence{"\033[6~", KEY_NPAGE},
    ExtraKeySequence{"\033OP", KEY_F(1)},    ExtraKeySequence{"\033OQ", KEY_F(2)},
    ExtraKeySequence{"\033OR", KEY_F(3)},    ExtraKeySequence{"\033OS", KEY_F(4)},
    ExtraKeySequence{"\033[11~", KEY_F(1)},  ExtraKeySequence{"\033[12~", KEY_F(2)},
    ExtraKeySequence{"\033[13~", KEY_F(3)},  ExtraKeySequence{"\033[14~", KEY_F(4)},
    ExtraKeySequence{"\033[15~", KEY_F(5)},  ExtraKeySequence{"\033[17~", KEY_F(6)},
    ExtraKeySequence{"\033[18~", KEY_F(7)},  ExtraKeySequence{"\033[19~", KEY_F(8)},
    ExtraKeySequence{"\033[20~", KEY_F(9)},  ExtraKeySequence{"\033[21~", KEY_F(10)},
    ExtraKeySequence{"\033[23~", KEY_F(11)}, ExtraKeySequence{"\033[24~", KEY_F(12)},
    ExtraKeySequence{"\033[[A", KEY_F(1)},   ExtraKeySequence{"\033[[B", KEY_F(2)},
    ExtraKeySequence{"\033[[C", KEY_F(3)},   ExtraKeySequence{"\033[[D", KEY_F(4)},
    ExtraKeySequence{"\033[[E", KEY_F(5)},
};

}  // namespace

std::optional<PcKey> PcKeyForKeyCode(int keyCode) {
  if (keyCode == KEY_BACKSPACE) return PcKey{kBackspace};
  if (keyCode == KEY_ENTER) return PcKey{kEnter};
  for (const ScanCode& entry : kScanCodes) {
    if (entry.keyCode == keyCode) return PcKey{0, entry.scanCode, true};
  }
  return std::nullopt;
}

std::optional<PcKey> PcKeyForCharacter(char32_t character) {
  // Terminals send DEL for the Backspace key; the PC's Backspace is BS.
  if (character == kDelete) return PcKey{kBackspace};
  std::optional<std::uint8_t> byte = UnicodeToCp437(character);
  if (!byte) return std::nullopt;
  return PcKey{*byte};
}

std::span<const ExtraKeySequence> ExtraKeySequences() {
  return kExtraSequences;
}

}  // namespace quorvix
