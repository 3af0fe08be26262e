// DOOR32.SYS, one value per line, for the BBS type DOOR32 (15), as BBS
// software that runs doors on Linux writes it. A remote caller comes on a
// line the BBS has already opened: the file gives its descriptor, and the
// reader binds COM port 1 to it, so that the sysop needs no line setting.
#include <string>

#include "config/number.h"
#include "dropfiles/drop_file.h"
#include "dropfiles/reader_helpers.h"
#include "dropfiles/readers.h"
#include "run.h"

namespace quorvix {

namespace {

constexpr std::int32_t kSerialLine = 1;
constexpr std::int32_t kTelnetLine = 2;
constexpr std::uint8_t kBoundPort = 1;

// 0 ASCII, 1 ANSI, 2 Avatar (the door speaks no Avatar: ANSI), 3 RIP, 4 full
// (ANSI); any other value is plain text.
GraphicsMode GraphicsForEmulation(std::int32_t emulation) {
  switch (emulation) {
    case 1:
    case 2:
    case 4:
      return GraphicsMode::kAnsiColour;
    case 3:
      return GraphicsMode::kRip;
    default:
      return GraphicsMode::kPlainText;
  }
}

// The handle as written, blanks around it dropped. It is not read as a
// number: that rule reads anything odd as 0, which would quietly bind the
// door's standard input; the host line judges the text and names it when it
// is no open descriptor.
std::string HandleBinding(std::string_view handle) {
  while (!handle.empty() && handle.front() == ' ') handle.remove_prefix(1);
  while (!handle.empty() && handle.back() == ' ') handle.remove_suffix(1);
  return "fd:" + std::string(handle);
}

}  // namespace

void ReadDoor32Sys(Run& run) {
  DoorSession& s = run.session;
  run.machine.ConsoleWriteLine("Opening DOOR32.SYS");
  const auto line =
      ReadDropFileLines<11>(run, InDropFolder(run, "DOOR32.SYS"), "Cannot open DOOR32.SYS");

  // Only a serial or telnet line makes a remote session; a local one, or a
  // type the door does not know, names no line to talk on.
  const std::int32_t commType = ReadNumber(line[1]);
  s.localMode = commType != kSerialLine && commType != kTelnetLine;
  s.comPort = s.localMode ? 0 : kBoundPort;
  if (!s.localMode) run.machine.SetComLineDefault(kBoundPort, HandleBinding(line[2]));
  s.baudRate = ReadNumber(line[3]);
  SplitFullName(UpperCopy(line[6]), NameBreak::kSpace, s.userFirstName, s.userLastName);
  s.minutesLeft = LowSignedWord(ReadNumber(line[9]));
  s.graphicsMode = GraphicsForEmulation(ReadNumber(line[10]));
  s.nodeNumber = LowByte(ReadNumber(line[11]));
}

}  // namespace quorvix
