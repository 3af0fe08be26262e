// Drawing the local screen on a terminal: the time per update and the bytes
// one update sends, for a change of the whole screen, of one cell, and for a
// line scrolled into a window above the status row.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/host/terminal_console.h"
#include "platform/text_screen.h"

namespace quorvix {
namespace {

// A pseudo-terminal whose terminal side only counts what arrives.
class CountingTerminal {
  // An application program command string, ESC _ to ESC \, 11 bytes long. It travels the same way
  // as the drawing, so its arrival shows that all written before it has arrived too.
  static constexpr std::string_view kMarker = "\x1b_settled\x1b\\";

 public:
  CountingTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::grantpt(master_);
    ::unlockpt(master_);
    winsize size{};
    size.ws_row = TextScreen::kRows;
    size.ws_col = TextScreen::kColumns;
    ::ioctl(master_, TIOCSWINSZ, &size);
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Started last, because Count() reads master_ as soon as it runs.
    reader_ = std::thread([this] { Count(); });
  }
  // The reader is joined before the descriptors close, so it cannot poll a closed one. Its poll
  // times out after 20 ms, so a quiet terminal delays the join by about that much.
  ~CountingTerminal() {
    stop_ = true;
    reader_.join();
    ::close(slave_);
    ::close(master_);
  }

  int slave() const { return slave_; }

  // The bytes counted so far, once everything written before has arrived.
  std::uint64_t Settle() {
    // Cleared before the marker is written: cleared afterwards, it could wipe out the reader's
    // answer and leave the loop below spinning for good.
    settled_ = false;
    [[maybe_unused]] ssize_t ignored = ::write(slave_, kMarker.data(), kMarker.size());
    while (!settled_) std::this_thread::yield();
    return counted_.load();
  }
  // Call it right after Settle(); bytes still on their way would otherwise be counted after the
  // reset.
  void Reset() { counted_ = 0; }

 private:
  void Count() {
    char buffer[16384];
    std::string tail;
    while (!stop_) {
      pollfd wait{master_, POLLIN, 0};
      if (::poll(&wait, 1, 20) <= 0) continue;
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) continue;
      counted_ += static_cast<std::uint64_t>(n);
      // A marker may be split between two reads, so the end of the stream is kept. If a read stops
      // after 5 of the 11 bytes, the next one completes them here; the 64 bytes kept are ample for
      // that.
      tail.append(buffer, static_cast<std::size_t>(n));
      if (tail.find(kMarker) != std::string::npos) {
        // Taken off before settled_ is set, so the count Settle() loads is already without the
        // marker.
        counted_ -= kMarker.size();
        settled_ = true;
        tail.clear();
      } else if (tail.size() > 64) {
        tail.erase(0, tail.size() - 64);
      }
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> settled_{false};
  std::atomic<std::uint64_t> counted_{0};
  std::thread reader_;
};

// The terminal is declared first and so destroyed last: its reader still takes in what Restore()
// and the console's destructor write. A null console means that none could be made, and each
// benchmark checks for it.
struct Fixture {
  Fixture() {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    std::string error;
    console = MakeTerminalConsole(terminal.slave(), "xterm-256color", error);
    if (console) {
      console->Render(screen);
      terminal.Settle();
    }
  }
  ~Fixture() {
    if (console) console->Restore();
  }

  CountingTerminal terminal;
  TextScreen screen;
  std::unique_ptr<HostConsole> console;
};

// Expects Reset() just before the timed loop. The last updates are waited for first, so 1000
// updates that sent 250000 bytes give 250.
void Report(benchmark::State& state, Fixture& fixture) {
  std::uint64_t bytes = fixture.terminal.Settle();
  state.counters["bytes_per_update"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

void FillScreen(TextScreen& screen, int pattern) {
  screen.SetWindow(1, 1, TextScreen::kColumns, TextScreen::kRows);
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    screen.GoToXY(1, row);
    // Stops one short of the last column, so no character is put where a line wrap or, on the
    // bottom row, a scroll could follow.
    for (int column = 1; column < TextScreen::kColumns; ++column) {
      screen.set_attribute(
          TextAttribute(static_cast<std::uint8_t>((row + column + pattern) & 0x7F)));
      // Characters run from 0xB0 to 0xDF: column 1 gets 0xB1 with pattern 0 and 0xB0 with pattern
      // 47.
      screen.WriteChar(static_cast<std::uint8_t>(0xB0 + (column + pattern) % 48));
    }
  }
}

void BM_ConsoleFullScreenChange(benchmark::State& state) {
  Fixture fixture;
  if (!fixture.console) return state.SkipWithError("no terminal");
  int pattern = 0;
  FillScreen(fixture.screen, pattern);
  fixture.console->Render(fixture.screen);
  fixture.terminal.Settle();
  fixture.terminal.Reset();
  for (auto _ : state) {
    // One step of the pattern changes both attribute and character of each cell written, so no
    // cell filled can be skipped as unchanged. The filling is timed along with the drawing.
    FillScreen(fixture.screen, ++pattern);
    fixture.console->Render(fixture.screen);
  }
  Report(state, fixture);
}
BENCHMARK(BM_ConsoleFullScreenChange)->Unit(benchmark::kMicrosecond);

void BM_ConsoleOneCellChange(benchmark::State& state) {
  Fixture fixture;
  if (!fixture.console) return state.SkipWithError("no terminal");
  FillScreen(fixture.screen, 0);
  fixture.console->Render(fixture.screen);
  fixture.terminal.Settle();
  fixture.terminal.Reset();
  std::uint8_t character = 'a';
  for (auto _ : state) {
    fixture.screen.GoToXY(40, 12);
    fixture.screen.set_attribute(TextAttribute(0x1E));
    fixture.screen.WriteChar(character);
    // Going round from z to a keeps each character different from the one before, so there is one
    // changed cell to draw in each update.
    character = character == 'z' ? 'a' : static_cast<std::uint8_t>(character + 1);
    fixture.console->Render(fixture.screen);
  }
  Report(state, fixture);
}
BENCHMARK(BM_ConsoleOneCellChange)->Unit(benchmark::kMicrosecond);

void BM_ConsoleLineScrolledAboveStatusRow(benchmark::State& state) {
  Fixture fixture;
  if (!fixture.console) return state.SkipWithError("no terminal");
  FillScreen(fixture.screen, 0);
  fixture.screen.SetWindow(1, 1, TextScreen::kColumns, TextScreen::kRows - 1);
  // With the cursor on the window's last row, each line end in the loop scrolls the window, while
  // the row below it stays put.
  fixture.screen.GoToXY(1, TextScreen::kRows - 1);
  fixture.console->Render(fixture.screen);
  fixture.terminal.Settle();
  fixture.terminal.Reset();
  int line = 0;
  for (auto _ : state) {
    fixture.screen.WriteLineEnd();
    fixture.screen.WriteText("A new line at the bottom of the window, number " +
                             std::to_string(++line));
    fixture.console->Render(fixture.screen);
  }
  Report(state, fixture);
}
BENCHMARK(BM_ConsoleLineScrolledAboveStatusRow)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvix
