/*
 * Loads a terminal description just long enough to ask for its cursor-placing string.
 */
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include "platform/host/terminal_type.h"

#include <curses.h>
#include <term.h>

#include "platform/text.h"

namespace quorvix {

bool CheckTerminalType(const std::string& type, int fd, std::string& error) {
  int status = 0;
  // Without the status pointer, setupterm would print its error and exit the process.
  if (setupterm(type.c_str(), fd, &status) != OK) {
    error = "unknown terminal type \"" + ShownValue(type) + "\"";
    return false;
  }
  const char* cursorAddress = tigetstr("cup");
  // Null means the capability is absent; -1 means the name is no string capability.
  bool usable = cursorAddress != nullptr && cursorAddress != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  if (!usable) error = "terminal type \"" + ShownValue(type) + "\" cannot place the cursor";
  return usable;
}

}  // namespace quorvix
