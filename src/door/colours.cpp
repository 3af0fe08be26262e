#include "door/colours.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "door/output.h"
#include "platform/text.h"
#include "run.h"

namespace quorvix {

namespace {

// The ANSI colour codes of the PC's colours 0-7 (bright and blinking are attributes).
constexpr std::array<std::string_view, kBright> kForegroundCode = {"30", "34", "32", "36",
                                                                   "31", "35", "33", "37"};
constexpr std::array<std::string_view, kBackgroundColours> kBackgroundCode = {
    "40", "44", "42", "46", "41", "45", "43", "47"};

// Groups of a foreground: 0 normal, 1 bright, 2 blinking, 3 bright blinking.
struct Prefix {
  const char* text;
  bool reset;  // the prefix starts with the reset "0;"
};

// kPrefix[new group][old group]: what moves the caller's attributes from the old
// group to the new one; a reset is sent only when bold or blink must go off.
constexpr std::array<std::array<Prefix, 4>, 4> kPrefix = {{
    {{{"", false}, {"0;", true}, {"0;", true}, {"0;", true}}},
    {{{"1;", false}, {"", false}, {"0;1;", true}, {"0;1;", true}}},
    {{{"5;", false}, {"0;5;", true}, {"", false}, {"0;5;", true}}},
    {{{"1;5;", false}, {"5;", false}, {"1;", false}, {"", false}}},
}};

const Prefix& PrefixFor(std::uint8_t newColour, std::uint8_t oldColour) {
  return kPrefix[newColour / kBright][oldColour / kBright];
}

// The longest: ESC "[0;1;5;37;47m".
using Sequence = Text<16>;

// "ESC[" prefix foreground [";" background] "m", built in place: the
// colours change many times in a page's redraw.
Sequence ColourSequence(const Prefix& prefix, std::uint8_t foreground,
                        std::optional<std::uint8_t> background) {
  Sequence sequence("\x1b[");
  sequence.Append(prefix.text);
  sequence.Append(kForegroundCode[foreground % kBright]);
  if (background) {
    sequence.Append(';');
    sequence.Append(kBackgroundCode[*background]);
  }
  sequence.Append('m');
  return sequence;
}

}  // namespace

void SetLocalForeground(Run& run, std::uint8_t colour) {
  if (run.session.localColour) run.machine.screen().SetForeground(colour);
  run.session.localFore = colour;
}

void SetLocalBackground(Run& run, std::uint8_t colour) {
  if (run.session.localColour) run.machine.screen().SetBackground(colour);
  run.session.localBack = colour;
}

namespace {

// The digits of a coordinate (at most three).
void AppendDecimal(Sequence& text, std::uint8_t value) {
  if (value >= 100) text.Append(static_cast<char>('0' + value / 100));
  if (value >= 10) text.Append(static_cast<char>('0' + value / 10 % 10));
  text.Append(static_cast<char>('0' + value % 10));
}

}  // namespace

std::string NumberText(std::int16_t value) {
  return std::to_string(value);
}

void SetForeground(Run& run, std::uint8_t colour) {
  DoorSession& s = run.session;
  if (colour > kLastForeground || colour == s.currentFore) return;
  if (!s.localScreenOff) SetLocalForeground(run, colour);
  if (!s.localMode) {
    if (colour == kLightGrey && s.currentBack == kBlack) {
      SendRemote(run, "\x1b[0m");
    } else {
      const Prefix& prefix = PrefixFor(colour, s.currentFore);
      std::optional<std::uint8_t> back;
      if (prefix.reset && s.currentBack != kBlack) back = s.currentBack;
      SendRemote(run, ColourSequence(prefix, colour, back));
    }
  }
  s.currentFore = colour;
}

void SetBackground(Run& run, std::uint8_t colour) {
  DoorSession& s = run.session;
  if (colour >= kBackgroundColours || colour == s.currentBack) return;
  if (!s.localScreenOff) SetLocalBackground(run, colour);
  s.currentBack = colour;
  if (!s.localMode) {
    if (s.currentFore == kLightGrey && colour == kBlack) {
      SendRemote(run, "\x1b[0m");
    } else {
      Sequence sequence("\x1b[");
      sequence.Append(kBackgroundCode[colour]);
      sequence.Append('m');
      SendRemote(run, sequence);
    }
  }
}

void SetColours(Run& run, std::uint8_t foreground, std::uint8_t background) {
  DoorSession& s = run.session;
  if (foreground > kLastForeground || background >= kBackgroundColours) return;
  if (foreground == s.currentFore && background == s.currentBack) return;
  if (foreground == s.currentFore) {
    SetBackground(run, background);
    return;
  }
  if (background == s.currentBack) {
    SetForeground(run, foreground);
    return;
  }
  if (!s.localScreenOff) {
    SetLocalForeground(run, foreground);
    SetLocalBackground(run, background);
  }
  if (!s.localMode) {
    if (foreground == kLightGrey && background == kBlack) {
      SendRemote(run, "\x1b[0m");
    } else {
      const Prefix& prefix = PrefixFor(foreground, s.currentFore);
      std::optional<std::uint8_t> back;
      if (!(prefix.reset && background == kBlack)) back = background;
      SendRemote(run, ColourSequence(prefix, foreground, back));
    }
  }
  s.currentFore = foreground;
  s.currentBack = background;
}

void PlaceCursor(Run& run, std::uint8_t column, std::uint8_t row) {
  run.machine.screen().GoToXY(column, row);
  run.machine.ScreenUpdated();
  if (!run.session.localMode) {
    // Built in place: a page's redraw places the cursor for every cell.
    Sequence sequence("\x1b[");
    AppendDecimal(sequence, row);
    sequence.Append(';');
    AppendDecimal(sequence, column);
    sequence.Append('f');
    SendRemote(run, sequence);
  }
}

}  // namespace quorvix
