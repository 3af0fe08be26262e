#include "door/start_up.h"

#include <string>

#include "ansi/ansi_interpreter.h"
#include "config/door_config.h"
#include "door/colours.h"
#include "door/detection.h"
#include "door/keys.h"
#include "dropfiles/drop_file.h"
#include "platform/pc/pc_board.h"
#include "run.h"
#include "serial/port_switch.h"
#include "support/support.h"

namespace quorvix {

namespace {

// How long a port failure stays on the local screen before the door ends.
constexpr std::uint32_t kPortFailurePauseMs = 3000;

// The door's window leaves the status row alone, so ordinary output never scrolls it.
void ClearDoorWindow(Run& run) {
  TextScreen& screen = run.machine.screen();
  screen.SetWindow(1, 1, TextScreen::kColumns, TextScreen::kRows);
  screen.ClearWindow();
  screen.SetWindow(1, 1, TextScreen::kColumns, run.session.statusRow - 1);
  run.machine.ScreenUpdated();
}

// A line of a start-up error: on the local screen, and told to the machine.
void StartUpErrorLine(Run& run, std::string_view line) {
  run.machine.ConsoleWriteLine(line);
  run.machine.ReportToSysop(line);
}

// A line of a problem text, broken between words on the local screen so
// that no row is filled to its last column (which would wrap it mid-word); a
// word longer than a row is cut. The sysop's log gets it whole.
void StartUpProblemLine(Run& run, std::string_view line) {
  constexpr std::size_t kWidth = TextScreen::kColumns - 1;
  run.machine.ReportToSysop(line);
  while (line.size() > kWidth) {
    std::size_t cut = line.rfind(' ', kWidth);
    if (cut == std::string_view::npos || cut == 0) cut = kWidth;
    run.machine.ConsoleWriteLine(line.substr(0, cut));
    line.remove_prefix(cut);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  }
  run.machine.ConsoleWriteLine(line);
}

// The driver's own lines; then, when the PC has no line behind the port or
// no resident it was asked for, the lines that say which setting to mend.
void ReportPortFailure(Run& run, std::string_view problem) {
  Machine& machine = run.machine;
  machine.ConsoleWriteLine();
  if (run.session.useFossil) {
    StartUpErrorLine(run, "Fossil was not initialized properly! You should change to INTERNAL");
    StartUpErrorLine(run, "communications routines.");
  } else if (run.session.useDigi) {
    StartUpErrorLine(run, "DigiDriver was not initialized properly!");
  }
  while (!problem.empty()) {
    const std::size_t end = problem.find('\n');
    StartUpProblemLine(run, problem.substr(0, end));
    problem.remove_prefix(end == std::string_view::npos ? problem.size() : end + 1);
  }
  machine.Delay(kPortFailurePauseMs);
  machine.Halt(0);
}

// A local session is the sysop's at the keyboard; without a keyboard it would
// wait for ever for a key that cannot come, so it ends before any key wait.
void RequireLocalKeyboard(Run& run) {
  if (run.machine.HasLocalKeyboard()) return;
  StartUpErrorLine(run, "ERROR: A local session needs the sysop's terminal, and there is none.");
  run.machine.Halt(0);
}

// The resident that suits the driver about to be selected.
SerialResident ResidentFor(const DoorSession& s) {
  return !s.useFossil && s.useDigi ? SerialResident::kDigi : SerialResident::kFossil;
}

// The COM port whose line carries the session. The door's own driver
// reaches it through the UART at the address the port table gives, which a
// PORT line may have moved to another COM port's UART; an address where no
// UART sits leaves the port's own line (its warning says the rest). The
// FOSSIL and the DigiBoard ignore the table.
int LinePort(Run& run) {
  const DoorSession& s = run.session;
  if (s.useFossil || s.useDigi || s.comPort < 1 || s.comPort > s.portAddress.size()) {
    return s.comPort;
  }
  const int wired =
      run.machine.hasBoard() ? run.machine.board().LineAt(s.portAddress[s.comPort - 1]) : 0;
  return wired != 0 ? wired : s.comPort;
}

}  // namespace

void OpenSessionPort(Run& run) {
  DoorSession& s = run.session;
  run.serial.PortOpen(s.comPort);
  run.serial.PortSetSpeed(s.lockedBaud != 0 ? s.lockedBaud : s.baudRate);
  s.portInUse = true;
}

void DoorStartUp(Run& run, std::string_view configPath) {
  DoorSession& s = run.session;
  Text255 driverText;

  AnsiReset(run);
  s.savedVideoMode = CurrentVideoMode(run);

  s.useDigi = false;
  s.useFossil = false;
  s.localAnsiOn = false;
  s.statusRow = 25;
  s.keyWaitTicks = 0;
  s.helpLineShown = false;
  s.inChat = false;
  s.nodeNumber = 1;
  s.statusFore = kLightGrey;
  s.statusBack = kBlue;
  s.ripRequested = 0;
  s.comPort = 0;
  s.typeAhead.Clear();
  s.portInUse = false;
  s.statusRedraw = true;
  ClearDoorWindow(run);

  // The door's handler runs first at every end, then hands over to the one before it.
  s.savedExitProc = run.machine.exitProc();
  run.machine.exitProc() = [&run] { DoorExitHandler(run); };

  run.serial.PortDefaults(s.portAddress, s.portIrq);

  ReadDoorConfig(run, configPath);

  ClearDoorWindow(run);
  SetLocalForeground(run, kLightGrey);
  SetLocalBackground(run, kBlack);
  s.defaultFore = kLightGrey;
  s.defaultBack = kBlack;

  TimeOfDay now = run.machine.GetTime();
  s.startHour = now.hour;
  s.startMinute = now.minute;
  s.startSecond = now.second;

  if (s.bbsType == BbsKind::kLocalLogon) RequireLocalKeyboard(run);
  ReadDropFile(run);
  if (s.localMode) RequireLocalKeyboard(run);

  run.serial.PortApplySettings(s.portAddress, s.portIrq);
  if (s.xFossil) run.serial.settings().xFossil = true;

  if (!s.localMode) {
    std::string problem = run.machine.LoadSerialResident(ResidentFor(s));
    if (s.useFossil) {
      run.serial.SelectFossilDriver(driverText);
    } else if (s.useDigi) {
      run.serial.SelectDigiDriver(driverText);
    } else {
      run.serial.SelectInternalDriver();
    }
    OpenSessionPort(run);
    // Also after an open that counts as done whatever happened (XFOSSIL).
    if (problem.empty()) problem = run.machine.ComLineProblem(LinePort(run));
    if (!run.serial.portOpenOk || !problem.empty()) ReportPortFailure(run, problem);
  }

  if (s.ripRequested == kRipSwitch && s.localMode) s.graphicsMode = GraphicsMode::kRip;
  if (s.graphicsMode != GraphicsMode::kRip && DetectRip(run)) s.graphicsMode = GraphicsMode::kRip;

  s.currentFore = s.defaultFore;
  s.currentBack = s.defaultBack;
  if (s.graphicsMode == GraphicsMode::kAnsiColour) {
    SetForeground(run, s.statusFore);
    SetBackground(run, s.statusBack);
  }

  s.timeLimitOn = true;
  s.addedMinutes = 0;
  s.timeLimitMargin = 1;

  s.userFirstName = UpperCase(s.userFirstName);
  s.userLastName = UpperCase(s.userLastName);
  s.typeAheadOn = true;

  if (!run.surroundings.dos5Network && run.surroundings.multitasker == kDos5Network) {
    run.surroundings.multitasker = kDos5;
  }
  ReportMultitasker(run, driverText);
}

}  // namespace quorvix
