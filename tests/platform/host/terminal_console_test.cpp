// The sysop's console drawn on a pseudo-terminal and read back through a
// terminal emulator: glyphs, colours, cursor, scrolling, small terminals, and
// that nothing in a cell ever becomes a terminal command.
#include "platform/host/terminal_console.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "platform/host/cp437_glyphs.h"
#include "platform/host/pty_harness.h"
#include "platform/text_screen.h"

namespace quorvix::testing {
namespace {

// BEL, BS, LF and CR are carried out by the screen, never stored in a cell.
bool Storable(int byte) {
  return byte != 7 && byte != 8 && byte != 10 && byte != 13;
}

class TerminalConsoleTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (console_) console_->Restore();
    std::setlocale(LC_CTYPE, "C");
  }

  void Open(const char* type = "xterm-256color", int rows = 25, int columns = 80,
            const char* locale = "C.UTF-8") {
    ASSERT_NE(std::setlocale(LC_CTYPE, locale), nullptr);
    pty_ = std::make_unique<Pty>(rows, columns);
    emulator_ = std::make_unique<Emulator>(rows, columns);
    ASSERT_EQ(::tcgetattr(pty_->slave(), &modesBefore_), 0);
    std::string error;
    console_ = MakeTerminalConsole(pty_->slave(), type, error);
    ASSERT_TRUE(console_) << error;
  }

  // Draws and shows the result in the emulator; keeps the raw bytes.
  void Draw() {
    console_->Render(screen_);
    output_ = pty_->Take();
    emulator_->Feed(output_);
  }

  void Put(int column, int row, std::uint8_t character, std::uint8_t attribute = 0x07) {
    screen_.GoToXY(column, row);
    screen_.set_attribute(TextAttribute(attribute));
    screen_.WriteChar(character);
  }

  // Every cell of the emulator shows the model's glyph.
  void ExpectShowsScreen(int rows = TextScreen::kRows, int columns = TextScreen::kColumns) {
    for (int row = 1; row <= rows; ++row) {
      for (int column = 1; column <= columns; ++column) {
        char32_t shown = emulator_->Cell(column, row).character;
        if (shown == 0) shown = U' ';
        ASSERT_EQ(shown, Cp437ToUnicode(screen_.CellAt(column, row).character))
            << "at column " << column << ", row " << row;
      }
    }
  }

  TextScreen screen_;
  termios modesBefore_{};  // the terminal's modes before the console took it
  std::unique_ptr<Pty> pty_;
  std::unique_ptr<Emulator> emulator_;
  std::unique_ptr<HostConsole> console_;
  std::string output_;
};

TEST_F(TerminalConsoleTest, ShowsThePcGlyphs) {
  struct Case {
    std::uint8_t byte;
    char32_t glyph;
  };
  const Case cases[] = {
      {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xBB, U'\u2557'}, {0xBA, U'\u2551'}, {0xC8, U'\u255A'},
      {0xBC, U'\u255D'}, {0xDA, U'\u250C'}, {0xC4, U'\u2500'}, {0xBF, U'\u2510'}, {0xB3, U'\u2502'},
      {0xC0, U'\u2514'}, {0xD9, U'\u2518'}, {0xC5, U'\u253C'}, {0xB0, U'\u2591'}, {0xB2, U'\u2593'},
      {0xDB, U'\u2588'}, {0xFA, U'\u00B7'}, {0xF9, U'\u2219'}, {0xFE, U'\u25A0'}, {0x01, U'\u263A'},
      {0x03, U'\u2665'}, {0x0B, U'\u2642'}, {0x0E, U'\u266B'}, {0x10, U'\u25BA'}, {0x1B, U'\u2190'},
      {0x7F, U'\u2302'}, {0x82, U'\u00E9'}, {0x9B, U'\u00A2'}, {0x9C, U'\u00A3'}, {0xE1, U'\u00DF'},
      {0xE3, U'\u03C0'}, {0xAE, U'\u00AB'}, {'A', U'A'},       {'~', U'~'},
  };
  Open();
  int column = 1;
  for (const Case& c : cases) Put(column++, 3, c.byte);
  Draw();
  column = 1;
  for (const Case& c : cases) {
    EXPECT_EQ(emulator_->Cell(column, 3).character, c.glyph) << "byte " << int{c.byte};
    ++column;
  }
}

