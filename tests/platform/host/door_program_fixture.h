// The built door in a pseudo-terminal on a demo BBS, started as the sysop
// starts it: the tests of the whole door program start here.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/door_process.h"
#include "platform/host/pty_harness.h"

namespace quorvix::testing {

inline std::u32string Wide(std::string_view ascii) {
  return std::u32string(ascii.begin(), ascii.end());
}

// The row of the emulator's screen that holds the text, or 0.
inline int RowHolding(const Emulator& emulator, std::string_view text) {
  for (int row = 1; row <= 25; ++row) {
    if (emulator.RowText(row, 1, 80).find(Wide(text)) != std::u32string::npos) return row;
  }
  return 0;
}

class DoorProgram : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::tcgetattr(pty_.slave(), &before_), 0); }

  Door StartOnBbs(std::vector<std::string> settings = {}, Seat seat = Seat::kControllingTerminal,
                  std::vector<std::string> extraArguments = {}) {
    std::vector<std::string> arguments = bbs_.Arguments();
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    return StartDoor(pty_, QUORVIX_BINARY, bbs_.Settings(std::move(settings)), seat, arguments);
  }

  // Feeds the terminal's output to the emulator until its screen shows the
  // text; false when the door ended first.
  bool AwaitScreen(Door& door, Emulator& emulator, std::string_view text) {
    auto deadline = std::chrono::steady_clock::now() + kDoorGuard;
    for (;;) {
      Show(emulator);
      if (RowHolding(emulator, text) != 0) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      siginfo_t ended{};
      if (::waitid(P_PID, static_cast<id_t>(door.pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          ended.si_pid == door.pid) {
        Show(emulator);
        return RowHolding(emulator, text) != 0;
      }
      ::usleep(10'000);
    }
  }

  // What the terminal was sent since the last look goes to the emulator, and
  // is kept for the look at the end.
  void Show(Emulator& emulator) {
    std::string output = pty_.Take();
    emulator.Feed(output);
    taken_ += output;
  }
  void ExpectRestored(std::string* output = nullptr) {
    ExpectTerminalRestored(pty_, before_, output, taken_);
    taken_.clear();
  }
  // Awaits the end with exit code 0 and the terminal as it was; what the
  // terminal was left showing goes to `left`.
  void ExpectEndWithZero(Door& door, Emulator& left) {
    int status = AwaitEnd(door);
    EXPECT_TRUE(EndedWith(status, 0)) << "status " << status << "\n" << door.errorText;
    std::string output;
    ExpectRestored(&output);
    left.Feed(output);
  }

  Pty pty_{25, 80};
  termios before_{};
  DemoBbs bbs_;
  std::string taken_;
};

}  // namespace quorvix::testing
