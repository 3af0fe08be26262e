// The door configuration file and the "/" switches of the command line.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/text.h"

namespace quorvix {

struct Run;

// What the switches asked for; used only while the configuration is read.
struct ConfigState {
  std::uint8_t logonSwitch = 0;  // 1 none, 0 local log-on, 2 maintenance run
  Text<2> configSuffix;          // from /M, put into the file name after the stem
};

inline constexpr std::uint8_t kLogonLocal = 0;
inline constexpr std::uint8_t kLogonAsConfigured = 1;
inline constexpr std::uint8_t kLogonMaintenance = 2;

// Reads the switches, then the configuration file (fileName after the /M
// suffix, else "vintor.ctl" in the current directory) into the session.
// A missing file or a BBSTYPE or STATUS value it does not know ends the
// program with exit code 0 after an error on the local console.
void ReadDoorConfig(Run& run, std::string_view fileName);

// The start-up error on the local console: BEL BEL, "ERROR: " and the
// message, BEL BEL, a wait of 2 s; the machine is told of the error line
// (ReportStartUpError). Returns to the caller.
void ConfigError(Run& run, std::string_view message);
// The drop-file readers report their errors the same way (DropFileFatal).

}  // namespace quorvix
