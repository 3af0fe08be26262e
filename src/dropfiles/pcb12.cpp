// PCBOARD.SYS in the PCBoard 12 layout, for the BBS type PCB12 (4): fixed
// byte positions in the first 128-byte record.
//
// The remaining time comes from three MBF times in seconds. When they give
// less than nothing (the caller has overstayed), the caller has 0 minutes
// left: a minute count below zero has no meaning here, and the result is kept
// within its 0 to 255 range. A file shorter than one record ends the door
// like a missing one (see ReadPcboardRecord).
#include <cmath>

#include "dropfiles/drop_file.h"
#include "dropfiles/pcboard_record.h"
#include "dropfiles/reader_helpers.h"
#include "dropfiles/readers.h"
#include "run.h"

namespace quorvix {

namespace {

constexpr std::size_t kSpeedOffset = 10;  // two characters of the connect speed
constexpr std::size_t kNameOffset = 14;
constexpr std::size_t kNameWidth = 25;
constexpr std::size_t kGraphicsOffset = 57;
constexpr std::size_t kTime1Offset = 72;
constexpr std::size_t kTime2Offset = 76;
constexpr std::size_t kTime3Offset = 80;
constexpr double kMostMinutes = 255;

double MbfAt(const PcbRecord& record, std::size_t offset) {
  return MbfToReal(record[offset], record[offset + 1], record[offset + 2], record[offset + 3]);
}

}  // namespace

double MbfToReal(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  if (b3 == 0) return 0;
  const std::uint32_t fraction =
      (static_cast<std::uint32_t>(b2 & 0x7Fu) << 16) | (static_cast<std::uint32_t>(b1) << 8) | b0;
  // At most 2 * 2^126: every exponent fits a double.
  const double value = std::ldexp(1.0 + std::ldexp(fraction, -23), static_cast<int>(b3) - 129);
  return std::trunc((b2 & 0x80u) != 0 ? -value : value);
}

std::uint8_t Pcb12MinutesLeft(const PcbRecord& record) {
  const double t1 = MbfAt(record, kTime1Offset);
  const double t2 = MbfAt(record, kTime2Offset);
  const double t3 = MbfAt(record, kTime3Offset);
  const double minutes = std::round((t2 - (t3 - t1)) / 60);  // halves away from zero
  if (minutes > kMostMinutes) return 255;
  if (minutes < 0) return 0;
  return static_cast<std::uint8_t>(minutes);
}

void ReadPcb12(Run& run) {
  DoorSession& s = run.session;
  s.localMode = false;
  const PcbRecord record = ReadPcboardRecord(run, InDropFolder(run, "PCBOARD.SYS"),
                                             "Can't read system file PCBOARD.SYS");

  const std::string_view name(reinterpret_cast<const char*>(&record[kNameOffset]), kNameWidth);
  SplitFullName(name, NameBreak::kSpaceOrNul, s.userFirstName, s.userLastName);

  // Each test overwrites the one before; a speed none of them knows stays 300.
  const char first = static_cast<char>(record[kSpeedOffset]);
  const char second = static_cast<char>(record[kSpeedOffset + 1]);
  s.baudRate = 300;
  if (first == '1' && second == '2') s.baudRate = 1200;
  if (first == '2') s.baudRate = 2400;
  if (first == '4') s.baudRate = 4800;
  if (first == '9') s.baudRate = 9600;
  if (first == '1' && second == '9') s.baudRate = 19200;
  if (first == 'L') s.localMode = true;

  s.graphicsMode =
      record[kGraphicsOffset] == '0' ? GraphicsMode::kPlainText : GraphicsMode::kAnsiColour;
  s.minutesLeft = Pcb12MinutesLeft(record);

  s.userFirstName = UpperCopy(s.userFirstName);
  s.userLastName = UpperCopy(s.userLastName);
}

}  // namespace quorvix
