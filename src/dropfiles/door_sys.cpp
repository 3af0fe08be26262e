// DOOR.SYS, one value per line, for the BBS type DOORSYS (11). It lies in the
// folder named by the environment variable RA. BBSes of today write it into
// the node's drop-file folder instead: without one in RA, the door reads the
// one in the folder given with /P.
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

// "COM10:" names a port even though it reads as none.
bool NamesAPort(const Text255& line) {
  const Text255 upper = UpperCopy(line);
  if (!upper.view().starts_with("COM")) return false;
  std::string_view digits = upper.view().substr(3);
  digits = digits.substr(0, digits.find_first_not_of("0123456789"));
  return !digits.empty() && digits.find_first_not_of('0') != std::string_view::npos;
}

}  // namespace

void ReadDoorSys(Run& run) {
  DoorSession& s = run.session;
  run.machine.ConsoleWriteLine("Opening \"DOOR.SYS\"........");

  Text255 name = DoorSysFolder(run);
  name.Append("DOOR.SYS");
  const Text255 inDropFolder = InDropFolder(run, "DOOR.SYS");
  // /P alone is the root folder; without /P there is no other place to look.
  const auto line = s.dropFilePath.empty()
                        ? ReadDropFileLines<20>(run, name, "Cannot load DOOR.SYS")
                        : ReadDropFileLines<20>(run, {name, inDropFolder}, "Cannot load DOOR.SYS");

  s.comPort = PortFromLine(line[1]);
  s.localMode = s.comPort == 0;
  if (s.localMode && NamesAPort(line[1])) SayWhyLocal(run, "DOOR.SYS", 1, line[1]);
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
