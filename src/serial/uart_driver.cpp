#include "serial/uart_driver.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/time_of_day.h"

namespace quorvix {

namespace {

using uart::Ier;
using uart::Iir;
using uart::Lcr;
using uart::Lsr;
using uart::Mcr;
using uart::Msr;

// Received data, line status and modem status; the transmit interrupt stays off.
constexpr std::uint8_t kIerOpen = Ier::kReceived | Ier::kLineStatus | Ier::kModemStatus;
constexpr std::uint8_t kMcrOn = Mcr::kDtr | Mcr::kRts | Mcr::kOut2;

constexpr std::int32_t kSlowest = 300;
constexpr std::int32_t kFastest = 115200;

// One pass of a wait blocks at most this long when nothing wakes it.
constexpr std::uint32_t kWaitSliceMs = 100;
// While the program ends, a wait gives up after this long without progress.
constexpr std::uint32_t kEndStallMs = 2000;

// IRQ lines: 0 to 7 on the master, 8 to 15 on the slave; no others exist.
bool IrqExists(std::uint8_t irq) {
  return irq < pic::kLines;
}

bool OnSlave(std::uint8_t irq) {
  return irq >= pic::kLinesPerController;
}

std::uint8_t IrqVector(std::uint8_t irq) {
  return static_cast<std::uint8_t>(OnSlave(irq)
                                       ? pic::kSlaveVectors + irq - pic::kLinesPerController
                                       : pic::kMasterVectors + irq);
}

std::uint8_t IrqMaskBit(std::uint8_t irq) {
  return static_cast<std::uint8_t>(1u << (irq % pic::kLinesPerController));
}

// The handler as it sits on a vector, so that an open can tell it from
// whatever was there before.
struct UartHandler {
  UartDriver* driver;
  void operator()(Registers& /*registers*/) const { driver->UartInterrupt(); }
};

void ClearMaskBit(Machine& machine, std::uint16_t maskPort, std::uint8_t bit) {
  machine.PortOut(maskPort, static_cast<std::uint8_t>(machine.PortIn(maskPort) & ~bit));
  machine.PortIn(maskPort);  // read back
}

void SetMaskBit(Machine& machine, std::uint16_t maskPort, std::uint8_t bit) {
  machine.PortOut(maskPort, static_cast<std::uint8_t>(machine.PortIn(maskPort) | bit));
}

// The line control value: parity by letter (any other letter: none), two
// stop bits or one, and the word length (any other number of data bits: 8).
std::uint8_t LineControl(std::uint8_t dataBits, char parity, std::uint8_t stopBits) {
  std::uint8_t value = Lcr::kNoParity;
  switch (UpperAscii(parity)) {
    case 'E':
      value = Lcr::kEvenParity;
      break;
    case 'O':
      value = Lcr::kOddParity;
      break;
    case 'M':
      value = Lcr::kMarkParity;
      break;
    case 'S':
      value = Lcr::kSpaceParity;
      break;
    default:
      break;
  }
  if (stopBits == 2) value |= Lcr::kTwoStopBits;
  const std::uint8_t length = dataBits >= 5 && dataBits <= 8
                                  ? static_cast<std::uint8_t>(Lcr::kFiveBits + dataBits - 5)
                                  : Lcr::kEightBits;
  return static_cast<std::uint8_t>(value | length);
}

void AppendHex(Text255& text, std::uint16_t value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  bool started = false;
  for (int shift = 12; shift >= 0; shift -= 4) {
    const unsigned digit = (value >> shift) & 0x0F;
    if (digit != 0 || started || shift == 0) {
      text.Append(kDigits[digit]);
      started = true;
    }
  }
}

// IRR of both controllers, the slave's in the high byte.
std::uint16_t Requests(Machine& machine) {
  machine.PortOut(pic::kMasterCommand, pic::Command::kReadIrr);
  const std::uint8_t master = machine.PortIn(pic::kMasterCommand);
  machine.PortOut(pic::kSlaveCommand, pic::Command::kReadIrr);
  const std::uint8_t slave = machine.PortIn(pic::kSlaveCommand);
  return static_cast<std::uint16_t>(master | (slave << 8));
}

constexpr int kNoIrqSeen = -1;
constexpr int kCannotTell = -2;

// Which IRQ line the UART raises: its THR-empty interrupt is switched on and
// off again (OUT2 on meanwhile), and the request that came and went with it
// is the UART's. Interrupts are disabled; every register is put back.
int IrqOfUart(Machine& machine, std::uint16_t base) {
  const auto reg = [base](std::uint16_t offset) {
    return static_cast<std::uint16_t>(base + offset);
  };
  const std::uint8_t lcr = machine.PortIn(reg(uart::kLineControl));
  machine.PortOut(reg(uart::kLineControl), static_cast<std::uint8_t>(lcr & ~Lcr::kDivisorLatch));
  const std::uint8_t ier = machine.PortIn(reg(uart::kInterruptEnable));
  const std::uint8_t mcr = machine.PortIn(reg(uart::kModemControl));
  int irq = kCannotTell;
  if ((machine.PortIn(reg(uart::kLineStatus)) & Lsr::kThrEmpty) != 0) {
    machine.PortOut(reg(uart::kInterruptEnable), 0);
    machine.PortOut(reg(uart::kModemControl), static_cast<std::uint8_t>(mcr | Mcr::kOut2));
    const std::uint16_t before = Requests(machine);
    machine.PortOut(reg(uart::kInterruptEnable), Ier::kTransmitEmpty);
    const std::uint16_t during = Requests(machine);
    machine.PortOut(reg(uart::kInterruptEnable), 0);
    const std::uint16_t after = Requests(machine);
    machine.PortIn(reg(uart::kInterruptId));
    auto ours = static_cast<std::uint16_t>(during & ~before & ~after);
    if ((ours & 0xFF00) != 0) ours = static_cast<std::uint16_t>(ours & ~pic::kCascadeBit);
    irq = kNoIrqSeen;
    for (int line = 0; line < pic::kLines; ++line) {
      if ((ours >> line) & 1) {
        irq = line;
        break;
      }
    }
    machine.PortOut(reg(uart::kModemControl), mcr);
    machine.PortOut(reg(uart::kInterruptEnable), ier);
  }
  machine.PortOut(reg(uart::kLineControl), lcr);
  return irq;
}

}  // namespace

UartDriver::UartDriver(Machine& machine, const SerialSettings& settings)
    : machine_(machine), settings_(settings) {
  UartInit();
  machine_.AddLineBuffers(this);
}

UartDriver::~UartDriver() {
  machine_.RemoveLineBuffers(this);
}

bool UartDriver::HoldsInput() const {
  return std::any_of(uartPorts_.begin(), uartPorts_.end(),
                     [](const UartPort& p) { return p.open && !p.receive.empty(); });
}

void UartDriver::UartInit() {
  uartBase_ = {};
  uartIrq_ = {};
  uartPorts_ = {};
  savedIer_ = 0;
  savedVectors_ = {};
  onSlavePic_ = false;
}

bool UartDriver::IsOurHandler(const InterruptHandler& handler) const {
  const UartHandler* ours = handler.target<UartHandler>();
  return ours != nullptr && ours->driver == this;
}

// Reads the registers whose reading clears a pending condition.
void UartDriver::ReadStatusRegisters(std::uint8_t port) {
  In(port, uart::kModemStatus);
  In(port, uart::kLineStatus);
  In(port, uart::kData);
  In(port, uart::kInterruptId);
}

// Writes IER without the transmit bit and at once back, so that a THR-empty
// condition still pending raises the interrupt line again.
void UartDriver::RearmTransmit(std::uint8_t port) {
  const std::uint8_t value = In(port, uart::kInterruptEnable);
  Out(port, uart::kInterruptEnable, static_cast<std::uint8_t>(value & ~Ier::kTransmitEmpty));
  Out(port, uart::kInterruptEnable, value);
}

void UartDriver::ServeModemStatus(std::uint8_t port) {
  In(port, uart::kModemStatus);
  std::uint8_t value = In(port, uart::kInterruptEnable);
  if (Record(port).transmit.empty()) {
    value = static_cast<std::uint8_t>(value & ~Ier::kTransmitEmpty);
  } else {
    value = static_cast<std::uint8_t>(value | Ier::kTransmitEmpty);
  }
  Out(port, uart::kInterruptEnable, value);
}

void UartDriver::ServeReceived(std::uint8_t port) {
  UartRing& ring = Record(port).receive;
  const std::uint8_t b = In(port, uart::kData);
  if (!ring.full()) ring.Store(b);  // a full ring drops the byte
  RearmTransmit(port);
}

void UartDriver::ServeTransmitEmpty(std::uint8_t port) {
  UartRing& ring = Record(port).transmit;
  if (!ring.empty()) Out(port, uart::kData, ring.Take());
  ServeModemStatus(port);
}

void UartDriver::ServeLineStatus(std::uint8_t port) {
  In(port, uart::kLineStatus);
  RearmTransmit(port);
}

// Serves one pending interrupt of the port. A FIFO that an earlier program
// left enabled sets bits 6 and 7, and reports received data below its
// trigger level as a character time-out (0Ch): both are taken as received
// data, one byte per pass, and the scan comes back to the port while its
// FIFO holds more, so every byte is taken and the handler ends. Values no
// UART gives (08h, 0Ah, 0Eh) clear every source: line status, a waiting
// byte, modem status.
void UartDriver::Serve(std::uint8_t port, std::uint8_t iir) {
  std::uint8_t source = iir & Iir::kSource;
  if (source == Iir::kTimeOut) source = Iir::kReceived;
  switch (source) {
    case Iir::kReceived:
      ServeReceived(port);
      break;
    case Iir::kTransmitEmpty:
      ServeTransmitEmpty(port);
      break;
    case Iir::kModemStatus:
      ServeModemStatus(port);
      break;
    case Iir::kLineStatus:
      ServeLineStatus(port);
      break;
    default:
      ServeLineStatus(port);
      if ((In(port, uart::kLineStatus) & Lsr::kDataReady) != 0) ServeReceived(port);
      ServeModemStatus(port);
      break;
  }
}

// The end-of-interrupt command to the master, and to the slave as well for
// a port on it.
void UartDriver::EndInterrupt() {
  machine_.PortOut(pic::kMasterCommand, pic::Command::kEndOfInterrupt);
  if (onSlavePic_) machine_.PortOut(pic::kSlaveCommand, pic::Command::kEndOfInterrupt);
}

bool UartDriver::UartOpen(std::uint8_t port, std::uint16_t receiveSize,
                          std::uint16_t transmitSize) {
  onSlavePic_ = false;
  if (!ValidPort(port) || Record(port).open) return false;
  const InterruptsOff off(machine_);

  savedIer_ = In(port, uart::kInterruptEnable);
  Out(port, uart::kInterruptEnable, kIerOpen);
  ReadStatusRegisters(port);

  const std::uint8_t irq = uartIrq_[Index(port)];
  if (OnSlave(irq)) onSlavePic_ = true;
  // An IRQ above 15 names no line: nothing is hooked, no interrupt comes.
  if (IrqExists(irq)) {
    const std::uint8_t vector = IrqVector(irq);
    InterruptHandler inPlace = machine_.GetIntVec(vector);
    // Hooked only when the handler is not in place already, so that a second
    // port on the line keeps the first one's saved vector, and a port opened
    // again after a close hooks its line again.
    if (!IsOurHandler(inPlace)) {
      savedVectors_[irq] = std::move(inPlace);
      machine_.SetIntVec(vector, UartHandler{this});
      if (OnSlave(irq)) {
        ClearMaskBit(machine_, pic::kMasterMask, pic::kCascadeBit);
        ClearMaskBit(machine_, pic::kSlaveMask, IrqMaskBit(irq));
      } else {
        ClearMaskBit(machine_, pic::kMasterMask, IrqMaskBit(irq));
      }
    }
  }

  Out(port, uart::kModemControl, kMcrOn);

  UartPort& p = Record(port);
  p.receive.Allocate(receiveSize);
  p.transmit.Allocate(transmitSize);
  p.open = true;
  return true;
}

void UartDriver::UartSetParams(std::uint8_t port, std::int32_t speed, std::uint8_t dataBits,
                               char parity, std::uint8_t stopBits) {
  if (!IsOpen(port)) return;
  const InterruptsOff off(machine_);

  const std::int32_t limited = std::clamp(speed, kSlowest, kFastest);
  const auto divisor = static_cast<std::uint16_t>(
      std::floor(static_cast<double>(uart::kClock) / static_cast<double>(limited) + 0.5));
  const std::uint8_t lineControl = LineControl(dataBits, parity, stopBits);

  In(port, uart::kLineStatus);
  In(port, uart::kData);
  Out(port, uart::kLineControl, lineControl);
  Out(port, uart::kLineControl,
      static_cast<std::uint8_t>(In(port, uart::kLineControl) | Lcr::kDivisorLatch));
  Out(port, uart::kData, static_cast<std::uint8_t>(divisor & 0xFF));
  Out(port, uart::kInterruptEnable, static_cast<std::uint8_t>(divisor >> 8));
  Out(port, uart::kLineControl,
      static_cast<std::uint8_t>(In(port, uart::kLineControl) & ~Lcr::kDivisorLatch));
  ReadStatusRegisters(port);
  Out(port, uart::kModemControl, kMcrOn);

  UartPurge(port, 'B');  // leaves interrupts enabled

  EndInterrupt();
}

void UartDriver::UartPurge(std::uint8_t port, char selector) {
  if (!IsOpen(port)) return;
  const InterruptsOff off(machine_);
  UartPort& p = Record(port);
  const char which = UpperAscii(selector);
  if (which == 'I' || which == 'B') {
    p.receive.Clear();
    ReadStatusRegisters(port);
  }
  if (which == 'O' || which == 'B') {
    p.transmit.Clear();
    In(port, uart::kInterruptId);
    In(port, uart::kModemStatus);
    In(port, uart::kLineStatus);
  }
}

std::uint16_t UartDriver::UartReceiveRoom(std::uint8_t port) const {
  if (!IsOpen(port)) return 0;
  return uartPorts_[Index(port)].receive.Room();
}

void UartDriver::UartWaitForClear(std::uint8_t port) {
  if (!IsOpen(port)) return;
  Wait wait(*this, port);
  for (;;) {
    machine_.Relax();  // the handler's chance before the test
    if (Record(port).transmit.empty() &&
        (In(port, uart::kInterruptEnable) & Ier::kTransmitEmpty) == 0) {
      return;
    }
    if (!wait.Pass()) return;
  }
}

std::uint8_t UartDriver::UartReadByte(std::uint8_t port) {
  // A closed port has no ring to take from.
  if (!IsOpen(port)) return 0;
  const InterruptsOff off(machine_);
  UartRing& ring = Record(port).receive;
  return ring.empty() ? 0 : ring.Take();
}

void UartDriver::UartWriteByte(std::uint8_t port, std::uint8_t b) {
  // A closed port has no ring to store into: the byte goes nowhere.
  if (!IsOpen(port)) return;
  UartRing& ring = Record(port).transmit;
  if (ring.full()) {
    Wait wait(*this, port);
    for (;;) {
      machine_.Relax();  // the handler's chance before the test
      if (!ring.full()) break;
      if (!wait.Pass()) return;  // the end cannot wait: dropped
    }
  }
  const InterruptsOff off(machine_);
  ring.Store(b);
  Out(port, uart::kInterruptEnable,
      static_cast<std::uint8_t>(In(port, uart::kInterruptEnable) | Ier::kTransmitEmpty));
}

bool UartDriver::UartCtsLow(std::uint8_t port) {
  if (!ValidPort(port)) return false;
  return (In(port, uart::kModemStatus) & Msr::kCts) == 0;
}

bool UartDriver::UartTransmitterBusy(std::uint8_t port) {
  if (!ValidPort(port)) return false;
  return (In(port, uart::kLineStatus) & Lsr::kThrEmpty) == 0;
}

bool UartDriver::UartCarrier(std::uint8_t port) {
  if (!ValidPort(port)) return false;
  return (In(port, uart::kModemStatus) & Msr::kDcd) != 0;
}

void UartDriver::UartClose(std::uint8_t port) {
  if (!IsOpen(port)) return;
  const InterruptsOff off(machine_);
  Out(port, uart::kInterruptEnable, savedIer_);
  Record(port).open = false;

  const std::uint8_t irq = uartIrq_[Index(port)];
  bool shared = false;
  for (std::uint8_t other = 1; other <= kPortCount; ++other) {
    if (Record(other).open && uartIrq_[Index(other)] == irq) shared = true;
  }
  if (!shared && IrqExists(irq)) {
    // The master's cascade line stays open for the slave's other lines.
    if (OnSlave(irq)) {
      SetMaskBit(machine_, pic::kSlaveMask, IrqMaskBit(irq));
    } else {
      SetMaskBit(machine_, pic::kMasterMask, IrqMaskBit(irq));
    }
    machine_.SetIntVec(IrqVector(irq), savedVectors_[irq]);  // the entry stays
  }
  ReadStatusRegisters(port);

  UartPort& p = Record(port);
  p.receive.Release();
  p.transmit.Release();
}

void UartDriver::UartCloseAll() {
  for (std::uint8_t port = 1; port <= kPortCount; ++port) UartClose(port);
}

// A byte sent costs one pass of the handler: its steps are compiled into it.
[[gnu::flatten]] void UartDriver::UartInterrupt() {
  for (bool served = true; served;) {
    served = false;
    for (std::uint8_t port = 1; port <= kPortCount && !served; ++port) {
      if (!Record(port).open) continue;
      const std::uint8_t iir = In(port, uart::kInterruptId);
      if ((iir & Iir::kNone) == 0) {
        Serve(port, iir);
        served = true;  // and the scan starts again at port 1
      }
    }
  }
  EndInterrupt();
}

bool UartDriver::Open(std::uint8_t port) {
  UartCloseAll();
  const Text255 problem = UartWiringProblem(port);
  if (!problem.empty()) machine_.ConsoleWriteLine(problem);
  return UartOpen(port, settings_.inBufferSize, settings_.outBufferSize);
}

void UartDriver::SetSpeed(std::uint8_t port, std::int32_t bitsPerSecond) {
  UartSetParams(port, bitsPerSecond, 8, 'N', 1);
}

void UartDriver::SendByte(std::uint8_t port, std::uint8_t b) {
  if (UartCtsLow(port) || UartTransmitterBusy(port)) {
    Wait wait(*this, port);
    while (UartCtsLow(port) || UartTransmitterBusy(port)) {
      if (!UartCarrier(port)) return;  // carrier lost: the byte is dropped
      if (!wait.Pass()) return;
    }
  }
  UartWriteByte(port, b);
}

// Puts as many bytes into the transmit ring as SendByte of each would,
// with the one test of CTS and the transmitter that the first byte makes
// (neither changes without a wait: CTS is the line's as the last wait saw
// it, and the transmitter fills only when the line refused a block, which
// the handler then meets). The window after the copy runs the handler,
// which sends them one THR-empty interrupt after the other. What it could
// not send because the transmitter filled comes back out of the ring, and
// IER is left as the handler leaves it for an empty ring: sent byte by byte,
// those bytes would have waited in the door for the transmitter.
std::size_t UartDriver::RingRun(std::uint8_t port, std::span<const std::uint8_t> bytes) {
  if (!IsOpen(port) || UartCtsLow(port) || UartTransmitterBusy(port)) return 0;
  UartRing& ring = Record(port).transmit;
  const std::size_t count = std::min<std::size_t>(bytes.size(), ring.Room());
  if (count == 0) return 0;
  std::uint8_t ierBefore = 0;
  {
    const InterruptsOff off(machine_);
    ring.StoreRun(bytes.first(count));
    ierBefore = In(port, uart::kInterruptEnable);
    Out(port, uart::kInterruptEnable, static_cast<std::uint8_t>(ierBefore | Ier::kTransmitEmpty));
  }
  const InterruptsOff off(machine_);
  const std::uint16_t unsent =
      std::min<std::uint16_t>(ring.Held(), static_cast<std::uint16_t>(count));
  if (unsent == 0) return count;
  ring.Unstore(unsent);
  const std::size_t sent = count - unsent;
  const std::uint8_t ier = In(port, uart::kInterruptEnable);
  Out(port, uart::kInterruptEnable,
      sent > 0 ? static_cast<std::uint8_t>(ier & ~Ier::kTransmitEmpty) : ierBefore);
  return sent;
}

void UartDriver::SendBytes(std::uint8_t port, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    bytes = bytes.subspan(RingRun(port, bytes));
    if (bytes.empty()) return;
    SendByte(port, bytes.front());
    bytes = bytes.subspan(1);
  }
}

