// Reading a DOOR_COMn setting (line_setting.h), and opening the line it names.
#include <climits>
#include <optional>

#include "platform/host/host_line.h"
#include "platform/host/line_setting.h"
#include "platform/text.h"

namespace quorvix {

namespace {

constexpr std::string_view kForms = "fd:N, stdio, tcp:HOST:PORT, unix:PATH or /dev/TTY";
constexpr std::string_view kOptions = "the options are ,telnet, ,utf8 and ,cp437";
// A setting is shown in a problem text up to this length.
constexpr std::size_t kShownLength = 24;
// A drop file's handle, so that its problem's first line fits the screen.
constexpr std::size_t kShownHandleLength = 7;

// Strips blanks only, not tabs. The result is a view into the caller's text and lives no longer
// than that does.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A setting as a problem text shows it.
std::string Shown(std::string_view setting) {
  return ShownValue(setting, kShownLength);
}

bool StartsWithWord(std::string_view text, std::string_view word) {
  return text.size() >= word.size() && EqualsIgnoringAsciiCase(text.substr(0, word.size()), word);
}

// The part before the first comma, without blanks around it: " tcp:bbs:23 ,telnet" gives
// "tcp:bbs:23". With no comma, find returns npos and substr takes the whole text.
std::string_view FormOf(std::string_view setting) {
  return Trimmed(Trimmed(setting).substr(0, Trimmed(setting).find(',')));
}

// An empty text is no number; this is what makes "fd:" and "fd:3:" fail in ParseDescriptors.
bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A descriptor number; INT_MAX stands for any number too big to be open.
int DescriptorNumber(std::string_view digits) {
  // Expects digits only, as AllDigits checks. The value is at most INT_MAX before each
  // multiplication, so long long cannot overflow however many digits follow.
  long long value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

// The character set a word names: true for UTF-8, false for code page 437,
// nothing for a word that names neither.
std::optional<bool> Utf8Charset(std::string_view word) {
  if (EqualsIgnoringAsciiCase(word, "utf8")) return true;
  if (EqualsIgnoringAsciiCase(word, "cp437")) return false;
  return std::nullopt;
}

// One number serves both directions: "4" reads and writes on 4, while "4:5" reads on 4 and writes
// on 5. In "4:5:6" the second part is "5:6", which is not all digits, so it is refused. `parsed`
// changes only on success.
bool ParseDescriptors(std::string_view numbers, LineSetting& parsed) {
  std::size_t colon = numbers.find(':');
  std::string_view first = numbers.substr(0, colon);
  std::string_view second = colon == std::string_view::npos ? first : numbers.substr(colon + 1);
  if (!AllDigits(first) || !AllDigits(second)) return false;
  parsed.form = LineSetting::Form::kDescriptors;
  parsed.in = first;
  parsed.out = second;
  return true;
}

bool ParseTcp(std::string_view address, LineSetting& parsed) {
  std::string_view host;
  std::string_view port;
  // Brackets keep the colons of an IPv6 address apart from the port's: "[::1]:23" gives host "::1"
  // and port "23". Without a closing bracket followed by a colon, host and port stay empty and the
  // check below refuses the address.
  if (address.starts_with('[')) {
    std::size_t close = address.find(']');
    if (close != std::string_view::npos && address.substr(close + 1).starts_with(':')) {
      host = address.substr(1, close - 1);
      port = address.substr(close + 2);
    }
  } else if (std::size_t colon = address.rfind(':'); colon != std::string_view::npos) {
    // Splitting at the last colon means an address without brackets still works: "::1:23" also
    // gives host "::1" and port "23".
    host = address.substr(0, colon);
    port = address.substr(colon + 1);
  }
  // The length limit counts leading zeros too: "00023" passes as 23, "000023" does not. The port
  // is kept as the digits written, not as a number.
  bool portOk = AllDigits(port) && port.size() <= 5 && DescriptorNumber(port) >= 1 &&
                DescriptorNumber(port) <= 65535;
  if (host.empty() || !portOk) return false;
  parsed.form = LineSetting::Form::kTcp;
  parsed.host = host;
  parsed.port = port;
  return true;
}

bool ParseUnix(std::string_view path, LineSetting& parsed) {
  if (path.empty() || path.size() > kMostUnixPath) return false;
  parsed.form = LineSetting::Form::kUnix;
  parsed.path = path;
  return true;
}

// A result with a non-empty problem carries no usable form, so callers must test the problem
// before they read anything else.
LineSetting Problem(std::string text) {
  LineSetting wrong;
  wrong.problem = std::move(text);
  return wrong;
}

std::unique_ptr<HostLine> OpenDescriptors(const LineSetting& setting, std::string& reason) {
  int in = DescriptorNumber(setting.in);
  int out = DescriptorNumber(setting.out);
  // INT_MAX is the mark of a number too big to be a descriptor, so it must not reach the opening.
  // The reason shows the digits as they were set, since the number itself is lost by then.
  for (auto [fd, digits] : {std::pair{in, &setting.in}, std::pair{out, &setting.out}}) {
    if (fd == INT_MAX) {
      reason = "descriptor " + ShownValue(*digits) + " is not open";
      return nullptr;
    }
  }
  return OpenDescriptorLine(in, out, setting.coding, reason);
}

// The BBS passed no descriptor (ENiGMA's DOOR32.SYS gives handle -1): only
// a setting can name the caller's line.
std::string NoDescriptorProblem(std::string_view name, std::string_view handle) {
  const std::string shown = handle.empty() ? "empty" : ShownValue(handle, kShownHandleLength);
  return std::string(name) + ": the BBS passed no descriptor (the drop file's handle is " + shown +
         ").\n" + std::string(name) +
         " must name the caller's line: stdio for a BBS that runs the door on\n"
         "its terminal, tcp:HOST:PORT for a BBS that waits for the door to connect.";
}

}  // namespace

// Options do not matter here: "STDIO,utf8" counts as well. The form must match as a whole word,
// not as a prefix.
bool IsStdioSetting(std::string_view setting) {
  return EqualsIgnoringAsciiCase(FormOf(setting), "stdio");
}

std::string SysopConsoleSetting(std::string_view doorConsole,
                                std::span<const std::string> comSettings) {
  bool stdio = false;
  for (const std::string& setting : comSettings) stdio = stdio || IsStdioSetting(setting);
  // Only an unset or "auto" console gives way to a line on stdio; one named explicitly is returned
  // unchanged, even when a COM port uses stdio.
  if (stdio && (doorConsole.empty() || EqualsIgnoringAsciiCase(doorConsole, "auto"))) {
    return "none";
  }
  return std::string(doorConsole);
}

LineSetting ParseLineSetting(std::string_view name, std::string_view setting,
                             std::string_view charset) {
  // Trimmed before the lambda below uses it by reference, so problem texts quote the setting
  // without its outer blanks.
  setting = Trimmed(setting);
  auto wrong = [&](std::string_view what) {
    return Problem(std::string(name) + "=\"" + Shown(setting) + "\" is wrong; " +
                   std::string(what));
  };
  if (setting.empty()) {
    return Problem(std::string(name) + " is not set; use " + std::string(kForms));
  }

  LineSetting parsed;
  std::optional<bool> utf8;
  // Walks the options from comma to comma. In "stdio,telnet,utf8" the commas are at 5 and 12: the
  // first pass takes 6 characters from 6, "telnet"; the second finds no further comma, so the
  // count is huge and substr stops at the end, giving "utf8". An empty option, as after a trailing
  // comma, is wrong, and of two character sets the last one counts. As any comma starts an option,
  // a path cannot contain one.
  for (std::size_t comma = setting.find(','), next = 0; comma != std::string_view::npos;
       comma = next) {
    next = setting.find(',', comma + 1);
    std::string_view option = Trimmed(setting.substr(comma + 1, next - comma - 1));
    if (EqualsIgnoringAsciiCase(option, "telnet")) {
      parsed.coding.telnet = true;
    } else if (std::optional<bool> named = Utf8Charset(option)) {
      utf8 = named;
    } else {
      return wrong(kOptions);
    }
  }
  // A setting that names no character set takes DOOR_CHARSET's; unset, code page 437.
  std::string_view fallback = Trimmed(charset);
  // DOOR_CHARSET is judged only when the setting names no character set itself, so a bad value
  // there does no harm to a setting ending in ",utf8". A word that is neither leaves `utf8` empty,
  // which the next line reports.
  if (!utf8) utf8 = fallback.empty() ? std::optional<bool>(false) : Utf8Charset(fallback);
  if (!utf8) return Problem("DOOR_CHARSET=\"" + Shown(fallback) + "\" is wrong; use utf8 or cp437");
  parsed.coding.utf8 = *utf8;

  std::string_view form = FormOf(setting);
  if (EqualsIgnoringAsciiCase(form, "stdio")) {
    parsed.form = LineSetting::Form::kStdio;
  } else if (StartsWithWord(form, "fd:")) {
    if (!ParseDescriptors(form.substr(3), parsed)) {
      return wrong("use fd:N or fd:IN:OUT with descriptor numbers");
    }
  } else if (StartsWithWord(form, "tcp:")) {
    if (!ParseTcp(form.substr(4), parsed)) return wrong("use tcp:HOST:PORT, PORT from 1 to 65535");
  } else if (StartsWithWord(form, "unix:")) {
    // "unix: /run/bbs.sock" is meant without the blank.
    if (!ParseUnix(Trimmed(form.substr(5)), parsed)) {
      return wrong("use unix:PATH, PATH of 1 to " + std::to_string(kMostUnixPath) + " bytes");
    }
  } else if (form.starts_with('/')) {
    // A device is known by its leading slash alone; whether it exists or is a terminal is not
    // checked here.
    parsed.form = LineSetting::Form::kDevice;
    parsed.path = form;
  } else {
    return wrong("use " + std::string(kForms));
  }
  return parsed;
}

std::unique_ptr<HostLine> OpenDropFileLine(std::string_view name, std::string_view setting,
                                           std::string& problem, std::string_view charset) {
  // The character set is the opening's question, after the descriptor's.
  const LineSetting parsed = ParseLineSetting(name, setting);
  // The checks run in this order because `in` and `out` hold digits only once the form is known to
  // be descriptors. A handle of -1 fails already in parsing, as "-" is no digit; a closed
  // descriptor fails in the last two tests. Both get the same advice.
  if (!parsed.problem.empty() || parsed.form != LineSetting::Form::kDescriptors ||
      !IsOpenDescriptor(DescriptorNumber(parsed.in)) ||
      !IsOpenDescriptor(DescriptorNumber(parsed.out))) {
    // Removes the "fd:" so that the problem shows the bare handle: "fd:-1" is shown as -1.
    std::string_view handle = Trimmed(setting);
    if (StartsWithWord(handle, "fd:")) handle.remove_prefix(3);
    problem = NoDescriptorProblem(name, handle);
    return nullptr;
  }
  // Parses the setting a second time, now with the character set, so a wrong DOOR_CHARSET is
  // reported from here. The longer name tells the sysop that the setting came from the drop file.
  return OpenHostLine(std::string(name) + " (from the drop file)", setting, problem, charset);
}

std::unique_ptr<HostLine> OpenHostLine(std::string_view name, std::string_view setting,
                                       std::string& problem, std::string_view charset) {
  LineSetting parsed = ParseLineSetting(name, setting, charset);
  // Also clears what an earlier call left in `problem`, so after a success it is empty.
  problem = parsed.problem;
  if (!problem.empty()) return nullptr;
  std::string reason;
  std::unique_ptr<HostLine> line;
  // Each opener returns null and gives its reason on failure; the reason gets the setting's name
  // in front below, so the openers need not know which COM port they serve.
  switch (parsed.form) {
    case LineSetting::Form::kDescriptors:
      line = OpenDescriptors(parsed, reason);
      break;
    case LineSetting::Form::kStdio:
      line = OpenStdioLine(parsed.coding, reason);
      break;
    case LineSetting::Form::kTcp:
      line = OpenTcpLine(parsed.host, parsed.port, parsed.coding, reason);
      break;
    case LineSetting::Form::kUnix:
      line = OpenUnixLine(parsed.path, parsed.coding, reason);
      break;
    case LineSetting::Form::kDevice:
      line = OpenSerialLine(parsed.path, parsed.coding, reason);
      break;
  }
  // The reason shows the setting's path or host cut short already.
  if (!line) problem = std::string(name) + ": " + ControlBytesShown(reason);
  return line;
}

}  // namespace quorvix
