/*
 * Turns the bytes a terminal sends into PC keys, one byte at a time. Learn fills the table of
 * known sequences before input is fed; Feed then drives Take, a state machine that gathers an
 * escape sequence and looks it up when it ends, while other bytes go through the locale's
 * multibyte decoding. The state lasts between calls, so a key may be split over several reads.
 * Expire settles what is still unfinished once the caller has waited long enough.
 */
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include "platform/host/terminal_keys.h"

#include <curses.h>

#include <array>

#include "platform/host/cp437_glyphs.h"
#include "platform/pc_keys.h"

namespace quorvix {

namespace {

constexpr std::uint8_t kDelete = 127;
constexpr unsigned char kBel = 0x07, kEsc = 0x1B;

struct KeyScan {
  int keyCode;
  ScanCode scan;
};

// The terminal library's keys as PC keys; the shifted cursor keys give the
// same codes as the plain ones, as the BIOS reports them, and the keypad's
// corners are Home, PgUp, End and PgDn.
constexpr std::array kScanCodes = {
    KeyScan{KEY_F(1), kScanF1},
    KeyScan{KEY_F(2), kScanF2},
    KeyScan{KEY_F(3), kScanF3},
    KeyScan{KEY_F(4), kScanF4},
    KeyScan{KEY_F(5), kScanF5},
    KeyScan{KEY_F(6), kScanF6},
    KeyScan{KEY_F(7), kScanF7},
    KeyScan{KEY_F(8), kScanF8},
    KeyScan{KEY_F(9), kScanF9},
    KeyScan{KEY_F(10), kScanF10},
    KeyScan{KEY_F(11), kScanF11},
    KeyScan{KEY_F(12), kScanF12},
    KeyScan{KEY_UP, kScanUp},
    KeyScan{KEY_DOWN, kScanDown},
    KeyScan{KEY_LEFT, kScanLeft},
    KeyScan{KEY_RIGHT, kScanRight},
    KeyScan{KEY_HOME, kScanHome},
    KeyScan{KEY_END, kScanEnd},
    KeyScan{KEY_PPAGE, kScanPageUp},
    KeyScan{KEY_NPAGE, kScanPageDown},
    KeyScan{KEY_IC, kScanInsert},
    KeyScan{KEY_DC, kScanDelete},
    KeyScan{KEY_A1, kScanHome},
    KeyScan{KEY_A3, kScanPageUp},
    KeyScan{KEY_B2, kScanCentre},
    KeyScan{KEY_C1, kScanEnd},
    KeyScan{KEY_C3, kScanPageDown},
    KeyScan{KEY_BTAB, kScanShiftTab},
    KeyScan{KEY_SR, kScanUp},
    KeyScan{KEY_SF, kScanDown},
    KeyScan{KEY_SLEFT, kScanLeft},
    KeyScan{KEY_SRIGHT, kScanRight},
    KeyScan{KEY_SHOME, kScanHome},
    KeyScan{KEY_SEND, kScanEnd},
    KeyScan{KEY_SPREVIOUS, kScanPageUp},
    KeyScan{KEY_SNEXT, kScanPageDown},
    KeyScan{KEY_SIC, kScanInsert},
    KeyScan{KEY_SDC, kScanDelete},
};

// Backspace and Enter stand in front because they give plain bytes and so have no row in
// kScanCodes. The size and the index offset of 2 both count them and must change together.
constexpr auto kKeyCodesWithPcKey = [] {
  std::array<int, kScanCodes.size() + 2> codes{};
  codes[0] = KEY_BACKSPACE;
  codes[1] = KEY_ENTER;
  for (std::size_t i = 0; i < kScanCodes.size(); ++i) codes[i + 2] = kScanCodes[i].keyCode;
  return codes;
}();

// Several sequences may name one key, since terminals differ. The forms with two brackets, such as
// ESC [ [ A for F1, are what State::kLinuxFunction exists for.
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
  if (keyCode == KEY_BACKSPACE) return PcKey{kKeyBackspace};
  if (keyCode == KEY_ENTER) return PcKey{kKeyEnter};
  for (const KeyScan& entry : kScanCodes) {
    // An extended key is two bytes for the door: 0, then the scan code.
    if (entry.keyCode == keyCode) return PcKey{0, entry.scan, true};
  }
  return std::nullopt;
}

std::optional<PcKey> PcKeyForCharacter(char32_t character) {
  // Terminals send DEL for the Backspace key; the PC's Backspace is BS.
  if (character == kDelete) return PcKey{kKeyBackspace};
  // A character outside the code page gives no key, and TakeCharacter then drops it.
  std::optional<std::uint8_t> byte = UnicodeToCp437(character);
  if (!byte) return std::nullopt;
  return PcKey{*byte};
}

std::span<const int> KeyCodesWithPcKey() {
  return kKeyCodesWithPcKey;
}

std::span<const ExtraKeySequence> ExtraKeySequences() {
  return kExtraSequences;
}

// Keeps its own copy of the sequence, so the caller may free its string afterwards. The first
// meaning learned for a sequence stays, which lets the terminal description win over the extra
// sequences learned after it. One-byte sequences are refused because Take starts gathering only at
// ESC, and a lone ESC is a key itself.
void KeyDecoder::Learn(std::string_view sequence, int keyCode) {
  if (sequence.size() < 2 || static_cast<unsigned char>(sequence[0]) != kEsc) return;
  std::optional<PcKey> key = PcKeyForKeyCode(keyCode);
  if (!key) return;
  for (const Known& known : known_) {
    if (known.sequence == sequence) return;
  }
  known_.push_back(Known{std::string(sequence), *key});
}

void KeyDecoder::Feed(std::string_view bytes, std::vector<PcKey>& keys) {
  for (char byte : bytes) Take(static_cast<unsigned char>(byte), keys);
}

// Adds to the sequence without clearing it: ESC and the byte after it both come through here, and
// the clearing is done when the ESC arrives.
void KeyDecoder::Begin(State state, unsigned char byte) {
  state_ = state;
  Keep(byte);
}

void KeyDecoder::Keep(unsigned char byte) {
  if (sequence_.size() < kLongestKept) {
    sequence_.push_back(static_cast<char>(byte));
  } else {
    // Marks the sequence as incomplete, so that Find cannot take its kept front part for a known
    // key.
    cut_ = true;
  }
}

const KeyDecoder::Known* KeyDecoder::Find() const {
  if (cut_) return nullptr;
  for (const Known& known : known_) {
    if (known.sequence == sequence_) return &known;
  }
  return nullptr;
}

// Tells whether a longer known sequence starts with the bytes gathered so far, in which case a
// match now may be premature.
bool KeyDecoder::ExtendedByAnother() const {
  for (const Known& known : known_) {
    if (known.sequence.size() > sequence_.size() && known.sequence.starts_with(sequence_)) {
      return true;
    }
  }
  return false;
}

// A sequence that is not known gives no key and is dropped whole. The gathered bytes stay until
// the next ESC clears them.
void KeyDecoder::Finish(std::vector<PcKey>& keys) {
  if (const Known* known = Find()) keys.push_back(known->key);
  state_ = State::kGround;
}

void KeyDecoder::TakeCharacter(unsigned char byte, std::vector<PcKey>& keys) {
  if (byte < 0x80) {
    // A character broken off by this byte is dropped.
    characterState_ = std::mbstate_t{};
    partialCharacter_ = false;
    if (std::optional<PcKey> key = PcKeyForCharacter(byte)) keys.push_back(*key);
    return;
  }
  wchar_t wide = 0;
  char narrow = static_cast<char>(byte);
  // One byte is given per call, and characterState_ carries the unfinished part. In a UTF-8 locale
  // C3h gives -2 (more to come), then A9h completes U+00E9, which becomes the code page byte 82h.
  std::size_t used = std::mbrtowc(&wide, &narrow, 1, &characterState_);
  partialCharacter_ = used == static_cast<std::size_t>(-2);
  if (partialCharacter_) return;
  if (used == static_cast<std::size_t>(-1)) {
    // After an invalid byte the conversion state is unspecified, so it is reset before the next
    // character; the byte itself gives no key.
    characterState_ = std::mbstate_t{};
    return;
  }
  if (std::optional<PcKey> key = PcKeyForCharacter(static_cast<char32_t>(wide))) {
    keys.push_back(*key);
  }
}

void KeyDecoder::Take(unsigned char byte, std::vector<PcKey>& keys) {
  switch (state_) {
    case State::kGround:
      if (byte != kEsc) {
        TakeCharacter(byte, keys);
        return;
      }
      // An ESC breaks off a half-read character, and the sequence left by the previous key is
      // cleared here.
      characterState_ = std::mbstate_t{};
      partialCharacter_ = false;
      sequence_.clear();
      cut_ = false;
      Begin(State::kEscape, byte);
      return;

    case State::kEscape:
      if (byte == '[' || byte == 'O') {
        Begin(State::kSequence, byte);
      } else if (byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X') {
        Begin(State::kString, byte);
      } else {
        // Not a sequence: ESC is a key, and so is what follows (an ESC begins anew).
        keys.push_back(PcKey{kKeyEscape});
        // The state must be back at ground before the byte is taken again. ESC ESC [ A thus gives
        // the Escape key and then Up.
        state_ = State::kGround;
        Take(byte, keys);
      }
      return;

    case State::kSequence:
    case State::kLinuxFunction: {
      if (byte < 0x20 || byte > 0x7E) {
        // Broken off: dropped, and the byte counts on its own.
        state_ = State::kGround;
        Take(byte, keys);
        return;
      }
      // Must be worked out before Keep adds the byte, as it tests for exactly ESC [ so far.
      bool rightAfterCsi = sequence_.size() == 2 && sequence_[1] == '[';
      Keep(byte);
      if (state_ == State::kLinuxFunction) {
        Finish(keys);
      } else if (rightAfterCsi && byte == '[') {
        // The second bracket would otherwise count as a final byte, ending the sequence there and
        // leaving the letter after it to be typed as a character.
        state_ = State::kLinuxFunction;
      } else if (byte >= 0x40) {
        // ESC [ M starts a mouse report with three more bytes, unless the terminal has a key with
        // that very sequence. Other bytes from 40h up end the sequence, as C does in ESC [ 1 ; 5
        // C.
        if (rightAfterCsi && byte == 'M' && Find() == nullptr) {
          state_ = State::kMouse;
          mouseBytesLeft_ = 3;
        } else {
          Finish(keys);
        }
      } else if (Find() != nullptr && !ExtendedByAnother()) {
        // A byte below 40h is usually a parameter and more follows. It ends the sequence only when
        // the bytes so far are a known key and no longer known one begins with them.
        Finish(keys);
      }
      return;
    }

    case State::kMouse:
      // The bytes are counted, not looked at, so even an ESC among them is swallowed.
      if (--mouseBytesLeft_ == 0) state_ = State::kGround;
      return;

    case State::kString:
      if (byte == kBel) {
        state_ = State::kGround;
      } else if (byte == kEsc) {
        state_ = State::kStringEscape;
      }
      return;

    case State::kStringEscape:
      if (byte == '\\') {
        state_ = State::kGround;
        return;
      }
      // A string without its terminator ends here; the ESC begins anew.
      state_ = State::kGround;
      // From ground, the ESC and the byte after it are replayed in order: an unterminated string
      // followed by ESC [ A still gives Up.
      Take(kEsc, keys);
      Take(byte, keys);
      return;
  }
}

// For the caller to use when no more bytes came in time. A lone ESC becomes the Escape key, and a
// known sequence held back for a longer one gives its key now. Unfinished characters, strings,
// mouse reports and unknown sequences are dropped, and decoding starts afresh.
void KeyDecoder::Expire(std::vector<PcKey>& keys) {
  characterState_ = std::mbstate_t{};
  partialCharacter_ = false;
  if (state_ == State::kEscape) {
    keys.push_back(PcKey{kKeyEscape});
  } else if (state_ == State::kSequence || state_ == State::kLinuxFunction) {
    if (const Known* known = Find()) keys.push_back(known->key);
  }
  state_ = State::kGround;
}

}  // namespace quorvix