// The first byte's key test looks at the receive ring, which fills only at
// a window after the UART took input, and it takes input only at a wait:
// with the ring empty now it stays empty through the run.
std::size_t UartDriver::SendRun(std::uint8_t port, std::span<const std::uint8_t> bytes) {
  if (!IsOpen(port) || !Record(port).receive.empty()) return 0;
  return RingRun(port, bytes);
}

bool UartDriver::DataWaiting(std::uint8_t port) {
  if (!ValidPort(port)) return false;  // no such port, no ring
  return UartReceiveRoom(port) != uartPort(port).receive.size();
}

UartDriver::Wait::Wait(UartDriver& driver, std::uint8_t port)
    : driver_(driver), port_(port), lastTail_(Tail()) {}

std::uint16_t UartDriver::Wait::Tail() const {
  return driver_.IsOpen(port_) ? driver_.uartPort(port_).transmit.tail() : 0;
}

bool UartDriver::Wait::Pass() {
  Machine& machine = driver_.machine_;
  // An end that a signal brought waits for nothing.
  if (machine.endingOnSignal()) return false;
  const bool ending = machine.halting();
  if (ending) {
    const std::uint16_t tail = Tail();
    if (tail != lastTail_) {
      lastTail_ = tail;
      stalledMs_ = 0;
    } else if (stalledMs_ >= kEndStallMs) {
      return false;
    }
  }
  const std::uint32_t before = MsSinceMidnight(machine.GetTime());
  // A key test first: it takes a key the sysop typed into the keyboard
  // buffer, so that the wait does not wake for it again and again (nothing
  // reads keys while the driver waits).
  machine.KeyPressed();
  const std::uint16_t base = ValidPort(port_) ? driver_.uartBase_[Index(port_)] : 0;
  machine.WaitForDevice(base, kWaitSliceMs);
  if (ending) stalledMs_ += MsSince(before, MsSinceMidnight(machine.GetTime()));
  return true;
}

