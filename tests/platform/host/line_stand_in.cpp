// The test binary doubles as a small door for the line tests.
//
// Started with QUORVIX_LINE_STAND_IN set, it builds a host machine as the
// door does (signal handlers, a headless console), takes the line DOOR_COM1
// names and waits on it the way the door's key wait does: it sleeps until
// input, a hang-up or a signal. Bytes from the caller are sent back as they
// are, except q (ends with Halt(0)) and a (aborts). It never returns to the
// test runner.
//
// Reports go to descriptor 3, one line each: "ready" and the process id, or
// "problem" and the line's problem text; "got N" for every N bytes received;
// "carrier lost"; "exit handlers ran"; "unwound" should its frame ever be
// left by unwinding.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/host/host_machine.h"
#include "platform/host/host_signals.h"
#include "platform/host/stand_in_report.h"

namespace quorvix::testing {
namespace {

[[noreturn]] void RunLineStandIn() {
  InstallSignalHandlers();
  // Kept as the door's main keeps it (console_stand_in.cpp).
  HostMachine machine({}, MakeHeadlessConsole());
  UnwindReport frame;
  CheckEveryBlockingWait(machine);
  machine.exitProc() = [] { Report("exit handlers ran"); };
  Line* line = machine.ComLine(1);
  if (line == nullptr) {
    Report("problem " + machine.ComLineProblem(1));
    machine.Halt(2);
  }
  Report("ready " + std::to_string(::getpid()));
  for (;;) {
    machine.WaitForInput(Machine::kIdleUntilInput);
    if (!line->Carrier()) {
      Report("carrier lost");
      machine.Halt(0);
    }
    std::uint8_t bytes[512];
    std::size_t n = line->Receive(bytes);
    if (n == 0) continue;
    Report("got " + std::to_string(n));
    for (std::size_t i = 0; i < n; ++i) {
      if (bytes[i] == 'q') machine.Halt(0);
      if (bytes[i] == 'a') std::abort();
    }
    for (std::size_t sent = 0; sent < n && line->Carrier();) {
      sent += line->Send(std::span(bytes + sent, n - sent));
      if (sent < n) machine.WaitForLineRoom(*line, 1000);
    }
  }
}

const bool kRanAsLineStandIn = [] {
  if (std::getenv("QUORVIX_LINE_STAND_IN") != nullptr) RunLineStandIn();
  return false;
}();

}  // namespace
}  // namespace quorvix::testing
