/*
 * Turns the text of a recorded trace into runs and loads one run into the fake machine for the
 * door to go through again. The Reader goes over the text once, line by line: lines that start
 * with "# " give a run's facts and open a new run, other lines are its events, and BadTrace is
 * thrown at the first line it can't take. Event times are shifted on the way where equal
 * milliseconds would lose the recorded order. Replay then sets the clock before it schedules
 * input, since scheduled times are offsets from that moment. WhereTheyPart words the difference
 * between two byte strings for a failure message.
 */
#include "fakes/trace_replay.h"

#include <algorithm>
#include <cstdio>

#include "platform/text.h"

namespace quorvix::testing {

namespace {

// The words of a line, split at blanks; the last may be kept whole.
std::vector<std::string_view> Words(std::string_view line) {
  // The words are views into the line itself, not copies; Bytes relies on that to find a word's
  // place in the line. A line of blanks alone gives no words.
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    if (at >= line.size()) break;
    std::size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// What follows the first `count` words of the line, as written.
std::string_view After(std::string_view line, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t word = 0; word < count; ++word) {
    while (at < line.size() && line[at] == ' ') ++at;
    while (at < line.size() && line[at] != ' ') ++at;
  }
  // Further blanks belong to the value: "# argument  /N" after two words gives " /N" with its
  // leading blank. With nothing left the result is empty.
  if (at < line.size()) ++at;  // the one blank after the last word
  return line.substr(std::min(at, line.size()));
}

// Capitals only: a lower-case digit gives -1, which Bytes rejects.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Holds views into the text it was given, so that text must outlive it. Runs() moves the result
// out and is good for one call.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::vector<TraceRun> Runs() {
    while (NextLine()) {
      if (line_.empty()) continue;
      if (line_.starts_with("# trace of ")) {
        // The order kept by InOrder starts anew with each run. With these values the first input
        // comes at 1 ms at the earliest, even if it was stamped 0.
        lastSource_ = -1;
        lastMs_ = 0;
        sentSince_ = true;  // the first input comes after the start
      }
      if (line_.starts_with("# ")) {
        Fact();
      } else {
        Event();
      }
    }
    return std::move(runs_);
  }

