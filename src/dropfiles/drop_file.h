// Choosing the drop-file reader by BBS type, the helpers the readers share,
// the maintenance run and the local log-on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace quorvix {

struct Run;

void ReadDropFile(Run& run);
void MaintenanceLogon(Run& run);
void LocalLogon(Run& run);

Text255 UpperCopy(std::string_view text);
[[noreturn]] void DropFileFatal(Run& run, std::string_view message);
std::string NodeSuffix(std::uint8_t n);

}  // namespace quorvix
