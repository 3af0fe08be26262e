// CHAIN.TXT, one value per line, for the BBS type WWIV (5). Besides the
// caller it names the sysop, and it gives the time in seconds.
#include "config/number.h"
#include "dropfiles/drop_file.h"
#include "dropfiles/reader_helpers.h"
#include "dropfiles/readers.h"
#include "run.h"

namespace quorvix {

namespace {

// "3600.00" gives 60: the blanks in front go, then the last three characters
// (the decimals), and the whole seconds are read as an unsigned 16-bit value.
std::int16_t MinutesFromSeconds(std::string_view line) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  line.remove_suffix(line.size() < 3 ? line.size() : 3);
  return static_cast<std::int16_t>(LowWord(ReadNumber(line)) / 60);
}

}  // namespace

void ReadChainTxt(Run& run) {
  DoorSession& s = run.session;
  const Text255 name = InDropFolder(run, "chain.txt");
  run.machine.ConsoleWriteLine("Opening file \"Chain.txt\"");
  const auto line = ReadDropFileLines<23>(run, name, "Error in opening \"Chain.txt\"");

  SplitFullName(line[2], NameBreak::kSpace, s.userFirstName, s.userLastName);
  s.graphicsMode = line[14] == "0" ? GraphicsMode::kPlainText : GraphicsMode::kAnsiColour;
  s.localMode = line[15] == "0";
  s.minutesLeft = MinutesFromSeconds(line[16]);
  s.baudRate = ReadNumber(line[20]);
  s.comPort = LowByte(ReadNumber(line[21]));
  if (s.localMode && s.comPort != 0) SayWhyLocal(run, "CHAIN.TXT", 15, line[15]);
  SplitFullName(line[23], NameBreak::kSpace, s.sysopFirstName, s.sysopLastName);
}

}  // namespace quorvix