Text255 UartDriver::UartWiringProblem(std::uint8_t port) {
  if (!ValidPort(port)) return {};
  const std::uint16_t base = uartBase_[Index(port)];
  const std::uint8_t irq = uartIrq_[Index(port)];

  bool answers = false;
  int raised = kCannotTell;
  {
    const InterruptsOff off(machine_);
    // A UART's IIR always has bits 4 and 5 clear; an empty bus reads FFh.
    answers = (In(port, uart::kInterruptId) & Iir::kAlwaysClear) == 0;
    if (answers) raised = IrqOfUart(machine_, base);
  }

  Text255 line("Port ");
  line.Append(std::to_string(port));
  line.Append(": ");
  if (!answers) {
    line.Append("no UART answers at address ");
    AppendHex(line, base);
    line.Append("h");
  } else if (raised == irq || raised == kCannotTell) {
    return {};
  } else {
    line.Append("the UART at ");
    AppendHex(line, base);
    if (raised == kNoIrqSeen) {
      line.Append("h raises no IRQ");
    } else {
      line.Append("h raises IRQ ");
      line.Append(std::to_string(raised));
      line.Append(", not IRQ ");
      line.Append(std::to_string(irq));
    }
  }
  line.Append(": check the PORT");
  line.Append(std::to_string(port));
  line.Append(" line");
  return line;
}

}  // namespace quorvix
