// The "/" switches of the command line and the /M suffix of the file name.
#include "config/config_internal.h"
#include "config/number.h"
#include "platform/dos_files.h"
#include "platform/path_probe.h"
#include "run.h"
#include "support/support.h"

namespace quorvix {

namespace {

// Where a file name splits and how much of each part is kept.
struct NameRule {
  std::string_view separators;
  std::size_t name, directory, stem, extension;
};
// DOS sizes; a host path keeps its parts whole (up to the 255 of any text).
constexpr NameRule kDosName{"\\:", 79, 67, 8, 4};
constexpr std::size_t kWhole = std::string_view::npos;
constexpr NameRule kHostName{"/", kWhole, kWhole, kWhole, kWhole};

// An argument is a switch when it begins with "/" and has a letter after it.
// On DOS no directory began with "/"; on Linux every absolute path does, so
// an argument that names an existing file or directory is taken for one of
// the program's directory arguments and never for a switch.
bool IsSwitch(Run& run, const Text255& upper, std::string_view argument) {
  if (upper.size() < 2 || upper[0] != '/') return false;
  return !NamesExistingPath(run.machine.files(), argument);
}

void ApplySwitch(Run& run, char letter, std::string_view text) {
  DoorSession& session = run.session;
  switch (letter) {
    case 'B':
      session.lockedBaud = ReadNumber(text);
      break;
    case 'C':
      session.comPort = LowByte(ReadNumber(text));
      break;
    case 'F':
    case 'H':
      run.config.logonSwitch = LogonSwitch::kMaintenance;
      break;
    case 'L':
      run.config.logonSwitch = LogonSwitch::kLocalLogon;
      break;
    case 'M':
      run.config.configSuffix = text;  // cut to its two characters
      break;
    case 'N':
      session.nodeNumber = LowByte(ReadNumber(text));
      break;
    case 'P':
      // The text is at most 253 characters, so the backslash always fits.
      session.dropFilePath = text;
      if (session.dropFilePath.empty() || session.dropFilePath.back() != '\\') {
        session.dropFilePath.Append('\\');
      }
      break;
    case 'R':
      session.ripRequested = kRipSwitch;
      break;
    case 'V':
      session.localScreenOff = true;
      break;
    case 'W':
      run.surroundings.dos5Network = true;
      break;
    default:
      break;  // a letter the door does not know
  }
}

}  // namespace

void ParseDoorSwitches(Run& run) {
  run.config.logonSwitch = LogonSwitch::kAsConfigured;
  run.session.dropFilePath.Clear();
  run.config.configSuffix.Clear();
  for (int n = 1; n <= run.machine.ParamCount(); ++n) {
    const std::string argument = run.machine.ParamStr(n);
    // An argument is a text like every other: longer ones are cut to 255.
    const Text255 upper = UpperCase(argument);
    if (!IsSwitch(run, upper, argument)) continue;
    ApplySwitch(run, upper[1], upper.view().substr(2));
  }
}

Text255 ApplyConfigSuffix(Run& run, std::string_view fileName) {
  const NameRule& rule = IsHostPath(fileName) ? kHostName : kDosName;
  const std::string_view name = fileName.substr(0, rule.name);
  const std::size_t lastSeparator = name.find_last_of(rule.separators);
  const std::size_t directoryLength =
      lastSeparator == std::string_view::npos ? 0 : lastSeparator + 1;
  const std::string_view directory = name.substr(0, directoryLength);
  const std::string_view file = name.substr(directoryLength);
  const std::size_t dot = file.find('.');
  const std::string_view stem = file.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : file.substr(dot);

  Text255 result(directory.substr(0, rule.directory));
  result.Append(stem.substr(0, rule.stem));
  result.Append(run.config.configSuffix);
  result.Append(extension.substr(0, rule.extension));
  return result;
}

}  // namespace quorvix
