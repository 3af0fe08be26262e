// The sysop's keys: terminal key sequences typed into a pseudo-terminal come
// out of the console as the PC's key bytes; line reads work over them.
#include <curses.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include "platform/console_line.h"
#include "platform/host/host_machine.h"
#include "platform/host/pty_harness.h"
#include "platform/host/terminal_console.h"
#include "platform/host/terminal_keys.h"

namespace quorvix::testing {
namespace {

using Keys = std::vector<int>;

std::unique_ptr<HostConsole> OpenOn(Pty& pty, const char* type) {
  std::string error;
  std::unique_ptr<HostConsole> console = MakeTerminalConsole(pty.slave(), type, error);
  EXPECT_TRUE(console) << error;
  return console;
}

// The next key; fails instead of hanging when none comes.
int NextKey(HostConsole& console) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!console.KeyPressed()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "no key came";
      return -1;
    }
    pollfd wait{console.inputDescriptor(), POLLIN, 0};
    ::poll(&wait, 1, 100);
  }
  return console.ReadKey();
}

struct KeyCase {
  const char* typed;
  Keys keys;
};

void ExpectKeys(const char* terminal, const std::vector<KeyCase>& cases) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  Pty pty(25, 80);
  std::unique_ptr<HostConsole> console = OpenOn(pty, terminal);
  ASSERT_TRUE(console);
  for (const KeyCase& c : cases) {
    std::string shown;
    for (char ch : std::string(c.typed))
      shown += std::to_string(static_cast<unsigned char>(ch)) + " ";
    SCOPED_TRACE(std::string(terminal) + ": typed " + shown);
    pty.Type(c.typed);
    Keys got;
    for (std::size_t i = 0; i < c.keys.size(); ++i) got.push_back(NextKey(*console));
    EXPECT_EQ(got, c.keys);
    EXPECT_FALSE(console->KeyPressed()) << "more keys than typed";
  }
  console->Restore();
  std::setlocale(LC_CTYPE, "C");
}

// Keys every terminal gives alike.
std::vector<KeyCase> CommonCases() {
  return {
      {"a", {'a'}},
      {"Z", {'Z'}},
      {"\r", {13}},
      {"\n", {10}},
      {"\t", {9}},
      {"\x7f", {8}},           // Backspace as most terminals send it
      {"\x08", {8}},           // and as the others do
      {"\x03", {3}},           // Ctrl-C is a key
      {"\x1a", {26}},          // Ctrl-Z too
      {"\x13\x11", {19, 17}},  // Ctrl-S, Ctrl-Q
      {"\x1b", {27}},          // a lone ESC, after a short wait
      {"\x1bx", {27, 'x'}},
      {"\xc3\xa9", {0x82}},  // e acute, typed in UTF-8
      {"\xe2\x82\xac", {}},  // the euro sign: no such byte, dropped
      {"\xe2\x94\x80", {0xC4}},
      {"\x1b[A", {0, 0x48}},
      {"\x1b[B", {0, 0x50}},
      {"\x1b[D", {0, 0x4B}},
      {"\x1b[C", {0, 0x4D}},
      {"\x1b[2~", {0, 0x52}},
      {"\x1b[3~", {0, 0x53}},
      {"\x1b[5~", {0, 0x49}},
      {"\x1b[6~", {0, 0x51}},
      {"\x1b[17~", {0, 0x40}},
      {"\x1b[18~", {0, 0x41}},
      {"\x1b[19~", {0, 0x42}},
      {"\x1b[20~", {0, 0x43}},
      {"\x1b[21~", {0, 0x44}},
      {"\x1b[23~", {0, 0x85}},
      {"\x1b[24~", {0, 0x86}},
      {"q\x1b[21~q", {'q', 0, 0x44, 'q'}},
      // What terminals send on their own is no key at all.
      {"\x1b[I", {}},                            // focus in
      {"\x1b[200~ok\x1b[201~", {'o', 'k'}},      // bracketed paste
      {"\x1b[<0;12;5M\x1b[<0;12;5m", {}},        // a mouse click
      {"\x1b[12;40R", {}},                       // the cursor position
      {"\x1b]11;rgb:0000/0000/0000\x1b\\", {}},  // the background colour
  };
}

