// quorvix: a BBS door that shows the BBS's user list.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "lister/main_line.h"
#include "platform/host/host_machine.h"
#include "platform/host/host_signals.h"
#include "run.h"

namespace {

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

int main(int argc, char** argv) {
  // The sysop's terminal shows the PC's glyphs in the character set the
  // locale names; nothing else in the door depends on the locale.
  std::setlocale(LC_CTYPE, "");
  // Before the console starts, so that the terminal library leaves the
  // signals to the host machine.
  quorvix::InstallSignalHandlers();
  std::string notice;
  // A caller on standard input and output has the door's terminal.
  const std::string comSettings[] = {Setting("DOOR_COM1"), Setting("DOOR_COM2"),
                                     Setting("DOOR_COM3"), Setting("DOOR_COM4")};
  std::unique_ptr<quorvix::HostConsole> console = quorvix::OpenSysopConsole(
      quorvix::SysopConsoleSetting(Setting("DOOR_CONSOLE"), comSettings), Setting("TERM"), notice);
  if (!notice.empty()) std::fprintf(stderr, "quorvix: %s\n", notice.c_str());

  std::vector<std::string> arguments(argv + 1, argv + argc);
  quorvix::HostMachine machine(std::move(arguments), std::move(console));
  auto run = std::make_unique<quorvix::Run>(machine);
  quorvix::RunProgram(*run);
}
