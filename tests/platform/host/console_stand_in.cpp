// The test binary doubles as a small door for the exit tests.
//
// Started with QUORVIX_CONSOLE_STAND_IN set, it does what the door's main does
// with its console (locale, signal handlers, DOOR_CONSOLE, a HostMachine)
// before any test runs, draws a screen in blinking colours with the cursor
// hidden, installs an exit handler, and then waits in the way the variable
// names: "readkey", "waitforinput" or "delay". It never returns to the test
// runner; it ends the way the test makes it end.
//
// Keys (in the waits that read keys): q ends with Halt(0), e with Halt(3),
// a aborts, s raises SIGSEGV; every key is reported first.
// Reports go to descriptor 3, one line each: "ready terminal" or "ready
// headless" with the process id, "key N", "exit handlers ran", and "unwound"
// should its frame ever be left by unwinding (the end never does that).
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/host/host_console.h"
#include "platform/host/host_machine.h"
#include "platform/host/host_signals.h"
#include "platform/host/stand_in_report.h"

namespace quorvix::testing {
namespace {

void Handle(HostMachine& machine, std::uint8_t key) {
  Report("key " + std::to_string(key));
  switch (key) {
    case 'q':
      machine.Halt(0);
    case 'e':
      machine.Halt(3);
    case 'a':
      std::abort();
    case 's':
      ::raise(SIGSEGV);
      break;
    default:
      break;
  }
}

[[noreturn]] void RunStandIn(const std::string& wait) {
  std::setlocale(LC_CTYPE, "");
  InstallSignalHandlers();
  std::string notice;
  const char* setting = std::getenv("DOOR_CONSOLE");
  const char* type = std::getenv("TERM");
  std::unique_ptr<HostConsole> console =
      OpenSysopConsole(setting != nullptr ? setting : "", type != nullptr ? type : "", notice);
  if (!notice.empty()) std::fprintf(stderr, "stand-in: %s\n", notice.c_str());
  bool terminal = console->inputDescriptor() >= 0;

  // Kept as the door's main keeps it: the end leaves it where it is, so no
  // destructor does what the end itself must do. The frame reports if it
  // is ever unwound: the host's end never unwinds.
  HostMachine machine({}, std::move(console));
  UnwindReport frame;
  CheckEveryBlockingWait(machine);
  machine.exitProc() = [] { Report("exit handlers ran"); };
  machine.screen().SetForeground(14 + 16);
  machine.screen().SetBackground(1);
  machine.ConsoleWrite("stand-in door");
  machine.screen().SetCursorShape(0x20, 0x00);
  machine.Render();
  Report(std::string(terminal ? "ready terminal " : "ready headless ") +
         std::to_string(::getpid()));

  if (wait == "readkey") {
    for (;;) Handle(machine, machine.ReadKey());
  }
  if (wait == "waitforinput") {
    for (;;) {
      machine.WaitForInput(1000);
      while (machine.KeyPressed()) Handle(machine, machine.ReadKey());
    }
  }
  for (;;) machine.Delay(1000);
}

const bool kRanAsStandIn = [] {
  const char* wait = std::getenv("QUORVIX_CONSOLE_STAND_IN");
  if (wait != nullptr) RunStandIn(wait);
  return false;
}();

}  // namespace
}  // namespace quorvix::testing