// The console asks the terminal description only about these: a code left
// out would lose its key, one too many would cost the start-up for nothing.
TEST(TerminalKeys, KeyCodesWithPcKeyAreExactlyThoseThatGiveOne) {
  const std::span<const int> listed = KeyCodesWithPcKey();
  for (int code = 0; code <= KEY_MAX; ++code) {
    const bool inList = std::find(listed.begin(), listed.end(), code) != listed.end();
    EXPECT_EQ(inList, PcKeyForKeyCode(code).has_value()) << "key code " << code;
  }
}

TEST(TerminalKeys, XtermSequences) {
  std::vector<KeyCase> cases = CommonCases();
  std::vector<KeyCase> xterm = {
      {"\x1bOP", {0, 0x3B}},   {"\x1bOQ", {0, 0x3C}}, {"\x1bOR", {0, 0x3D}}, {"\x1bOS", {0, 0x3E}},
      {"\x1b[15~", {0, 0x3F}}, {"\x1bOA", {0, 0x48}}, {"\x1bOB", {0, 0x50}}, {"\x1bOH", {0, 0x47}},
      {"\x1bOF", {0, 0x4F}},   {"\x1b[H", {0, 0x47}}, {"\x1b[F", {0, 0x4F}}, {"\x1b[Z", {0, 0x0F}},
      {"\x1bOM", {13}},         // keypad Enter
      {"\x1b[11~", {0, 0x3B}},  // the older F1-F4 forms
      {"\x1b[14~", {0, 0x3E}},
  };
  cases.insert(cases.end(), xterm.begin(), xterm.end());
  ExpectKeys("xterm-256color", cases);
  ExpectKeys("xterm", cases);
}

TEST(TerminalKeys, LinuxConsoleSequences) {
  std::vector<KeyCase> cases = CommonCases();
  std::vector<KeyCase> console = {
      {"\x1b[[A", {0, 0x3B}}, {"\x1b[[B", {0, 0x3C}}, {"\x1b[[C", {0, 0x3D}},
      {"\x1b[[D", {0, 0x3E}}, {"\x1b[[E", {0, 0x3F}}, {"\x1b[1~", {0, 0x47}},
      {"\x1b[4~", {0, 0x4F}}, {"\x1b[G", {0, 0x4C}},  // keypad 5
  };
  cases.insert(cases.end(), console.begin(), console.end());
  ExpectKeys("linux", cases);
  // The same keys reach a door that was told the terminal is an xterm.
  ExpectKeys("xterm-256color", std::vector<KeyCase>(console.begin(), console.begin() + 7));
}

// The decoder alone: bytes in, PC keys out, whether the bytes come at once
// or one by one.
Keys Flat(const std::vector<PcKey>& keys) {
  Keys flat;
  for (const PcKey& key : keys) {
    flat.push_back(key.first);
    if (key.extended) flat.push_back(key.second);
  }
  return flat;
}

Keys Decode(std::string_view bytes, bool oneByOne) {
  KeyDecoder decoder;
  for (const ExtraKeySequence& extra : ExtraKeySequences()) {
    decoder.Learn(extra.sequence, extra.keyCode);
  }
  decoder.Learn("\x1b[2$", KEY_SIC);  // rxvt's Shift-Insert: its form would go on
  decoder.Learn("\x1bOM", KEY_ENTER);
  decoder.Learn("\x1b[1;2Q", KEY_F(14));  // a key no PC key stands for: not learnt
  std::vector<PcKey> keys;
  if (oneByOne) {
    for (char byte : bytes) decoder.Feed(std::string_view(&byte, 1), keys);
  } else {
    decoder.Feed(bytes, keys);
  }
  // Nothing more comes within the escape wait.
  if (decoder.waiting()) decoder.Expire(keys);
  EXPECT_FALSE(decoder.waiting());
  return Flat(keys);
}