TEST_F(TerminalConsoleTest, EveryByteIsOnePrintableColumnOfItsOwn) {
  Open();
  for (int byte = 0; byte < 256; ++byte) {
    if (Storable(byte)) Put(byte % 64 + 1, byte / 64 + 1, static_cast<std::uint8_t>(byte));
  }
  Draw();
  std::set<char32_t> seen;
  for (int byte = 0; byte < 256; ++byte) {
    if (!Storable(byte)) continue;
    char32_t shown = emulator_->Cell(byte % 64 + 1, byte / 64 + 1).character;
    if (shown == 0) shown = U' ';
    EXPECT_FALSE(shown < 0x20 || (shown >= 0x7F && shown < 0xA0)) << "byte " << byte;
    seen.insert(shown);
  }
  // Bytes 0 and 32 are both a blank; all others differ.
  EXPECT_EQ(seen.size(), 251u);
}

TEST_F(TerminalConsoleTest, ShowsThePcColours) {
  struct Case {
    const char* terminal;
    std::uint8_t attribute;
    int foreground;
    int background;
    bool bold;
    bool blink;
    bool reverse;
  };
  const Case cases[] = {
      // Sixteen colours: bright ones as the bright colours; PC blue is colour 4.
      {"xterm-256color", 0x07, 7, 0, false, false, false},
      {"xterm-256color", 0x1F, 15, 4, false, false, false},
      {"xterm-256color", 0x4A, 10, 1, false, false, false},
      {"xterm-256color", 0x63, 6, 3, false, false, false},
      {"xterm-256color", 0x71, 4, 7, false, false, false},
      {"xterm-256color", 0x08, 8, 0, false, false, false},
      {"xterm-256color", 0x8E, 11, 0, false, true, false},
      {"xterm-256color", 0x00, 0, 0, false, false, false},
      // Eight colours: bright ones as bold.
      {"xterm", 0x07, 7, 0, false, false, false},
      {"xterm", 0x1F, 7, 4, true, false, false},
      {"xterm", 0x4A, 2, 1, true, false, false},
      {"xterm", 0x8E, 3, 0, true, true, false},
      {"xterm", 0x71, 4, 7, false, false, false},
      {"linux", 0x1F, 7, 4, true, false, false},
      {"linux", 0x0C, 1, 0, true, false, false},
      // No colours: bold for bright, reverse for a coloured background; this
      // terminal cannot blink.
      {"xterm-mono", 0x1F, -1, -1, true, false, true},
      {"xterm-mono", 0x8F, -1, -1, true, false, false},
      {"xterm-mono", 0x07, -1, -1, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.terminal) + " attribute " + std::to_string(c.attribute));
    screen_ = TextScreen();
    Open(c.terminal);
    Put(5, 5, 'X', c.attribute);
    Draw();
    ShownCell cell = emulator_->Cell(5, 5);
    EXPECT_EQ(cell.character, U'X');
    EXPECT_EQ(cell.foreground, c.foreground);
    EXPECT_EQ(cell.background, c.background);
    EXPECT_EQ(cell.bold, c.bold);
    EXPECT_EQ(cell.blink, c.blink);
    EXPECT_EQ(cell.reverse, c.reverse);
    console_->Restore();
  }
}

TEST_F(TerminalConsoleTest, WindowScrollingLeavesTheStatusRow) {
  Open();
  screen_.SetWindow(1, 25, 80, 25);
  screen_.set_attribute(TextAttribute(0x70));
  screen_.WriteText(" Status row ");
  screen_.SetWindow(1, 1, 80, 24);
  screen_.set_attribute(TextAttribute(0x1E));
  for (int line = 1; line <= 20; ++line) {
    screen_.WriteText("line " + std::to_string(line));
    screen_.WriteLineEnd();
  }
  Draw();
  for (int line = 21; line <= 40; ++line) {
    screen_.WriteText("line " + std::to_string(line));
    screen_.WriteLineEnd();
    if (line % 7 == 0) Draw();  // scrolled by a few rows at a time
  }
  Draw();
  ExpectShowsScreen();
  EXPECT_EQ(emulator_->RowText(1, 1, 7), U"line 18");
  EXPECT_EQ(emulator_->RowText(23, 1, 7), U"line 40");
  EXPECT_EQ(emulator_->RowText(25, 1, 12), U" Status row ");
  EXPECT_EQ(emulator_->Cell(2, 25).background, 7);
  EXPECT_EQ(emulator_->Cell(2, 23).foreground, 11);
  EXPECT_EQ(emulator_->Cell(2, 23).background, 4);
  EXPECT_EQ(emulator_->cursorRow(), 24);
  EXPECT_EQ(emulator_->cursorColumn(), 1);
}

