// The display's runs against the character-by-character display
// (tests/fakes/per_byte_display.h), session by session on the tests'
// machine: through each driver and in a local session, the caller reading
// at a pace or as fast as the bytes come, each control key from the caller
// and from the sysop arriving at every millisecond of the display, the
// caller's keys also once he has seen every so many bytes, and a hang-up at
// every millisecond. Each must leave the same bytes with the caller, the
// same screens at every key test and at the end, and end the same way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/display_sessions.h"
#include "fakes/door_fixture.h"
#include "serial/port_switch.h"

namespace quorvix::testing {
namespace {

constexpr std::size_t kScreenSize = 6000;  // past the FOSSIL's and DigiBoard's buffers
constexpr std::size_t kPace = 32;          // bytes a millisecond
// The display takes about this long at that pace; every key is tried at
// every millisecond of it.
constexpr std::uint64_t kDisplayMs = kScreenSize / kPace + 8;

const std::string& Screen() {
  static const std::string screen = EveryKindOfScreen(kScreenSize);
  return screen;
}

DisplayScript Script(DisplaySide side) {
  DisplayScript script;
  script.side = side;
  script.screenFile = Screen();
  script.pace = kPace;
  return script;
}

// A key as the caller or the sysop types it at a moment: the pause, with a
// key that resumes it later, and the keys that stop the display or do
// nothing.
struct Typing {
  const char* name;
  std::vector<DoorFixture::TimedBytes> keys;
};

std::vector<Typing> TypingAt(std::uint64_t ms, bool sysop) {
  std::vector<Typing> typing = {
      {"Ctrl-S, then a key", {{ms, "\x13"}, {ms + 9, "r"}}},
      {"Ctrl-S twice, then a key", {{ms, "\x13\x13"}, {ms + 5, "r"}}},
      {"Ctrl-K", {{ms, "\x0b"}}},
      {"Ctrl-C", {{ms, "\x03"}}},
      {"another key", {{ms, "x"}}},
  };
  if (sysop) {
    typing.push_back({"F7, then a key", {{ms, std::string("\0\x41", 2)}, {ms + 3, "z"}}});
  } else {
    typing.push_back({"Ctrl-A and ESC", {{ms, "\x01\x1b"}}});
  }
  return typing;
}

void ExpectSame(const DisplayScript& script, const std::string& what) {
  const std::string difference = DisplayDifference(script);
  EXPECT_EQ(difference, "") << NameOf(script.side) << ", " << what;
}

class DisplayRuns : public ::testing::TestWithParam<DisplaySide> {};

TEST_P(DisplayRuns, ShowAScreenAsTheCharacterByCharacterDisplay) {
  struct Line {
    std::size_t pace;
    std::size_t mostPerSend;
  };
  for (const Line& line : {Line{0, 0}, Line{kPace, 0}, Line{0, 100}, Line{3, 7}}) {
    for (bool screenOff : {false, true}) {
      DisplayScript script = Script(GetParam());
      script.pace = line.pace;
      script.mostPerSend = line.mostPerSend;
      script.localScreenOff = screenOff;
      ExpectSame(script, "pace " + std::to_string(line.pace) + ", sends of at most " +
                             std::to_string(line.mostPerSend) +
                             (screenOff ? ", local screen off" : ""));
    }
  }
}

TEST_P(DisplayRuns, TheSysopsKeysTakeEffectAtTheSameCharacter) {
  for (std::uint64_t ms = 0; ms <= kDisplayMs; ++ms) {
    for (const Typing& typing : TypingAt(ms, true)) {
      DisplayScript script = Script(GetParam());
      script.sysopTyping = typing.keys;
      ExpectSame(script, std::string(typing.name) + " at " + std::to_string(ms) + " ms");
    }
  }
}

TEST_P(DisplayRuns, TheCallersKeysTakeEffectAtTheSameCharacter) {
  if (GetParam() == DisplaySide::kLocal) GTEST_SKIP() << "no caller";
  for (std::uint64_t ms = 0; ms <= kDisplayMs; ++ms) {
    for (const Typing& typing : TypingAt(ms, false)) {
      DisplayScript script = Script(GetParam());
      script.callerTyping = typing.keys;
      ExpectSame(script, std::string(typing.name) + " at " + std::to_string(ms) + " ms");
    }
  }
  // And once the caller has seen so many bytes, a caller who reads all.
  for (std::size_t seen = 0; seen <= kScreenSize; seen += 47) {
    for (std::size_t mostPerSend : {std::size_t{0}, std::size_t{61}}) {
      DisplayScript script = Script(GetParam());
      script.pace = 0;
      script.mostPerSend = mostPerSend;
      script.callerAnswers = {{seen, "\x13"}, {seen + 300, "r"}, {seen + 900, "\x0b"}};
      ExpectSame(script, "keys after " + std::to_string(seen) + " bytes seen, sends of at most " +
                             std::to_string(mostPerSend));
    }
  }
}

TEST_P(DisplayRuns, AHangUpEndsTheDoorAtTheSameCharacter) {
  if (GetParam() == DisplaySide::kLocal) GTEST_SKIP() << "no caller";
  for (std::uint64_t ms = 0; ms <= kDisplayMs; ++ms) {
    DisplayScript script = Script(GetParam());
    script.hangUpAfterMs = ms;
    ExpectSame(script, "hang-up at " + std::to_string(ms) + " ms");
  }
}

// A caller reading at one byte a millisecond, once the drivers' buffers
// are full: each key, from either side, and a hang-up, arriving at every
// position of the next 400 bytes of the file. The caller hangs up after
// them, so a key that does not stop the display costs no more.
TEST_P(DisplayRuns, EachControlKeyAtEveryPositionOfTheFile) {
  constexpr std::size_t kHeld = 2048 + 4096;  // the internal ring and the chip's wire
  constexpr std::uint64_t kPositions = 400;
  const std::string screen = EveryKindOfScreen(kHeld + 2 * kPositions);
  const bool local = GetParam() == DisplaySide::kLocal;
  auto script = [&] {
    DisplayScript s = Script(GetParam());
    s.screenFile = screen;
    s.pace = 1;
    if (!local) s.hangUpAfterMs = kPositions + 20;
    return s;
  };
  for (std::uint64_t ms = 0; ms <= kPositions; ++ms) {
    for (bool sysop : {true, false}) {
      if (!sysop && local) continue;
      for (const Typing& typing : TypingAt(ms, sysop)) {
        DisplayScript s = script();
        (sysop ? s.sysopTyping : s.callerTyping) = typing.keys;
        ExpectSame(s, std::string(sysop ? "the sysop's " : "the caller's ") + typing.name + " at " +
                          std::to_string(ms) + " ms");
      }
    }
    if (local) continue;
    DisplayScript s = script();
    s.hangUpAfterMs = ms;
    ExpectSame(s, "hang-up at " + std::to_string(ms) + " ms");
  }
}

INSTANTIATE_TEST_SUITE_P(EverySide, DisplayRuns, ::testing::ValuesIn(kDisplaySides),
                         [](const ::testing::TestParamInfo<DisplaySide>& info) {
                           return std::string(NameOf(info.param));
                         });

}  // namespace
}  // namespace quorvix::testing
