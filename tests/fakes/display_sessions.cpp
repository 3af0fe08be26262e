/*
 * Plays a display script twice, each time on a fresh machine: first through DisplayFile, then
 * through the per-byte display, and puts the first difference into words. At each key test of the
 * first pass a Moment is recorded, with the cells if the screen has changed. The second pass may
 * have further key tests in between, but must pass through the recorded moments in the same order.
 * A Session sets up the port, the typing and the hang-up before its display starts, and both
 * passes depend on that setup being identical.
 */
#include "fakes/display_sessions.h"

#include <array>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>

#include "door/display_file.h"
#include "fakes/per_byte_display.h"
#include "platform/text.h"
#include "serial/port_switch.h"

namespace quorvix::testing {

namespace {

constexpr const char* kScreenName = "C:\\SCREEN.ANS";
constexpr int kComPort = 2;

// What a test can see at one moment, without the cells.
struct Moment {
  std::size_t sent = 0;
  std::uint64_t screenChanges = 0;
  std::uint64_t elapsedMs = 0;
  int cursorColumn = 0;
  int cursorRow = 0;
  std::uint8_t attribute = 0;
  friend bool operator==(const Moment&, const Moment&) = default;
};

using Cells = std::array<ScreenCell, TextScreen::kColumns * TextScreen::kRows>;

// What is left when a display is over. If it ended by an exception, `problem` holds the text and
// `exitCode` stays -1.
struct Outcome {
  int exitCode = -1;
  std::string problem;
  std::string sent;
  Cells cells{};
  Moment end;
  std::size_t keysLeft = 0;
  std::size_t callerBytesLeft = 0;
  bool keysNoted = false;
};

std::string Describe(const Moment& m) {
  std::ostringstream text;
  text << "sent " << m.sent << ", screen changes " << m.screenChanges << ", " << m.elapsedMs
       << " ms, cursor " << m.cursorColumn << "," << m.cursorRow << ", attribute "
       << static_cast<int>(m.attribute);
  return text.str();
}

Cells CellsOf(const TextScreen& screen) {
  Cells cells{};
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      // Positions count from 1 and the array from 0: row 1, column 1 is index 0, and row 2, column
      // 1 is index kColumns.
      cells[static_cast<std::size_t>((row - 1) * TextScreen::kColumns + column - 1)] =
          screen.CellAt(column, row);
    }
  }
  return cells;
}

// One display of the script on a fresh machine.
class Session {
 public:
  explicit Session(const DisplayScript& script) : f_(FileStore::kMemory) {
    f_.machine.set_idleLimitMs(60ull * 60 * 1000);
    f_.machine.WriteFile("screen.ans", script.screenFile);
    f_.run.session.localScreenOff = script.localScreenOff;
    if (script.side != DisplaySide::kLocal) OpenPort(script);
    // Taken after the port is open, so the times in the script count from the start of the display
    // and not from the setup.
    start_ = f_.machine.nowMs();
    // Answers are tied to bytes sent by the display. If opening the port had already sent 10
    // bytes, an answer due after 50 would be set for byte 60.
    const std::size_t sentBefore = line_ != nullptr ? line_->sent.size() : 0;
    for (const auto& typed : script.sysopTyping) {
      f_.machine.PushKeysAt(start_ + typed.afterMs, typed.bytes);
    }
    // A local session has no caller, so the caller's typing, answers and hang-up are left out.
    if (line_ == nullptr) return;
    for (const auto& typed : script.callerTyping) {
      line_->PushInputAt(start_ + typed.afterMs, typed.bytes);
    }
    for (const BytesAfterSent& answer : script.callerAnswers) {
      line_->PushInputAfterSent(sentBefore + answer.sent, answer.bytes);
    }
    if (script.hangUpAfterMs != ScriptedLine::kNever) {
      line_->DropCarrierAt(start_ + script.hangUpAfterMs);
    }
  }

  Moment Now() const {
    const TextScreen& screen = f_.machine.screen();
    return Moment{line_ != nullptr ? line_->sent.size() : 0,
                  screen.changeCount(),
                  f_.machine.nowMs() - start_,
                  screen.cursorColumn(),
                  screen.cursorRow(),
                  screen.attribute().byte()};
  }
  Cells NowCells() const { return CellsOf(f_.machine.screen()); }

