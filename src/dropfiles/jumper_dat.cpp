// JUMPER.DAT, one value per line, for the BBS type 2AM (13). The names stand
// on lines of their own and are taken whole, blanks included.
#include "config/number.h"
#include "dropfiles/drop_file.h"
#include "dropfiles/reader_helpers.h"
#include "dropfiles/readers.h"
#include "run.h"

namespace quorvix {

void ReadJumperDat(Run& run) {
  DoorSession& s = run.session;
  s.localMode = false;
  run.machine.ConsoleWriteLine("Opening JUMPER.DAT");
  const auto line =
      ReadDropFileLines<16>(run, InDropFolder(run, "JUMPER.DAT"), "Cannot open JUMPER.DAT");

  s.userFirstName = line[5];
  s.userLastName = line[6];
  s.minutesLeft = LowSignedWord(ReadNumber(line[8]));
  s.comPort = LowByte(ReadNumber(line[9]));
  if (s.comPort == 0) s.localMode = true;
  s.baudRate = ReadNumber(line[10]);
  if (s.baudRate == 0) s.localMode = true;
  if (s.localMode && s.comPort != 0) SayWhyLocal(run, "JUMPER.DAT", 10, line[10]);

  // Two flags, compared exactly: the second alone gives colour.
  s.graphicsMode = GraphicsMode::kPlainText;
  if (line[15] == "TRUE" && line[16] == "FALSE") s.graphicsMode = GraphicsMode::kIbmCharacters;
  if (line[16] == "TRUE") s.graphicsMode = GraphicsMode::kAnsiColour;
}

}  // namespace quorvix
