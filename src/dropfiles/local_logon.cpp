// The log-on at the BBS machine itself: no drop file, the person at the
// keyboard types a name on the local console before any port is opened.
#include "config/number.h"
#include "dropfiles/drop_file.h"
#include "dropfiles/reader_helpers.h"
#include "platform/console_line.h"
#include "run.h"

namespace quorvix {

namespace {

constexpr std::uint8_t kTopLeft = 218, kTopRight = 191, kBottomLeft = 192, kBottomRight = 217;
constexpr std::uint8_t kHorizontal = 196, kVertical = 179;

void WriteBox(Machine& machine) {
  machine.ConsoleWriteLine(Chr(kTopLeft) + Repeat(kHorizontal, 31) + Chr(kTopRight));
  machine.ConsoleWriteLine(Chr(kVertical) + std::string(10, ' ') + "Local Logon" +
                           std::string(10, ' ') + Chr(kVertical));
  machine.ConsoleWriteLine(Chr(kBottomLeft) + Repeat(kHorizontal, 31) + Chr(kBottomRight));
}

}  // namespace

void LocalLogon(Run& run) {
  DoorSession& s = run.session;
  Machine& machine = run.machine;

  // A node number as the first argument; a path there (the lister's own use
  // of it) reads as 0 and leaves the configured node.
  const std::int32_t node = ReadNumber(machine.ParamStr(1));
  if (node > 0) s.nodeNumber = LowByte(node);
  s.localMode = true;

  machine.ConsoleWriteLine();
  WriteBox(machine);
  machine.ConsoleWriteLine();
  std::string prompt = "Please enter your name below (or leave blank for ";
  prompt += s.sysopFirstName.view();
  prompt += " ";
  prompt += s.sysopLastName.view();
  prompt += "):";
  machine.ConsoleWriteLine(prompt);
  machine.ConsoleWrite(">");
  const Text255 answer = ConsoleReadLine(machine);

  if (answer.empty()) {
    s.userFirstName = UpperCopy(s.sysopFirstName);
    s.userLastName = UpperCopy(s.sysopLastName);
  } else {
    SplitFullName(UpperCopy(answer), NameBreak::kSpace, s.userFirstName, s.userLastName);
    if (s.userLastName.empty()) {
      // Asked once; an empty answer leaves the last name empty.
      machine.ConsoleWriteLine("Please enter your last name:");
      machine.ConsoleWrite(">");
      s.userLastName = UpperCopy(ConsoleReadLine(machine));
    }
  }
  s.graphicsMode = GraphicsMode::kAnsiColour;
  s.minutesLeft = 120;
}

}  // namespace quorvix
