// DOOR.SYS, one value per line, for the BBS type DOORSYS (11). It lies in the
// folder named by the environment variable RA, not in the drop-file folder.
#include "config/number.h"
#include "dropfiles/drop_file.h"
#include "dropfiles/reader_helpers.h"
#include "dropfiles/readers.h"
#include "run.h"

namespace quorvix {

namespace {

// RA with a backslash at its end; unset or empty, the root of the current drive.
Text255 DoorSysFolder(Run& run) {
  Text255 folder(run.machine.GetEnv("RA"));
  if (folder.empty() || folder.back() != '\\') folder.Append('\\');
  return folder;
}

// "COM2:" gives 2: the letters go, then the character after the first digit
// (the colon of a one-digit port), so "COM10:" reads "1:" and gives 0.
std::uint8_t PortFromLine(const Text255& line) {
  Text255 port = line;
  port.DropFront(3);
  if (port.size() >= 2) {
    Text255 rest = port;
    rest.DropFront(2);
    port.Truncate(1);
    port.Append(rest.view());
  }
  return LowByte(ReadNumber(port));
}

}  // namespace

void ReadDoorSys(Run& run) {
  DoorSession& s = run.session;
  run.machine.ConsoleWriteLine("Opening \"DOOR.SYS\"........");

  Text255 name = DoorSysFolder(run);
  name.Append("DOOR.SYS");
  const auto line = ReadDropFileLines<20>(run, name, "Cannot load DOOR.SYS");

  s.comPort = PortFromLine(line[1]);
  s.localMode = s.comPort == 0;
  s.baudRate = ReadNumber(line[5]);
  SplitFullName(UpperCopy(line[10]), NameBreak::kSpace, s.userFirstName, s.userLastName);
  s.minutesLeft = LowSignedWord(ReadNumber(line[19]));

  // Compared as written: "gr" or "GR " is plain text.
  const Text255& graphics = line[20];
  if (graphics == "GR") {
    s.graphicsMode = GraphicsMode::kAnsiColour;
  } else if (graphics == "RIP") {
    s.graphicsMode = GraphicsMode::kRip;
  } else {
    s.graphicsMode = GraphicsMode::kPlainText;
  }
}

}  // namespace quorvix
