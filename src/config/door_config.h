// The door configuration file and the "/" switches of the command line.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/text.h"

namespace quorvix {

struct Run;

// What /L, /F and /H asked for; it wins over BBSTYPE once the file is read.
enum class LogonSwitch : std::uint8_t {
  kLocalLogon = 0,    // /L
  kAsConfigured = 1,  // none of them
  kMaintenance = 2,   // /F or /H
};

// What the switches asked for; used only while the configuration is read.
struct ConfigState {
  LogonSwitch logonSwitch{};
  Text<2> configSuffix;  // from /M, put into the file name after the stem
};

// Reads the switches, then the configuration file (fileName after the /M
// suffix, else "vintor.ctl" in the current directory) into the session.
// A missing file or a BBSTYPE or STATUS value it does not know ends the
// program with exit code 0 after an error on the local console.
void ReadDoorConfig(Run& run, std::string_view fileName);

// The start-up error on the local console: BEL BEL, "ERROR: " and the
// message, BEL BEL, a wait of 2 s; the machine is told of the error line
// (ReportToSysop). Returns to the caller.
void ConfigError(Run& run, std::string_view message);
// The drop-file readers report their errors the same way (DropFileFatal).

}  // namespace quorvix
