/*
 * Drives DisplayFile through its ways out: the end of the file or its end mark, a stop by key, a
 * missing file and a lost carrier. The tests write files below the fixture's root, which serves as
 * drive C:, show them by their DOS path and compare the bytes sent with the local screen and the
 * caller's terminal. The ways out differ in colour: a file shown to its end is followed by the
 * default foreground 7, while a stop or a missing file leaves the colour alone. Pauses are timed
 * with keys that arrive at a set virtual time.
 */
#include "door/display_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "door/colours.h"
#include "fakes/door_fixture.h"
#include "fakes/scratch_fifo.h"
#include "fakes/screens_agree.h"
#include "support/support.h"

namespace quorvix::testing {
namespace {

// Ctrl-S pauses the display; Ctrl-C and Ctrl-K stop it. Each code is the letter's place in the
// alphabet, so K is 11.
constexpr char kCtrlC = 3;
constexpr char kCtrlK = 11;
constexpr char kCtrlS = 19;

struct SearchCase {
  std::uint8_t mode;
  std::vector<std::string> present;  // extensions present beside the bare name's folder
  std::string shown;                 // the content shown, "" for the missing line
};

TEST(DisplayFile, PicksTheFileByGraphicsMode) {
  // The rows fix the search orders: mode 3 tries .ans, .asc, then the bare name; mode 5 tries
  // .ans, .mus, .asc, then the bare name; mode 4 puts .mus before .ans. Mode 2 passes over .ans,
  // and modes 1 and 0 settle for the bare name.
  const std::vector<SearchCase> cases = {
      {3, {".ans", ".asc", ""}, "ANS"},
      {3, {".asc", ""}, "ASC"},
      {3, {""}, "BARE"},
      {3, {".mus"}, ""},
      {5, {".ans", ".mus"}, "ANS"},
      {5, {".mus", ".asc", ""}, "MUS"},
      {5, {".asc", ""}, "ASC"},
      {5, {""}, "BARE"},
      {4, {".ans", ".mus"}, "MUS"},
      {4, {".ans", ".asc"}, "ANS"},
      {2, {".ans", ".asc"}, "ASC"},
      {2, {".ans", ""}, "BARE"},
      {2, {".ans"}, ""},
      {1, {".ans", ".asc", ""}, "BARE"},
      {0, {".ans", ""}, "BARE"},
      {0, {".ans"}, ""},
      {200, {".ans", ".mus"}, "ANS"},  // no such mode: searched as the richest
  };
  for (const SearchCase& c : cases) {
    DoorFixture f;
    f.MakeRemote();
    f.run.session.graphicsMode = static_cast<GraphicsMode>(c.mode);
    std::string present;
    for (const std::string& ext : c.present) {
      // Each file holds its own extension in capitals, or BARE, so the bytes sent tell which one
      // was opened.
      const std::string content = ext.empty() ? "BARE" : Text255(UpperCase(ext.substr(1))).str();
      f.machine.WriteFile("screens/welcome" + ext, content);
      present += "[" + ext + "]";
    }
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " with " + present);
    DisplayFile(f.run, "C:\\SCREENS\\WELCOME");
    if (c.shown.empty()) {
      EXPECT_EQ(f.port.sent, "File C:\\SCREENS\\WELCOME missing - please inform sysop\r\n");
    } else {
      // No colour follows the text: the session is at 7 on 0 from the start, so setting the
      // default foreground sends nothing.
      EXPECT_EQ(f.port.sent, c.shown);
      EXPECT_EQ(f.machine.Row(1), c.shown);
    }
  }
}

// A dot anywhere in the path turns the search for extensions off, so welcome.ans is passed over
// until a file named exactly welcome exists.
TEST(DisplayFile, ANameWithADotIsOpenedUnchanged) {
  DoorFixture f;
  f.MakeRemote();
  f.machine.WriteFile("my.dir/welcome.ans", "ANS");
  DisplayFile(f.run, "C:\\MY.DIR\\WELCOME");  // the dot is in the folder's name
  EXPECT_EQ(f.port.sent, "File C:\\MY.DIR\\WELCOME missing - please inform sysop\r\n");

  f.machine.WriteFile("my.dir/welcome", "BARE");
  f.port.sent.clear();
  DisplayFile(f.run, "C:\\MY.DIR\\WELCOME");
  EXPECT_EQ(f.port.sent, "BARE");

  f.port.sent.clear();
  DisplayFile(f.run, "c:\\my.dir\\welcome.ans");
  EXPECT_EQ(f.port.sent, "ANS");
}

TEST(DisplayFile, WithoutACandidateTheDoorTriesErrorInTheCurrentFolder) {
  DoorFixture f;
  f.MakeRemote();
  f.machine.WriteFile("ERROR", "the error screen");
  // The current folder belongs to the whole process, so it is put back before the check; otherwise
  // later tests would run in this fixture's folder.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(f.machine.root());
  DisplayFile(f.run, "C:\\NOWHERE\\WELCOME");
  std::filesystem::current_path(before);
  EXPECT_EQ(f.port.sent, "the error screen");
}

TEST(DisplayFile, MissingFileLineOnBothSidesAndNoColourChange) {
  DoorFixture f;
  f.MakeRemote();
  SetColours(f.run, 5, 0);
  f.port.sent.clear();
  DisplayFile(f.run, "C:\\NOPE.ANS");
  EXPECT_EQ(f.port.sent, "File C:\\NOPE.ANS missing - please inform sysop\r\n");
  EXPECT_EQ(f.machine.Row(1), "File C:\\NOPE.ANS missing - please inform sysop");
  EXPECT_EQ(f.Caller().Row(1), "File C:\\NOPE.ANS missing - please inform sysop");
  EXPECT_EQ(f.machine.screen().WhereY(), 2);
  EXPECT_EQ(f.run.session.currentFore, 5);
}

TEST(DisplayFile, AFifoInPlaceOfTheFileIsMissing) {
  DoorFixture f;
  // Opening a FIFO for reading normally blocks until someone opens it for writing, so a display
  // that tried this would hang.
  ScratchFifo fifo(f.machine.root() / "pipe.ans");
  DisplayFile(f.run, "C:\\PIPE.ANS");
  EXPECT_EQ(f.machine.Row(1), "File C:\\PIPE.ANS missing - please inform sysop");
}

TEST(DisplayFile, TheEndMarkHidesTheTrailerAndTheDefaultForegroundFollows) {
  DoorFixture f;
  f.MakeRemote();
  SetColours(f.run, 5, 0);
  f.port.sent.clear();
  // Byte 1Ah is the DOS end mark. The trailer behind it must reach neither side, and the change
  // from 5 to 7 on 0 then goes out as a plain reset.
  f.machine.WriteFile("t.ans", std::string("AB\r\nC") + '\x1a' + "SAUCE trailer");
  DisplayFile(f.run, "C:\\T.ANS");
  EXPECT_EQ(f.port.sent, "AB\r\nC\x1b[0m");
  EXPECT_EQ(f.machine.Row(1), "AB");
  EXPECT_EQ(f.machine.Row(2), "C");
  EXPECT_EQ(f.run.session.currentFore, 7);
  EXPECT_EQ(f.machine.screen().attribute().byte() & 0x0F, 7);
}

TEST(DisplayFile, EmptyFileShowsNothingAndStillSetsTheDefaultForeground) {
  // An empty file and one that holds just the end mark must act alike: both exist, so the colour
  // follows and no missing line is shown.
  for (const std::string& content : {std::string(), std::string(1, '\x1a')}) {
    DoorFixture f;
    f.MakeRemote();
    SetColours(f.run, 5, 0);
    f.port.sent.clear();
    f.machine.WriteFile("empty.ans", content);
    DisplayFile(f.run, "C:\\EMPTY.ANS");
    EXPECT_EQ(f.port.sent, "\x1b[0m");
    EXPECT_EQ(f.run.session.currentFore, 7);
  }
}

TEST(DisplayFile, AnAnsiScreenLooksTheSameOnBothSides) {
  DoorFixture f;
  f.MakeRemote();
  std::string screen = "\x1b[0m\x1b[2J\x1b[1;1H";
  screen += "\x1b[1;33m" + Repeat(201, 1) + Repeat(205, 30) + Repeat(187, 1) + "\r\n";
  screen += "\x1b[0;35m" + Repeat(186, 1) + "\x1b[44m Users of the board \x1b[0m\r\n";
  screen += "\x1b[5;31mblinking\x1b[0m plain \x1b[1mbright-grey\r\n";
  // The word centre fills columns 40 to 45, and three steps right make after start at 49. Two
  // steps back from column 54 then put back at 52, over the last two letters, so the row reads
  // aftback.
  screen += "\x1b[12;40Hcentre\x1b[3Cafter\x1b[2Dback";
  screen += "\x1b[0;32;41mgreen on red\x1b[0m\r\n";
  for (int b = 32; b < 256; ++b) {
    if (b != 127 && (b < 0x80 || b >= 0xA0) && b != 0xFF) screen.push_back(static_cast<char>(b));
  }
  screen += "\x1b[0m";
  f.machine.WriteFile("screens/board.ans", screen);
  DisplayFile(f.run, "C:\\SCREENS\\BOARD");
  EXPECT_EQ(f.port.sent, screen);
  EXPECT_EQ(f.Caller().Row(12).substr(39), "centre   aftbackgreen on red");
  ExpectSidesAgree(f, 24);
}

// Keys arriving at a virtual time show how long the display waited for them.
TEST(DisplayFile, SysopPausesAndResumesTheDisplay) {
  DoorFixture f;
  f.MakeRemote();
  f.machine.WriteFile("p.ans", "ABC");
  const std::uint64_t start = f.machine.nowMs();
  // This key waits before the display starts, so the pause comes before the first character. The r
  // that ends it is used up and not shown.
  f.machine.PushKeys(std::string(1, kCtrlS));
  f.machine.PushKeysAt(start + 5000, "r");
  DisplayFile(f.run, "C:\\P.ANS");
  EXPECT_EQ(f.port.sent, "ABC");
  EXPECT_GE(f.machine.nowMs(), start + 5000);  // it waited for the resume key
  EXPECT_EQ(f.machine.pendingKeys(), 0u);
}

TEST(DisplayFile, ASecondCtrlSToResumePausesAgainAfterTheNextCharacter) {
  DoorFixture f;
  f.MakeRemote();
  f.machine.WriteFile("p.ans", "ABC");
  const std::uint64_t start = f.machine.nowMs();
  f.machine.PushKeys(std::string(1, kCtrlS));
  // This key ends the first pause and brings on a second, which lasts until the r at 2000 ms.
  f.machine.PushKeysAt(start + 1000, std::string(1, kCtrlS));
  f.machine.PushKeysAt(start + 2000, "r");
  DisplayFile(f.run, "C:\\P.ANS");
  EXPECT_EQ(f.port.sent, "ABC");
  // Without the second pause the last key would still wait in the buffer.
  EXPECT_EQ(f.machine.pendingKeys(), 0u);
  EXPECT_GE(f.machine.nowMs(), start + 2000);
}

TEST(DisplayFile, CallerPausesTheSysopResumes) {
  DoorFixture f;
  f.MakeRemote();
  f.machine.WriteFile("p.ans", "ABC");
  const std::uint64_t start = f.machine.nowMs();
  f.port.PushInput(std::string(1, kCtrlS));
  f.machine.PushKeysAt(start + 3000, " ");
  DisplayFile(f.run, "C:\\P.ANS");
  EXPECT_EQ(f.port.sent, "ABC");
  EXPECT_GE(f.machine.nowMs(), start + 3000);
}

struct StopCase {
  std::string name;
  bool fromCaller;
  std::string keys;
};

TEST(DisplayFile, CtrlKOrCtrlCStopFromEitherSide) {
  // A single key uses the count form of std::string. Two keys need braces, since parentheses would
  // mean 19 copies of the second one.
  const std::vector<StopCase> cases = {
      {"sysop Ctrl-K", false, std::string(1, kCtrlK)},
      {"sysop Ctrl-C", false, std::string(1, kCtrlC)},
      {"caller Ctrl-K", true, std::string(1, kCtrlK)},
      {"caller Ctrl-C", true, std::string(1, kCtrlC)},
      {"caller pauses and stops", true, std::string{kCtrlS, kCtrlK}},
      {"sysop pauses and stops", false, std::string{kCtrlS, kCtrlC}},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    DoorFixture f;
    f.MakeRemote();
    SetColours(f.run, 5, 0);
    f.port.sent.clear();
    f.machine.WriteFile("s.ans", "ABCDEF");
    if (c.fromCaller) {
      f.port.PushInput(c.keys);
    } else {
      f.machine.PushKeys(c.keys);
    }
    DisplayFile(f.run, "C:\\S.ANS");
    EXPECT_EQ(f.port.sent, "\r\n");  // nothing of the file, an empty line, no colour
    // A stop calls the port's Purge exactly once, whichever side pressed the key.
    EXPECT_EQ(std::count(f.port.calls.begin(), f.port.calls.end(), "Purge"), 1);
    EXPECT_EQ(f.run.session.currentFore, 5);
  }
}

TEST(DisplayFile, SysopStopsInTheMiddleOfTheFile) {
  DoorFixture f;
  f.MakeRemote();
  f.machine.WriteFile("s.ans", "ABCDEF");
  const std::uint64_t start = f.machine.nowMs();
  f.machine.PushKeys(std::string(1, kCtrlS));
  // The x ends the pause and lets the A out; Ctrl-K is then read before the B.
  f.machine.PushKeysAt(start + 1000, std::string{'x', kCtrlK});
  DisplayFile(f.run, "C:\\S.ANS");
  EXPECT_EQ(f.port.sent, "A\r\n");
  EXPECT_EQ(f.machine.Row(1), "A");
  EXPECT_EQ(f.machine.screen().WhereY(), 2);
  EXPECT_EQ(f.Caller().Row(1), "A");
}

TEST(DisplayFile, LocalSessionStopsWithoutTouchingThePort) {
  DoorFixture f;
  f.MakeRemote();
  // The port stays attached while the session is switched to local, so even a lone Purge would be
  // seen in calls.
  f.run.session.localMode = true;
  f.machine.WriteFile("s.ans", "ABCDEF");
  f.machine.PushKeys(std::string(1, kCtrlC));
  DisplayFile(f.run, "C:\\S.ANS");
  EXPECT_TRUE(f.port.sent.empty());
  EXPECT_TRUE(f.port.calls.empty());
  EXPECT_EQ(f.machine.Row(1), "");
  EXPECT_EQ(f.machine.screen().WhereY(), 2);
}

TEST(DisplayFile, OtherKeysAreTakenAndDoNothing) {
  DoorFixture f;
  f.MakeRemote();
  f.machine.WriteFile("k.ans", "ABCDEF");
  // Eight keys against six characters: none may be shown, stop the display or stay behind in a
  // buffer.
  f.machine.PushKeys("abc\x1b\r");
  f.port.PushInput("xyz");
  DisplayFile(f.run, "C:\\K.ANS");
  EXPECT_EQ(f.port.sent, "ABCDEF");
  EXPECT_EQ(f.machine.pendingKeys(), 0u);
  EXPECT_FALSE(f.port.DataWaiting(2));
}

TEST(DisplayFile, LocalAnsiSettingComesBackOnEveryWayOut) {
  // DisplayFile turns localAnsiOn on while it draws and must give back the value it found, whether
  // that was on or off. The three calls leave at the end of the file, at a missing file and at
  // Ctrl-K.
  for (bool before : {false, true}) {
    DoorFixture f;
    f.MakeRemote();
    f.run.session.localAnsiOn = before;
    f.machine.WriteFile("a.ans", "\x1b[1;31mred");
    DisplayFile(f.run, "C:\\A.ANS");  // to the end
    EXPECT_EQ(f.run.session.localAnsiOn, before);
    EXPECT_EQ(f.machine.Row(1), "red");  // drawn through the interpreter all the same
    DisplayFile(f.run, "C:\\MISSING.ANS");
    EXPECT_EQ(f.run.session.localAnsiOn, before);
    f.machine.PushKeys(std::string(1, kCtrlK));
    DisplayFile(f.run, "C:\\A.ANS");
    EXPECT_EQ(f.run.session.localAnsiOn, before);
  }
}

// The end comes inside the display: nothing gives the setting back or closes
// the file, as nothing runs after the end of the program.
TEST(DisplayFile, CarrierLostWhilePausedEndsTheDoorInTheDisplay) {
  DoorFixture f;
  f.MakeRemote();
  const std::string file = f.machine.WriteFile("a.ans", "ABC").string();
  f.port.PushInput(std::string(1, kCtrlS));
  // Three carrier tests still succeed, and the loss is found while the display waits for a key.
  // The pause came before the first character, so nothing was sent.
  f.port.DropCarrierAfter(3);
  int code = f.machine.RunToEnd([&] { DisplayFile(f.run, "C:\\A.ANS"); });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(f.run.session.localAnsiOn);
  EXPECT_EQ(f.machine.filesOpenAtEnd(), std::vector<std::string>{file});
  EXPECT_EQ(f.port.sent, "");
}

// A caller who hangs up during a long file: the display stops within a few
// hundred characters of the line's reporting the lost carrier, instead of
// sending the rest of the file to nobody, and the door ends as for any lost
// carrier.
TEST(DisplayFile, ACarrierLostDuringTheFileStopsTheDisplaySoon) {
  DoorFixture f;
  f.MakeRemote();
  f.machine.WriteFile("long.ans", std::string(200'000, 'x'));
  // The fake port counts sends after the loss apart from sent, so the size stays at 10,000 while
  // sendsWithoutCarrier shows how many characters still went out to nobody.
  f.port.DropCarrierAfterSent(10'000);
  int code = f.machine.RunToEnd([&] { DisplayFile(f.run, "C:\\LONG.ANS"); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(f.port.sent.size(), 10'000u);
  EXPECT_LT(f.port.sendsWithoutCarrier, 1024);
  bool told = false;
  // The long text has scrolled the screen, so the message is looked for in each of the 24 rows.
  for (int row = 1; row <= 24; ++row)
    told = told || f.machine.Row(row).starts_with("Carrier Dropped");
  EXPECT_TRUE(told);
}

// Hostile screen files: endless or broken sequences, NUL bytes, every byte
// value, a megabyte of noise. The caller gets every byte before the end mark;
// the local screen survives.
TEST(DisplayFile, HostileFilesAreShownWithoutHarm) {
  std::vector<std::string> files;
  // A parameter of 100,000 digits is far beyond what an integer can hold.
  files.push_back("\x1b[" + std::string(100000, '9') + "mafter");
  files.push_back(std::string(5000, '\x1b') + "[[[[;;;;" + std::string(3000, ';') + "H");
  files.push_back(std::string("\x1b[31") + '\0' + "m\0\0\0" + std::string(1000, '\0'));
  files.push_back("\x1b[M" + std::string(70000, 'A') + "\x0e");
  files.push_back("\x1b[999;999H\x1b[99A\x1b[99B\x1b[99C\x1b[99D\x1b[s\x1b[u\x1b[2J\x1b[K");
  std::string every;
  for (int round = 0; round < 4; ++round) {
    for (int b = 0; b < 256; ++b) {
      // 26 is the end mark and would cut the file short.
      if (b != 26) every.push_back(static_cast<char>(b));
    }
  }
  files.push_back(every);
  std::string noise;
  noise.reserve(1 << 20);
  // The fixed seed makes the noise the same in each run, so a failure can be repeated. The product
  // wraps at 32 bits, and bits 16 to 23 give the character. A 1Ah is turned into ESC, so the end
  // mark added below stays the first one.
  std::uint32_t seed = 12345;
  while (noise.size() < (1u << 20)) {
    seed = seed * 1103515245u + 12345u;
    char c = static_cast<char>((seed >> 16) & 0xFF);
    noise.push_back(c == '\x1a' ? '\x1b' : c);
  }
  files.push_back(noise);
  for (const std::string& content : files) {
    DoorFixture f;
    f.MakeRemote();
    f.machine.WriteFile("bad.ans", content + '\x1a' + "tail");
    DisplayFile(f.run, "C:\\BAD.ANS");
    ASSERT_GE(f.port.sent.size(), content.size());
    EXPECT_EQ(f.port.sent.substr(0, content.size()), content);
    EXPECT_LE(f.port.sent.size(), content.size() + 8);  // at most the closing colour
    const TextScreen& screen = f.machine.screen();
    // However far the sequences point, as with row 999, the cursor must end inside 80 columns and
    // 24 rows.
    EXPECT_GE(screen.WhereX(), 1);
    EXPECT_LE(screen.WhereX(), 80);
    EXPECT_GE(screen.WhereY(), 1);
    EXPECT_LE(screen.WhereY(), 24);
    EXPECT_FALSE(f.run.session.localAnsiOn);
  }
}

}  // namespace
}  // namespace quorvix::testing