TEST(KeyDecoder, TurnsTerminalBytesIntoPcKeys) {
  struct Case {
    const char* what;
    std::string bytes;
    Keys keys;
  };
  const Case cases[] = {
      {"characters", "aZ~", {'a', 'Z', '~'}},
      {"control keys", "\r\t\x03\x1a", {13, 9, 3, 26}},
      {"Backspace as DEL", "\x7f", {8}},
      {"UTF-8", "\xc3\xa9\xe2\x94\x80", {0x82, 0xC4}},
      {"a character the code page lacks", "\xe2\x82\xac", {}},
      {"a broken character",
       "\xc3"
       "a",
       {'a'}},
      {"cursor key", "\x1b[A", {0, 0x48}},
      {"keypad-mode cursor key", "\x1bOB", {0, 0x50}},
      {"function key", "\x1b[21~", {0, 0x44}},
      {"SS3 function key", "\x1bOP", {0, 0x3B}},
      {"Linux console F1", "\x1b[[A", {0, 0x3B}},
      {"keypad Enter", "\x1bOM", {13}},
      {"a known key whose form would go on", "\x1b[2$x", {0, 0x52, 'x'}},
      {"keys around a sequence", "q\x1b[21~q", {'q', 0, 0x44, 'q'}},
      {"lone ESC", "\x1b", {27}},
      {"ESC and a letter", "\x1bx", {27, 'x'}},
      {"ESC and Enter", "\x1b\r", {27, 13}},
      {"two ESCs", "\x1b\x1b", {27, 27}},
      {"ESC before a sequence", "\x1b\x1b[A", {27, 0, 0x48}},
      {"focus in and out", "\x1b[I\x1b[O", {}},
      {"bracketed paste marks", "\x1b[200~hi\x1b[201~", {'h', 'i'}},
      {"SGR mouse press and release", "\x1b[<0;12;5M\x1b[<0;12;5m", {}},
      {"X10 mouse report", "\x1b[M !!x", {'x'}},
      {"X10 mouse report with high bytes", "\x1b[M\xe0\xa1\xb0x", {'x'}},
      {"cursor position report", "\x1b[12;40R", {}},
      {"device attributes", "\x1b[?62;22c", {}},
      {"a modified key the PC lacks", "\x1b[1;5A", {}},
      {"an unknown SS3 key", "\x1bOx", {}},
      {"a key no PC key stands for", "\x1b[1;2Q", {}},
      {"OSC ended by BEL", "\x1b]11;rgb:0000/0000/0000\x07y", {'y'}},
      {"OSC ended by ST", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\y", {'y'}},
      {"DCS", "\x1bP1$r0m\x1b\\", {}},
      {"a string cut short by a sequence", "\x1b]0;t\x1b[A", {0, 0x48}},
      {"a sequence broken off by a control key", "\x1b[1;\r", {13}},
      {"a sequence cut short", "\x1b[12;4", {}},
      {"a known key's start, cut short", "\x1b[2", {}},
      {"a long unknown sequence", "\x1b[" + std::string(100, '1') + "~z", {'z'}},
      {"a long string", "\x1b]" + std::string(5000, 'x') + "\x07z", {'z'}},
  };
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(c.bytes, false), c.keys);
    EXPECT_EQ(Decode(c.bytes, true), c.keys) << "byte by byte";
  }
  std::setlocale(LC_CTYPE, "C");
}

class LocalLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    pty_ = std::make_unique<Pty>(25, 80);
    std::unique_ptr<HostConsole> console = OpenOn(*pty_, "xterm-256color");
    ASSERT_TRUE(console);
    machine_ = std::make_unique<HostMachine>(std::vector<std::string>{}, std::move(console));
  }
  void TearDown() override {
    machine_.reset();
    std::setlocale(LC_CTYPE, "C");
  }

  std::unique_ptr<Pty> pty_;
  std::unique_ptr<HostMachine> machine_;
};

TEST_F(LocalLineTest, EchoesAndTakesBackspace) {
  machine_->ConsoleWrite("Name: ");
  pty_->Type("hello\x7f\x7fp\x1bOPs\r");  // F1 in the middle is ignored
  Text255 line = ConsoleReadLine(*machine_);
  EXPECT_EQ(line.view(), "helps");
  Emulator emulator(25, 80);
  machine_->Render();
  emulator.Feed(pty_->Take());
  EXPECT_EQ(emulator.RowText(1, 1, 13), U"Name: helps  ");
  EXPECT_EQ(emulator.cursorRow(), 2);
  EXPECT_EQ(emulator.cursorColumn(), 1);
}

TEST_F(LocalLineTest, KeepsAtMost255Characters) {
  pty_->Type(std::string(300, 'x') + "\x7f" + "\r");
  Text255 line = ConsoleReadLine(*machine_);
  EXPECT_EQ(line.view(), std::string(254, 'x'));
}

TEST_F(LocalLineTest, OutputWaitsForThePauseAndIsDrawnThen) {
  machine_->Render();
  pty_->Take();
  machine_->ConsoleWrite("one burst");
  EXPECT_EQ(pty_->Take(), "") << "drawn at once, not at the pause";
  machine_->WaitForInput(0);
  Emulator emulator(25, 80);
  emulator.Feed(pty_->Take());
  EXPECT_EQ(emulator.RowText(1, 1, 9), U"one burst");
}

}  // namespace
}  // namespace quorvix::testing
