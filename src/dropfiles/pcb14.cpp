// PCBOARD.SYS in the PCBoard 14/15 layout, for the BBS types PCB15 (6) and
// PCB14 (10): fixed byte positions in the first 128-byte record. Only PCB15
// honours the RIP bit of the flag byte.
//
// The graphics letter is "Y" for colour and "N" or "7" for none. Any other
// byte says nothing the door can trust about the terminal, so it is taken as
// none: plain text, unless the RIP bit (PCB15) says otherwise. A file shorter
// than one record ends the door like a missing one (see ReadPcboardRecord).
#include "config/number.h"
#include "dropfiles/drop_file.h"
#include "dropfiles/pcboard_record.h"
#include "dropfiles/reader_helpers.h"
#include "dropfiles/readers.h"
#include "run.h"

namespace quorvix {

namespace {

constexpr std::size_t kGraphicsOffset = 11;
constexpr std::size_t kSpeedOffset = 13;
constexpr std::size_t kSpeedWidth = 5;
constexpr std::size_t kLocalOffset = 18;
constexpr std::size_t kLocalWidth = 5;
constexpr std::size_t kFirstNameOffset = 25;
constexpr std::size_t kFirstNameWidth = 15;
constexpr std::size_t kFullNameOffset = 84;
constexpr std::size_t kFullNameWidth = 25;
constexpr std::size_t kMinutesOffset = 109;
constexpr std::size_t kPortOffset = 125;
constexpr std::size_t kFlagsOffset = 127;
constexpr std::uint8_t kRipBit = 0x02;

std::string_view Field(const PcbRecord& record, std::size_t offset, std::size_t width) {
  return std::string_view(reinterpret_cast<const char*>(&record[offset]), width);
}

bool IsPadding(char c) {
  return c == ' ' || c == '\0';
}

// Padding goes from both ends, but a name never shrinks below one character.
Text<30> TrimName(std::string_view name) {
  while (name.size() > 1 && IsPadding(name.front())) name.remove_prefix(1);
  while (name.size() > 1 && IsPadding(name.back())) name.remove_suffix(1);
  return UpperCopy(name);
}

}  // namespace

void ReadPcb14(Run& run) {
  DoorSession& s = run.session;
  const PcbRecord record = ReadPcboardRecord(run, InDropFolder(run, "PCBoard.Sys"),
                                             "... Unable to open pcboard.sys file...");

  // The last name is the full name after its first space, inner spaces kept;
  // a full name without a space is the last name as a whole.
  const std::string_view full = Field(record, kFullNameOffset, kFullNameWidth);
  const std::size_t space = full.find(' ');
  const std::string_view last = space == std::string_view::npos ? full : full.substr(space + 1);

  std::uint8_t port = DigitNumber(record[kPortOffset]);

  std::string_view speedText = Field(record, kSpeedOffset, kSpeedWidth);
  while (!speedText.empty() && speedText.back() == ' ') speedText.remove_suffix(1);
  std::int32_t speed = ReadNumber(speedText);
  if (Field(record, kLocalOffset, kLocalWidth) == "Local") speed = 0;
  if (speed == 0) port = 0;

  GraphicsMode graphics = GraphicsMode::kPlainText;
  if (record[kGraphicsOffset] == 'Y') graphics = GraphicsMode::kAnsiColour;
  if (s.bbsType == BbsKind::kPcb15 && (record[kFlagsOffset] & kRipBit) != 0) {
    graphics = GraphicsMode::kRip;
  }

  const auto minutes = static_cast<std::int16_t>(
      static_cast<std::uint16_t>(record[kMinutesOffset] | (record[kMinutesOffset + 1] << 8)));

  s.userFirstName = TrimName(Field(record, kFirstNameOffset, kFirstNameWidth));
  s.userLastName = TrimName(last);
  s.comPort = port;
  s.baudRate = speed;
  s.graphicsMode = graphics;
  s.minutesLeft = minutes;
  s.localMode = s.baudRate == 0 || s.comPort == 0;
}

}  // namespace quorvix
