// Turns the freshly loaded program into a running door session.
#pragma once

#include <string_view>

namespace quorvix {

struct Run;

void DoorStartUp(Run& run, std::string_view configPath);
void OpenSessionPort(Run& run);

}  // namespace quorvix
