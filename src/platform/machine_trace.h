// A record of what crossed the machine's edge during a run, for a sysop to
// send in when something goes wrong (DOOR_TRACE): every INT 14h call with its
// registers in and out, every I/O port access with the register's name, each
// hardware interrupt taken, the bytes each caller's line gave and took (in hex
// and as text), what became of its carrier, and the sysop's keys. Every line
// starts with the time since the trace began, in seconds.
//
// It holds what a replay of the session's line needs: the start (arguments,
// settings, the time of day, whether there was a local keyboard), the caller's
// bytes and the sysop's keys at the moment the door took them, and a lost
// carrier. tests/fakes/trace_replay.h turns a trace back into a script of the
// fake machine.
//
// The lines look like this (one event each; a block of bytes takes a line per
// sixteen of them):
//
//   # trace of quorvix 0.1
//   # argument /srv/bbs/
//   # setting DOOR_COM1=fd:5
//   # time 13:45:07.25
//   # keyboard yes
//       0.000412 line COM1 open
//       0.000530 int 14 in  AX=0400 BX=0000 CX=0000 DX=0000 SI=0000 DI=0000 BP=0000 DS=0000 ...
//       0.000544 int 14 out AX=1954 BX=1B05 CX=0000 DX=0000 SI=0000 DI=0000 BP=0000 DS=0000 ...
//       0.000601 out 03FB UART.LCR 83
//       0.000620 irq 0C
//       1.250007 rx COM1 1B 5B 41 |.[A|
//       1.250311 tx COM1 48 65 6C 6C 6F |Hello|
//       1.250400 full COM1 took 5 of 4096
//       2.000000 carrier COM1 lost
//       3.141592 key 59 |Y|
//
// The text is gathered and handed to its output in blocks: at every wait of
// the machine, when it has grown past a block, and at the end. An output that
// fails stops the trace there; the run goes on as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/line.h"
#include "platform/registers.h"

namespace quorvix {

// Where a trace's text goes: a file of the host, a string in the tests.
class TraceOutput {
 public:
  virtual ~TraceOutput() = default;
  // Appends the text whole; false when it could not (the trace then stops).
  virtual bool Append(std::string_view text) = 0;
};

class MachineTrace {
 public:
  // Microseconds on a clock that never goes back; the trace's times count
  // from its reading when the trace is made.
  using Clock = std::function<std::uint64_t()>;
  // Bytes per rx or tx line.
  static constexpr std::size_t kBytesPerLine = 16;

  MachineTrace(TraceOutput& output, Clock clock);
  ~MachineTrace();
  MachineTrace(const MachineTrace&) = delete;
  MachineTrace& operator=(const MachineTrace&) = delete;

  // --- The start --------------------------------------------------------------
  // The first line of a run's trace: a file may hold several runs.
  void Begin(std::string_view program);
  // A fact of the start, "# name value" (the value is shown as it is, its
  // control bytes as '?').
  void Fact(std::string_view name, std::string_view value);

  // --- Events -------------------------------------------------------------------
  void InterruptCalled(std::uint8_t number, const Registers& in);
  void InterruptAnswered(std::uint8_t number, const Registers& out);
  void HardwareInterrupt(std::uint8_t vector);
  // The register's name, or empty where no device answers.
  void PortRead(std::uint16_t port, std::string_view name, std::uint8_t value);
  void PortWritten(std::uint16_t port, std::string_view name, std::uint8_t value);
  // COM port n (1 to 4) got its line, or has none and why.
  void LineOpened(int com);
  void LineMissing(int com, std::string_view problem);
  void Received(int com, std::span<const std::uint8_t> bytes);
  // The bytes offered, how many the line took, and whether it had its carrier
  // (without one it drops them).
  void Sent(int com, std::span<const std::uint8_t> bytes, std::size_t taken, bool carrier);
  void CarrierChanged(int com, bool carrier);
  void ClearToSendChanged(int com, bool clear);
  void LineErrors(int com, std::uint8_t bits);
  void SpeedSet(int com, std::uint32_t bitsPerSecond);
  void LocalKey(std::uint8_t key);
  // Whether a drop file's handle named a caller's socket the door was given.
  void SocketLooked(std::string_view descriptor, bool connected);

  // Hands what was gathered to the output.
  void Flush();
  // The output failed: nothing more is gathered.
  bool stopped() const { return stopped_; }

 private:
  // Starts an event's line with its time; false once the trace has stopped.
  bool Stamp();
  void Hex(std::uint32_t value, int digits);
  void Com(int com);
  void RegisterSet(const Registers& r);
  void InterruptLine(std::uint8_t number, std::string_view way, const Registers& r);
  // "KIND COMn REST"
  void LineEvent(std::string_view kind, int com, std::string_view rest);
  void PortAccess(std::string_view kind, std::uint16_t port, std::string_view name,
                  std::uint8_t value);
  // kBytesPerLine bytes at most a line, each line stamped with the kind.
  void ByteLines(std::string_view kind, int com, std::span<const std::uint8_t> bytes);
  void Shown(std::span<const std::uint8_t> bytes);
  void EndLine();

  TraceOutput& output_;
  Clock clock_;
  std::uint64_t origin_ = 0;
  std::string text_;
  bool stopped_ = false;
};

// The line the serial parts are handed in place of a COM port's own while a
// trace runs: it passes everything on to that line and tells the trace what
// went through.
class TracedLine final : public Line {
 public:
  TracedLine(Line& line, int com, MachineTrace& trace);

  Line& line() const { return line_; }

  std::size_t Receive(std::span<std::uint8_t> into) override;
  std::size_t Send(std::span<const std::uint8_t> bytes) override;
  bool Carrier() const override;
  bool ClearToSend() const override;
  bool MayHaveInput() const override { return line_.MayHaveInput(); }
  std::uint8_t TakeErrors() override;
  void SetSpeed(std::uint32_t bitsPerSecond) override;

 private:
  // The carrier as the line knows it now, told to the trace when it changed.
  bool NoteCarrier() const;

  Line& line_;
  int com_;
  MachineTrace& trace_;
  mutable bool carrier_;
  mutable bool clearToSend_;
};

}  // namespace quorvix
