// DOOR_CONSOLE: which terminal, if any, is the sysop's console.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

std::unique_ptr<HostConsole> OnTerminal(int fd, std::string_view device,
                                        std::string_view terminalType, std::string& notice) {
  std::string error;
  std::unique_ptr<HostConsole> console =
      MakeTerminalConsole(fd, TypeFor(device, terminalType), error);
  ::close(fd);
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
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return MakeHeadlessConsole();
    if (InBackgroundOf(fd)) {
      ::close(fd);
      return MakeHeadlessConsole();
    }
    // Started from a terminal, the sysop expects it to work; say why not.
    const char* name = ::ttyname(STDIN_FILENO);
    return OnTerminal(fd, name != nullptr ? name : "/dev/tty", terminalType, notice);
  }

  std::string device(setting);
  // Not blocking on the open: a serial terminal would wait for its carrier.
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return Headless(
        notice, "DOOR_CONSOLE: cannot open " + ShownValue(device) + ": " + std::strerror(errno));
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (!::isatty(fd)) {
    ::close(fd);
    return Headless(notice, "DOOR_CONSOLE: " + ShownValue(device) + " is not a terminal");
  }
  if (InBackgroundOf(fd)) {
    ::close(fd);
    return Headless(notice, std::string());
  }
  return OnTerminal(fd, device, terminalType, notice);
}

}  // namespace quorvix
