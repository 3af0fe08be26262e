#include "dropfiles/reader_helpers.h"

#include "config/door_config.h"
#include "config/number.h"
#include "dropfiles/drop_file.h"
#include "dropfiles/pcboard_record.h"
#include "run.h"
#include "support/support.h"

namespace quorvix {

// The door has one upper-casing: only a to z change.
Text255 UpperCopy(std::string_view text) {
  return UpperCase(text);
}

// Start-up errors all look alike: the configuration's error, then the end.
void DropFileFatal(Run& run, std::string_view message) {
  ConfigError(run, message);
  run.machine.Halt(0);
}

std::string NodeSuffix(std::uint8_t n) {
  // Nodes 10 to 35 are one base-36 digit, so the name keeps to 8.3.
  if (n >= 10 && n <= 35) return std::string(1, static_cast<char>('A' + (n - 10)));
  return std::to_string(n);
}

Text255 InDropFolder(const Run& run, std::string_view fileName) {
  Text255 name = run.session.dropFilePath;
  name.Append(fileName);
  return name;
}

std::uint8_t DigitNumber(std::uint8_t c) {
  const char digit = static_cast<char>(c);
  return LowByte(ReadNumber(std::string_view(&digit, 1)));
}

void SplitFullName(std::string_view fullName, NameBreak breaks, Text<30>& first, Text<30>& last) {
  first.Clear();
  last.Clear();
  bool inLastName = false;
  for (char c : fullName) {
    if (c == ' ' || (c == '\0' && breaks == NameBreak::kSpaceOrNul)) {
      inLastName = true;
      continue;
    }
    (inLastName ? last : first).Append(c);
  }
}

void SayWhyLocal(Run& run, std::string_view fileName, int lineNumber, std::string_view line) {
  // The line's text is cut so that the message keeps to one screen line.
  constexpr std::size_t kShownLine = 24;
  std::string message = "Local session: line " + std::to_string(lineNumber) + " of " +
                        std::string(fileName) + " reads \"" + ShownValue(line, kShownLine) + "\"";
  run.machine.ConsoleWriteLine(message);
  run.machine.ReportToSysop(message);
}

PcbRecord ReadPcboardRecord(Run& run, std::string_view fileName, std::string_view failMessage) {
  PcbRecord record{};
  RecordFile file(run.machine);
  if (file.Reset(fileName) != kDosOk) DropFileFatal(run, failMessage);
  std::size_t got = file.BlockRead(record.data(), record.size());
  file.Close();
  if (got < record.size()) DropFileFatal(run, failMessage);
  return record;
}

}  // namespace quorvix
