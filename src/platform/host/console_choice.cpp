// DOOR_CONSOLE: which terminal, if any, is the sysop's console.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <utility>

#include "platform/host/descriptor.h"
#include "platform/host/host_console.h"
#include "platform/host/terminal_console.h"
#include "platform/text.h"

namespace quorvix {

namespace {

std::string TypeFor(std::string_view device, std::string_view terminalType) {
  if (!terminalType.empty()) return std::string(terminalType);
  bool virtualConsole =
      device == "/dev/console" ||
      (device.starts_with("/dev/tty") && device.size() > 8 && device[8] >= '0' && device[8] <= '9');
  return virtualConsole ? "linux" : "xterm";
}

// A terminal that is our controlling terminal but belongs to another job: any
// change of its modes would stop the door (SIGTTOU), so it is left alone.
bool InBackgroundOf(int fd) {
  pid_t foreground = ::tcgetpgrp(fd);
  return foreground != -1 && foreground != ::getpgrp();
}

std::unique_ptr<HostConsole> Headless(std::string& notice, std::string reason) {
  if (!reason.empty()) notice = reason + "; running without the local screen";
  return MakeHeadlessConsole();
}

// The console keeps descriptors of its own; this one is closed when the choice is made.
std::unique_ptr<HostConsole> OnTerminal(OwnedFd fd, std::string_view device,
                                        std::string_view terminalType, std::string& notice) {
  // The sysop's terminal shows the PC's glyphs in the character set the
  // locale names; nothing else in the door depends on the locale, so a door
  // without a terminal never loads it.
  std::setlocale(LC_CTYPE, "");
  std::string error;
  std::unique_ptr<HostConsole> console =
      MakeTerminalConsole(fd.get(), TypeFor(device, terminalType), error);
  if (console) return console;
  return Headless(notice, "DOOR_CONSOLE: " + ShownValue(device) + ": " + error);
}

}  // namespace

std::unique_ptr<HostConsole> OpenSysopConsole(std::string_view setting,
                                              std::string_view terminalType, std::string& notice) {
  notice.clear();
  if (EqualsIgnoringAsciiCase(setting, "none")) return MakeHeadlessConsole();
  if (setting.empty() || EqualsIgnoringAsciiCase(setting, "auto")) {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return MakeHeadlessConsole();
    OwnedFd fd(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!fd || InBackgroundOf(fd.get())) return MakeHeadlessConsole();
    // Started from a terminal, the sysop expects it to work; say why not.
    const char* name = ::ttyname(STDIN_FILENO);
    return OnTerminal(std::move(fd), name != nullptr ? name : "/dev/tty", terminalType, notice);
  }

  std::string device(setting);
  // Not blocking on the open: a serial terminal would wait for its carrier.
  OwnedFd fd(::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    return Headless(
        notice, "DOOR_CONSOLE: cannot open " + ShownValue(device) + ": " + std::strerror(errno));
  }
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  if (!::isatty(fd.get())) {
    return Headless(notice, "DOOR_CONSOLE: " + ShownValue(device) + " is not a terminal");
  }
  if (InBackgroundOf(fd.get())) return Headless(notice, std::string());
  return OnTerminal(std::move(fd), device, terminalType, notice);
}

}  // namespace quorvix
