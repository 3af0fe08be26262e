/*
 * Builds a session in the order its parts need: the machine, the board attached to it, the run on
 * top, then the session's settings. A remote session goes on to load a resident driver, select the
 * door's own driver and open the port, while a local one stops before that. Show() then plays a
 * file through the finished run and pushes out what is left.
 */
#include "host_session.h"

#include <stdlib.h>

#include <string>
#include <vector>

#include "ansi/ansi_interpreter.h"
#include "door/detection.h"
#include "door/display_file.h"
#include "door/start_up.h"
#include "serial/port_switch.h"
#include "serial/uart_driver.h"

namespace quorvix::bench {

// Any value other than the two named counts as internal, just as in the constructor's last branch.
const char* DriverName(std::int64_t driver) {
  switch (driver) {
    case kFossilArg:
      return "fossil";
    case kDigiArg:
      return "digi";
    default:
      return "internal";
  }
}

HostSession::HostSession(std::unique_ptr<HostConsole> console, int lineFd, std::int64_t driver,
                         const std::string& trace) {
  // Set before the machine is made and removed once the port has been opened, so a later session
  // in this process does not inherit the descriptor.
  if (lineFd >= 0) ::setenv("DOOR_COM1", ("fd:" + std::to_string(lineFd)).c_str(), 1);
  machine = std::make_unique<HostMachine>(std::vector<std::string>{}, std::move(console));
  board = std::make_unique<PcBoard>(*machine, kStandardComWiring);
  machine->AttachBoard(*board);
  if (!trace.empty()) {
    std::string problem;
    machine->TraceTo(OpenTraceFile(trace, problem), "quorvix_bench");
  }
  run = std::make_unique<Run>(*machine);
  run->serial.uart().UartInit();
  run->serial.PortSwitchInit();
  SupportInit(*run);
  AnsiReset(*run);
  DoorSession& s = run->session;
  s.statusRow = 25;
  s.graphicsMode = GraphicsMode::kAnsiColour;
  s.defaultFore = 7;
  s.currentFore = 7;
  s.localColour = true;
  s.localMode = lineFd < 0;
  // Rows 1 to 24 only, which keeps scrolling text off the status row, 25.
  machine->screen().SetWindow(1, 1, 80, 24);
  if (lineFd < 0) return;
  s.comPort = 1;
  s.baudRate = 38400;
  run->serial.PortApplySettings(kBuiltInPortTable.address, kBuiltInPortTable.irq);
  Text255 driverText;
  if (driver == kFossilArg) {
    s.useFossil = true;
    machine->LoadSerialResident(SerialResident::kFossil);
    run->serial.SelectFossilDriver(driverText);
  } else if (driver == kDigiArg) {
    s.useDigi = true;
    machine->LoadSerialResident(SerialResident::kDigi);
    run->serial.SelectDigiDriver(driverText);
  } else {
    // A FOSSIL is resident here too, though the internal driver is the one selected.
    machine->LoadSerialResident(SerialResident::kFossil);
    run->serial.SelectInternalDriver();
  }
  OpenSessionPort(*run);
  ::unsetenv("DOOR_COM1");
}

void HostSession::Show(const std::string& path) {
  DisplayFile(*run, path);
  if (!run->session.localMode) run->serial.PortDrainOutput();
  machine->WaitForInput(0);  // the line flush of the machine's next wait
}

}  // namespace quorvix::bench
