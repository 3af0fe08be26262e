/*
 * Checks how a data file fills the table of text lines, and how one such line or a run of blanks
 * is drawn at a screen position. The load tests write the file on a fake machine, call
 * LoadTextLines and read the count and the slots back from f.run.textLines. The drawing tests put
 * text straight into a slot and compare the bytes on the port with the local screen and the
 * caller's screen. MakeRemote has to come before the drawing when bytes for the caller are
 * expected, since a local session sends none.
 */
#include "lister/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/output.h"
#include "fakes/door_fixture.h"
#include "fakes/scratch_fifo.h"
#include "lister/main_line.h"

namespace quorvix::testing {
namespace {

// The tests write to this path below the machine's root, while the loader is given kTextLinePath.
// Both must lead to the same file, or the load cases would all end in the branch for a missing
// file.
constexpr const char* kDataFile = "bravik/list/data.ans";
// Text line 1 loses this many characters when it is loaded.
const std::string kPrefix = "12345678901234";

// Ends every line with CR LF, the last one too. Cases about lone LF or a missing last line end
// therefore spell out their bytes by hand.
std::string Lines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::vector<std::string> Numbered(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back("line " + std::to_string(i));
  return lines;
}

// The slots that a file of Numbered lines fills: "line 1" is shorter than the prefix.
std::vector<std::string> NumberedSlots() {
  // The vector counts from 0 and the table from 1, so slots[0] stands for slot 1.
  std::vector<std::string> slots = Numbered(kTextLineSlots);
  slots[0] = "";
  return slots;
}

struct LoadCase {
  std::string name;
  std::string file;
  // The announced number modulo 256, not the number of slots filled: it may be above the 20 slots
  // (44) or above the lines given (5 for two lines).
  std::uint8_t count;
  std::vector<std::string> slots;  // slots 1 to 20; missing ones are empty
};

std::vector<LoadCase> LoadCases() {
  std::vector<LoadCase> cases;
  // "Help" is the fourth line after an announced 3, so slot 4 must stay empty.
  cases.push_back({"three lines",
                   Lines({"3", kPrefix + "Search:", "Alias:", "Place:", "Help"}),
                   3,
                   {"Search:", "Alias:", "Place:"}});
  // The whole first line has to read as a number. A blank or letter behind the digit makes the
  // count 0, and then no line is loaded at all, while blanks in front do no harm.
  cases.push_back(
      {"digit then blank is no number", Lines({"4 ", kPrefix + "a", "b", "c", "d"}), 0, {}});
  cases.push_back({"digit then letter is no number", Lines({"4x", kPrefix + "a", "b"}), 0, {}});
  cases.push_back({"leading blanks", Lines({"   2", kPrefix + "a", "b", "c"}), 2, {"a", "b"}});
  // 260 - 256 = 4, so "a" to "d" are loaded and "e" is left out.
  cases.push_back({"260 announces 4",
                   Lines({"260", kPrefix + "a", "b", "c", "d", "e"}),
                   4,
                   {"a", "b", "c", "d"}});
  // $1A is 26: the count keeps 26 though only the first 20 of the 30 lines find a slot.
  cases.push_back({"hexadecimal", Lines({"$1A"}) + Lines(Numbered(30)), 26, NumberedSlots()});
  // The cut goes by length, not content: any 14 characters go, and "word" is what remains. "next"
  // lies beyond the announced single line.
  cases.push_back(
      {"a word after 14 digits", Lines({"1", "12345678901234word", "next"}), 1, {"word"}});
  cases.push_back(
      {"a first line of 14 characters or fewer", Lines({"2", kPrefix, "b"}), 2, {"", "b"}});
  // The count is not corrected when the file ends early: it stays 5, and slots 3 to 5 are empty.
  cases.push_back({"more announced than given", Lines({"5", kPrefix + "a", "b"}), 5, {"a", "b"}});
  cases.push_back({"empty file", "", 0, {}});
  cases.push_back({"no line end at the end", "2\r\n" + kPrefix + "a\r\nb", 2, {"a", "b"}});
  cases.push_back({"lone LF line ends", "2\n" + kPrefix + "a\nb\n", 2, {"a", "b"}});
  // The literal is split behind \x1a because "c" is a hexadecimal digit and would otherwise be
  // read as part of the escape.
  cases.push_back(
      {"a Ctrl-Z ends the file", "3\r\n" + kPrefix + "a\r\nb\x1a" + "c\r\n", 3, {"a", "b"}});
  // A number that does not fit counts as no number, so the result is 0 and not some wrapped value.
  cases.push_back({"a number too big for 32 bits", Lines({"99999999999", kPrefix + "a"}), 0, {}});
  // -255 + 256 = 1, so one line is loaded and "b" is not.
  cases.push_back({"a negative number", Lines({"-255", kPrefix + "a", "b"}), 1, {"a"}});
  // 300 modulo 256 is 44: the table takes 20 and ignores the rest.
  std::vector<std::string> many = Numbered(300);
  many.insert(many.begin(), "300");
  cases.push_back({"300 lines", Lines(many), 44, NumberedSlots()});
  // A long line keeps its first 255 bytes; the rest of it is skipped.
  cases.push_back({"5000-byte lines",
                   Lines({"3", kPrefix + std::string(5000, 'a'), std::string(5000, 'b'), "c"}),
                   3,
                   {std::string(241, 'a'), std::string(255, 'b'), "c"}});
  // In the last case slot 1 holds 241 bytes because the line is cut to 255 before its first 14 go:
  // 255 - 14 = 241. "c" in slot 3 shows that the skipped rest of a long line is not taken for a
  // line of its own.
  return cases;
}

TEST(LoadTextLines, Cases) {
  for (const LoadCase& c : LoadCases()) {
    SCOPED_TRACE(c.name);
    DoorFixture f;
    f.machine.WriteFile(kDataFile, c.file);
    LoadTextLines(f.run, kTextLinePath);
    EXPECT_EQ(f.run.textLines.textLineCount, c.count);
    for (std::size_t n = 1; n <= kTextLineSlots; ++n) {
      // Slots a case does not list are expected to be empty, so a line that lands too far down
      // fails the test as well.
      const std::string expected = n <= c.slots.size() ? c.slots[n - 1] : "";
      EXPECT_EQ(f.run.textLines.lines[n].str(), expected) << "slot " << n;
    }
    EXPECT_EQ(f.machine.Row(1), "");  // nothing is shown while loading
  }
}

TEST(LoadTextLines, BinaryJunkLoadsWithoutHarm) {
  std::string junk;
  for (int round = 0; round < 40; ++round) {
    for (int b = 0; b < 256; ++b) {
      if (b != 26) junk.push_back(static_cast<char>((b * 7 + round) & 0xFF));
    }
  }
  // 20 announces exactly as many lines as there are slots, $FF announces 255 and so far more, and
  // the empty line announces nothing.
  for (const std::string& first : {std::string("20"), std::string("$FF"), std::string()}) {
    DoorFixture f;
    f.machine.WriteFile(kDataFile, first + "\r\n" + junk);
    LoadTextLines(f.run, kTextLinePath);
    for (std::size_t n = 1; n <= kTextLineSlots; ++n) {
      EXPECT_LE(f.run.textLines.lines[n].size(), 255u);
    }
    if (first == "20") {
      // Slot 2 is the first to keep its line from the start, as slot 1 loses 14 characters and
      // could be empty for that reason alone.
      EXPECT_FALSE(f.run.textLines.lines[2].empty());
    }
  }
}

TEST(LoadTextLines, TheNameResolvesWhateverTheCase) {
  DoorFixture f;
  // Folders and file name differ from kDataFile in case only, so finding the text proves that each
  // part of the path is matched without regard to case.
  f.machine.WriteFile("BRAVIK/List/DATA.ANS", Lines({"1", kPrefix + "found"}));
  LoadTextLines(f.run, kTextLinePath);
  EXPECT_EQ(f.run.textLines.lines[1], "found");
}

TEST(LoadTextLines, MissingFileSaysSoWaitsForOneKeyAndGoesOn) {
  DoorFixture f;
  f.MakeRemote();
  // The keys are queued before the load because the load itself waits for one. With two queued,
  // the test can tell one key taken from a buffer emptied.
  f.machine.PushKeys("qz");
  LoadTextLines(f.run, kTextLinePath);
  EXPECT_EQ(f.port.sent, "Textdatei nicht gefunden");
  EXPECT_EQ(f.Caller().Row(1), "Textdatei nicht gefunden");
  EXPECT_EQ(f.machine.Row(1), "Textdatei nicht gefunden");
  EXPECT_EQ(f.machine.pendingKeys(), 1u);  // one key taken, the other left
  EXPECT_EQ(f.run.textLines.textLineCount, 0);
  for (const Text255& line : f.run.textLines.lines) EXPECT_TRUE(line.empty());
}

TEST(LoadTextLines, AFifoInPlaceOfTheFileIsMissing) {
  DoorFixture f;
  // Opening a FIFO for reading normally blocks until someone opens it for writing, so the load has
  // to turn it down rather than wait on it. The outcome is that of a missing file, key wait
  // included.
  ScratchFifo fifo(f.machine.root() / kDataFile);
  f.machine.PushKeys("q");
  LoadTextLines(f.run, kTextLinePath);
  EXPECT_EQ(f.machine.Row(1), "Textdatei nicht gefunden");
  EXPECT_EQ(f.run.textLines.textLineCount, 0);
}

TEST(LoadTextLines, MissingFileTakesTheCallersKeyToo) {
  DoorFixture f;
  f.MakeRemote();
  f.port.PushInput("k");
  LoadTextLines(f.run, kTextLinePath);
  // The only byte on the port was "k", so nothing waiting afterwards means the wait took the
  // caller's key.
  EXPECT_FALSE(f.port.DataWaiting(2));
}

TEST(PrintTextLineAt, SendsThePositionAndTheLineUnchanged) {
  DoorFixture f;
  f.MakeRemote();
  f.run.textLines.lines[4] = "\x1b[1;33mY\x1b[0;35m=down";
  // The call takes column, then row, but the escape sequence carries the row first: (20, 23)
  // becomes ESC[23;20f.
  PrintTextLineAt(f.run, 20, 23, TextLineNumber::kKeyHelp);
  EXPECT_EQ(f.port.sent, "\x1b[23;20f\x1b[1;33mY\x1b[0;35m=down");
  // The local screen shows it through the ANSI interpreter, like the caller's terminal.
  EXPECT_EQ(f.machine.Row(23), std::string(19, ' ') + "Y=down");
  EXPECT_EQ(f.Caller().Row(23), std::string(19, ' ') + "Y=down");
  EXPECT_EQ(f.machine.screen().CellAt(20, 23).attribute.byte(), 0x0E);  // yellow
  EXPECT_EQ(f.machine.screen().CellAt(21, 23).attribute.byte(), 0x05);  // magenta
  // The caller's side counts colours the ANSI way, where yellow is 3 plus bold. On the local
  // screen the same colour is 6 + 8 = 0x0E.
  CallerCell y = f.Caller().Cell(20, 23);
  EXPECT_EQ(y.foreground, 3);
  EXPECT_TRUE(y.bold);
  EXPECT_EQ(f.Caller().Cell(21, 23).foreground, 5);
  // The door's own idea of the caller's colour is not touched by a text line.
  EXPECT_EQ(f.run.session.currentFore, 7);
}

TEST(PrintTextLineAt, EmptyOrUnknownLinesSendOnlyThePosition) {
  // 1 is a real slot that was never filled, 0 and 21 lie just outside the 20 slots, and 255 is the
  // largest value the number can hold.
  for (std::uint8_t n : {std::uint8_t{1}, std::uint8_t{0}, std::uint8_t{21}, std::uint8_t{255}}) {
    DoorFixture f;
    f.MakeRemote();
    PrintTextLineAt(f.run, 1, 1, TextLineNumber{n});
    EXPECT_EQ(f.port.sent, "\x1b[1;1f") << int(n);
  }
}

TEST(PrintTextLineAt, LocalSessionAndLocalScreenOff) {
  DoorFixture f;
  f.run.textLines.lines[2] = "Alias:";
  f.run.session.localScreenOff = true;  // text lines are drawn all the same
  PrintTextLineAt(f.run, 5, 3, TextLineNumber::kAliasPrompt);
  EXPECT_TRUE(f.port.sent.empty());
  EXPECT_EQ(f.machine.Row(3), "    Alias:");
  // Six characters from column 5 fill columns 5 to 10, which leaves the cursor in column 11.
  EXPECT_EQ(f.machine.screen().WhereX(), 11);
}

TEST(BlankAt, EightyOneBlankTextsAfterThePosition) {
  DoorFixture f;
  f.MakeRemote();
  WriteText(f.run, std::string(80, 'x'));
  // Both starting values are read after the row of x was written, so that its own bytes and
  // carrier tests do not count towards the 81.
  const int testsBefore = f.port.carrierTests;
  const std::size_t sentBefore = f.port.sent.size();
  BlankAt(f.run, 1, 1, 80);
  EXPECT_EQ(f.port.sent.substr(sentBefore), "\x1b[1;1f" + std::string(80, ' '));
  EXPECT_EQ(f.port.carrierTests - testsBefore, 81);  // the position, then one per blank
  EXPECT_EQ(f.machine.Row(1), "");
  EXPECT_EQ(f.Caller().Row(1), "");
}

TEST(BlankAt, ZeroBlanksOnlyPlaceTheCursor) {
  DoorFixture f;
  f.MakeRemote();
  // A count of 0 must still send the position, since the cursor moves even when nothing is
  // blanked.
  BlankAt(f.run, 7, 9, 0);
  EXPECT_EQ(f.port.sent, "\x1b[9;7f");
  EXPECT_EQ(f.machine.screen().WhereX(), 7);
  EXPECT_EQ(f.machine.screen().WhereY(), 9);
}

}  // namespace
}  // namespace quorvix::testing
