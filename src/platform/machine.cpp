#include "platform/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/machine_trace.h"
#include "platform/pc/pc_board.h"
#include "platform/pc/pc_services.h"

namespace quorvix {

namespace {

// A wait hands the buffers' output over again while any of it moves. The
// buffers are finite and only the program fills them, so this ends; the
// bound is a guard, and what is left then makes the wait watch the lines'
// room, so that it returns at once.
constexpr int kMostHandOverRounds = 256;

// A flag set for the rest of the scope; what it held before comes back at
// the end of the scope, also when an end of the program unwinds through it.
class FlagFor {
 public:
  FlagFor(bool& flag, bool value) : flag_(flag), before_(flag) { flag_ = value; }
  ~FlagFor() { flag_ = before_; }
  FlagFor(const FlagFor&) = delete;
  FlagFor& operator=(const FlagFor&) = delete;

 private:
  bool& flag_;
  bool before_;
};

}  // namespace

// The board is built and attached by the program's start, with its wiring.
Machine::Machine(HostFiles& hostFiles, HostDatabases& databases)
    : files_(hostFiles), databases_(databases) {
  InstallPcServices(*this);
}

Machine::~Machine() = default;

std::string Machine::ParamStr(int n) const {
  if (n < 1 || n > ParamCount()) return {};
  return arguments_[static_cast<std::size_t>(n - 1)];
}

void Machine::SetComLineDefault(int n, std::string setting) {
  if (n >= 1 && n <= static_cast<int>(comLineDefaults_.size())) {
    comLineDefaults_[static_cast<std::size_t>(n - 1)] = std::move(setting);
  }
}

const std::string& Machine::ComLineDefault(int n) const {
  static const std::string kNone;
  if (n < 1 || n > static_cast<int>(comLineDefaults_.size())) return kNone;
  return comLineDefaults_[static_cast<std::size_t>(n - 1)];
}

void Machine::Halt(std::uint8_t exitCode) {
  exitCode_ = exitCode;
  // A handler that ends the program itself only changes the code: this call
  // goes on with the handlers still in the chain, and the one that called it
  // never comes back.
  halting_ = true;
  while (exitProc_) {
    ExitProc handler = std::move(exitProc_);
    exitProc_ = nullptr;
    handler();
  }
  halting_ = false;
  // What the serial parts gathered for the caller leaves before the end.
  FlushLines();
  ++ends_;
  EndProcess(exitCode_);
  std::abort();  // EndProcess never comes back
}

void Machine::HaltOnSignal() {
  NoteEndingSignal();
  Halt(0);
}

void Machine::AddLineBuffers(LineBuffers* buffers) {
  if (buffers != nullptr &&
      std::find(lineBuffers_.begin(), lineBuffers_.end(), buffers) == lineBuffers_.end()) {
    lineBuffers_.push_back(buffers);
  }
}

void Machine::RemoveLineBuffers(LineBuffers* buffers) {
  std::erase(lineBuffers_, buffers);
}

bool Machine::OutputHeldFor(const Line& line) const {
  const Line& held = LineHandedOut(line);
  return std::any_of(lineBuffers_.begin(), lineBuffers_.end(),
                     [&held](const LineBuffers* b) { return b->HoldsOutputFor(held); });
}

bool Machine::InputHeld() const {
  return std::any_of(lineBuffers_.begin(), lineBuffers_.end(),
                     [](const LineBuffers* b) { return b->HoldsInput(); });
}

bool Machine::InputTakenFrom(const Line& line) const {
  const Line& held = LineHandedOut(line);
  return std::any_of(lineBuffers_.begin(), lineBuffers_.end(),
                     [&held](const LineBuffers* b) { return b->TakesInputFrom(held); });
}

// The interrupt window first in every round: the program's handlers fill
// the room the last hand-over made (a UART's wire from the driver's ring)
// and take in what came.
void Machine::HandOverRounds() {
  for (int round = 0; round < kMostHandOverRounds; ++round) {
    Relax();
    bool moved = false;
    for (LineBuffers* buffers : lineBuffers_) moved = buffers->HandOver() || moved;
    if (!moved) break;
  }
}

void Machine::FlushLines() {
  for (LineBuffers* buffers : lineBuffers_) buffers->BeforeWait();
  HandOverRounds();
}

void Machine::AfterWait() {
  for (LineBuffers* buffers : lineBuffers_) buffers->AfterWait();
  HandOverRounds();
}

bool Machine::PrepareWait() {
  ++waitsBegun_;
  FlushLines();
  // Before the machine may sleep, what the trace gathered goes out.
  if (trace_ != nullptr) trace_->Flush();
  return !(inIdleCall_ && InputHeld());
}

// Before anything moves: a wait's hand-over may bring in more input, which
// a program that has input to take must not be given yet.
void Machine::IdleCall() {
  if (InputHeld()) return;
  const FlagFor marked(inIdleCall_, true);
  WaitForInput(idleLimitMs_);
}

std::string Machine::HeldInputProblem() const {
  if (inIdleCall_ && InputHeld()) return "received bytes wait for the program at its idle call";
  return {};
}

void Machine::HardwareInterrupt(std::uint8_t vector) {
  const FlagFor off(interruptsEnabled_, false);
  if (trace_ != nullptr) [[unlikely]] {
    trace_->HardwareInterrupt(vector);
  }
  Registers registers;
  CallVector(vector, registers);
}

// Out of line, so that a vector call keeps few registers.
void Machine::FreeReplacedVectors() {
  replacedVectors_.clear();
}

void Machine::SetIntVec(std::uint8_t number, InterruptHandler handler) {
  if (vectorDepth_ > 0 && vectors_[number]) replacedVectors_.push_back(std::move(vectors_[number]));
  vectors_[number] = handler ? std::make_unique<InterruptHandler>(std::move(handler)) : nullptr;
}

InterruptHandler Machine::GetIntVec(std::uint8_t number) const {
  return vectors_[number] ? *vectors_[number] : InterruptHandler();
}

std::string Machine::LoadSerialResident(SerialResident configured) {
  if (board_ == nullptr) return "the PC has no serial board";
  return board_->LoadSerialResident(configured);
}

void IoDevice::WaitForChange(Machine& machine, std::uint32_t milliseconds) {
  machine.WaitForInput(milliseconds);
}

// A poll asked for during the delivery is for the next window.
void Machine::RunDelivery() {
  pollRequested_ = false;
  if (controller_ == nullptr) return;
  const FlagFor running(delivering_, true);
  controller_->Deliver(*this);
}

void Machine::WaitForDevice(std::uint16_t port, std::uint32_t milliseconds) {
  if (IoDevice* device = SearchSlot(port).device) {
    device->WaitForChange(*this, milliseconds);
  } else {
    WaitForInput(milliseconds);
  }
}

void Machine::EnableInterrupts() {
  interruptsEnabled_ = true;
  DeliverInterrupts();
}

void Machine::Relax() {
  DeliverInterrupts();
}

Machine::PortSlot Machine::SearchSlot(std::uint16_t port) const {
  for (const IoRange& range : ioRanges_) {
    if (port >= range.first && port <= range.last) return PortSlot{range.device, range.first};
  }
  return {};
}

Machine::PortSlot Machine::LookUpSlot(std::uint16_t port) const {
  return trace_ != nullptr ? PortSlot{tracedPorts_.get(), 0} : SearchSlot(port);
}

// Only the ports of the range change: a fresh machine attaches half a dozen
// devices, and every test and fuzz run makes one.
void Machine::RebuildPortTable(std::uint16_t firstPort, std::uint16_t lastPort) {
  const std::uint32_t last = std::min<std::uint32_t>(lastPort, kDirectPorts - 1);
  for (std::uint32_t port = firstPort; port <= last; ++port) {
    directPorts_[port] = LookUpSlot(static_cast<std::uint16_t>(port));
  }
}

Line* Machine::ComLine(int n) {
  if (n < 1 || n > kComPorts) return nullptr;
  ComSlot& slot = comLines_[static_cast<std::size_t>(n - 1)];
  if (!slot.tried) {
    slot.tried = true;
    slot.line = MakeComLine(n, slot.problem);
    if (trace_ != nullptr && slot.line) {
      slot.traced = std::make_unique<TracedLine>(*slot.line, n, *trace_);
      trace_->LineOpened(n);
    } else if (trace_ != nullptr) {
      trace_->LineMissing(n, slot.problem);
    }
  }
  return slot.traced ? slot.traced.get() : slot.line.get();
}

Line& Machine::LineBehind(Line& line) const {
  if (trace_ == nullptr) return line;
  for (const ComSlot& slot : comLines_) {
    if (slot.traced.get() == &line) return *slot.line;
  }
  return line;
}

const Line& Machine::LineHandedOut(const Line& line) const {
  if (trace_ == nullptr) return line;
  for (const ComSlot& slot : comLines_) {
    if (slot.line.get() == &line && slot.traced) return *slot.traced;
  }
  return line;
}

// The traced ports' device is called with the port itself (its range
// starts at 0) and finds the port's own device.
class Machine::TracedPorts final : public IoDevice {
 public:
  explicit TracedPorts(Machine& machine) : machine_(machine) {}
  std::uint8_t Read(std::uint16_t port) override { return machine_.TracedRead(port); }
  void Write(std::uint16_t port, std::uint8_t value) override { machine_.TracedWrite(port, value); }