TEST_F(TerminalConsoleTest, CursorFollowsTheScreenAndItsShape) {
  Open();
  screen_.SetWindow(5, 5, 40, 10);
  screen_.GoToXY(2, 3);
  Draw();
  EXPECT_EQ(emulator_->cursorColumn(), 6);
  EXPECT_EQ(emulator_->cursorRow(), 7);
  EXPECT_TRUE(emulator_->cursorVisible());

  screen_.SetCursorShape(0x20, 0x00);  // hidden, as while the status line is drawn
  screen_.WriteText("abc");
  Draw();
  EXPECT_FALSE(emulator_->cursorVisible());

  screen_.SetCursorShape(14, 15);
  Draw();
  EXPECT_TRUE(emulator_->cursorVisible());
  EXPECT_EQ(emulator_->cursorColumn(), 9);
  EXPECT_EQ(emulator_->cursorRow(), 7);

  // The bottom right corner is drawn without scrolling the terminal (on the
  // screen, writing there scrolls, so it only ever holds a coloured blank).
  screen_.SetWindow(1, 1, 80, 25);
  screen_.set_attribute(TextAttribute(0x4F));
  screen_.ClearWindow();
  Put(79, 25, '#', 0x4F);
  Put(1, 1, '@', 0x4F);
  Draw();
  EXPECT_EQ(emulator_->Cell(80, 25).background, 1);
  EXPECT_EQ(emulator_->Cell(79, 25).character, U'#');
  EXPECT_EQ(emulator_->Cell(1, 1).character, U'@');
  EXPECT_EQ(emulator_->Cell(1, 2).background, 1);
}

TEST_F(TerminalConsoleTest, ASmallTerminalShowsWhatFitsAndAHint) {
  Open("xterm-256color", 20, 60);
  for (int row = 1; row <= 25; ++row) {
    screen_.GoToXY(1, row);
    screen_.WriteText("row " + std::to_string(row) + std::string(70, '.') + "|");
  }
  Draw();
  ExpectShowsScreen(19, 60);
  std::u32string hint = emulator_->RowText(20, 1, 60);
  EXPECT_NE(hint.find(U"80x25"), std::u32string::npos);
  EXPECT_NE(hint.find(U"60x20"), std::u32string::npos);
  EXPECT_TRUE(emulator_->Cell(2, 20).reverse);

  // Made big enough, the whole screen comes back and the hint goes.
  pty_->Resize(25, 80);
  emulator_->Resize(25, 80);
  Draw();
  ExpectShowsScreen();
  EXPECT_EQ(emulator_->Cell(77, 20).character, U'|');

  // A bigger terminal shows the screen in its top left corner.
  pty_->Resize(30, 100);
  emulator_->Resize(30, 100);
  Draw();
  ExpectShowsScreen();
  EXPECT_EQ(emulator_->RowText(26, 1, 100), std::u32string(100, U' '));
}

TEST_F(TerminalConsoleTest, DrawsOnlyWhatChanged) {
  Open();
  for (int row = 1; row <= 25; ++row) {
    screen_.GoToXY(1, row);
    screen_.set_attribute(TextAttribute(static_cast<std::uint8_t>(row)));
    screen_.WriteText(std::string(79, static_cast<char>('A' + row)));
  }
  screen_.GoToXY(1, 1);
  Draw();
  EXPECT_GT(output_.size(), 2000u);

  Draw();
  EXPECT_EQ(output_, "") << "nothing changed, nothing sent";

  Put(40, 12, 0xDB, 0x4E);
  screen_.GoToXY(1, 1);
  Draw();
  EXPECT_LE(output_.size(), 64u) << "a one-cell change is no repaint";
  EXPECT_EQ(emulator_->Cell(40, 12).character, U'\u2588');
  EXPECT_EQ(emulator_->Cell(40, 12).foreground, 11);
  ExpectShowsScreen();
}

