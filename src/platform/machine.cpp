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

}  // namespace

Machine::Machine(HostFiles& hostFiles, HostDatabases& databases)
    : files_(hostFiles), databases_(databases) {
  InstallPcServices(*this);
  board_ = std::make_unique<PcBoard>(*this);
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
  FlushLines();
  // Before the machine may sleep, what the trace gathered goes out.
  if (trace_ != nullptr) trace_->Flush();
  return !(inIdleCall_ && InputHeld());
}

// Before anything moves: a wait's hand-over may bring in more input, which
// a program that has input to take must not be given yet.
void Machine::IdleCall() {
  if (InputHeld()) return;
  struct InIdleCall {
    explicit InIdleCall(bool& flag) : flag_(flag) { flag_ = true; }
    ~InIdleCall() { flag_ = false; }
    InIdleCall(const InIdleCall&) = delete;
    InIdleCall& operator=(const InIdleCall&) = delete;
    bool& flag_;
  } marked(inIdleCall_);
  WaitForInput(idleLimitMs_);
}

std::string Machine::HeldInputProblem() const {
  if (inIdleCall_ && InputHeld()) return "received bytes wait for the program at its idle call";
  return {};
}

void Machine::HardwareInterrupt(std::uint8_t vector) {
  const bool wereEnabled = interruptsEnabled_;
  interruptsEnabled_ = false;
  if (trace_ != nullptr) [[unlikely]] {
    trace_->HardwareInterrupt(vector);
  }
  Registers registers;
  CallVector(vector, registers);
  interruptsEnabled_ = wereEnabled;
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
  return board_->LoadSerialResident(configured);
}

void IoDevice::WaitForChange(Machine& machine, std::uint32_t milliseconds) {
  machine.WaitForInput(milliseconds);
}

// A poll asked for during the delivery is for the next window.
void Machine::RunDelivery() {
  pollRequested_ = false;
  if (!deliver_) return;
  delivering_ = true;
  deliver_();
  delivering_ = false;
}

void Machine::WaitForDevice(std::uint16_t port, std::uint32_t milliseconds) {
  if (IoDevice* device = DeviceAt(port)) {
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

// The device attached last answers: a test's stand-in covers the board's own.
IoDevice* Machine::SearchDevice(std::uint16_t port) const {
  for (auto range = ioRanges_.rbegin(); range != ioRanges_.rend(); ++range) {
    if (port >= range->first && port <= range->last) return range->device;
  }
  return nullptr;
}

// Only the ports of the range change: a fresh machine attaches half a dozen
// devices, and every test and fuzz run makes one.
void Machine::RebuildPortTable(std::uint16_t firstPort, std::uint16_t lastPort) {
  const std::uint32_t last = std::min<std::uint32_t>(lastPort, kDirectPorts - 1);
  for (std::uint32_t port = firstPort; port <= last; ++port) {
    directPorts_[port] = SearchDevice(static_cast<std::uint16_t>(port));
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

void Machine::StartTrace(MachineTrace& trace) {
  trace_ = &trace;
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
std::uint8_t Machine::TracedPortIn(std::uint16_t port) {
  IoDevice* device = DeviceAt(port);
  const std::string_view name = device != nullptr ? device->RegisterName(port, false) : "";
  const std::uint8_t value = device != nullptr ? device->Read(port) : 0xFF;
  trace_->PortRead(port, name, value);
  DeliverInterrupts();
  return value;
}

void Machine::TracedPortOut(std::uint16_t port, std::uint8_t value) {
  IoDevice* device = DeviceAt(port);
  trace_->PortWritten(port, device != nullptr ? device->RegisterName(port, true) : "", value);
  if (device != nullptr) device->Write(port, value);
  DeliverInterrupts();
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

void Machine::AttachIoDevice(std::uint16_t firstPort, std::uint16_t lastPort, IoDevice* device) {
  ioRanges_.push_back(IoRange{firstPort, lastPort, device});
  RebuildPortTable(firstPort, lastPort);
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
