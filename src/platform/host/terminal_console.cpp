// The wide-character interface of the terminal library.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include "platform/host/terminal_console.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/host/cp437_glyphs.h"
#include "platform/host/last_screen.h"
#include "platform/host/terminal_colours.h"
#include "platform/host/terminal_keys.h"
#include "platform/host/terminal_session.h"
#include "platform/host/terminal_type.h"
#include "platform/text.h"

namespace quorvix {

namespace {

constexpr int kScreenRows = TextScreen::kRows;
constexpr int kScreenColumns = TextScreen::kColumns;

// The colour numbers of terminal_colours.h are the library's.
static_assert(COLOR_BLACK == 0 && COLOR_RED == 1 && COLOR_GREEN == 2 && COLOR_YELLOW == 3 &&
              COLOR_BLUE == 4 && COLOR_MAGENTA == 5 && COLOR_CYAN == 6 && COLOR_WHITE == 7);

// The signals the terminal library catches for itself when they are at their
// defaults. The host machine decides what they do (host_signals.h), so they
// are put back as they were once the library has started. Job-control stops
// stay with the library, which puts the terminal back around them.
constexpr std::array kSignalsKeptFromLibrary = {SIGINT, SIGTERM, SIGWINCH};

// A terminal description string with its padding ("$<5>") taken out, for
// writing it raw from a crash handler.
std::string WithoutPadding(const char* capability) {
  std::string text;
  if (capability == nullptr || capability == reinterpret_cast<const char*>(-1)) return text;
  for (const char* p = capability; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    text.push_back(*p);
  }
  return text;
}

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

class TerminalConsole final : public HostConsole {
 public:
  TerminalConsole() = default;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;
  ~TerminalConsole() override { Restore(); }

  bool Start(int fd, std::string_view terminalType, std::string& error);

  bool KeyPressed() override;
  std::uint8_t ReadKey() override;
  void Render(const TextScreen& screen) override;
  int inputDescriptor() const override { return open_ ? session_.fd() : -1; }
  void Restore() override;
  void Leave(const TextScreen& lastScreen) override;

 private:
  enum class Input { kNothing, kSome, kGone };

  void SetUpColours();
  void SetUpKeys();
  std::string ResetSequences() const;
  void DrawCell(int row, int column, ScreenCell cell);
  void DrawHint();
  bool TerminalGone();
  bool FollowTerminalSize();
  Input TakeInput(int waitMs);
  void Queue(const PcKey& key);

  TerminalSession session_;
  SCREEN* screen_ = nullptr;
  bool open_ = false;
  bool unicode_ = false;
  // The terminal hides the door's screen when it is left (an alternate screen).
  bool hidesScreenAtEnd_ = false;
  TerminalColours colours_ = TerminalColours::kNone;

  // What the terminal shows: its size, the part of the PC screen that fits,
  // and the cells as last drawn.
  int terminalRows_ = 0;
  int terminalColumns_ = 0;
  int shownRows_ = 0;
  int shownColumns_ = 0;
  bool hint_ = false;
  bool drawnValid_ = false;
  std::array<ScreenCell, kScreenRows * kScreenColumns> drawn_{};
  std::uint64_t drawnChanges_ = 0;
  std::uint64_t bellsRung_ = 0;
  int cursorVisibility_ = -1;

