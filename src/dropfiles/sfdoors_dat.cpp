// SFDOORS.DAT, one value per line, for the BBS type SPITFIRE (12).
#include "config/number.h"
#include "dropfiles/drop_file.h"
#include "dropfiles/reader_helpers.h"
#include "dropfiles/readers.h"
#include "run.h"

namespace quorvix {

// Reads the caller's name, speed, port, minutes and graphics mode into the session, all after the
// file has opened, since a failed open ends the door.
void ReadSfdoorsDat(Run& run) {
  DoorSession& s = run.session;
  run.machine.ConsoleWriteLine("Opening \"SFDOORS.DAT\".");
  const auto line =
      ReadDropFileLines<11>(run, InDropFolder(run, "SFDOORS.DAT"), "Cannot load SFDOORS.DAT");

  SplitFullName(UpperCopy(line[2]), NameBreak::kSpace, s.userFirstName, s.userLastName);
  s.baudRate = ReadNumber(line[5]);
  s.comPort = LowByte(ReadNumber(line[6]));
  s.localMode = s.baudRate == 0 || s.comPort == 0;
  if (s.localMode && s.comPort != 0) SayWhyLocal(run, "SFDOORS.DAT", 5, line[5]);
  s.minutesLeft = LowSignedWord(ReadNumber(line[7]));
  s.graphicsMode =
      UpperCopy(line[10]) == "TRUE" ? GraphicsMode::kAnsiColour : GraphicsMode::kPlainText;
}

}  // namespace quorvix
