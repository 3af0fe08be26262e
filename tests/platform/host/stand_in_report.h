// The stand-in doors of the host tests report to the test on descriptor 3,
// one line each.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/machine.h"

namespace quorvix::testing {

inline constexpr int kStandInReportFd = 3;

inline void Report(const std::string& line) {
  std::string text = line + "\n";
  [[maybe_unused]] ssize_t ignored = ::write(kStandInReportFd, text.data(), text.size());
}

// Reports "unwound" when the frame it stands in is left by unwinding.
struct UnwindReport {
  UnwindReport() = default;
  UnwindReport(const UnwindReport&) = delete;
  UnwindReport& operator=(const UnwindReport&) = delete;
  ~UnwindReport() { Report("unwound"); }
};

// A wait that blocks while one of the machine's buffers holds bytes that
// could move is reported, and the stand-in aborts: the test sees it fail.
inline void CheckEveryBlockingWait(Machine& machine) {
  machine.SetBlockingWaitCheck([](const std::string& problem) {
    Report("a wait blocks while " + problem);
    std::abort();
  });
}

}  // namespace quorvix::testing
