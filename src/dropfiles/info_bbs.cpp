// INFO.BBS, one value per line, for the BBS type PHOENIX (8). The local flag
// is read in any case, the graphics flag only in capitals.
#include "config/number.h"
#include "dropfiles/drop_file.h"
#include "dropfiles/reader_helpers.h"
#include "dropfiles/readers.h"
#include "run.h"

namespace quorvix {

namespace {

constexpr std::size_t kNameWidth = 25;  // only the start of line 1 holds the name

}  // namespace

void ReadInfoBbs(Run& run) {
  DoorSession& s = run.session;
  const Text255 name = InDropFolder(run, "info.bbs");
  run.machine.ConsoleWriteLine("Opening file \"info.bbs\"");
  const auto line = ReadDropFileLines<9>(run, name, "Error in opening \"info.bbs\"");

  SplitFullName(line[1].view().substr(0, kNameWidth), NameBreak::kSpaceOrNul, s.userFirstName,
                s.userLastName);
  s.baudRate = ReadNumber(line[2]);
  s.comPort = LowByte(ReadNumber(line[3]));
  s.localMode = UpperCopy(line[5]) == "TRUE";
  if (s.localMode && s.comPort != 0) SayWhyLocal(run, "INFO.BBS", 5, line[5]);
  s.minutesLeft = LowSignedWord(ReadNumber(line[7]));
  s.graphicsMode = line[8] == "TRUE" ? GraphicsMode::kAnsiColour : GraphicsMode::kPlainText;
}

}  // namespace quorvix
