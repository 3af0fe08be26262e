// TRIBBS.SYS, one value per line, for the BBS type TRIBBS (14). It gives two
// speeds; the port speed of line 14 wins and also becomes the locked speed,
// so the port is opened at it whatever LOCKBAUD said.
#include "config/number.h"
#include "dropfiles/drop_file.h"
#include "dropfiles/reader_helpers.h"
#include "dropfiles/readers.h"
#include "run.h"

namespace quorvix {

void ReadTribbsSys(Run& run) {
  DoorSession& s = run.session;
  s.localMode = false;
  run.machine.ConsoleWriteLine("Opening TRIBBS.SYS");
  const auto line =
      ReadDropFileLines<14>(run, InDropFolder(run, "TRIBBS.SYS"), "Cannot open TRIBBS.SYS");

  SplitFullName(UpperCopy(line[2]), NameBreak::kSpace, s.userFirstName, s.userLastName);
  s.graphicsMode = line[6] == "Y" ? GraphicsMode::kAnsiColour : GraphicsMode::kPlainText;
  s.minutesLeft = LowSignedWord(ReadNumber(line[7]));
  s.nodeNumber = LowByte(ReadNumber(line[11]));
  s.comPort = LowByte(ReadNumber(line[12]));
  if (s.comPort == 0) s.localMode = true;
  s.baudRate = ReadNumber(line[13]);  // the caller's connect speed
  if (s.baudRate == 0) s.localMode = true;
  const int speedLine = s.baudRate == 0 ? 13 : 14;
  s.baudRate = ReadNumber(line[14]);  // the port speed
  s.lockedBaud = s.baudRate;
  if (s.baudRate == 0) s.localMode = true;
  if (s.localMode && s.comPort != 0) SayWhyLocal(run, "TRIBBS.SYS", speedLine, line[speedLine]);
}

}  // namespace quorvix