TEST_F(TerminalConsoleTest, BelRingsTheBellOncePerDrawing) {
  Open();
  Draw();
  screen_.WriteText("\a");
  Draw();
  EXPECT_EQ(emulator_->bells(), 1);
  EXPECT_EQ(std::count(output_.begin(), output_.end(), '\a'), 1);
  screen_.WriteText("\a\a");
  Draw();
  EXPECT_EQ(emulator_->bells(), 2);
  Draw();
  EXPECT_EQ(emulator_->bells(), 2);
}

// The raw output holds no sequence that a cell's bytes could have formed.
void ExpectNoCellCommand(const std::string& output) {
  for (std::size_t i = 0; i < output.size(); ++i) {
    auto byte = static_cast<unsigned char>(output[i]);
    if (byte == 0x1B && i + 1 < output.size()) {
      char next = output[i + 1];
      EXPECT_TRUE(next != ']' && next != 'P' && next != '_' && next != '^' && next != 'X')
          << "string command at " << i;
    }
    EXPECT_NE(byte, 0x07) << "bell at " << i;
    if (byte >= 0x80) {
      // Only whole UTF-8 characters, none of them a C1 control.
      int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
      ASSERT_NE(length, 0) << "stray byte " << int{byte} << " at " << i;
      ASSERT_LE(i + static_cast<std::size_t>(length), output.size());
      char32_t code = byte & (0x3F >> (length - 1));
      for (int k = 1; k < length; ++k) {
        auto continuation = static_cast<unsigned char>(output[i + static_cast<std::size_t>(k)]);
        ASSERT_EQ(continuation & 0xC0, 0x80) << "broken character at " << i;
        code = (code << 6) | (continuation & 0x3F);
      }
      EXPECT_GE(code, 0xA0u) << "C1 control at " << i;
      i += static_cast<std::size_t>(length - 1);
    }
  }
}

TEST_F(TerminalConsoleTest, NothingInACellBecomesATerminalCommand) {
  Open();
  // What a hostile caller or file might put on the screen: the string
  // commands (title, device control), queries, a clear, the 8-bit CSI.
  const std::string attacks[] = {
      "\x1b]0;PWNED\x1b\\",
      "\x1b[2J",
      "\x1b[6n",
      "\x1bP+q544e\x1b\\",
      "\x9b"
      "6n",
      "\x1b"
      "c",
      "\x90"
      "1$r\x9c",
      "\x1b[?1049l\x1b[?25l",
  };
  int row = 1;
  for (const std::string& attack : attacks) {
    ++row;
    for (std::size_t i = 0; i < attack.size(); ++i) {
      Put(static_cast<int>(i) + 20, row, static_cast<std::uint8_t>(attack[i]));
    }
  }
  // And every byte in every colour.
  for (int byte = 0; byte < 256; ++byte) {
    if (!Storable(byte)) continue;
    Put(byte % 80 + 1, 15 + byte / 80, static_cast<std::uint8_t>(byte),
        static_cast<std::uint8_t>(byte));
  }
  Draw();
  ExpectNoCellCommand(output_);
  EXPECT_EQ(emulator_->title(), "");
  EXPECT_EQ(emulator_->replies(), "") << "the terminal was asked something";
  EXPECT_TRUE(emulator_->cursorVisible());
  EXPECT_EQ(output_.find("\x1b[6n"), std::string::npos);
  EXPECT_EQ(output_.find("\x1b[2J\x1b[6n"), std::string::npos);
  // The ESC cells show as arrows, the CSI byte as the cent sign.
  EXPECT_EQ(emulator_->Cell(20, 2).character, U'\u2190');
  EXPECT_EQ(emulator_->Cell(21, 2).character, U']');
  EXPECT_EQ(emulator_->Cell(20, 6).character, U'\u00A2');
  EXPECT_EQ(emulator_->Cell(20, 8).character, U'\u00C9');
}

TEST_F(TerminalConsoleTest, WithoutUnicodeUsesAsciiAndLineDrawing) {
  Open("xterm-256color", 25, 80, "C");
  const std::uint8_t bytes[] = {0xC9, 0xCD, 0xBB, 0xBA, 0xC5, 0x82, 'A', 0xFA, 0x1B, 0x9B, 0xDB};
  int column = 1;
  for (std::uint8_t byte : bytes) Put(column++, 2, byte);
  Draw();
  for (char c : output_) {
    EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "a byte outside ASCII";
  }
  // The emulator shows the terminal's line-drawing set as Unicode lines.
  // The block is not in this terminal's set: the library's stand-in shows.
  EXPECT_EQ(emulator_->RowText(2, 1, 11),
            U"\u250C\u2500\u2510\u2502\u253C"
            U"eA.<c#");
}

