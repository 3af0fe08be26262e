// DOOR32.SYS, one value per line, for the BBS type DOOR32 (15), as BBS
// software that runs doors on Linux writes it. A remote caller comes on a
// line the BBS has already opened: the file gives its descriptor, and the
// reader binds COM port 1 to it, so that the sysop needs no line setting.
//
// Comm type 0 says local, but BBSes whose callers are never local write it
// too: Synchronet with handle -1 for a door on standard input and output,
// WWIV with the caller's socket as the handle. So it is a remote session on
// COM port 1 when DOOR_COM1 names a line, or when the handle is an open,
// connected socket; otherwise it is local.
#include <string>

#include "config/number.h"
#include "dropfiles/drop_file.h"
#include "dropfiles/reader_helpers.h"
#include "dropfiles/readers.h"
#include "run.h"

namespace quorvix {

namespace {

constexpr std::int32_t kLocalLine = 0;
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
// door's standard input; the host line judges the text and says so when it
// is no open descriptor.
std::string_view Handle(std::string_view handle) {
  while (!handle.empty() && handle.front() == ' ') handle.remove_prefix(1);
  while (!handle.empty() && handle.back() == ' ') handle.remove_suffix(1);
  return handle;
}

bool NamesALine(const std::string& setting) {
  return setting.find_first_not_of(' ') != std::string::npos;
}

}  // namespace

void ReadDoor32Sys(Run& run) {
  DoorSession& s = run.session;
  run.machine.ConsoleWriteLine("Opening DOOR32.SYS");
  const auto line =
      ReadDropFileLines<11>(run, InDropFolder(run, "DOOR32.SYS"), "Cannot open DOOR32.SYS");

  // A serial or telnet line makes a remote session, and so may a local one
  // (above); a type the door does not know names no line to talk on.
  const std::int32_t commType = ReadNumber(line[1]);
  const std::string_view handle = Handle(line[2]);
  const bool remote = commType == kSerialLine || commType == kTelnetLine ||
                      (commType == kLocalLine && (NamesALine(run.machine.GetEnv("DOOR_COM1")) ||
                                                  run.machine.IsConnectedSocket(handle)));
  s.localMode = !remote;
  s.comPort = remote ? kBoundPort : 0;
  if (remote) run.machine.SetComLineDefault(kBoundPort, "fd:" + std::string(handle));
  s.baudRate = ReadNumber(line[3]);
  SplitFullName(UpperCopy(line[6]), NameBreak::kSpace, s.userFirstName, s.userLastName);
  s.minutesLeft = LowSignedWord(ReadNumber(line[9]));
  s.graphicsMode = GraphicsForEmulation(ReadNumber(line[10]));
  s.nodeNumber = LowByte(ReadNumber(line[11]));
}

}  // namespace quorvix
