// The local ANSI interpreter: draws text meant for an ANSI terminal on the
// sysop's local window, one character at a time.
//
// Three states (plain, just after ESC, collecting) and seven byte classes
// make a table of actions. A collected sequence is carried out by its last
// character, looked up in a second table. All state lives in an AnsiState (the
// run keeps one), so a sequence may arrive split over any number of calls.
//
// Choices made here:
// - An ESC inside a sequence only restarts the state machine: the characters
//   collected so far stay in the buffer and the next "[" and the rest are
//   appended to them.
// - A sequence longer than the buffer loses its tail, terminator included, so
//   the command is the last character kept; anything that is not a known
//   command is shown as text with a line end, like the character-14 one.
// - A tab in a window narrower than eight columns writes one space: no column
//   there is a multiple of eight, and looking for one would never end.
// - AnsiWriteText takes at most 255 characters, as every text of the door.
#include "ansi/ansi_interpreter.h"

#include <array>
#include <cstddef>

#include "platform/text_attribute.h"
#include "run.h"

namespace quorvix {

namespace {

constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kMusicEnd = 14;  // closes a music string, ESC [M ... 14
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kOpenBracket = '[';

constexpr int kTabStop = 8;
// Relative moves are bounded by the whole screen, whatever the window.
constexpr int kMoveColumns = 80;
constexpr int kMoveRows = 25;

// ANSI colour index 0-7 (black, red, green, yellow, blue, magenta, cyan,
// white) to PC colour, normal and bright.
constexpr std::array<std::uint8_t, 8> ansiColourMap{kBlack, kRed,     kGreen, kBrown,
                                                    kBlue,  kMagenta, kCyan,  kLightGrey};
constexpr std::array<std::uint8_t, 8> ansiBrightMap{kDarkGrey,  kLightRed,     kLightGreen, kYellow,
                                                    kLightBlue, kLightMagenta, kLightCyan,  kWhite};
// A reset leaves the PC's grey on black, and white as the last ANSI foreground.
constexpr std::uint8_t kResetFore = kLightGrey;
constexpr std::uint8_t kResetBack = kBlack;
constexpr std::uint8_t kAnsiWhite = 7;

constexpr std::array<std::uint8_t, 13> ansiTerminators{'A', 'B', 'C', 'D', 'H', 'J',      'K',
                                                       'f', 'k', 'm', 's', 'u', kMusicEnd};

// --- The character state machine --------------------------------------------

enum class Mode : std::uint8_t { kPlain, kAfterEsc, kCollecting };
constexpr std::size_t kModes = 3;

enum class ByteClass : std::uint8_t {
  kOrdinary,
  kFormFeed,
  kTab,
  kEscape,
  kOpenBracket,
  kCarriageReturn,
  kTerminator,
};
constexpr std::size_t kByteClasses = 7;

enum class Action : std::uint8_t {
  kShow,           // write the character to the window
  kClearWindow,    // FF, in any state, without collecting it
  kTab,            // TAB, in any state, without collecting it
  kStartSequence,  // ESC: a sequence may follow; the buffer is kept
  kAbandon,        // ESC and not "[": show the ESC, drop the character
  kCollect,        // append to the sequence
  kDropSequence,   // CR: end the sequence without carrying it out
  kExecute,        // a terminator: append it and carry the sequence out
};

constexpr std::array<ByteClass, 256> kClassOf = [] {
  std::array<ByteClass, 256> classes{};
  classes.fill(ByteClass::kOrdinary);
  for (std::uint8_t terminator : ansiTerminators) classes[terminator] = ByteClass::kTerminator;
  classes[kFormFeed] = ByteClass::kFormFeed;
  classes[kTab] = ByteClass::kTab;
  classes[kEscape] = ByteClass::kEscape;
  classes[kOpenBracket] = ByteClass::kOpenBracket;
  classes[kCarriageReturn] = ByteClass::kCarriageReturn;
  return classes;
}();

using A = Action;
constexpr std::array<std::array<Action, kByteClasses>, kModes> kActions{{
    // ordinary    FF               TAB      ESC                "["         CR terminator
    {A::kShow, A::kClearWindow, A::kTab, A::kStartSequence, A::kShow, A::kShow, A::kShow},
    {A::kAbandon, A::kClearWindow, A::kTab, A::kStartSequence, A::kCollect, A::kAbandon,
     A::kAbandon},
    {A::kCollect, A::kClearWindow, A::kTab, A::kStartSequence, A::kCollect, A::kDropSequence,
     A::kExecute},
}};

// Outside a sequence most bytes are shown as they are: a displayed file is
// mostly such runs, and they skip the table walk.
constexpr std::array<bool, 256> kShownInPlain = [] {
  std::array<bool, 256> shown{};
  for (std::size_t c = 0; c < shown.size(); ++c) {
    const auto byteClass = static_cast<std::size_t>(kClassOf[c]);
    shown[c] = kActions[static_cast<std::size_t>(Mode::kPlain)][byteClass] == Action::kShow;
  }
  return shown;
}();

// Inside a sequence most bytes are its parameters, collected as they come.
constexpr std::array<bool, 256> kCollectedInSequence = [] {
  std::array<bool, 256> collected{};
  for (std::size_t c = 0; c < collected.size(); ++c) {
    const auto byteClass = static_cast<std::size_t>(kClassOf[c]);
    collected[c] =
        kActions[static_cast<std::size_t>(Mode::kCollecting)][byteClass] == Action::kCollect;
  }
  return collected;
}();

Mode CurrentMode(const AnsiState& state) {
  if (!state.ansiInSequence) return Mode::kPlain;
  return state.ansiAfterEsc ? Mode::kAfterEsc : Mode::kCollecting;
}

// --- Commands -----------------------------------------------------------------

enum class Command : std::uint8_t {
  kShowText,
  kClearLineEnd,
  kSavePosition,
  kRestorePosition,
  kUp,
  kDown,
  kRight,
  kLeft,
  kPosition,
  kAttributes,
};

constexpr std::array<Command, 256> kCommandOf = [] {
  std::array<Command, 256> commands{};
  commands.fill(Command::kShowText);
  commands['K'] = commands['k'] = Command::kClearLineEnd;
  commands['s'] = Command::kSavePosition;
  commands['u'] = Command::kRestorePosition;
  commands['A'] = Command::kUp;
  commands['B'] = Command::kDown;
  commands['C'] = Command::kRight;
  commands['D'] = Command::kLeft;
  commands['H'] = commands['f'] = Command::kPosition;
  commands['m'] = commands['J'] = Command::kAttributes;
  return commands;
}();

struct Step {
  int columns;
  int rows;
};

Step StepOf(Command command) {
  switch (command) {
    case Command::kUp:
      return {0, -1};
    case Command::kDown:
      return {0, 1};
    case Command::kRight:
      return {1, 0};
    case Command::kLeft:
      return {-1, 0};
    default:
      return {0, 0};
  }
}

// A parameter is one digit, or two when a second digit follows; a third digit
// starts the next parameter.
struct Parameter {
  int value = 0;
  std::size_t digits = 0;  // 0 when there is no digit at the position
};

bool IsDigit(std::uint8_t c) {
  return c >= '0' && c <= '9';
}

std::uint8_t ByteAt(std::string_view sequence, std::size_t at) {
  return static_cast<std::uint8_t>(sequence[at]);
}

Parameter ReadParameter(std::string_view sequence, std::size_t at) {
  Parameter parameter;
  if (at >= sequence.size() || !IsDigit(ByteAt(sequence, at))) return parameter;
  parameter.value = ByteAt(sequence, at) - '0';
  parameter.digits = 1;
  if (at + 1 < sequence.size() && IsDigit(ByteAt(sequence, at + 1))) {
    parameter.value = parameter.value * 10 + (ByteAt(sequence, at + 1) - '0');
    parameter.digits = 2;
  }
  return parameter;
}

int ParameterOrOne(std::string_view sequence, std::size_t at) {
  Parameter parameter = ReadParameter(sequence, at);
  return parameter.digits == 0 ? 1 : parameter.value;
}

void SetForeground(TextScreen& screen, std::uint8_t colour, bool blink) {
  screen.SetForeground(static_cast<std::uint8_t>(colour + (blink ? kBlinking : 0)));
}

void AnsiAttribute(AnsiState& state, TextScreen& screen, int p) {
  if (p == 0) {
    state.ansiBlink = false;
    state.ansiBold = false;
    state.ansiResetSeen = true;
    state.ansiAttrTouched = true;
  } else if (p == 1) {
    state.ansiBold = true;
  } else if (p == 2) {
    screen.ClearWindow();
    state.ansiAttrTouched = true;
  } else if (p == 5) {
    state.ansiBlink = true;
    state.ansiAttrTouched = true;
  } else if (p >= 30 && p <= 37) {
    const auto c = static_cast<std::uint16_t>(p - 30);
    state.ansiLastFore = c;
    SetForeground(screen, state.ansiBold ? ansiBrightMap[c] : ansiColourMap[c], state.ansiBlink);
    state.ansiForeGiven = true;
    state.ansiAttrTouched = true;
  } else if (p >= 40 && p <= 47) {
    screen.SetBackground(ansiColourMap[static_cast<std::size_t>(p - 40)]);
    state.ansiBackGiven = true;
    state.ansiAttrTouched = true;
  }
}

// The colours a whole attribute sequence leaves behind; the steps overlap on
// purpose and run in this order.
void FinishAttributes(AnsiState& state, TextScreen& screen) {
  const bool fore = state.ansiForeGiven;
  const bool back = state.ansiBackGiven;
  if (state.ansiResetSeen) {
    if (!fore && !back) {
      screen.SetForeground(kResetFore);
      screen.SetBackground(kResetBack);
      state.ansiLastFore = kAnsiWhite;
    }
    if (!fore && back) {
      screen.SetForeground(kResetFore);
      state.ansiLastFore = kAnsiWhite;
    }
    if (state.ansiBold && !fore) SetForeground(screen, ansiBrightMap[state.ansiLastFore], false);
    if (state.ansiBlink && !fore) SetForeground(screen, ansiColourMap[state.ansiLastFore], true);
    if (state.ansiBlink && state.ansiBold && !fore) {
      SetForeground(screen, ansiBrightMap[state.ansiLastFore], true);
    }
    if (fore && !back) screen.SetBackground(kResetBack);
  }
  if (!state.ansiAttrTouched) SetForeground(screen, ansiBrightMap[state.ansiLastFore], false);
  if (!fore) {
    if (state.ansiBold && state.ansiBlink) {
      SetForeground(screen, ansiBrightMap[state.ansiLastFore], true);
    } else if (state.ansiBold) {
      SetForeground(screen, ansiBrightMap[state.ansiLastFore], false);
    } else if (state.ansiBlink) {
      SetForeground(screen, ansiColourMap[state.ansiLastFore], true);
    }
  }
  state.ansiResetSeen = false;
  state.ansiAttrTouched = false;
  state.ansiForeGiven = false;
  state.ansiBackGiven = false;
}

// Row, then the column behind the row's digits and one separator; either
// defaults to 1, and so does a column that would be the command itself.
void PositionCursor(TextScreen& screen, std::string_view sequence) {
  const std::size_t last = sequence.size() - 1;
  const Parameter row = ReadParameter(sequence, 1);
  const std::size_t columnAt = 1 + row.digits + 1;
  int column = 1;
  if (columnAt < last) column = ParameterOrOne(sequence, columnAt);
  screen.GoToXY(column, row.digits == 0 ? 1 : row.value);
}

void MoveCursor(TextScreen& screen, Step step, int count) {
  const int column = screen.WhereX() + step.columns * count;
  const int row = screen.WhereY() + step.rows * count;
  if (column < 1 || column > kMoveColumns || row < 1 || row > kMoveRows) return;
  screen.GoToXY(column, row);
}

// The sequence runs from the character after ESC (normally "[") to its command.
void AnsiExecute(AnsiState& state, TextScreen& screen, std::string_view sequence) {
  if (sequence.empty()) return;
  const std::size_t last = sequence.size() - 1;
  const Command command = kCommandOf[ByteAt(sequence, last)];
  switch (command) {
    case Command::kClearLineEnd:
      screen.ClearToLineEnd();
      break;
    case Command::kSavePosition:
      state.ansiSavedColumn = static_cast<std::uint16_t>(screen.WhereX());
      state.ansiSavedRow = static_cast<std::uint16_t>(screen.WhereY());
      break;
    case Command::kRestorePosition:
      screen.GoToXY(state.ansiSavedColumn, state.ansiSavedRow);
      break;
    case Command::kUp:
    case Command::kDown:
    case Command::kRight:
    case Command::kLeft:
      MoveCursor(screen, StepOf(command), ParameterOrOne(sequence, 1));
      break;
    case Command::kPosition:
      PositionCursor(screen, sequence);
      break;
    case Command::kAttributes:
      for (std::size_t at = 1; at < last;) {
        const Parameter parameter = ReadParameter(sequence, at);
        if (parameter.digits == 0) {
          ++at;  // the ";" or anything else between parameters
          continue;
        }
        AnsiAttribute(state, screen, parameter.value);
        at += parameter.digits;
      }
      FinishAttributes(state, screen);
      break;
    case Command::kShowText:
      screen.WriteText(sequence);
      screen.WriteLineEnd();
      break;
  }
}

void WriteTab(TextScreen& screen) {
  screen.WriteChar(' ');
  if (screen.windowRight() - screen.windowLeft() + 1 < kTabStop) return;
  while (screen.WhereX() % kTabStop != 0) screen.WriteChar(' ');
}

// The table walk, for every byte that is not plain text shown as it is.
// Kept out of line, so that the plain case keeps few registers.
[[gnu::noinline]] void Step(AnsiState& state, TextScreen& screen, std::uint8_t ch) {
  const auto mode = static_cast<std::size_t>(CurrentMode(state));
  const auto byteClass = static_cast<std::size_t>(kClassOf[ch]);
  switch (kActions[mode][byteClass]) {
    case Action::kShow:
      screen.WriteChar(ch);
      break;
    case Action::kClearWindow:
      screen.ClearWindow();
      break;
    case Action::kTab:
      WriteTab(screen);
      break;
    case Action::kStartSequence:
      state.ansiInSequence = true;
      state.ansiAfterEsc = true;
      break;
    case Action::kAbandon:
      state.ansiBold = false;
      state.ansiBlink = false;
      state.ansiInSequence = false;
      state.ansiBuffer.Clear();
      screen.WriteChar(kEscape);
      break;
    case Action::kCollect:
      state.ansiAfterEsc = false;
      state.ansiBuffer.AppendByte(ch);
      break;
    case Action::kDropSequence:
      state.ansiInSequence = false;
      state.ansiBuffer.Clear();
      break;
    case Action::kExecute:
      state.ansiBuffer.AppendByte(ch);
      state.ansiInSequence = false;
      AnsiExecute(state, screen, state.ansiBuffer);
      state.ansiBuffer.Clear();
      break;
  }
}

bool ShownAsItIs(const AnsiState& state, std::uint8_t ch) {
  return !state.ansiInSequence && kShownInPlain[ch];
}

// A parameter byte is collected; every other byte takes the table walk.
void StepOrCollect(AnsiState& state, TextScreen& screen, std::uint8_t ch) {
  if (state.ansiInSequence && !state.ansiAfterEsc && kCollectedInSequence[ch]) {
    state.ansiBuffer.AppendByte(ch);
  } else {
    Step(state, screen, ch);
  }
}

void Interpret(AnsiState& state, TextScreen& screen, std::uint8_t ch) {
  if (ShownAsItIs(state, ch)) {
    screen.WriteChar(ch);
  } else {
    StepOrCollect(state, screen, ch);
  }
}

// The length of a whole sequence from the ESC at `from`: "[", parameters
// and a terminator, short enough for the buffer; 0 when the bytes hold no
// such sequence.
std::size_t WholeSequence(const std::uint8_t* from, const std::uint8_t* end) {
  const std::uint8_t* at = from + 1;
  if (at == end || *at != kOpenBracket) return 0;
  ++at;
  while (at < end && kCollectedInSequence[*at]) ++at;
  if (at == end || kClassOf[*at] != ByteClass::kTerminator) return 0;
  const auto length = static_cast<std::size_t>(at + 1 - from);
  return length - 1 <= Text255::capacity() ? length : 0;
}

std::string_view Chars(const std::uint8_t* from, const std::uint8_t* to) {
  return {reinterpret_cast<const char*>(from), static_cast<std::size_t>(to - from)};
}

// As Interpret of each byte in turn: a stretch shown as it is goes to the
// screen at once, a whole sequence is carried out where it lies (in plain
// text the buffer is empty, and it would hold just the sequence), and a
// stretch of a sequence's parameters goes into the buffer at once.
void InterpretRun(AnsiState& state, TextScreen& screen, std::string_view bytes) {
  const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::uint8_t* end = at + bytes.size();
  while (at < end) {
    const std::uint8_t* stretch = at;
    if (!state.ansiInSequence) {
      while (stretch < end && kShownInPlain[*stretch]) ++stretch;
      if (stretch != at) {
        screen.WriteText(Chars(at, stretch));
        at = stretch;
        continue;
      }
      if (const std::size_t whole = *at == kEscape ? WholeSequence(at, end) : 0; whole != 0) {
        state.ansiAfterEsc = false;  // as the "[" leaves it
        AnsiExecute(state, screen, Chars(at + 1, at + whole));
        at += whole;
        continue;
      }
    } else if (!state.ansiAfterEsc) {
      while (stretch < end && kCollectedInSequence[*stretch]) ++stretch;
      if (stretch != at) {
        state.ansiBuffer.Append(Chars(at, stretch));
        at = stretch;
        continue;
      }
    }
    Step(state, screen, *at++);
  }
}

}  // namespace

void AnsiReset(AnsiState& state) {
  state.ansiInSequence = false;
  state.ansiBuffer.Clear();
  state.ansiBold = false;
  state.ansiBlink = false;
}

void AnsiInterpret(AnsiState& state, TextScreen& screen, std::uint8_t ch) {
  Interpret(state, screen, ch);
}

void AnsiInterpret(AnsiState& state, TextScreen& screen, std::string_view text) {
  InterpretRun(state, screen, text.substr(0, Text255::capacity()));
}

void AnsiReset(Run& run) {
  AnsiReset(run.ansi);
}

void AnsiWriteChar(Run& run, std::uint8_t ch) {
  TextScreen& screen = run.machine.screen();
  if (ShownAsItIs(run.ansi, ch)) {
    screen.WriteChar(ch);  // a character written always changes the screen
    run.machine.ScreenUpdated();
    return;
  }
  const std::uint64_t changes = screen.changeCount();
  StepOrCollect(run.ansi, screen, ch);
  if (screen.changeCount() != changes) run.machine.ScreenUpdated();
}

void AnsiWriteText(Run& run, std::string_view text) {
  AnsiWriteRun(run, text.substr(0, Text255::capacity()));
}

void AnsiWriteRun(Run& run, std::string_view bytes) {
  TextScreen& screen = run.machine.screen();
  const std::uint64_t changes = screen.changeCount();
  InterpretRun(run.ansi, screen, bytes);
  if (screen.changeCount() != changes) run.machine.ScreenUpdated();
}

}  // namespace quorvix
