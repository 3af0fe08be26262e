// Looks up a terminal type before the terminal library is started on it.
#pragma once

#include <string>

namespace quorvix {

// True when the type is described on this host and can place the cursor;
// otherwise false, with the reason in `error`. Starting the library on an
// unknown type would keep memory behind, so the type is checked first.
bool CheckTerminalType(const std::string& type, int fd, std::string& error);

}  // namespace quorvix
