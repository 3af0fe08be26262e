// The configuration reader's own steps, reachable from the tests.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/text.h"

namespace quorvix {

struct Run;

// The four texts a keyword line is cut into are at most this long.
inline constexpr std::size_t kConfigTextCapacity = 80;
using ConfigText = Text<kConfigTextCapacity>;

// Reads the "/" switches of the command line into the session and into
// run.config (logonSwitch, configSuffix).
void ParseDoorSwitches(Run& run);
// The configuration file name, written the DOS way cut to DOS sizes, with
// configSuffix put in after the stem.
Text255 ApplyConfigSuffix(Run& run, std::string_view fileName);

// 0 for a skipped line, else the number of words among the first three.
int ConfigWordCount(std::string_view line);
// Word n (1 to 3) upper-cased; empty when the line has fewer words.
Text255 ConfigWord(std::string_view line, int n);
// The line after its first word, outer spaces removed, case kept.
Text255 ConfigRest(std::string_view line);

// Port entry 1 to 4: address from hexadecimal digits, IRQ from a decimal number.
void SetPortEntry(Run& run, std::string_view value, std::string_view value2, int port);

// ConfigError with "Invalid parameter", then the end with exit code 0.
[[noreturn]] void InvalidParameter(Run& run);

}  // namespace quorvix