  KeyDecoder decoder_;
  std::vector<PcKey> decoded_;
  std::deque<std::uint8_t> keys_;
};

bool TerminalConsole::Start(int fd, std::string_view terminalType, std::string& error) {
  if (!session_.Open(fd, error)) return false;
  std::string type(terminalType);
  if (!CheckTerminalType(type, fd, error)) return false;

  std::array<struct sigaction, kSignalsKeptFromLibrary.size()> signalsBefore{};
  for (std::size_t i = 0; i < kSignalsKeptFromLibrary.size(); ++i) {
    ::sigaction(kSignalsKeptFromLibrary[i], nullptr, &signalsBefore[i]);
  }
  screen_ = newterm(type.c_str(), session_.output(), session_.input());
  for (std::size_t i = 0; i < kSignalsKeptFromLibrary.size(); ++i) {
    ::sigaction(kSignalsKeptFromLibrary[i], &signalsBefore[i], nullptr);
  }
  if (screen_ == nullptr) {
    error = "the terminal library could not start on \"" + ShownValue(type) + "\"";
    return false;
  }
  open_ = true;
  unicode_ = LocaleIsUtf8();
  // At once: the library changes the terminal from here on, and a signal may
  // find the door blocked in any of its writes.
  session_.HoldModes(ResetSequences());

  raw();
  noecho();
  nonl();
  // Not meta(): it would switch xterm's meta key mode, and nothing switches
  // it back at the end. Eight-bit input works on an eight-bit line anyway.
  // Keypad mode makes the keys send what the description lists; the keys are
  // read and decoded here, not by the library, which is also told not to
  // cut a drawing short for them.
  keypad(stdscr, TRUE);
  typeahead(-1);
  scrollok(stdscr, FALSE);
  idlok(stdscr, TRUE);
  leaveok(stdscr, FALSE);
  const char* leaveScreen = tigetstr("rmcup");
  hidesScreenAtEnd_ = leaveScreen != nullptr && leaveScreen != reinterpret_cast<const char*>(-1) &&
                      *leaveScreen != '\0';
  SetUpColours();
  SetUpKeys();
  return true;
}

void TerminalConsole::SetUpColours() {
  colours_ = TerminalColours::kNone;
  if (!has_colors() || start_color() != OK) return;
  colours_ = TerminalColoursFor(COLORS, COLOR_PAIRS);
  for (const TerminalPair& pair : TerminalPairs(colours_)) {
    init_pair(pair.number, pair.foreground, pair.background);
  }
}

void TerminalConsole::SetUpKeys() {
  // The terminal description's key sequences first, then the common ones it
  // may lack. A key given as one byte (the Linux console's suspend key is
  // Ctrl-Z) stays that byte. Only the keys the door knows are asked for:
  // each question walks all the description's sequences.
  for (int code : KeyCodesWithPcKey()) {
    for (int n = 0;; ++n) {
      char* sequence = keybound(code, n);
      if (sequence == nullptr) break;
      decoder_.Learn(sequence, code);
      std::free(sequence);
    }
  }
  for (const ExtraKeySequence& extra : ExtraKeySequences()) {
    decoder_.Learn(extra.sequence, extra.keyCode);
  }
}

std::string TerminalConsole::ResetSequences() const {
  // CAN first: it cuts short any sequence the crash interrupted.
  std::string sequences = "\x18";
  for (const char* name : {"sgr0", "op", "cnorm", "rmkx", "rmcup"}) {
    sequences += WithoutPadding(tigetstr(name));
  }
  return sequences;
}

void TerminalConsole::Restore() {
  if (!open_) return;
  open_ = false;
  set_term(screen_);
  endwin();
  // The library puts back the modes it saved itself; these are the ones
  // found before it started, so the terminal is left exactly as it was.
  session_.RestoreModes();
  delscreen(screen_);
  screen_ = nullptr;
  session_.Close();
  keys_.clear();
}

bool TerminalConsole::TerminalGone() {
  pollfd probe{session_.fd(), POLLIN, 0};
  if (::poll(&probe, 1, 0) <= 0) return false;
  return (probe.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool TerminalConsole::FollowTerminalSize() {
  winsize size{};
  if (::ioctl(session_.fd(), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
      (size.ws_row != LINES || size.ws_col != COLS)) {
    resizeterm(size.ws_row, size.ws_col);
  }
  if (LINES == terminalRows_ && COLS == terminalColumns_ && drawnValid_) return false;
  terminalRows_ = LINES;
  terminalColumns_ = COLS;
  hint_ = terminalRows_ < kScreenRows || terminalColumns_ < kScreenColumns;
  shownRows_ = std::min(kScreenRows, terminalRows_);
  shownColumns_ = std::min(kScreenColumns, terminalColumns_);
  if (hint_) shownRows_ = std::min(shownRows_, terminalRows_ - 1);
  return true;
}

void TerminalConsole::DrawCell(int row, int column, ScreenCell cell) {
  const TerminalLook look = LookOf(cell.attribute, colours_);
  attr_t attributes = A_NORMAL;
  if (look.bold) attributes |= A_BOLD;
  if (look.blink) attributes |= A_BLINK;
  if (look.reverse) attributes |= A_REVERSE;
  if (unicode_) {
    wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.character)), L'\0'};
    cchar_t glyph{};
    setcchar(&glyph, text, attributes, look.pair, nullptr);
    mvwadd_wch(stdscr, row, column, &glyph);
  } else {
    PlainGlyph plain = Cp437ToPlain(cell.character);
    chtype glyph = plain.lineDrawing != 0
                       ? NCURSES_ACS(plain.lineDrawing)
                       : static_cast<chtype>(static_cast<unsigned char>(plain.ascii));
    mvwaddch(stdscr, row, column, glyph | attributes | COLOR_PAIR(look.pair));
  }
}

void TerminalConsole::DrawHint() {
  char text[160];
  std::snprintf(text, sizeof text,
                " The local screen is 80x25; this terminal is %dx%d. Enlarge it to see all. ",
                terminalColumns_, terminalRows_);
  int row = std::min(terminalRows_ - 1, kScreenRows);
  wmove(stdscr, row, 0);
  wattrset(stdscr, A_REVERSE);
  waddnstr(stdscr, text, terminalColumns_);
  wattrset(stdscr, A_NORMAL);
}

void TerminalConsole::Render(const TextScreen& screen) {
  if (!open_) return;
  if (TerminalGone()) {
    Restore();
    return;
  }
  set_term(screen_);
  bool full = FollowTerminalSize();
  bool changed = full || screen.changeCount() != drawnChanges_;
  bool bell = screen.bellCount() != bellsRung_;
  if (!changed && !bell) return;

  if (full) {
    // After a resize the terminal's contents are unknown: clear and redraw.
    werase(stdscr);
    clearok(curscr, TRUE);
    if (hint_) DrawHint();
  }
  for (int row = 1; row <= shownRows_; ++row) {
    for (int column = 1; column <= shownColumns_; ++column) {
      const ScreenCell& cell = screen.CellAt(column, row);
      ScreenCell& drawn = drawn_[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
      if (!full && cell == drawn) continue;
      DrawCell(row - 1, column - 1, cell);
      drawn = cell;
    }
  }
  drawnValid_ = true;
  drawnChanges_ = screen.changeCount();

  int cursorRow = screen.cursorRow() - 1;
  int cursorColumn = screen.cursorColumn() - 1;
  bool cursorShown = cursorRow < shownRows_ && cursorColumn < shownColumns_;
  int visibility = cursorShown && !screen.cursorHidden() ? 1 : 0;
  if (visibility != cursorVisibility_) {
    curs_set(visibility);
    cursorVisibility_ = visibility;
  }
  if (cursorShown) {
    wmove(stdscr, cursorRow, cursorColumn);
  } else {
    wmove(stdscr, 0, 0);
  }
  wnoutrefresh(stdscr);
  doupdate();
  if (bell) {
    beep();
    bellsRung_ = screen.bellCount();
  }
}

void TerminalConsole::Leave(const TextScreen& lastScreen) {
  if (!open_) return;
  std::string rows;
  OwnedFd fd;
  if (hidesScreenAtEnd_) {
    rows = LastScreenText(lastScreen, std::min(kScreenColumns, COLS), unicode_);
    // Restore closes the session's descriptors; the rows go out on a copy.
    if (!rows.empty()) fd = session_.Duplicate();
  }
  Restore();
  if (!fd) return;
  std::size_t written = 0;
  while (written < rows.size()) {
    ssize_t n = ::write(fd.get(), rows.data() + written, rows.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      break;
    }
  }
}

void TerminalConsole::Queue(const PcKey& key) {
  keys_.push_back(key.first);
  if (key.extended) keys_.push_back(key.second);
}

TerminalConsole::Input TerminalConsole::TakeInput(int waitMs) {
  pollfd probe{session_.fd(), POLLIN, 0};
  if (::poll(&probe, 1, waitMs) <= 0) return Input::kNothing;  // a signal counts as nothing
  if ((probe.revents & POLLIN) != 0) {
    char bytes[256];
    ssize_t got = ::read(session_.fd(), bytes, sizeof bytes);
    if (got > 0) {
      decoder_.Feed(std::string_view(bytes, static_cast<std::size_t>(got)), decoded_);
      return Input::kSome;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return Input::kNothing;
    return Input::kGone;
  }
  return (probe.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 ? Input::kGone : Input::kNothing;
}

bool TerminalConsole::KeyPressed() {
  if (!keys_.empty()) return true;
  if (!open_) return false;
  Input input = TakeInput(0);
  // A sequence begun waits a little for its rest, as long as more comes.
  while (input != Input::kGone && decoder_.waiting()) {
    input = TakeInput(kEscapeWaitMs);
    if (input == Input::kNothing) decoder_.Expire(decoded_);
  }
  for (const PcKey& key : decoded_) Queue(key);
  decoded_.clear();
  if (input == Input::kGone && keys_.empty()) Restore();
  return !keys_.empty();
}

std::uint8_t TerminalConsole::ReadKey() {
  while (!KeyPressed()) {
    if (!open_) return '\r';  // the terminal went away: an empty answer
    pollfd wait{session_.fd(), POLLIN, 0};
    ::poll(&wait, 1, -1);
  }
  std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

}  // namespace

std::unique_ptr<HostConsole> MakeTerminalConsole(int fd, std::string_view terminalType,
                                                 std::string& error) {
  auto console = std::make_unique<TerminalConsole>();
  if (!console->Start(fd, terminalType, error)) return nullptr;
  return console;
}

}  // namespace quorvix