  // Shows the file (and drains what is left for the caller) with the hook
  // at every key test.
  Outcome Show(const std::function<void(Run&)>& display, std::function<void()> atKeyTest) {
    // The hook runs inside the display, at each key test, and sees the machine as it is at that
    // moment.
    f_.machine.set_keyTestHook(std::move(atKeyTest));
    Outcome outcome;
    try {
      outcome.exitCode = f_.machine.RunToEnd([&] {
        display(f_.run);
        // Counted before the drain, because time may pass while the output empties and more of the
        // scripted typing may arrive.
        NoteKeysLeft(outcome);
        // Without this, bytes still waiting to go out would be missing from `sent`.
        if (!f_.run.session.localMode) f_.run.serial.PortDrainOutput();
      });
    } catch (const std::exception& e) {
      outcome.problem = e.what();
      // Needed when the display itself was cut short. If only the drain failed, the count taken
      // before it stands.
      NoteKeysLeft(outcome);
    }
    // From here on a key test can no longer add a moment or compare one.
    f_.machine.set_keyTestHook({});
    outcome.sent = line_ != nullptr ? line_->sent : std::string();
    outcome.cells = NowCells();
    outcome.end = Now();
    return outcome;
  }

 private:
  // Only the first call counts, so the path through the exception cannot overwrite numbers noted
  // when the display returned.
  void NoteKeysLeft(Outcome& outcome) const {
    if (outcome.keysNoted) return;
    outcome.keysNoted = true;
    outcome.keysLeft = f_.machine.pendingKeys();
    outcome.callerBytesLeft = line_ != nullptr ? line_->pendingInput() : 0;
  }

  // Chooses the driver and, for FOSSIL and DigiBoard, loads its resident part before PortOpen,
  // which needs both in place. The built-in driver gets its address and interrupt instead.
  void OpenPort(const DisplayScript& script) {
    DoorSession& s = f_.run.session;
    PortSwitch& serial = f_.run.serial;
    line_ = &f_.machine.WireLine(kComPort);
    s.localMode = false;
    s.comPort = kComPort;
    s.baudRate = 38400;
    switch (script.side) {
      case DisplaySide::kFossil:
        s.useFossil = true;
        serial.UseDriver(PortDriverKind::kFossil);
        f_.machine.LoadSerialResident(SerialResident::kFossil);
        break;
      case DisplaySide::kDigi:
        s.useDigi = true;
        serial.UseDriver(PortDriverKind::kDigi);
        f_.machine.LoadSerialResident(SerialResident::kDigi);
        break;
      // Only the internal driver comes here, as the constructor does not call this for a local
      // session.
      default:
        serial.PortApplySettings(kBuiltInPortTable.address, kBuiltInPortTable.irq);
        serial.UseDriver(PortDriverKind::kInternal);
        break;
    }
    serial.PortOpen(kComPort);
    serial.PortSetSpeed(s.baudRate);
    s.portInUse = true;
    // The limit per send and the caller's pace are set last, once the port is open and has its
    // speed.
    line_->set_mostPerSend(script.mostPerSend);
    line_->ReadAtPace(script.pace);
  }

  DoorFixture f_;
  // Owned by the machine in f_; null for a local session, which is why its uses outside OpenPort
  // test it or follow such a test.
  ScriptedLine* line_ = nullptr;
  std::uint64_t start_ = 0;
};

// Gives the first difference in a fixed order, from how the display ended to the keys left over,
// or an empty string when the two agree.
std::string FirstDifference(const Outcome& runs, const Outcome& perByte) {
  // A script may leave the door waiting for a key that never comes (a pause
  // once the caller has seen everything): both must then be stuck alike.
  if (runs.problem != perByte.problem) {
    return "the display's runs ended with \"" + runs.problem + "\", the per-byte display with \"" +
           perByte.problem + "\"";
  }
  if (runs.exitCode != perByte.exitCode) {
    return "ended with " + std::to_string(runs.exitCode) + " instead of " +
           std::to_string(perByte.exitCode);
  }
  // The caller's screen is what his terminal makes of these bytes: the same
  // bytes, the same screen after each of them.
  if (runs.sent != perByte.sent) {
    std::size_t at = 0;
    // Stops at the first unequal byte or at the end of the shorter text: "abc" against "abcd"
    // reports 3.
    while (at < runs.sent.size() && at < perByte.sent.size() && runs.sent[at] == perByte.sent[at]) {
      ++at;
    }
    return "the caller got " + std::to_string(runs.sent.size()) + " bytes instead of " +
           std::to_string(perByte.sent.size()) + ", the first different at " + std::to_string(at);
  }
  if (!(runs.end == perByte.end)) {
    return "at the end: " + Describe(runs.end) + " instead of " + Describe(perByte.end);
  }
  if (runs.cells != perByte.cells) return "the local screen differs at the end";
  if (runs.keysLeft != perByte.keysLeft || runs.callerBytesLeft != perByte.callerBytesLeft) {
    return "keys left: sysop " + std::to_string(runs.keysLeft) + " instead of " +
           std::to_string(perByte.keysLeft) + ", caller " + std::to_string(runs.callerBytesLeft) +
           " instead of " + std::to_string(perByte.callerBytesLeft);
  }
  return {};
}

