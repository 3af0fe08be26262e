// quorvix: a BBS door that shows the BBS's user list.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "lister/main_line.h"
#include "platform/host/host_machine.h"
#include "platform/host/host_signals.h"
#include "platform/host/standard_error.h"
#include "platform/pc/pc_board.h"
#include "run.h"

#ifndef QUORVIX_VERSION
#define QUORVIX_VERSION "unknown"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: quorvix USERDIR SCREENDIR [switches]\n"
    "       quorvix --help | --version\n"
    "\n"
    "A BBS door that shows the BBS's user list (the user base in USERDIR:\n"
    "USERS.BBS, or Synchronet's, Mystic's, ENiGMA's, WWIV's, Maximus's or\n"
    "Renegade's) over the background screen quorvix.ans in SCREENDIR. The door\n"
    "configuration is quorvix.ctl in the folder that RA names.\n"
    "\n"
    "Switches (any case, any order):\n"
    "  /Bn     lock the port speed at n bits per second\n"
    "  /Cn     serial port n (1 = the first)\n"
    "  /F, /H  maintenance run without a drop file\n"
    "  /L      local log-on (no drop file, no serial port)\n"
    "  /Mxx    read quorvixXX.ctl instead of quorvix.ctl\n"
    "  /Nn     node number n\n"
    "  /Pdir   folder of the drop file\n"
    "  /R      RIP graphics in a local session\n"
    "  /V      local screen off\n"
    "  /W      report DOS 5 with network\n"
    "\n"
    "Settings (environment):\n"
    "  RA                     the BBS's system folder (quorvix.ctl, DOOR.SYS)\n"
    "  DOOR_DRIVE_A..Z        the host folder of a DOS drive (C: is / by default)\n"
    "  DOOR_CONSOLE           the sysop's console: auto, none or a terminal device\n"
    "  DOOR_TRACE             a file to trace the session into, for a problem report\n"
    "  TERM, LANG             the sysop's terminal type and character set\n";

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// --help and --version as the only argument: no BBS passes these as a folder.
bool AnswerQuestion(int argc, char** argv) {
  if (argc != 2) return false;
  std::string argument = argv[1];
  if (argument == "--help") {
    std::fputs(kUsage, stdout);
  } else if (argument == "--version") {
    std::fputs("quorvix " QUORVIX_VERSION "\n", stdout);
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything touches the terminal.
  if (AnswerQuestion(argc, argv)) return std::fflush(stdout) == 0 ? 0 : 1;
  // Before the console starts, so that the terminal library leaves the
  // signals to the host machine.
  quorvix::InstallSignalHandlers();
  // Before the console takes the terminal, so that a warning stays readable.
  std::string traceProblem;
  std::unique_ptr<quorvix::TraceFile> trace =
      quorvix::OpenTraceFile(Setting("DOOR_TRACE"), traceProblem);
  if (!traceProblem.empty()) quorvix::WriteStandardError("quorvix: " + traceProblem + "\n");
  std::string notice;
  // A caller on standard input and output has the door's terminal.
  const std::string comSettings[] = {Setting("DOOR_COM1"), Setting("DOOR_COM2"),
                                     Setting("DOOR_COM3"), Setting("DOOR_COM4")};
  std::unique_ptr<quorvix::HostConsole> console = quorvix::OpenSysopConsole(
      quorvix::SysopConsoleSetting(Setting("DOOR_CONSOLE"), comSettings), Setting("TERM"), notice);
  if (!notice.empty()) quorvix::WriteStandardError("quorvix: " + notice + "\n");

  std::vector<std::string> arguments(argv + 1, argv + argc);
  quorvix::HostMachine machine(std::move(arguments), std::move(console));
  // The PC the door runs on: its COM ports wired as on an AT, each over the
  // line its DOOR_COMn names.
  quorvix::PcBoard board(machine, quorvix::kStandardComWiring);
  machine.AttachBoard(board);
  machine.TraceTo(std::move(trace), "quorvix " QUORVIX_VERSION);
  auto run = std::make_unique<quorvix::Run>(machine);
  // The program ends inside it (Halt): the process ends there, leaving the
  // machine, the board and the run as they are.
  quorvix::RunProgram(*run);
}
