// DOOR_COM1 .. DOOR_COM4: which line is wired behind each COM port.
//
//   fd:N            a connected socket or terminal the BBS passed as descriptor N
//   fd:IN:OUT       input from descriptor IN, output to OUT (a pipe pair)
//   stdio           the caller on standard input and output
//   tcp:HOST:PORT   a connection to HOST (a name, an IPv4 address, or an IPv6
//                   address in brackets) on PORT
//   /dev/...        a serial device (any path starting with /)
// each optionally followed by options: ",telnet" (the caller's raw telnet
// connection), ",utf8" or ",cp437" (the caller's character set; without
// either, DOOR_CHARSET says, and unset it is code page 437). Forms and
// options take any case; of ",utf8" and ",cp437" the last one counts.
#include <climits>
#include <optional>

#include "platform/host/host_line.h"
#include "platform/text.h"

namespace quorvix {

namespace {

constexpr std::string_view kForms = "fd:N, stdio, tcp:HOST:PORT or a device path";
constexpr std::string_view kOptions = "the options are ,telnet, ,utf8 and ,cp437";
// A setting is shown in a problem text up to this length.
constexpr std::size_t kShownLength = 24;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A setting as a problem text shows it.
std::string Shown(std::string_view setting) {
  std::string shown(setting.substr(0, kShownLength));
  if (setting.size() > kShownLength) shown += "...";
  return shown;
}

bool StartsWithWord(std::string_view text, std::string_view word) {
  return text.size() >= word.size() && EqualsIgnoringAsciiCase(text.substr(0, word.size()), word);
}

std::string_view FormOf(std::string_view setting) {
  return Trimmed(Trimmed(setting).substr(0, Trimmed(setting).find(',')));
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A descriptor number; INT_MAX stands for any number too big to be open.
int DescriptorNumber(std::string_view digits) {
  long long value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

struct Parsed {
  std::unique_ptr<HostLine> line;
  std::string wrong;   // what the setting should look like, when it does not
  std::string reason;  // why the line it names cannot be used
};

// The character set a word names: true for UTF-8, false for code page 437,
// nothing for a word that names neither.
std::optional<bool> Utf8Charset(std::string_view word) {
  if (EqualsIgnoringAsciiCase(word, "utf8")) return true;
  if (EqualsIgnoringAsciiCase(word, "cp437")) return false;
  return std::nullopt;
}

void OpenDescriptors(std::string_view numbers, LineCoding coding, Parsed& parsed) {
  std::size_t colon = numbers.find(':');
  std::string_view first = numbers.substr(0, colon);
  std::string_view second = colon == std::string_view::npos ? first : numbers.substr(colon + 1);
  if (!AllDigits(first) || !AllDigits(second)) {
    parsed.wrong = "use fd:N or fd:IN:OUT with descriptor numbers";
    return;
  }
  int in = DescriptorNumber(first);
  int out = DescriptorNumber(second);
  for (auto [fd, digits] : {std::pair{in, first}, std::pair{out, second}}) {
    if (fd == INT_MAX) {
      parsed.reason = "descriptor " + std::string(digits) + " is not open";
      return;
    }
  }
  parsed.line = OpenDescriptorLine(in, out, coding, parsed.reason);
}

void OpenTcp(std::string_view address, LineCoding coding, Parsed& parsed) {
  std::string_view host;
  std::string_view port;
  if (address.starts_with('[')) {
    std::size_t close = address.find(']');
    if (close != std::string_view::npos && address.substr(close + 1).starts_with(':')) {
      host = address.substr(1, close - 1);
      port = address.substr(close + 2);
    }
  } else if (std::size_t colon = address.rfind(':'); colon != std::string_view::npos) {
    host = address.substr(0, colon);
    port = address.substr(colon + 1);
  }
  bool portOk = AllDigits(port) && port.size() <= 5 && DescriptorNumber(port) >= 1 &&
                DescriptorNumber(port) <= 65535;
  if (host.empty() || !portOk) {
    parsed.wrong = "use tcp:HOST:PORT, PORT from 1 to 65535";
    return;
  }
  parsed.line = OpenTcpLine(std::string(host), std::string(port), coding, parsed.reason);
}

}  // namespace

bool IsStdioSetting(std::string_view setting) {
  return EqualsIgnoringAsciiCase(FormOf(setting), "stdio");
}

std::string SysopConsoleSetting(std::string_view doorConsole,
                                std::span<const std::string> comSettings) {
  bool stdio = false;
  for (const std::string& setting : comSettings) stdio = stdio || IsStdioSetting(setting);
  if (stdio && (doorConsole.empty() || EqualsIgnoringAsciiCase(doorConsole, "auto"))) {
    return "none";
  }
  return std::string(doorConsole);
}

std::unique_ptr<HostLine> OpenHostLine(std::string_view name, std::string_view setting,
                                       std::string& problem, std::string_view charset) {
  problem.clear();
  std::string label(name);
  setting = Trimmed(setting);
  if (setting.empty()) {
    problem = label + " is not set; use " + std::string(kForms);
    return nullptr;
  }

  Parsed parsed;
  LineCoding coding;
  std::optional<bool> utf8;
  std::size_t comma = setting.find(',');
  while (comma != std::string_view::npos && parsed.wrong.empty()) {
    std::size_t next = setting.find(',', comma + 1);
    std::string_view option = Trimmed(setting.substr(comma + 1, next - comma - 1));
    if (EqualsIgnoringAsciiCase(option, "telnet")) {
      coding.telnet = true;
    } else if (std::optional<bool> named = Utf8Charset(option)) {
      utf8 = named;
    } else {
      parsed.wrong = kOptions;
    }
    comma = next;
  }
  // A setting that names no character set takes DOOR_CHARSET's; unset, code page 437.
  std::string_view fallback = Trimmed(charset);
  if (!utf8) utf8 = fallback.empty() ? std::optional<bool>(false) : Utf8Charset(fallback);
  coding.utf8 = utf8.value_or(false);
  std::string_view form = FormOf(setting);
  if (!parsed.wrong.empty()) {
    // Named below.
  } else if (!utf8) {
    problem = "DOOR_CHARSET=\"" + Shown(fallback) + "\" is wrong; use utf8 or cp437";
    return nullptr;
  } else if (EqualsIgnoringAsciiCase(form, "stdio")) {
    parsed.line = OpenStdioLine(coding, parsed.reason);
  } else if (StartsWithWord(form, "fd:")) {
    OpenDescriptors(form.substr(3), coding, parsed);
  } else if (StartsWithWord(form, "tcp:")) {
    OpenTcp(form.substr(4), coding, parsed);
  } else if (form.starts_with('/')) {
    parsed.line = OpenSerialLine(std::string(form), coding, parsed.reason);
  } else {
    parsed.wrong = "use " + std::string(kForms);
  }

  if (!parsed.wrong.empty()) {
    problem = label + "=\"" + Shown(setting) + "\" is wrong; " + parsed.wrong;
  } else if (!parsed.line) {
    problem = label + ": " + parsed.reason;
  }
  return std::move(parsed.line);
}

}  // namespace quorvix