// The glyph runs, line ends and sequences of the screen, in turn.
const std::vector<std::string>& ScreenPieces() {
  // Built once and kept, so the reference returned stays valid. The order matters, since colours,
  // cursor and unfinished sequences carry over from one piece to the next.
  static const std::vector<std::string> pieces = {
      "\x1b[1;33m",
      Repeat(219, 12),
      "\x1b[0;35mUser list ",
      "\x1b[44m",
      Repeat(177, 70),  // past the right edge: wraps
      "\x1b[0m\r\n",
      "\x1b[12;40H",
      "\x1b[3C\x1b[2D\x1b[A\x1b[B",
      "tab\there\t.\r\n",
      "bell\a and back\b\bspace\r\n",
      "\x1bx abandoned",
      "\x1b[12\rdropped by CR\r\n",
      "\x1b[s\x1b[5;5Hsaved\x1b[u",
      "\x1b[MCDE\x0e music",
      "\x1b[" + std::string(300, '1') + "m long",
      "\x1b[K\x1b[0;1;5;31;42m bright",
      "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n",  // scrolls at the bottom
      std::string("high \x80\xb0\xfe\xff bytes\r\n"),
      "\x1b[2J",
      "\x0c",
      "\x1b[25;1H\x1b[1m bottom row\r\n",
      "\x1b[0m\x1b[100m\x1b[m\x1b[J",
  };
  return pieces;
}

}  // namespace

const char* NameOf(DisplaySide side) {
  switch (side) {
    case DisplaySide::kLocal:
      return "local";
    case DisplaySide::kFossil:
      return "FOSSIL";
    case DisplaySide::kDigi:
      return "DigiBoard";
    case DisplaySide::kInternal:
      return "internal";
  }
  return "?";
}

std::string EveryKindOfScreen(std::size_t size) {
  const std::vector<std::string>& pieces = ScreenPieces();
  std::string screen;
  for (std::size_t i = 0; screen.size() < size; ++i) screen += pieces[i % pieces.size()];
  // Cuts to exactly `size` bytes, possibly in the middle of a sequence. The end mark 1Ah and the
  // trailer come on top, so the result is longer than `size`.
  screen.resize(size);
  screen += "\x1a trailer that is never shown";
  return screen;
}

// Returns an empty string when both displays agree. The first must be finished before the second
// starts, since its recorded moments are what the second is checked against.
std::string DisplayDifference(const DisplayScript& script) {
  // The display's runs first: its moments at each key test, with the cells
  // whenever the screen changed since the last (between changes they stay).
  struct Seen {
    Moment moment;
    std::size_t cells;  // into screens, kNone when unchanged
  };
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::vector<Seen> seen;
  std::vector<Cells> screens;
  Session runs(script);
  const Outcome fast = runs.Show(
      [](Run& run) { DisplayFile(run, kScreenName); },
      [&] {
        const Moment now = runs.Now();
        // Change counts of 4, 4 and 7 store two screens: the moments refer to screen 0, to kNone
        // and to screen 1. The first moment always stores its cells.
        const bool changed = seen.empty() || seen.back().moment.screenChanges != now.screenChanges;
        seen.push_back(Seen{now, changed ? screens.size() : kNone});
        if (changed) screens.push_back(runs.NowCells());
      });

  // Then the per-byte display, which must pass through each of them in turn.
  std::size_t next = 0;
  std::size_t characters = 0;
  std::string difference;
  Session perByte(script);
  const Outcome slow = perByte.Show(
      [&](Run& run) { PerByteDisplayFile(run, kScreenName, [&] { ++characters; }); },
      [&] {
        // A key test that does not match the next recorded moment is passed over. With moments at
        // 10 and 30 bytes sent, the per-byte tests at 11 to 29 are ignored and the one at 30 is
        // matched.
        if (next == seen.size() || !(perByte.Now() == seen[next].moment)) return;
        // Only the first difference in cells is kept; later moments are still matched, so that
        // `next` stays right.
        if (difference.empty() && seen[next].cells != kNone &&
            perByte.NowCells() != screens[seen[next].cells]) {
          difference = "the local screen differs at the key test after character " +
                       std::to_string(characters) + " (" + Describe(seen[next].moment) + ")";
        }
        // One step per key test: two equal moments in a row need two key tests here.
        ++next;
      });
  // Differences in the outcome come first, then cells that differ at a key test, then a moment
  // never reached.
  if (std::string first = FirstDifference(fast, slow); !first.empty()) return first;
  if (!difference.empty()) return difference;
  // `next` is then the index, counted from 0, of the first recorded moment that was never matched.
  if (next != seen.size()) {
    return "the per-byte display never passes through the key test " + std::to_string(next) +
           " of " + std::to_string(seen.size()) + " (" + Describe(seen[next].moment) + ")";
  }
  return {};
}

}  // namespace quorvix::testing
