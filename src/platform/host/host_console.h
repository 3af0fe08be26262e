// The sysop's side of the host machine: where the local screen is drawn and
// where local keys come from.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/text_screen.h"

namespace quorvix {

class HostConsole {
 public:
  virtual ~HostConsole() = default;
  virtual bool KeyPressed() = 0;
  // Blocks until a key; an extended key gives 0, then its scan code, which is
  // then waiting already (KeyPressed answers true).
  virtual std::uint8_t ReadKey() = 0;
  // Draws what changed on the screen model.
  virtual void Render(const TextScreen& screen) = 0;
  // A descriptor that becomes readable when a key may be waiting; -1 for none.
  virtual int inputDescriptor() const = 0;
  // Puts the terminal back as it was; safe to call more than once.
  virtual void Restore() = 0;
  // Restore at the end of the door, leaving what the screen shows readable in
  // the terminal where the terminal would hide it.
  virtual void Leave(const TextScreen& /*lastScreen*/) { Restore(); }
};

// No terminal: the screen stays in memory and no key ever comes. A line read
// from the local keyboard gets an empty answer (ReadKey gives Enter).
std::unique_ptr<HostConsole> MakeHeadlessConsole();

// The console the setting DOOR_CONSOLE asks for:
//   "auto" (also empty): the controlling terminal, when standard input and
//       standard output are terminals and the door runs in the terminal's
//       foreground; headless otherwise (a door started as a daemon, or in
//       the background, never touches a terminal).
//   "none": headless.
//   a device path such as /dev/pts/3: that terminal, whoever else has it.
// The terminal type is `terminalType` (TERM); when that is empty, "linux"
// for a Linux virtual console and "xterm" for anything else. Whenever the
// asked-for terminal cannot be used the console is headless, and `notice`
// tells the sysop why (it stays empty when all went as asked, and for the
// silent cases of "auto"). A terminal takes the character set of the
// environment's locale (LC_CTYPE), set here: a headless door never loads it.
std::unique_ptr<HostConsole> OpenSysopConsole(std::string_view setting,
                                              std::string_view terminalType, std::string& notice);

}  // namespace quorvix
