// Byte scripts for the local ANSI interpreter: push bytes, then look at the
// cursor, the current colours and the cells of the fake machine's screen.
#include "ansi/ansi_interpreter.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "fakes/fake_machine.h"
#include "fakes/hostile_bytes.h"
#include "run.h"

namespace quorvix::testing {
namespace {

// ESC is written as the octal escape \033 so that a following letter or
// digit is never taken as part of it.

struct Interpreter {
  // Members are built in the order they stand and destroyed in reverse, so the machine must come
  // before the run that is made from it.
  FakeMachine machine;
  std::unique_ptr<Run> run = std::make_unique<Run>(machine);
  TextScreen& screen() { return machine.screen(); }
};

// How a script reaches the interpreter.
enum class Feed { kCharByChar, kWholeTexts, kSmallPieces };

// Sends one script in one of three ways, so that a case can show that the result does not depend
// on how the bytes are cut up.
void Push(Run& run, std::string_view bytes, Feed feed) {
  if (feed == Feed::kCharByChar) {
    // The cast keeps bytes above 127 in the range 0 to 255 where char is signed.
    for (char c : bytes) AnsiWriteChar(run, static_cast<std::uint8_t>(c));
    return;
  }
  // 255 is the most one AnsiWriteText call takes, so a longer piece would lose its end. Pieces of
  // 3 split nearly every sequence: "\033[5;10H" arrives as "\033[5", ";10" and "H".
  const std::size_t piece = feed == Feed::kWholeTexts ? 255 : 3;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    AnsiWriteText(run, bytes.substr(at, piece));
  }
}

// Takes a view so that a script can hold a NUL: the caller gives the length, as in
// string_view("a\0b", 3). A std::string made straight from that literal would end after the "a".
std::string Bytes(std::string_view text) {
  return std::string(text);
}

// One expected cell. Column and row count from 1 at the screen's top left corner, not the
// window's.
struct CellCheck {
  int column;
  int row;
  std::uint8_t character;
  std::uint8_t attribute;
};

// One script and the state it must leave. The defaults are those of an untouched screen, so a case
// lists just what differs; empty rows or cells mean that no text or cell is checked.
struct ScriptCase {
  const char* name;
  std::string script;
  int column = 1;  // expected cursor, relative to the window
  int row = 1;
  // The PC text attribute byte: the low four bits are the foreground, with 0x08 for bright, the
  // next three the background, and 0x80 is blink. So 0x17 is grey on blue, and 0x8E is blinking
  // yellow on black.
  int attribute = 0x07;                                // expected current colours
  // Row number from 1 and its text. The blanks after the last character are not part of the text,
  // so a cleared row is expected as "", while leading blanks count, as in " GE".
  std::vector<std::pair<int, std::string>> rows = {};  // expected row texts
  std::vector<CellCheck> cells = {};
};

// Fills the sequence buffer to an exact length. The buffer holds the "[" but not the ESC, so 253
// semicolons and the closing "m" make 255 and still execute. With 254 the buffer is full before
// any command letter: its 255 characters are shown over rows 1 to 4, and the text goes on in row
// 5.
std::string Semicolons(std::size_t count) {
  return std::string(count, ';');
}

// Many cases pin down number reading and bounds. Parameters hold two digits at most: "100m" is 10,
// which counts as none, then 0, a reset; "100C" moves 10, from column 1 to 11; in "123;4H" the 3
// is taken as the separator, giving row 12, column 1. A move that would leave the screen is
// dropped whole, not shortened: 77 + 3 reaches column 80, but 79 + 3 stays at 79. Bold with no
// colour brightens the last foreground set, which is black at load, hence 0x08 and not 0x0F.
const ScriptCase kScripts[] = {
    // Clearing and the bare attribute commands.
    {.name = "TwoJClearsThroughParameter2", .script = "abc\033[2J", .rows = {{1, ""}}},
    {.name = "BareJClearsNothingAndBrightensLastFore",
     .script = "abc\033[J",
     .column = 4,
     .attribute = 0x08,
     .rows = {{1, "abc"}}},
    {.name = "BareMBrightensLastFore",
     .script = "abc\033[m",
     .column = 4,
     .attribute = 0x08,
     .rows = {{1, "abc"}}},
    {.name = "ClearUsesCurrentColours",
     .script = "abc\033[44;2J",
     .attribute = 0x17,
     .cells = {{1, 1, ' ', 0x17}, {80, 25, ' ', 0x17}}},
    {.name = "FormFeedClears", .script = "abc\f", .rows = {{1, ""}}},

    // Attributes.
    {.name = "ResetBoldRedIsLightRedOnBlack",
     .script = "\033[44m\033[0;1;31mX",
     .column = 2,
     .attribute = 0x0C,
     .cells = {{1, 1, 'X', 0x0C}}},
    {.name = "BoldAloneAtLoadIsDarkGrey", .script = "\033[1m", .attribute = 0x08},
    {.name = "BoldAloneBrightensLastFore", .script = "\033[32m\033[1m", .attribute = 0x0A},
    {.name = "ResetIsGreyOnBlack", .script = "\033[1;5;33;44m\033[0m", .attribute = 0x07},
    {.name = "HundredIsTenThenZero", .script = "\033[1;31;44m\033[100m", .attribute = 0x07},
    {.name = "HundredClearsBold", .script = "\033[1m\033[100m\033[32m", .attribute = 0x02},
    {.name = "BackgroundAlone", .script = "\033[44m", .attribute = 0x17},
    {.name = "ResetWithBackgroundOnlyGivesGrey", .script = "\033[31m\033[0;44m", .attribute = 0x17},
    {.name = "ResetWithForegroundOnlyGivesBlackBack",
     .script = "\033[44m\033[0;32m",
     .attribute = 0x02},
    {.name = "ResetThenBoldIsWhite", .script = "\033[0;1m", .attribute = 0x0F},
    {.name = "ResetThenBlinkIsBlinkingGrey", .script = "\033[0;5m", .attribute = 0x87},
    {.name = "ResetThenBoldBlink", .script = "\033[0;1;5m", .attribute = 0x8F},
    {.name = "UnknownParametersCountAsNone", .script = "\033[32m\033[7;38;49m", .attribute = 0x0A},
    {.name = "BoldPersists", .script = "\033[1m\033[32m", .attribute = 0x0A},
    {.name = "BlinkPersists", .script = "\033[5m\033[32m", .attribute = 0x82},
    {.name = "BoldAndBlinkPersist", .script = "\033[1;5m\033[32m", .attribute = 0x8A},
    {.name = "BlinkAloneUsesLastFore", .script = "\033[33m\033[5m", .attribute = 0x86},
    {.name = "BoldBlinkAloneUsesLastFore", .script = "\033[33m\033[1;5m", .attribute = 0x8E},
    {.name = "BlinkStaysThroughBareM", .script = "\033[33m\033[5m\033[m", .attribute = 0x86},
    {.name = "ResetClearsBold", .script = "\033[1m\033[0m\033[32m", .attribute = 0x02},
    {.name = "AbandonedSequenceClearsBold",
     .script = "\033[1m\033x\033[32m",
     .column = 2,
     .attribute = 0x02},

    // Cursor position.
    {.name = "RowAndColumn", .script = "\033[5;10H", .column = 10, .row = 5},
    {.name = "BareHIsHome", .script = "\033[5;10H\033[H"},
    {.name = "EmptyRowAndColumnIsHome", .script = "\033[5;10H\033[;H"},
    {.name = "LowerF", .script = "\033[12;40f", .column = 40, .row = 12},
    {.name = "RowOnly", .script = "\033[7H", .row = 7},
    {.name = "RowWithEmptyColumn", .script = "\033[7;H", .row = 7},
    {.name = "ColumnOnly", .script = "\033[;33H", .column = 33},
    {.name = "ThirdRowDigitIsTheSeparator", .script = "\033[123;4H", .row = 12},
    {.name = "ZeroIsOutsideAndIgnored", .script = "\033[5;10H\033[0;0H", .column = 10, .row = 5},
    {.name = "RowBelowScreenIgnored", .script = "\033[5;10H\033[26;1H", .column = 10, .row = 5},

    // Relative moves and their bounds.
    {.name = "RightAt79Ignored", .script = "\033[1;79H\033[3C", .column = 79},
    {.name = "RightAt77ReachesTheEdge", .script = "\033[1;77H\033[3C", .column = 80},
    {.name = "RightWithoutCountIsOne", .script = "\033[C", .column = 2},
    {.name = "RightTwoDigitCount", .script = "\033[12C", .column = 13},
    {.name = "RightThreeDigitsReadAsTwo", .script = "\033[100C", .column = 11},
    {.name = "UpTwo", .script = "\033[3;4H\033[2A", .column = 4},
    {.name = "UpPastTopIgnored", .script = "\033[2;4H\033[2A", .column = 4, .row = 2},
    {.name = "DownToBottom", .script = "\033[24;4H\033[B", .column = 4, .row = 25},
    {.name = "DownPastBottomIgnored", .script = "\033[25;4H\033[B", .column = 4, .row = 25},
    {.name = "LeftToEdge", .script = "\033[1;5H\033[4D"},
    {.name = "LeftPastEdgeIgnored", .script = "\033[1;5H\033[5D", .column = 5},
    {.name = "ZeroCountStays", .script = "\033[3;3H\033[0A", .column = 3, .row = 3},
    {.name = "SaveAndRestore", .script = "\033[5;10H\033[s\033[H\033[u", .column = 10, .row = 5},
    {.name = "RestoreBeforeSaveStays", .script = "\033[5;10H\033[u", .column = 10, .row = 5},
    {.name = "ClearToLineEnd",
     .script = "abcdef\033[2;1Hxyz\033[1;3H\033[K",
     .column = 3,
     .rows = {{1, "ab"}, {2, "xyz"}}},
    {.name = "ClearToLineEndLowerK",
     .script = "abcdef\033[1;3H\033[k",
     .column = 3,
     .rows = {{1, "ab"}}},

    // Music, character 14 and abandoned sequences.
    {.name = "MusicRunsAtFirstTerminatorLetter",
     .script = "\033[MFT120ECGE",
     .column = 4,
     .rows = {{1, " GE"}}},
    {.name = "CharacterFourteenShowsTheSequence",
     .script = "\033[5\016",
     .row = 2,
     .rows = {{1, "[5\016"}}},
    {.name = "EscThenLetterShowsEscAndDropsLetter",
     .script = "\033xyz",
     .column = 4,
     .rows = {{1, "\033yz"}}},
    {.name = "EscThenCrShowsEscAndDropsCr",
     .script = "ab\033\rc",
     .column = 5,
     .rows = {{1, "ab\033c"}}},
    {.name = "EscInsideSequenceKeepsTheBuffer", .script = "\033[1;\033[31m", .attribute = 0x0C},

    // CR, FF and TAB inside sequences.
    {.name = "CrEndsSequenceUnexecutedAndEmptiesIt",
     .script = "ab\033[3\r\033[2C",
     .column = 5,
     .rows = {{1, "ab"}}},
    {.name = "TabAtColumn1", .script = "\t", .column = 8},
    {.name = "TabAtColumn8", .script = "\033[1;8H\t", .column = 16},
    {.name = "TabAtColumn79", .script = "\033[1;79H\t", .column = 80},
    {.name = "TabAtColumn80Wraps", .script = "\033[1;80H\t", .column = 8, .row = 2},
    {.name = "TabActsInsideSequence", .script = "\033[2\tC", .column = 10},
    {.name = "TabActsJustAfterEsc", .script = "\033\t[3C", .column = 11},
    {.name = "FormFeedActsInsideSequence",
     .script = "abc\033[3\fC",
     .column = 4,
     .rows = {{1, ""}}},

    // Odd bytes.
    {.name = "NulIsShown",
     .script = Bytes(std::string_view("a\0b", 3)),
     .column = 4,
     .cells = {{2, 1, 0, 0x07}}},
    {.name = "NulInsideSequenceIsNoDigit",
     .script = Bytes(std::string_view("\033[\0C", 4)),
     .column = 2},
    {.name = "LineEndsMoveTheCursor", .script = "ab\r\nc", .column = 2, .row = 2},

    // The 255-character buffer.
    {.name = "SequenceOf255Executes", .script = "\033[" + Semicolons(253) + "m", .attribute = 0x08},
    {.name = "SequenceCutAt255LosesItsCommand",
     .script = "\033[" + Semicolons(254) + "31mX",
     .column = 2,
     .row = 5,
     .rows = {{1, "[" + Semicolons(79)}, {3, Semicolons(80)}, {4, Semicolons(15)}, {5, "X"}}},
    {.name = "OverlongDigitsAreShown",
     .script = "\033[" + std::string(300, '1') + "m",
     .row = 5,
     .rows = {{1, "[" + std::string(79, '1')}, {4, std::string(15, '1')}}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScriptCase. Without it a failure would print the struct's raw bytes in place of the case's name.
void PrintTo(const ScriptCase& c, std::ostream* os) {
  *os << c.name;
}

class AnsiScript : public ::testing::TestWithParam<ScriptCase> {};

// Runs each case once for every way of feeding and expects the same cursor, colours, rows and
// cells from all three.
TEST_P(AnsiScript, LeavesCursorColoursAndCells) {
  const ScriptCase& c = GetParam();
  for (Feed feed : {Feed::kCharByChar, Feed::kWholeTexts, Feed::kSmallPieces}) {
    // The trace shows the feed as a number: 0 for single characters, 1 for whole texts, 2 for
    // small pieces.
    SCOPED_TRACE(static_cast<int>(feed));
    // Made anew for each feed, since bold, blink, the saved position and the screen would
    // otherwise carry over into the next pass.
    Interpreter t;
    Push(*t.run, c.script, feed);
    EXPECT_EQ(t.screen().WhereX(), c.column);
    EXPECT_EQ(t.screen().WhereY(), c.row);
    EXPECT_EQ(t.screen().attribute().byte(), c.attribute);
    for (const auto& [row, text] : c.rows) EXPECT_EQ(t.machine.Row(row), text) << "row " << row;
    for (const CellCheck& cell : c.cells) {
      const ScreenCell& got = t.screen().CellAt(cell.column, cell.row);
      EXPECT_EQ(got.character, cell.character) << cell.column << "," << cell.row;
      EXPECT_EQ(got.attribute.byte(), cell.attribute) << cell.column << "," << cell.row;
    }
    // Every script in the table must end outside a sequence with an empty buffer. A new case that
    // stops halfway through one fails here even if its screen is right.
    EXPECT_FALSE(t.run->ansi.ansiInSequence);
    EXPECT_TRUE(t.run->ansi.ansiBuffer.empty());
  }
}

// The name becomes part of the test's name, so each one must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Scripts, AnsiScript, ::testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.name); });

// Everything a screen shows, to compare two ways of feeding the same bytes.
struct Snapshot {
  // Row by row from the top left, as Take fills it; two snapshots compare cell by cell only
  // because both use that order.
  std::vector<ScreenCell> cells;
  int column;
  int row;
  TextAttribute attribute;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot Take(TextScreen& screen) {
  Snapshot s{{}, screen.WhereX(), screen.WhereY(), screen.attribute()};
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      s.cells.push_back(screen.CellAt(column, row));
    }
  }
  return s;
}

// Feeds each script whole, then again cut in two at every possible place, and compares the full
// screens. This checks that all state between two calls is kept in the run, wherever the cut
// falls.
TEST(AnsiInterpreter, SequenceSplitAnywhereActsAsWhole) {
  // Between them the scripts cover colours and absolute moves, save, restore and line clearing,
  // then music, abandoned sequences, character 14 and a CR inside a sequence.
  const std::string scripts[] = {
      "x\033[0;1;31my\033[5;10Hz\033[12;40f\033[1;5;44mw",
      "\033[33m\033[1m\033[3Cq\033[s\033[H\033[u\033[K",
      "\033[MFT1ECx\033y\033[5\016\033[3\rz",
  };
  for (const std::string& script : scripts) {
    Interpreter whole;
    AnsiWriteText(*whole.run, script);
    const Snapshot expected = Take(whole.screen());
    // From 1 to size - 1, so neither part is ever empty.
    for (std::size_t split = 1; split < script.size(); ++split) {
      SCOPED_TRACE(script.substr(0, split));
      Interpreter parts;
      AnsiWriteText(*parts.run, std::string_view(script).substr(0, split));
      AnsiWriteText(*parts.run, std::string_view(script).substr(split));
      EXPECT_TRUE(Take(parts.screen()) == expected);
    }
  }
}

// The last 45 of the 300 characters are dropped, not kept for the next call; callers with longer
// text must cut it up themselves, as Push does.
TEST(AnsiInterpreter, WriteTextTakesAtMost255Characters) {
  Interpreter t;
  AnsiWriteText(*t.run, std::string(300, 'a'));
  EXPECT_EQ(t.screen().WhereX(), 16);  // 255 = 3 * 80 + 15
  EXPECT_EQ(t.screen().WhereY(), 4);
  EXPECT_EQ(t.machine.Row(4), std::string(15, 'a'));
}

TEST(AnsiInterpreter, ResetDropsHalfSequenceBoldAndBlinkButKeepsTheRest) {
  Interpreter t;
  // Sets up everything a reset could touch: last foreground 6, bold and blink on, position 10,5
  // saved, the cursor back home and a sequence left open after "[3".
  AnsiWriteText(*t.run, "\033[33m\033[1;5m\033[5;10H\033[s\033[H\033[3");
  AnsiReset(*t.run);
  AnsiWriteText(*t.run, "1m");  // no longer part of a sequence
  EXPECT_EQ(t.machine.Row(1), "1m");
  // The bare "m" brightens the last foreground, 6, to 0x0E; blink still on would add 0x80. The
  // restore then shows that the saved position outlived the reset.
  AnsiWriteText(*t.run, "\033[m\033[u");
  EXPECT_EQ(t.screen().attribute().byte(), 0x0E);  // bright yellow: last foreground kept, no blink
  EXPECT_EQ(t.screen().WhereX(), 10);
  EXPECT_EQ(t.screen().WhereY(), 5);
}

TEST(AnsiInterpreter, TellsTheMachineOnlyWhenSomethingWasDrawn) {
  Interpreter t;
  // Later counts are taken from here, so updates made while the run was set up do not matter.
  const int start = t.machine.screenUpdates();
  AnsiWriteText(*t.run, "\033[31m");
  AnsiWriteChar(*t.run, 27);
  AnsiWriteChar(*t.run, '[');
  AnsiWriteChar(*t.run, '1');
  // Neither a colour change nor the bytes of an unfinished sequence count as drawing.
  EXPECT_EQ(t.machine.screenUpdates(), start);
  // The closing letter completes "\033[1C", and the cursor move alone is enough for one update.
  AnsiWriteChar(*t.run, 'C');
  EXPECT_EQ(t.machine.screenUpdates(), start + 1);
  AnsiWriteText(*t.run, "abc\033[2J");
  // One call gives one update, though it both printed text and cleared the screen.
  EXPECT_EQ(t.machine.screenUpdates(), start + 2);
  AnsiWriteChar(*t.run, 7);
  EXPECT_EQ(t.machine.screenUpdates(), start + 3);
  EXPECT_EQ(t.screen().bellCount(), 1u);
  AnsiWriteChar(*t.run, 'x');  // plain text, a byte at a time as a displayed file comes
  AnsiWriteChar(*t.run, '\r');
  EXPECT_EQ(t.machine.screenUpdates(), start + 5);
}

TEST(AnsiInterpreter, CoordinatesAreRelativeToTheWindow) {
  Interpreter t;
  // Columns 11 to 50 and rows 6 to 20, a window of 40 by 15. Position 3,2 in it is screen column
  // 11 + 3 - 1 = 13 and row 6 + 2 - 1 = 7.
  t.screen().SetWindow(11, 6, 50, 20);
  AnsiWriteText(*t.run, "\033[2;3Hx");
  EXPECT_EQ(t.screen().CellAt(13, 7).character, 'x');
  // Row 16 of a 15-row window lies outside it: the move is ignored.
  AnsiWriteText(*t.run, "\033[15;1H\033[B");
  EXPECT_EQ(t.screen().WhereY(), 15);
  AnsiWriteText(*t.run, "\033[1;41H");
  // Column 41 lies outside the 40 columns, so the cursor stays in column 1, where the move before
  // left it; a clamped move would give 40.
  EXPECT_EQ(t.screen().WhereX(), 1);
}

TEST(AnsiInterpreter, TabInAWindowWithoutTabStopsWritesOneSpace) {
  Interpreter t;
  t.screen().SetWindow(1, 1, 5, 25);
  // The first tab stop is column 8, beyond this window's 5 columns, so each tab becomes a space.
  // "ab", two spaces and "c" fill the row exactly, and the cursor wraps to column 1 of row 2.
  AnsiWriteText(*t.run, "ab\t\tc");
  EXPECT_EQ(t.screen().WhereX(), 1);
  EXPECT_EQ(t.screen().WhereY(), 2);
  EXPECT_EQ(t.machine.Row(1), "ab  c");
}

// --- Hostile input ------------------------------------------------------------

// Whatever came before, these bytes bring the interpreter back to a known
// place: "x" ends a just-after-ESC state, CR ends a collected sequence.
void ExpectRecovers(Interpreter& t) {
  // The position and colours are set outright because either may be anything by now. The window
  // must still start at the screen's top left, as Row reads screen rows.
  AnsiWriteText(*t.run, "x\r\033[1;1H\033[0mOK");
  EXPECT_EQ(t.screen().WhereX(), 3);
  EXPECT_EQ(t.screen().WhereY(), 1);
  EXPECT_EQ(t.screen().attribute().byte(), 0x07);
  // Only two characters are compared, since earlier output may still stand in the rest of the row.
  EXPECT_EQ(t.machine.Row(1).substr(0, 2), "OK");
}

TEST(AnsiInterpreter, EveryByteInEveryStateIsHarmless) {
  // One prefix for each state: plain text, just after ESC, just after "[", inside the parameters,
  // and a full buffer of 1 + 254 characters.
  const std::string prefixes[] = {"", "\033", "\033[", "\033[1;3", "\033[" + Semicolons(254)};
  for (const std::string& prefix : prefixes) {
    for (int b = 0; b < 256; ++b) {
      SCOPED_TRACE(b);
      Interpreter t;
      // Starts away from the top and left edges, so a move up or left by one has room to act.
      AnsiWriteText(*t.run, "\033[3;3H");
      for (char c : prefix) AnsiWriteChar(*t.run, static_cast<std::uint8_t>(c));
      AnsiWriteChar(*t.run, static_cast<std::uint8_t>(b));
      EXPECT_LE(t.run->ansi.ansiBuffer.size(), 255u);
      ExpectRecovers(t);
    }
  }
}

TEST(AnsiInterpreter, OneMegabyteOfHostileBytes) {
  Interpreter t;
  const std::string bytes = HostileBytes(1 << 20, 12345);
  // Steps of 255 match what one call takes, so no byte is skipped.
  for (std::size_t at = 0; at < bytes.size(); at += 255) {
    AnsiWriteText(*t.run, std::string_view(bytes).substr(at, 255));
    // ASSERT ends the test at the first position off the screen, rather than reporting every later
    // piece as well.
    ASSERT_GE(t.screen().WhereX(), 1);
    ASSERT_LE(t.screen().WhereX(), TextScreen::kColumns);
    ASSERT_GE(t.screen().WhereY(), 1);
    ASSERT_LE(t.screen().WhereY(), TextScreen::kRows);
  }
  ExpectRecovers(t);
}

TEST(AnsiInterpreter, EndlessSequenceStaysInItsBuffer) {
  Interpreter t;
  AnsiWriteText(*t.run, "\033[");
  const std::string filler(255, '7');
  for (int i = 0; i < 4096; ++i) AnsiWriteText(*t.run, filler);  // 1 MB without a terminator
  EXPECT_TRUE(t.run->ansi.ansiInSequence);
  // The "[" and the first 254 sevens fill the buffer; the rest are dropped without ending the
  // sequence or showing anything.
  EXPECT_EQ(t.run->ansi.ansiBuffer.size(), 255u);
  EXPECT_EQ(t.machine.Row(1), "");
  ExpectRecovers(t);
}

}  // namespace
}  // namespace quorvix::testing
