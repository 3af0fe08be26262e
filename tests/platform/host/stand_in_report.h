// The stand-in doors of the host tests report to the test on descriptor 3,
// one line each.
#pragma once

#include <unistd.h>

#include <string>

namespace quorvix::testing {

inline constexpr int kStandInReportFd = 3;

inline void Report(const std::string& line) {
  std::string text = line + "\n";
  [[maybe_unused]] ssize_t ignored = ::write(kStandInReportFd, text.data(), text.size());
}

}  // namespace quorvix::testing
