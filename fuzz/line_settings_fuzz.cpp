// Feeds arbitrary bytes to the DOOR_COMn reader as the setting; bytes after
// the first NUL, if any, are DOOR_CHARSET (an environment variable holds no
// NUL). Nothing is opened.
//
// A setting either reads as a line or gives one problem text, never both;
// the text names the setting (or DOOR_CHARSET), shows it cut short, ends
// with the forms it takes, and is one line without control bytes. The line
// read is what its options and DOOR_CHARSET say, a port is 1 to 65535, a
// descriptor a number, a socket a path of 1 to 107 bytes, a device a path;
// and a setting written back from it reads the same.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_checks.h"
#include "platform/host/host_line.h"
#include "platform/host/line_setting.h"
#include "platform/text.h"

namespace {

using quorvix::EqualsIgnoringAsciiCase;
using quorvix::LineSetting;
using quorvix::fuzz::Require;
using Form = LineSetting::Form;

constexpr std::string_view kName = "DOOR_COM1";
// The most of a setting a problem text shows: 24 bytes and "...".
constexpr std::size_t kMostShown = 27;

bool Digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// What the options after the form say: whether they are all known, telnet,
// and the character set the last of ",utf8" and ",cp437" names.
struct Options {
  bool known = true;
  bool telnet = false;
  std::optional<bool> utf8;
};

Options OptionsOf(std::string_view setting) {
  Options options;
  std::size_t comma = setting.find(',');
  while (comma != std::string_view::npos) {
    std::size_t next = setting.find(',', comma + 1);
    std::string_view option = Trimmed(setting.substr(comma + 1, next - comma - 1));
    if (EqualsIgnoringAsciiCase(option, "telnet")) {
      options.telnet = true;
    } else if (EqualsIgnoringAsciiCase(option, "utf8")) {
      options.utf8 = true;
    } else if (EqualsIgnoringAsciiCase(option, "cp437")) {
      options.utf8 = false;
    } else {
      options.known = false;
    }
    comma = next;
  }
  return options;
}

// One line, no control bytes, and the setting's part between `start` and
// `end` no longer than a problem text shows.
void CheckProblemText(std::string_view problem) {
  for (char c : problem) {
    const auto byte = static_cast<unsigned char>(c);
    Require(byte >= 0x20 && byte != 0x7F);
  }
  static constexpr std::string_view kWrongEnds[] = {
      "\" is wrong; use fd:N, stdio, tcp:HOST:PORT, unix:PATH or /dev/TTY",
      "\" is wrong; use fd:N or fd:IN:OUT with descriptor numbers",
      "\" is wrong; use tcp:HOST:PORT, PORT from 1 to 65535",
      "\" is wrong; use unix:PATH, PATH of 1 to 107 bytes",
      "\" is wrong; the options are ,telnet, ,utf8 and ,cp437",
  };
  const std::string settingStart = std::string(kName) + "=\"";
  if (problem ==
      std::string(kName) + " is not set; use fd:N, stdio, tcp:HOST:PORT, unix:PATH or /dev/TTY") {
    return;
  }
  std::string_view start = "DOOR_CHARSET=\"";
  std::string_view end = "\" is wrong; use utf8 or cp437";
  if (problem.starts_with(settingStart)) {
    start = settingStart;
    end = {};
    for (std::string_view candidate : kWrongEnds) {
      if (problem.ends_with(candidate)) end = candidate;
    }
  }
  Require(!end.empty() && problem.starts_with(start) && problem.ends_with(end));
  Require(problem.size() <= start.size() + kMostShown + end.size());
}

// The setting that names this line in as plain a way as there is.
std::string WrittenBack(const LineSetting& line) {
  std::string setting;
  switch (line.form) {
    case Form::kDescriptors:
      setting = "fd:" + line.in + ":" + line.out;
      break;
    case Form::kStdio:
      setting = "stdio";
      break;
    case Form::kTcp:
      // Brackets only where a host would read as starting them.
      setting = line.host.starts_with('[') ? "tcp:[" + line.host + "]:" + line.port
                                           : "tcp:" + line.host + ":" + line.port;
      break;
    case Form::kUnix:
      setting = "unix:" + line.path;
      break;
    case Form::kDevice:
      setting = line.path;
      break;
  }
  if (line.coding.telnet) setting += ",telnet";
  setting += line.coding.utf8 ? ",utf8" : ",cp437";
  return setting;
}

void CheckLine(const LineSetting& line, std::string_view setting, std::string_view charset) {
  Options options = OptionsOf(Trimmed(setting));
  Require(options.known);
  Require(line.coding.telnet == options.telnet);
  std::string_view fallback = Trimmed(charset);
  Require(line.coding.utf8 == options.utf8.value_or(EqualsIgnoringAsciiCase(fallback, "utf8")));
  if (!options.utf8) {
    Require(fallback.empty() || EqualsIgnoringAsciiCase(fallback, "utf8") ||
            EqualsIgnoringAsciiCase(fallback, "cp437"));
  }

  const bool descriptors = line.form == Form::kDescriptors;
  const bool tcp = line.form == Form::kTcp;
  const bool device = line.form == Form::kDevice;
  const bool unix = line.form == Form::kUnix;
  Require(descriptors ? Digits(line.in) && Digits(line.out) : line.in.empty() && line.out.empty());
  if (tcp) {
    Require(!line.host.empty() && Digits(line.port) && line.port.size() <= 5);
    const int port = std::stoi(line.port);
    Require(port >= 1 && port <= 65535);
  } else {
    Require(line.host.empty() && line.port.empty());
  }
  if (device || unix) {
    Require(line.path.find(',') == std::string::npos && !line.path.ends_with(' ') &&
            !line.path.starts_with(' '));
    Require(unix ? !line.path.empty() && line.path.size() <= quorvix::kMostUnixPath
                 : line.path.starts_with('/'));
  } else {
    Require(line.path.empty());
  }
  Require((line.form == Form::kStdio) == quorvix::IsStdioSetting(setting));

  // DOOR_CHARSET is not asked of a setting that names its character set.
  Require(quorvix::ParseLineSetting(kName, WrittenBack(line), "neither") == line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = quorvix::fuzz::Bytes(data, size);
  const std::size_t nul = input.find('\0');
  const std::string_view setting = input.substr(0, nul);
  const std::string_view charset =
      nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

  const LineSetting line = quorvix::ParseLineSetting(kName, setting, charset);
  if (line.problem.empty()) {
    CheckLine(line, setting, charset);
    return 0;
  }
  CheckProblemText(line.problem);
  LineSetting nothing;
  nothing.problem = line.problem;
  Require(line == nothing);
  // An unknown option is named before anything else that is wrong.
  if (!Trimmed(setting).empty() && !OptionsOf(Trimmed(setting)).known) {
    Require(line.problem.ends_with("the options are ,telnet, ,utf8 and ,cp437"));
  }
  return 0;
}
