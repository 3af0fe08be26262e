/*
 * Turns what passes through the machine into lines of text for a trace output, and wraps a line so
 * that its traffic is recorded on the way. Most event methods call Stamp first, add their fields
 * to one shared buffer and finish with EndLine, which flushes once the buffer is large enough. A
 * failed append stops the trace for good: later events add nothing, while the wrapped line goes on
 * working. The wrapper forwards each call to the real line and remembers carrier and
 * clear-to-send, so that repeated polls write only the changes.
 */
#include "platform/machine_trace.h"

#include <algorithm>
#include <utility>

#include "platform/text.h"

namespace quorvix {

namespace {

// The text is handed over once it holds this much, and at every wait.
constexpr std::size_t kBlock = 64 * 1024;
constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

MachineTrace::MachineTrace(TraceOutput& output, Clock clock)
    : output_(output), clock_(std::move(clock)) {
  // Stamps count from this reading, so the first events stand near zero whatever the clock's own
  // start is.
  origin_ = clock_();
  // EndLine tests the size only after a whole line is in, so the text can pass kBlock by a line;
  // the extra room usually spares a reallocation.
  text_.reserve(kBlock + 256);
}

MachineTrace::~MachineTrace() {
  Flush();
}

void MachineTrace::Flush() {
  if (text_.empty()) return;
  // Once stopped_ is set it stays set, and the text is cleared even after a failure, so a dead
  // output cannot make the buffer grow.
  if (!stopped_ && !output_.Append(text_)) stopped_ = true;
  text_.clear();
}

void MachineTrace::Begin(std::string_view program) {
  Fact("trace of", program);
}

// Facts carry no time; the leading "# " sets them apart from the stamped events.
void MachineTrace::Fact(std::string_view name, std::string_view value) {
  if (stopped_) return;
  text_ += "# ";
  text_ += name;
  text_ += ' ';
  text_ += ControlBytesShown(value);
  EndLine();
}

// Seconds with six decimals, right-aligned in twelve columns while the run
// is shorter than a day or so.
bool MachineTrace::Stamp() {
  if (stopped_) return false;
  const std::uint64_t now = clock_();
  // A clock that steps back behind the origin gives 0 instead of wrapping to a huge unsigned
  // number.
  const std::uint64_t us = now >= origin_ ? now - origin_ : 0;
  const std::string seconds = std::to_string(us / 1'000'000);
  // 1,234,567 microseconds give "1" here, padded with four spaces, and the line starts with "
  // 1.234567 ".
  if (seconds.size() < 5) text_.append(5 - seconds.size(), ' ');
  text_ += seconds;
  text_ += '.';
  std::uint64_t fraction = us % 1'000'000;
  char digits[6];
  // Filled from the last digit backwards so that leading zeros stay: 42 microseconds become
  // "000042".
  for (int i = 5; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  text_.append(digits, sizeof digits);
  text_ += ' ';
  return true;
}

// Writes exactly the given number of digits, highest first: 0x3F8 with 4 digits gives "03F8".
// Higher bits that do not fit are dropped.
void MachineTrace::Hex(std::uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    text_ += kHexDigits[(value >> shift) & 0xF];
  }
}

void MachineTrace::Com(int com) {
  text_ += "COM";
  text_ += std::to_string(com);
}

void MachineTrace::EndLine() {
  text_ += '\n';
  if (text_.size() >= kBlock) Flush();
}

void MachineTrace::RegisterSet(const Registers& r) {
  const std::pair<const char*, std::uint16_t> registers[] = {
      {"AX=", r.ax},  {" BX=", r.bx}, {" CX=", r.cx}, {" DX=", r.dx}, {" SI=", r.si},
      {" DI=", r.di}, {" BP=", r.bp}, {" DS=", r.ds}, {" ES=", r.es}, {" FL=", r.flags}};
  for (const auto& [name, value] : registers) {
    text_ += name;
    Hex(value, 4);
  }
}

void MachineTrace::InterruptCalled(std::uint8_t number, const Registers& in) {
  InterruptLine(number, " in  ", in);
}

void MachineTrace::InterruptAnswered(std::uint8_t number, const Registers& out) {
  InterruptLine(number, " out ", out);
}

void MachineTrace::InterruptLine(std::uint8_t number, std::string_view way, const Registers& r) {
  if (!Stamp()) return;
  text_ += "int ";
  Hex(number, 2);
  text_ += way;
  RegisterSet(r);
  EndLine();
}

void MachineTrace::HardwareInterrupt(std::uint8_t vector) {
  if (!Stamp()) return;
  text_ += "irq ";
  Hex(vector, 2);
  EndLine();
}

void MachineTrace::PortRead(std::uint16_t port, std::string_view name, std::uint8_t value) {
  PortAccess("in  ", port, name, value);
}

void MachineTrace::PortWritten(std::uint16_t port, std::string_view name, std::uint8_t value) {
  PortAccess("out ", port, name, value);
}

void MachineTrace::PortAccess(std::string_view kind, std::uint16_t port, std::string_view name,
                              std::uint8_t value) {
  if (!Stamp()) return;
  text_ += kind;
  Hex(port, 4);
  text_ += ' ';
  // A register without a name shows as "-", so that the value stays in the same field of the line.
  text_ += name.empty() ? std::string_view("-") : name;
  text_ += ' ';
  Hex(value, 2);
  EndLine();
}

void MachineTrace::LineEvent(std::string_view kind, int com, std::string_view rest) {
  if (!Stamp()) return;
  text_ += kind;
  text_ += ' ';
  Com(com);
  text_ += ' ';
  text_ += rest;
  EndLine();
}

void MachineTrace::LineOpened(int com) {
  LineEvent("line", com, "open");
}

// A problem may take several lines; the trace keeps it on one.
void MachineTrace::LineMissing(int com, std::string_view problem) {
  std::string rest = "none ";
  for (char c : problem) {
    // Where char is signed, a byte from 0x80 up would be negative and count as a control
    // character; the cast keeps it.
    const auto byte = static_cast<unsigned char>(c);
    rest += byte < 0x20 || byte == 0x7F ? ' ' : c;
  }
  LineEvent("line", com, rest);
}

void MachineTrace::Shown(std::span<const std::uint8_t> bytes) {
  text_ += '|';
  for (std::uint8_t byte : bytes) {
    text_ += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
  }
  text_ += '|';
}

// Splits a run into lines of at most kBytesPerLine, each with its own stamp. Empty input writes
// nothing, and com 0 leaves out the port name, as for local keys.
void MachineTrace::ByteLines(std::string_view kind, int com, std::span<const std::uint8_t> bytes) {
  for (std::size_t at = 0; at < bytes.size(); at += kBytesPerLine) {
    const std::span<const std::uint8_t> part =
        bytes.subspan(at, std::min(kBytesPerLine, bytes.size() - at));
    // Tested for each part, because the EndLine of the part before may have flushed, failed and
    // stopped the trace.
    if (!Stamp()) return;
    text_ += kind;
    text_ += ' ';
    if (com > 0) {
      Com(com);
      text_ += ' ';
    }
    for (std::uint8_t byte : part) {
      Hex(byte, 2);
      text_ += ' ';
    }
    Shown(part);
    EndLine();
  }
}

void MachineTrace::Received(int com, std::span<const std::uint8_t> bytes) {
  ByteLines("rx", com, bytes);
}

// Only the bytes the line took are listed. With 3 of 5 taken, a "tx" line shows three bytes and a
// "full" line says "took 3 of 5"; with none taken, only the "full" line appears. Without carrier
// just the offered count is written.
void MachineTrace::Sent(int com, std::span<const std::uint8_t> bytes, std::size_t taken,
                        bool carrier) {
  if (!carrier) {
    LineEvent("drop", com, std::to_string(bytes.size()) + " without carrier");
    return;
  }
  ByteLines("tx", com, bytes.first(std::min(taken, bytes.size())));
  if (taken < bytes.size()) {
    LineEvent("full", com, "took " + std::to_string(taken) + " of " + std::to_string(bytes.size()));
  }
}

void MachineTrace::CarrierChanged(int com, bool carrier) {
  LineEvent("carrier", com, carrier ? "back" : "lost");
}

void MachineTrace::ClearToSendChanged(int com, bool clear) {
  LineEvent("cts", com, clear ? "on" : "off");
}

void MachineTrace::LineErrors(int com, std::uint8_t bits) {
  // The array has no terminating zero, so its length must go along with it below.
  const char hex[] = {kHexDigits[bits >> 4], kHexDigits[bits & 0xF]};
  LineEvent("errors", com, std::string_view(hex, sizeof hex));
}

void MachineTrace::SpeedSet(int com, std::uint32_t bitsPerSecond) {
  LineEvent("speed", com, std::to_string(bitsPerSecond));
}

void MachineTrace::LocalKey(std::uint8_t key) {
  ByteLines("key", 0, std::span<const std::uint8_t>(&key, 1));
}

void MachineTrace::SocketLooked(std::string_view descriptor, bool connected) {
  if (!Stamp()) return;
  text_ += "socket ";
  text_ += ControlBytesShown(descriptor);
  text_ += connected ? " yes" : " no";
  EndLine();
}

// The starting states are read from the line itself, so a line that begins without carrier is not
// reported as having lost it.
TracedLine::TracedLine(Line& line, int com, MachineTrace& trace)
    : line_(line),
      com_(com),
      trace_(trace),
      carrier_(line.Carrier()),
      clearToSend_(line.ClearToSend()) {}

// A change is stamped when somebody looks, not when it happened. The remembered state is updated
// even in this const method, so each change is told once.
bool TracedLine::NoteCarrier() const {
  const bool carrier = line_.Carrier();
  if (carrier != carrier_) {
    carrier_ = carrier;
    trace_.CarrierChanged(com_, carrier);
  }
  return carrier;
}

std::size_t TracedLine::Receive(std::span<std::uint8_t> into) {
  const std::size_t got = line_.Receive(into);
  // Recorded before the carrier is looked at, so that the last bytes of a caller who hangs up
  // stand ahead of "carrier lost".
  if (got > 0) trace_.Received(com_, into.first(std::min(got, into.size())));
  NoteCarrier();
  return got;
}

std::size_t TracedLine::Send(std::span<const std::uint8_t> bytes) {
  // The state before the send decides whether the bytes count as dropped; the second look below
  // catches a carrier lost during the send.
  const bool carrier = NoteCarrier();
  const std::size_t taken = line_.Send(bytes);
  trace_.Sent(com_, bytes, taken, carrier);
  NoteCarrier();
  return taken;
}

bool TracedLine::Carrier() const {
  return NoteCarrier();
}

bool TracedLine::ClearToSend() const {
  const bool clear = line_.ClearToSend();
  if (clear != clearToSend_) {
    clearToSend_ = clear;
    trace_.ClearToSendChanged(com_, clear);
  }
  return clear;
}

std::uint8_t TracedLine::TakeErrors() {
  const std::uint8_t bits = line_.TakeErrors();
  // The bits taken are handed on to the caller unchanged; a poll that finds no error leaves no
  // line.
  if (bits != 0) trace_.LineErrors(com_, bits);
  return bits;
}

void TracedLine::SetSpeed(std::uint32_t bitsPerSecond) {
  trace_.SpeedSet(com_, bitsPerSecond);
  line_.SetSpeed(bitsPerSecond);
}

}  // namespace quorvix
