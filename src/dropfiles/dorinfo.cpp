// DORINFOn.DEF, one value per line, for the BBS types QUICK (3), RBBS (7) and
// DORINFO1 (9).
//
// Line 4 names the port like "COM1"; its fourth character is the port digit.
// A line 4 shorter than four characters has no port digit and gives port 0,
// which makes the session local: without a port there is no line to serve.
//
// The graphics number of line 10 counts one higher for QUICK and DORINFO1 (and
// for RBBS with COLOR1). A value that would give a mode above RIP (5) is not a
// mode any consumer knows; it gives plain text, the one mode every terminal
// can show.
#include <string_view>

#include "config/number.h"
#include "dropfiles/drop_file.h"
#include "dropfiles/reader_helpers.h"
#include "dropfiles/readers.h"
#include "run.h"

namespace quorvix {

namespace {

constexpr auto kHighestGraphicsMode = static_cast<std::uint8_t>(GraphicsMode::kRip);

// One leading space goes, and every trailing space.
std::string_view TrimNumberLine(std::string_view line) {
  if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  return line;
}

// The speed is the text before " BAUD": the two characters in front of the
// word are dropped (normally a space and nothing else, so "9600BAUD" loses a
// digit), and one leading space. Some BBSes write the speed with no "BAUD"
// ("57600", "57600 bps", "57600,N,8,1"): a line without the word that
// starts with digits gives those digits.
std::string_view SpeedText(std::string_view upperLine) {
  const std::size_t found = upperLine.find("BAUD");
  if (found == std::string_view::npos) {
    std::size_t digits = 0;
    while (digits < upperLine.size() && upperLine[digits] >= '0' && upperLine[digits] <= '9') {
      ++digits;
    }
    return upperLine.substr(0, digits);
  }
  const std::size_t position = found + 1;  // from 1
  std::string_view text = position <= 2 ? std::string_view() : upperLine.substr(0, position - 2);
  if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

}  // namespace

void ReadDorinfo(Run& run) {
  DoorSession& s = run.session;
  if (s.bbsType == BbsKind::kQuick || s.bbsType == BbsKind::kDorinfo1) s.graphicsShift = true;
  const std::uint8_t node = s.bbsType == BbsKind::kDorinfo1 ? 1 : s.nodeNumber;
  const std::string suffix = NodeSuffix(node);

  const auto line = ReadDropFileLines<12>(run, InDropFolder(run, "DORINFO" + suffix + ".DEF"),
                                          "Can't open DORINFO" + suffix + ".DEF");

  s.localMode = false;
  const Text255& port = line[4];
  s.comPort = port.size() >= 4 ? DigitNumber(port.at(3)) : 0;
  if (s.comPort == 0) s.localMode = true;

  const Text255 speedLine = UpperCopy(line[5]);
  const std::string_view speed = SpeedText(speedLine);
  s.baudRate = ReadNumber(speed);
  if (speed == "LOCA" || speed == "LOCAL" || s.baudRate == 0) s.localMode = true;
  // Line 4 named a port, so it was the speed.
  if (s.localMode && s.comPort != 0) SayWhyLocal(run, "DORINFO" + suffix + ".DEF", 5, line[5]);

  s.userFirstName = line[7];
  s.userLastName = line[8];

  // The mode is a byte: 255 + 1 wraps to 0, which counts as plain text.
  const unsigned shift = s.graphicsShift ? 2u : 1u;
  const auto mode =
      static_cast<std::uint8_t>(LowByte(ReadNumber(TrimNumberLine(line[10]))) + shift);
  s.graphicsMode =
      mode <= kHighestGraphicsMode ? static_cast<GraphicsMode>(mode) : GraphicsMode::kPlainText;

  s.minutesLeft = LowSignedWord(ReadNumber(TrimNumberLine(line[12])));

  s.userFirstName = UpperCopy(s.userFirstName);
  s.userLastName = UpperCopy(s.userLastName);
}

}  // namespace quorvix
