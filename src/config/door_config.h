// The door configuration file and the "/" switches of the command line.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/text.h"

namespace quorvix {

struct Run;

// Private to the configuration reader: what the switches asked for.
struct ConfigState {
  std::uint8_t logonSwitch = 0;  // 1 none, 0 local log-on, 2 maintenance run
  Text<2> configSuffix;
};

void ReadDoorConfig(Run& run, std::string_view fileName);

}  // namespace quorvix