TEST_F(TerminalConsoleTest, RestoreLeavesTheTerminalAsItWas) {
  Open();
  const termios& before = modesBefore_;
  Draw();
  termios during{};
  ::tcgetattr(pty_->slave(), &during);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw while held";

  console_->Restore();
  std::string restoring = pty_->Take();
  emulator_->Feed(restoring);
  // A mode the library would set and never unset: xterm's meta key.
  EXPECT_EQ((output_ + restoring).find("\x1b[?1034h"), std::string::npos);
  termios after{};
  ASSERT_EQ(::tcgetattr(pty_->slave(), &after), 0);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(0, std::memcmp(after.c_cc, before.c_cc, sizeof before.c_cc));
  EXPECT_FALSE(emulator_->altScreen());
  EXPECT_TRUE(emulator_->cursorVisible());

  // Restored, the console is headless; a second Restore does nothing.
  EXPECT_EQ(console_->inputDescriptor(), -1);
  EXPECT_FALSE(console_->KeyPressed());
  console_->Render(screen_);
  console_->Restore();
  EXPECT_EQ(pty_->Take(), "");
}

TEST_F(TerminalConsoleTest, ATerminalThatGoesAwayLeavesAHeadlessConsole) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  int master = -1, slave = -1;
  winsize size{25, 80, 0, 0};
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  std::string error;
  console_ = MakeTerminalConsole(slave, "xterm-256color", error);
  ASSERT_TRUE(console_) << error;
  ::close(slave);
  ::close(master);  // the sysop closed the window

  screen_.WriteText("still running");
  console_->Render(screen_);
  EXPECT_EQ(console_->inputDescriptor(), -1);
  EXPECT_FALSE(console_->KeyPressed());
  EXPECT_EQ(console_->ReadKey(), 13);
}

TEST(TerminalConsoleStart, RefusesWhatIsNoUsableTerminal) {
  Pty pty(25, 80);
  std::string error;
  EXPECT_FALSE(MakeTerminalConsole(pty.slave(), "no-such-terminal-type", error));
  EXPECT_NE(error.find("no-such-terminal-type"), std::string::npos);
  EXPECT_FALSE(MakeTerminalConsole(pty.slave(), "dumb", error));
  EXPECT_NE(error.find("cursor"), std::string::npos);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  EXPECT_FALSE(MakeTerminalConsole(pipeFds[1], "xterm", error));
  EXPECT_EQ(error, "not a terminal");
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  EXPECT_EQ(pty.Take(), "") << "a refused terminal is not touched";
}

}  // namespace
}  // namespace quorvix::testing

namespace quorvix::testing {
namespace {

TEST(SysopConsoleChoice, NamesTheConsoleBySetting) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  Pty pty(25, 80);
  std::string notice;
  EXPECT_EQ(OpenSysopConsole("NONE", "xterm", notice)->inputDescriptor(), -1);
  EXPECT_EQ(notice, "");

  // A named terminal without a type is taken for an xterm.
  std::unique_ptr<HostConsole> named = OpenSysopConsole(pty.slaveName(), "", notice);
  EXPECT_EQ(notice, "");
  EXPECT_GE(named->inputDescriptor(), 0);
  TextScreen screen;
  named->Render(screen);
  EXPECT_NE(pty.Take().find("\x1b[?1049h"), std::string::npos) << "xterm's alternate screen";
  named->Restore();
  pty.Take();

  EXPECT_EQ(OpenSysopConsole("/dev/null", "xterm", notice)->inputDescriptor(), -1);
  EXPECT_EQ(notice, "DOOR_CONSOLE: /dev/null is not a terminal; running without the local screen");
  EXPECT_EQ(OpenSysopConsole(pty.slaveName(), "vt52-of-the-future", notice)->inputDescriptor(), -1);
  EXPECT_NE(notice.find("unknown terminal type"), std::string::npos) << notice;
  EXPECT_EQ(pty.Take(), "");
  std::setlocale(LC_CTYPE, "C");
}

}  // namespace
}  // namespace quorvix::testing