 private:
  bool NextLine() {
    if (at_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', at_);
    if (end == std::string_view::npos) end = text_.size();
    line_ = text_.substr(at_, end - at_);
    // Past the end after a last line without a newline; the test at the top allows for that.
    at_ = end + 1;
    ++number_;
    return true;
  }

  [[noreturn]] void Fail(const std::string& why) const {
    throw BadTrace("trace line " + std::to_string(number_) + ": " + why + ": " +
                   std::string(line_));
  }

  TraceRun& Current() {
    // Facts and events belong to the run opened last, so one that comes before the first header
    // has nowhere to go.
    if (runs_.empty()) Fail("no \"# trace of\" line before it");
    return runs_.back();
  }

  void Fact() {
    constexpr std::string_view kBegin = "# trace of ";
    if (line_.starts_with(kBegin)) {
      runs_.emplace_back();
      runs_.back().program = std::string(line_.substr(kBegin.size()));
      return;
    }
    const std::vector<std::string_view> words = Words(line_);
    if (words.size() < 2) Fail("a fact without a name");
    const std::string_view name = words[1];
    const std::string_view value = After(line_, 2);
    TraceRun& run = Current();
    if (name == "argument") {
      run.arguments.emplace_back(value);
    } else if (name == "setting") {
      const std::size_t equals = value.find('=');
      if (equals == std::string_view::npos) Fail("a setting without '='");
      run.settings.emplace_back(std::string(value.substr(0, equals)),
                                std::string(value.substr(equals + 1)));
    } else if (name == "time") {
      unsigned hour = 0, minute = 0, second = 0, hundredths = 0;
      if (std::sscanf(std::string(value).c_str(), "%2u:%2u:%2u.%2u", &hour, &minute, &second,
                      &hundredths) != 4) {
        Fail("a time of day that is not HH:MM:SS.hh");
      }
      // 13:45:10.25 gives 49510 seconds, so 49510250 ms.
      run.startMs = ((hour * 60ull + minute) * 60 + second) * 1000 + hundredths * 10ull;
    } else if (name == "keyboard") {
      run.localKeyboard = value == "yes";
    } else {
      Fail("an unknown fact");
    }
  }

  // "COMn" for n from 1 to 4.
  TraceRun::Port& PortNamed(std::string_view word) {
    if (word.size() != 4 || !word.starts_with("COM") || word[3] < '1' || word[3] > '4') {
      Fail("no COM port");
    }
    return Current().ports[static_cast<std::size_t>(word[3] - '1')];
  }

  // The bytes of an rx, tx or key line from its first hex word on, checked
  // against the text shown after them.
  std::string Bytes(const std::vector<std::string_view>& words, std::size_t first) {
    std::string bytes;
    std::size_t w = first;
    for (; w < words.size() && !words[w].starts_with('|'); ++w) {
      const std::string_view hex = words[w];
      if (hex.size() != 2 || HexDigit(hex[0]) < 0 || HexDigit(hex[1]) < 0) Fail("not a hex byte");
      bytes += static_cast<char>(HexDigit(hex[0]) * 16 + HexDigit(hex[1]));
    }
    if (w == words.size() || bytes.empty()) Fail("no bytes, or no text after them");
    // The shown text may hold blanks, so Words may have split it. It is taken from the line again,
    // from the word with the opening bar to the line's end.
    const std::string_view shown =
        line_.substr(static_cast<std::size_t>(words[w].data() - line_.data()));
    // One character for each byte, plus the two bars: "41 42 |AB|" has 2 bytes and 4 characters.
    // Only the length and the bars are checked, not the characters between them.
    if (shown.size() != bytes.size() + 2 || !shown.ends_with('|')) {
      Fail("the text does not show the bytes");
    }
    return bytes;
  }

  // The fake machine's door spends no time between its waits, and its
  // clock counts milliseconds: what the host's door did within a
  // millisecond, the fake's does at one moment. So that the replay keeps
  // the trace's order, input (from a COM port, or the keyboard: source 0)
  // that follows what the door sent, or input from another source, comes a
  // millisecond after it at least; input that goes on from the same source
  // comes no sooner than the input before it.
  std::uint64_t InOrder(int source, std::uint64_t atMs) {
    const bool goesOn = source == lastSource_ && !sentSince_;
    // After a tx at 100, an rx from COM1 stamped 100 moves to 101. A second COM1 rx stamped 100
    // also gets 101, and a key stamped 101 then gets 102.
    atMs = std::max(atMs, goesOn ? lastMs_ : lastMs_ + 1);
    lastSource_ = source;
    lastMs_ = atMs;
    sentSince_ = false;
    return atMs;
  }
  // The door sent bytes: the caller's answer to them comes after them.
  void SentAt(std::uint64_t atMs) {
    lastMs_ = std::max(lastMs_, atMs);
    sentSince_ = true;
  }

  static void Add(std::vector<TraceRun::Timed>& timed, std::uint64_t atMs, std::string bytes) {
    // InOrder never goes back in time, so only the last entry can share this millisecond; its
    // bytes are joined in trace order.
    if (!timed.empty() && timed.back().atMs == atMs) {
      timed.back().bytes += bytes;
    } else {
      timed.push_back(TraceRun::Timed{atMs, std::move(bytes)});
    }
  }

  std::uint64_t Milliseconds(std::string_view stamp) {
    const std::size_t dot = stamp.find('.');
    // The dot and exactly six digits after it. With the dot left out, the digits count
    // microseconds: "12.345678" becomes 12345678, cut down to 12345 ms.
    if (dot == std::string_view::npos || stamp.size() - dot != 7) Fail("no time stamp");
    std::uint64_t us = 0;
    for (char c : stamp) {
      if (c == '.') continue;
      if (c < '0' || c > '9') Fail("no time stamp");
      us = us * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return us / 1000;
  }

  void Event() {
    const std::vector<std::string_view> words = Words(line_);
    if (words.size() < 2) Fail("an event without a kind");
    const std::uint64_t atMs = Milliseconds(words[0]);
    const std::string_view kind = words[1];
    TraceRun& run = Current();
    if (kind == "rx" || kind == "tx") {
      if (words.size() < 3) Fail("no COM port");
      TraceRun::Port& port = PortNamed(words[2]);
      std::string bytes = Bytes(words, 3);
      if (kind == "rx") {
        // PortNamed has checked the digit, so the source is 1 to 4 and can't be taken for the
        // keyboard's 0.
        Add(port.input, InOrder(words[2][3] - '0', atMs), std::move(bytes));
      } else {
        port.sent += bytes;
        SentAt(atMs);
      }
    } else if (kind == "key") {
      std::string bytes = Bytes(words, 2);
      Add(run.keys, InOrder(0, atMs), std::move(bytes));
    } else if (kind == "line") {
      if (words.size() < 4) Fail("a line event without its word");
      TraceRun::Port& port = PortNamed(words[2]);
      if (words[3] == "open") {
        port.opened = true;
      } else if (words[3] == "none") {
        port.problem = std::string(After(line_, 4));
      } else {
        Fail("a line neither open nor none");
      }
    } else if (kind == "carrier") {
      if (words.size() < 4) Fail("a carrier event without its word");
      TraceRun::Port& port = PortNamed(words[2]);
      // After what came and went before it, which it would take away.
      if (words[3] == "lost" && port.carrierLostMs == ScriptedLine::kNever) {
        // Only the first loss on a port counts. If the input before it was moved to 101, a loss
        // stamped 100 comes at 102.
        port.carrierLostMs = std::max(atMs, lastMs_ + 1);
      }
    } else if (kind == "socket") {
      if (words.size() < 4) Fail("a socket event without its answer");
      // An answer other than "yes" leaves the socket out of the list.
      if (words[3] == "yes") run.connectedSockets.emplace_back(words[2]);
    } else if (kind != "int" && kind != "irq" && kind != "in" && kind != "out" && kind != "full" &&
               kind != "drop" && kind != "cts" && kind != "errors" && kind != "speed") {
      // The kinds named above are known but leave nothing in the run; any other word fails.
      Fail("an unknown event");
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string_view line_;
  int number_ = 0;
  std::vector<TraceRun> runs_;
  int lastSource_ = -1;
  std::uint64_t lastMs_ = 0;
  bool sentSince_ = true;
};

}  // namespace

// The runs own their strings, so they may outlive the text.
std::vector<TraceRun> ReadTrace(std::string_view text) {
  return Reader(text).Runs();
}

std::array<ScriptedLine*, 4> Replay(const TraceRun& run, FakeMachine& machine) {
  machine.SetArguments(run.arguments);
  for (const auto& [name, value] : run.settings) {
    machine.SetEnv(name, value);
    constexpr std::string_view kDrive = "DOOR_DRIVE_";
    // Exactly one character may follow the prefix, and it is the drive letter: DOOR_DRIVE_C maps
    // C. The setting stays in the environment as well.
    if (name.size() == kDrive.size() + 1 && name.starts_with(kDrive) && !value.empty()) {
      machine.files().MapDrive(name.back(), value);
    }
  }
  const std::uint64_t seconds = run.startMs / 1000;
  // SetTime takes whole seconds, so the rest is advanced separately: 49510250 ms is 13:45:10 and
  // then 250 ms.
  machine.SetTime(static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                  static_cast<int>(seconds % 60));
  machine.AdvanceMs(run.startMs % 1000);
  machine.set_hasLocalKeyboard(run.localKeyboard);
  for (const std::string& socket : run.connectedSockets) machine.AddConnectedSocket(socket);
  // Read only once the clock stands at the trace's start, because input, carrier loss and keys are
  // all scheduled relative to it.
  const std::uint64_t start = machine.nowMs();
  std::array<ScriptedLine*, 4> lines{};
  for (int com = 1; com <= 4; ++com) {
    const TraceRun::Port& port = run.port(com);
    if (!port.opened) {
      if (!port.problem.empty()) machine.SetComLineProblem(com, port.problem);
      // The port's entry stays null, so check it before use.
      continue;
    }
    ScriptedLine& line = machine.WireLine(com);
    for (const TraceRun::Timed& input : port.input)
      line.PushInputAt(start + input.atMs, input.bytes);
    if (port.carrierLostMs != ScriptedLine::kNever) line.DropCarrierAt(start + port.carrierLostMs);
    lines[static_cast<std::size_t>(com - 1)] = &line;
  }
  for (const TraceRun::Timed& key : run.keys) machine.PushKeysAt(start + key.atMs, key.bytes);
  return lines;
}

}  // namespace quorvix::testing

namespace quorvix::testing {

std::string WhereTheyPart(std::string_view replayed, std::string_view recorded) {
  std::size_t at = 0;
  while (at < replayed.size() && at < recorded.size() && replayed[at] == recorded[at]) ++at;
  // If one string is the beginning of the other, they part at the shorter one's end, and the two
  // lengths in the message show it.
  if (at == replayed.size() && at == recorded.size()) return "the same bytes";
  auto around = [at](std::string_view bytes) {
    // Up to 40 bytes before the difference and 80 in all: a difference at 100 shows bytes 60 to
    // 139. The start is never beyond either string's end, so substr can't throw.
    const std::size_t from = at < 40 ? 0 : at - 40;
    return ControlBytesShown(bytes.substr(from, 80));
  };
  return "they part at byte " + std::to_string(at) + " of " + std::to_string(replayed.size()) +
         " (replayed) and " + std::to_string(recorded.size()) + " (recorded):\n  replayed " +
         around(replayed) + "\n  recorded " + around(recorded);
}

}  // namespace quorvix::testing
