#include "lister/main_line.h"

#include "door/colours.h"
#include "door/detection.h"
#include "door/output.h"
#include "door/start_up.h"
#include "lister/list_screen.h"
#include "lister/text_lines.h"
#include "platform/dos_files.h"
#include "run.h"
#include "serial/port_switch.h"
#include "serial/uart_driver.h"
#include "userbase/user_base.h"

namespace quorvix {

namespace {

// How long a directory written the DOS way may be.
constexpr std::size_t kDosDirectoryCapacity = 128;
// How long the closing text, or what stands in for the list, stays up.
constexpr std::uint32_t kClosingPauseMs = 1500;

// A value written the DOS way is cut to 128 characters and ends in a
// backslash; a host path is cut to 255 and ends in a slash. The appended
// separator is lost when the cut leaves no room for it.
Text255 DirectoryText(std::string_view value) {
  const bool hostPath = IsHostPath(value);
  const std::size_t capacity = hostPath ? Text255::capacity() : kDosDirectoryCapacity;
  const char separator = hostPath ? '/' : '\\';
  Text255 directory(value.substr(0, capacity));
  if ((directory.empty() || directory.back() != separator) && directory.size() < capacity) {
    directory.Append(separator);
  }
  return directory;
}

}  // namespace

void SetUpPaths(Run& run) {
  run.paths.controlDir = DirectoryText(run.machine.GetEnv("RA"));
  run.paths.userDir = DirectoryText(run.machine.ParamStr(1));
  run.paths.screenDir = DirectoryText(run.machine.ParamStr(2));
}

void ClosingScreen(Run& run) {
  ClearScreen(run);
  PrintTextLineAt(run, 1, 1, TextLineNumber::kClosingText);
  run.machine.Delay(kClosingPauseMs);
  PlaceCursor(run, 1, 2);
}

void RunProgram(Run& run) {
  // Load-time initialisations, in this order.
  run.serial.uart().UartInit();
  run.serial.PortSwitchInit();
  SupportInit(run);

  SetUpPaths(run);

  Text255 configPath(run.paths.controlDir);
  configPath.Append("quorvix.ctl");
  DoorStartUp(run, configPath);

  LoadTextLines(run, kTextLinePath);
  run.session.statusLineOn = false;

  // A base that is missing or wrong is said on both sides, instead of the list.
  const std::string problem = LoadUserBase(run);
  // Its files are read: what the start-up read them through goes back.
  run.machine.ReleaseFreedMemory();
  if (!problem.empty()) {
    ClearScreen(run);
    WriteLine(run, problem);
    run.machine.Delay(kClosingPauseMs);
  } else {
    ShowUserList(run);
  }

  ClosingScreen(run);
  run.machine.Halt(0);
}

}  // namespace quorvix
