// Shows a screen file to the caller and on the local screen at once.
#pragma once

#include <string_view>

namespace quorvix {

struct Run;

void DisplayFile(Run& run, std::string_view fileName);

}  // namespace quorvix