 private:
  Machine& machine_;
};

void Machine::StartTrace(MachineTrace& trace) {
  trace_ = &trace;
  if (!tracedPorts_) tracedPorts_ = std::make_unique<TracedPorts>(*this);
  RebuildPortTable(0, kDirectPorts - 1);
  for (int n = 1; n <= ParamCount(); ++n) trace.Fact("argument", ParamStr(n));
  const TimeOfDay now = GetTime();
  char time[32];
  std::snprintf(time, sizeof time, "%02u:%02u:%02u.%02u", unsigned{now.hour}, unsigned{now.minute},
                unsigned{now.second}, unsigned{now.hundredths});
  trace.Fact("time", time);
  trace.Fact("keyboard", HasLocalKeyboard() ? "yes" : "no");
}

// Only INT 14h is written down: the door's other calls (the screen, DOS)
// are the same in every session.
void Machine::TracedIntr(std::uint8_t number, Registers& registers) {
  if (number == kSerialInterrupt) trace_->InterruptCalled(number, registers);
  InterruptIssued(number, registers);
  CallVector(number, registers);
  if (number == kSerialInterrupt) trace_->InterruptAnswered(number, registers);
}

// The register is named before the access: a write may change what the
// port reaches (a UART's divisor latch).
std::uint8_t Machine::TracedRead(std::uint16_t port) {
  const PortSlot slot = SearchSlot(port);
  const auto offset = static_cast<std::uint16_t>(port - slot.first);
  const std::string_view name =
      slot.device != nullptr ? slot.device->RegisterName(offset, false) : "";
  const std::uint8_t value = slot.device != nullptr ? slot.device->Read(offset) : 0xFF;
  trace_->PortRead(port, name, value);
  return value;
}

void Machine::TracedWrite(std::uint16_t port, std::uint8_t value) {
  const PortSlot slot = SearchSlot(port);
  const auto offset = static_cast<std::uint16_t>(port - slot.first);
  trace_->PortWritten(port, slot.device != nullptr ? slot.device->RegisterName(offset, true) : "",
                      value);
  if (slot.device != nullptr) slot.device->Write(offset, value);
}

void Machine::TraceLocalKey(std::uint8_t key) {
  trace_->LocalKey(key);
}

std::string Machine::ComLineProblem(int n) {
  if (n < 1 || n > kComPorts) return "there is no COM port " + std::to_string(n) + " (1 to 4)";
  ComLine(n);
  return comLines_[static_cast<std::size_t>(n - 1)].problem;
}

std::unique_ptr<Line> Machine::MakeComLine(int n, std::string& problem) {
  problem = "nothing is wired behind COM" + std::to_string(n);
  return nullptr;
}

bool Machine::AttachIoDevice(std::uint16_t firstPort, std::uint16_t lastPort, IoDevice* device) {
  if (device == nullptr || lastPort < firstPort) return false;
  const bool overlaps = std::any_of(ioRanges_.begin(), ioRanges_.end(), [&](const IoRange& r) {
    return firstPort <= r.last && r.first <= lastPort;
  });
  if (overlaps) return false;
  ioRanges_.push_back(IoRange{firstPort, lastPort, device});
  RebuildPortTable(firstPort, lastPort);
  return true;
}

void Machine::DetachIoDevice(IoDevice* device) {
  std::vector<IoRange> gone;
  for (const IoRange& range : ioRanges_) {
    if (range.device == device) gone.push_back(range);
  }
  std::erase_if(ioRanges_, [device](const IoRange& r) { return r.device == device; });
  for (const IoRange& range : gone) RebuildPortTable(range.first, range.last);
}

}  // namespace quorvix
