#include "serial/uart_driver.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "run.h"

namespace quorvix {

namespace {

// UART registers, as offsets from the base address.
constexpr std::uint16_t kData = 0;  // receive buffer / transmit holding; divisor low when latched
constexpr std::uint16_t kIer = 1;   // interrupt enable; divisor high when latched
constexpr std::uint16_t kIir = 2;
constexpr std::uint16_t kLcr = 3;
constexpr std::uint16_t kMcr = 4;
constexpr std::uint16_t kLsr = 5;
constexpr std::uint16_t kMsr = 6;

constexpr std::uint8_t kIerOpen = 0x0D;  // received data, line status, modem status
constexpr std::uint8_t kIerTransmit = 0x02;
constexpr std::uint8_t kIirNonePending = 0x01;
constexpr std::uint8_t kIirModemStatus = 0x00;
constexpr std::uint8_t kIirTransmitEmpty = 0x02;
constexpr std::uint8_t kIirReceived = 0x04;
constexpr std::uint8_t kIirLineStatus = 0x06;
constexpr std::uint8_t kIirTimeOut = 0x0C;  // a FIFO's character time-out
constexpr std::uint8_t kIirSource = 0x0F;   // a FIFO adds bits 6 and 7
constexpr std::uint8_t kIirAlwaysClear = 0x30;
constexpr std::uint8_t kLcrLatch = 0x80;
constexpr std::uint8_t kMcrOn = 0x0B;  // DTR, RTS, OUT2
constexpr std::uint8_t kMcrOut2 = 0x08;
constexpr std::uint8_t kLsrDataReady = 0x01;
constexpr std::uint8_t kLsrThrEmpty = 0x20;
constexpr std::uint8_t kMsrCts = 0x10;
constexpr std::uint8_t kMsrDcd = 0x80;

// Interrupt controllers.
constexpr std::uint16_t kMasterCommand = 0x20;
constexpr std::uint16_t kMasterMask = 0x21;
constexpr std::uint16_t kSlaveCommand = 0xA0;
constexpr std::uint16_t kSlaveMask = 0xA1;
constexpr std::uint8_t kEndOfInterrupt = 0x20;
constexpr std::uint8_t kReadRequests = 0x0A;
constexpr std::uint8_t kCascadeBit = 0x04;

constexpr std::int32_t kSlowest = 300;
constexpr std::int32_t kFastest = 115200;

// One pass of a wait blocks at most this long when nothing wakes it.
constexpr std::uint32_t kWaitSliceMs = 100;
// While the program ends, a wait gives up after this long without progress.
constexpr std::uint32_t kEndStallMs = 2000;
constexpr std::uint32_t kDayMs = 24u * 3600u * 1000u;

bool ValidPort(std::uint8_t port) {
  return port >= 1 && port <= 4;
}

std::size_t Index(std::uint8_t port) {
  return static_cast<std::size_t>(port - 1);
}

UartPort& Record(Run& run, std::uint8_t port) {
  return run.uart.uartPorts[Index(port)];
}

std::uint16_t Register(Run& run, std::uint8_t port, std::uint16_t offset) {
  return static_cast<std::uint16_t>(run.uart.uartBase[Index(port)] + offset);
}

bool IsOpen(Run& run, std::uint8_t port) {
  return ValidPort(port) && Record(run, port).open;
}

// The ring rule: advance, and wrap to 0 at the ring's size.
void Advance(std::uint16_t& index, std::uint16_t size) {
  index = static_cast<std::uint16_t>(index + 1);
  if (index >= size) index = 0;
}

// IRQ lines: 0 to 7 on the master, 8 to 15 on the slave; no others exist.
bool IrqExists(std::uint8_t irq) {
  return irq < UartTables::kIrqLines;
}

std::uint8_t IrqVector(std::uint8_t irq) {
  return static_cast<std::uint8_t>(irq > 7 ? 0x70 + irq - 8 : 0x08 + irq);
}

std::uint8_t IrqMaskBit(std::uint8_t irq) {
  return static_cast<std::uint8_t>(1u << (irq & 7));
}

// The handler as it sits on a vector, so that an open can tell it from
// whatever was there before.
struct UartHandler {
  Run* run;
  void operator()(Registers& /*registers*/) const { UartInterrupt(*run); }
};

bool IsOurHandler(Run& run, const InterruptHandler& handler) {
  const UartHandler* ours = handler.target<UartHandler>();
  return ours != nullptr && ours->run == &run;
}

void ClearMaskBit(Machine& machine, std::uint16_t maskPort, std::uint8_t bit) {
  machine.PortOut(maskPort, static_cast<std::uint8_t>(machine.PortIn(maskPort) & ~bit));
  machine.PortIn(maskPort);  // read back
}

void SetMaskBit(Machine& machine, std::uint16_t maskPort, std::uint8_t bit) {
  machine.PortOut(maskPort, static_cast<std::uint8_t>(machine.PortIn(maskPort) | bit));
}

// Reads the registers whose reading clears a pending condition.
void ReadStatusRegisters(Run& run, std::uint8_t port) {
  Machine& machine = run.machine;
  machine.PortIn(Register(run, port, kMsr));
  machine.PortIn(Register(run, port, kLsr));
  machine.PortIn(Register(run, port, kData));
  machine.PortIn(Register(run, port, kIir));
}

// Writes IER without the transmit bit and at once back, so that a THR-empty
// condition still pending raises the interrupt line again.
void RearmTransmit(Run& run, std::uint8_t port) {
  Machine& machine = run.machine;
  const std::uint16_t ier = Register(run, port, kIer);
  const std::uint8_t value = machine.PortIn(ier);
  machine.PortOut(ier, static_cast<std::uint8_t>(value & ~kIerTransmit));
  machine.PortOut(ier, value);
}

void ServeModemStatus(Run& run, std::uint8_t port) {
  Machine& machine = run.machine;
  machine.PortIn(Register(run, port, kMsr));
  const std::uint16_t ier = Register(run, port, kIer);
  std::uint8_t value = machine.PortIn(ier);
  if ((Record(run, port).status & UartPort::kTransmitEmpty) != 0) {
    value = static_cast<std::uint8_t>(value & ~kIerTransmit);
  } else {
    value = static_cast<std::uint8_t>(value | kIerTransmit);
  }
  machine.PortOut(ier, value);
}

void ServeReceived(Run& run, std::uint8_t port) {
  UartPort& p = Record(run, port);
  const std::uint8_t b = run.machine.PortIn(Register(run, port, kData));
  p.status = static_cast<std::uint8_t>(p.status & ~UartPort::kReceiveEmpty);
  if ((p.status & UartPort::kReceiveFull) == 0) {  // a full ring drops the byte
    Advance(p.receiveHead, p.receiveSize);
    p.receiveRing[p.receiveHead] = b;
    if (p.receiveHead == p.receiveTail) p.status |= UartPort::kReceiveFull;
  }
  RearmTransmit(run, port);
}

void ServeTransmitEmpty(Run& run, std::uint8_t port) {
  UartPort& p = Record(run, port);
  if ((p.status & UartPort::kTransmitEmpty) == 0) {
    Advance(p.transmitTail, p.transmitSize);
    run.machine.PortOut(Register(run, port, kData), p.transmitRing[p.transmitTail]);
    if (p.transmitTail == p.transmitHead) p.status |= UartPort::kTransmitEmpty;
  }
  p.status = static_cast<std::uint8_t>(p.status & ~UartPort::kTransmitFull);
  ServeModemStatus(run, port);
}

void ServeLineStatus(Run& run, std::uint8_t port) {
  run.machine.PortIn(Register(run, port, kLsr));
  RearmTransmit(run, port);
}

// Serves one pending interrupt of the port. A FIFO that an earlier program
// left enabled sets bits 6 and 7, and reports received data below its
// trigger level as a character time-out (0Ch): both are taken as received
// data, one byte per pass, and the scan comes back to the port while its
// FIFO holds more, so every byte is taken and the handler ends. Values no
// UART gives (08h, 0Ah, 0Eh) clear every source: line status, a waiting
// byte, modem status.
void Serve(Run& run, std::uint8_t port, std::uint8_t iir) {
  std::uint8_t source = iir & kIirSource;
  if (source == kIirTimeOut) source = kIirReceived;
  switch (source) {
    case kIirReceived:
      ServeReceived(run, port);
      break;
    case kIirTransmitEmpty:
      ServeTransmitEmpty(run, port);
      break;
    case kIirModemStatus:
      ServeModemStatus(run, port);
      break;
    case kIirLineStatus:
      ServeLineStatus(run, port);
      break;
    default:
      ServeLineStatus(run, port);
      if ((run.machine.PortIn(Register(run, port, kLsr)) & kLsrDataReady) != 0) {
        ServeReceived(run, port);
      }
      ServeModemStatus(run, port);
      break;
  }
}

std::uint32_t MsOfDay(const TimeOfDay& t) {
  return ((t.hour * 60u + t.minute) * 60u + t.second) * 1000u + t.hundredths * 10u;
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
  machine.PortOut(kMasterCommand, kReadRequests);
  const std::uint8_t master = machine.PortIn(kMasterCommand);
  machine.PortOut(kSlaveCommand, kReadRequests);
  const std::uint8_t slave = machine.PortIn(kSlaveCommand);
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
  const std::uint8_t lcr = machine.PortIn(reg(kLcr));
  machine.PortOut(reg(kLcr), static_cast<std::uint8_t>(lcr & ~kLcrLatch));
  const std::uint8_t ier = machine.PortIn(reg(kIer));
  const std::uint8_t mcr = machine.PortIn(reg(kMcr));
  int irq = kCannotTell;
  if ((machine.PortIn(reg(kLsr)) & kLsrThrEmpty) != 0) {
    machine.PortOut(reg(kIer), 0);
    machine.PortOut(reg(kMcr), static_cast<std::uint8_t>(mcr | kMcrOut2));
    const std::uint16_t before = Requests(machine);
    machine.PortOut(reg(kIer), kIerTransmit);
    const std::uint16_t during = Requests(machine);
    machine.PortOut(reg(kIer), 0);
    const std::uint16_t after = Requests(machine);
    machine.PortIn(reg(kIir));
    auto ours = static_cast<std::uint16_t>(during & ~before & ~after);
    if ((ours & 0xFF00) != 0) ours = static_cast<std::uint16_t>(ours & ~kCascadeBit);
    irq = kNoIrqSeen;
    for (int line = 0; line < UartTables::kIrqLines; ++line) {
      if ((ours >> line) & 1) {
        irq = line;
        break;
      }
    }
    machine.PortOut(reg(kMcr), mcr);
    machine.PortOut(reg(kIer), ier);
  }
  machine.PortOut(reg(kLcr), lcr);
  return irq;
}

}  // namespace

UartRings::UartRings(Run& run) : run_(run) {
  run_.machine.AddLineBuffers(this);
}

UartRings::~UartRings() {
  run_.machine.RemoveLineBuffers(this);
}

bool UartRings::HoldsInput() const {
  return std::any_of(run_.uart.uartPorts.begin(), run_.uart.uartPorts.end(), [](const UartPort& p) {
    return p.open && (p.status & UartPort::kReceiveEmpty) == 0;
  });
}

void UartInit(Run& run) {
  run.uart = UartTables{};
}

bool UartOpen(Run& run, std::uint8_t port, std::uint16_t receiveSize, std::uint16_t transmitSize) {
  UartTables& u = run.uart;
  Machine& machine = run.machine;
  u.onSlavePic = false;
  if (!ValidPort(port) || Record(run, port).open) return false;
  machine.DisableInterrupts();

  const std::uint16_t ier = Register(run, port, kIer);
  u.savedIer = machine.PortIn(ier);
  machine.PortOut(ier, kIerOpen);
  ReadStatusRegisters(run, port);

  const std::uint8_t irq = u.uartIrq[Index(port)];
  if (irq > 7) u.onSlavePic = true;
  // An IRQ above 15 names no line: nothing is hooked, no interrupt comes.
  if (IrqExists(irq)) {
    const std::uint8_t vector = IrqVector(irq);
    InterruptHandler inPlace = machine.GetIntVec(vector);
    // Hooked only when the handler is not in place already, so that a second
    // port on the line keeps the first one's saved vector, and a port opened
    // again after a close hooks its line again.
    if (!IsOurHandler(run, inPlace)) {
      u.savedVectors[irq] = std::move(inPlace);
      machine.SetIntVec(vector, UartHandler{&run});
      if (irq > 7) {
        ClearMaskBit(machine, kMasterMask, kCascadeBit);
        ClearMaskBit(machine, kSlaveMask, IrqMaskBit(irq));
      } else {
        ClearMaskBit(machine, kMasterMask, IrqMaskBit(irq));
      }
    }
  }

  machine.PortOut(Register(run, port, kMcr), kMcrOn);

  UartPort& p = Record(run, port);
  p.receiveSize = receiveSize;
  p.transmitSize = transmitSize;
  // A size of 0 still gets the one byte the ring rule stores at.
  p.receiveRing.assign(std::max<std::size_t>(receiveSize, 1), 0);
  p.transmitRing.assign(std::max<std::size_t>(transmitSize, 1), 0);
  p.open = true;
  machine.EnableInterrupts();
  return true;
}

void UartSetParams(Run& run, std::uint8_t port, std::int32_t speed, std::uint8_t dataBits,
                   char parity, std::uint8_t stopBits) {
  if (!IsOpen(run, port)) return;
  Machine& machine = run.machine;
  machine.DisableInterrupts();

  const std::int32_t limited = std::clamp(speed, kSlowest, kFastest);
  const auto divisor =
      static_cast<std::uint16_t>(std::floor(115200.0 / static_cast<double>(limited) + 0.5));

  std::uint8_t lineControl = 0;
  switch (UpperAscii(parity)) {
    case 'E':
      lineControl = 0x18;
      break;
    case 'O':
      lineControl = 0x08;
      break;
    case 'M':
      lineControl = 0x28;
      break;
    case 'S':
      lineControl = 0x38;
      break;
    default:  // N and any other letter: no parity
      break;
  }
  if (stopBits == 2) lineControl |= 0x04;
  lineControl =
      static_cast<std::uint8_t>(lineControl | (dataBits >= 5 && dataBits <= 8 ? dataBits - 5 : 3));

  const std::uint16_t lcr = Register(run, port, kLcr);
  machine.PortIn(Register(run, port, kLsr));
  machine.PortIn(Register(run, port, kData));
  machine.PortOut(lcr, lineControl);
  machine.PortOut(lcr, static_cast<std::uint8_t>(machine.PortIn(lcr) | kLcrLatch));
  machine.PortOut(Register(run, port, kData), static_cast<std::uint8_t>(divisor & 0xFF));
  machine.PortOut(Register(run, port, kIer), static_cast<std::uint8_t>(divisor >> 8));
  machine.PortOut(lcr, static_cast<std::uint8_t>(machine.PortIn(lcr) & ~kLcrLatch));
  ReadStatusRegisters(run, port);
  machine.PortOut(Register(run, port, kMcr), kMcrOn);

  UartPurge(run, port, 'B');  // leaves interrupts enabled

  machine.PortOut(kMasterCommand, kEndOfInterrupt);
  if (run.uart.onSlavePic) machine.PortOut(kSlaveCommand, kEndOfInterrupt);
  machine.EnableInterrupts();
}

void UartPurge(Run& run, std::uint8_t port, char selector) {
  if (!IsOpen(run, port)) return;
  Machine& machine = run.machine;
  machine.DisableInterrupts();
  UartPort& p = Record(run, port);
  const char which = UpperAscii(selector);
  if (which == 'I' || which == 'B') {
    p.receiveHead = 0;
    p.receiveTail = 0;
    p.status =
        static_cast<std::uint8_t>((p.status & ~UartPort::kReceiveFull) | UartPort::kReceiveEmpty);
    ReadStatusRegisters(run, port);
  }
  if (which == 'O' || which == 'B') {
    p.transmitHead = 0;
    p.transmitTail = 0;
    p.status =
        static_cast<std::uint8_t>((p.status & ~UartPort::kTransmitFull) | UartPort::kTransmitEmpty);
    machine.PortIn(Register(run, port, kIir));
    machine.PortIn(Register(run, port, kMsr));
    machine.PortIn(Register(run, port, kLsr));
  }
  machine.EnableInterrupts();
}

std::uint16_t UartReceiveRoom(Run& run, std::uint8_t port) {
  if (!IsOpen(run, port)) return 0;
  const UartPort& p = Record(run, port);
  if ((p.status & UartPort::kReceiveFull) != 0) return 0;
  if (p.receiveHead >= p.receiveTail) {
    return static_cast<std::uint16_t>(p.receiveSize - (p.receiveHead - p.receiveTail));
  }
  return static_cast<std::uint16_t>(p.receiveTail - p.receiveHead);
}

void UartWaitForClear(Run& run, std::uint8_t port) {
  if (!IsOpen(run, port)) return;
  Machine& machine = run.machine;
  UartWait wait(run, port);
  for (;;) {
    machine.Relax();  // the handler's chance before the test
    const bool ringEmpty = (Record(run, port).status & UartPort::kTransmitEmpty) != 0;
    if (ringEmpty && (machine.PortIn(Register(run, port, kIer)) & kIerTransmit) == 0) return;
    if (!wait.Pass()) return;
  }
}

std::uint8_t UartReadByte(Run& run, std::uint8_t port) {
  // A closed port has no ring to take from.
  if (!IsOpen(run, port)) return 0;
  Machine& machine = run.machine;
  machine.DisableInterrupts();
  UartPort& p = Record(run, port);
  if ((p.status & UartPort::kReceiveEmpty) != 0) {
    machine.EnableInterrupts();
    return 0;
  }
  Advance(p.receiveTail, p.receiveSize);
  const std::uint8_t b = p.receiveRing[p.receiveTail];
  p.status = static_cast<std::uint8_t>(p.status & ~UartPort::kReceiveFull);
  if (p.receiveTail == p.receiveHead) p.status |= UartPort::kReceiveEmpty;
  machine.EnableInterrupts();
  return b;
}

void UartWriteByte(Run& run, std::uint8_t port, std::uint8_t b) {
  // A closed port has no ring to store into: the byte goes nowhere.
  if (!IsOpen(run, port)) return;
  Machine& machine = run.machine;
  UartPort& p = Record(run, port);
  if ((p.status & UartPort::kTransmitFull) != 0) {
    UartWait wait(run, port);
    for (;;) {
      machine.Relax();  // the handler's chance before the test
      if ((p.status & UartPort::kTransmitFull) == 0) break;
      if (!wait.Pass()) return;  // the end cannot wait: dropped
    }
  }
  machine.DisableInterrupts();
  Advance(p.transmitHead, p.transmitSize);
  p.transmitRing[p.transmitHead] = b;
  if (p.transmitHead == p.transmitTail) p.status |= UartPort::kTransmitFull;
  p.status = static_cast<std::uint8_t>(p.status & ~UartPort::kTransmitEmpty);
  const std::uint16_t ier = Register(run, port, kIer);
  machine.PortOut(ier, static_cast<std::uint8_t>(machine.PortIn(ier) | kIerTransmit));
  machine.EnableInterrupts();
}

bool UartCtsLow(Run& run, std::uint8_t port) {
  if (!ValidPort(port)) return false;
  return (run.machine.PortIn(Register(run, port, kMsr)) & kMsrCts) == 0;
}

bool UartTransmitterBusy(Run& run, std::uint8_t port) {
  if (!ValidPort(port)) return false;
  return (run.machine.PortIn(Register(run, port, kLsr)) & kLsrThrEmpty) == 0;
}

bool UartCarrier(Run& run, std::uint8_t port) {
  if (!ValidPort(port)) return false;
  return (run.machine.PortIn(Register(run, port, kMsr)) & kMsrDcd) != 0;
}

void UartClose(Run& run, std::uint8_t port) {
  if (!IsOpen(run, port)) return;
  UartTables& u = run.uart;
  Machine& machine = run.machine;
  machine.DisableInterrupts();
  machine.PortOut(Register(run, port, kIer), u.savedIer);
  Record(run, port).open = false;

  const std::uint8_t irq = u.uartIrq[Index(port)];
  bool shared = false;
  for (std::uint8_t other = 1; other <= 4; ++other) {
    if (Record(run, other).open && u.uartIrq[Index(other)] == irq) shared = true;
  }
  if (!shared && IrqExists(irq)) {
    // The master's cascade line stays open for the slave's other lines.
    if (irq > 7) {
      SetMaskBit(machine, kSlaveMask, IrqMaskBit(irq));
    } else {
      SetMaskBit(machine, kMasterMask, IrqMaskBit(irq));
    }
    machine.SetIntVec(IrqVector(irq), u.savedVectors[irq]);  // the entry stays
  }
  ReadStatusRegisters(run, port);

  UartPort& p = Record(run, port);
  std::vector<std::uint8_t>().swap(p.receiveRing);
  std::vector<std::uint8_t>().swap(p.transmitRing);
  machine.EnableInterrupts();
}

void UartCloseAll(Run& run) {
  for (std::uint8_t port = 1; port <= 4; ++port) UartClose(run, port);
}

void UartInterrupt(Run& run) {
  Machine& machine = run.machine;
  for (bool served = true; served;) {
    served = false;
    for (std::uint8_t port = 1; port <= 4 && !served; ++port) {
      if (!Record(run, port).open) continue;
      const std::uint8_t iir = machine.PortIn(Register(run, port, kIir));
      if ((iir & kIirNonePending) == 0) {
        Serve(run, port, iir);
        served = true;  // and the scan starts again at port 1
      }
    }
  }
  machine.PortOut(kMasterCommand, kEndOfInterrupt);
  if (run.uart.onSlavePic) machine.PortOut(kSlaveCommand, kEndOfInterrupt);
}

UartWait::UartWait(Run& run, std::uint8_t port)
    : run_(run), port_(port), lastTail_(IsOpen(run, port) ? Record(run, port).transmitTail : 0) {}

bool UartWait::Pass() {
  Machine& machine = run_.machine;
  // An end that a signal brought waits for nothing.
  if (machine.endingOnSignal()) return false;
  const bool ending = machine.halting();
  if (ending) {
    const std::uint16_t tail = IsOpen(run_, port_) ? Record(run_, port_).transmitTail : 0;
    if (tail != lastTail_) {
      lastTail_ = tail;
      stalledMs_ = 0;
    } else if (stalledMs_ >= kEndStallMs) {
      return false;
    }
  }
  const std::uint32_t before = MsOfDay(machine.GetTime());
  // A key test first: it takes a key the sysop typed into the keyboard
  // buffer, so that the wait does not wake for it again and again (nothing
  // reads keys while the driver waits).
  machine.KeyPressed();
  const std::uint16_t base = ValidPort(port_) ? run_.uart.uartBase[Index(port_)] : 0;
  machine.WaitForDevice(base, kWaitSliceMs);
  if (ending) stalledMs_ += (MsOfDay(machine.GetTime()) + kDayMs - before) % kDayMs;
  return true;
}

Text255 UartWiringProblem(Run& run, std::uint8_t port) {
  if (!ValidPort(port)) return {};
  Machine& machine = run.machine;
  const std::uint16_t base = run.uart.uartBase[Index(port)];
  const std::uint8_t irq = run.uart.uartIrq[Index(port)];

  machine.DisableInterrupts();
  // A UART's IIR always has bits 4 and 5 clear; an empty bus reads FFh.
  const bool answers =
      (machine.PortIn(static_cast<std::uint16_t>(base + kIir)) & kIirAlwaysClear) == 0;
  const int raised = answers ? IrqOfUart(machine, base) : kCannotTell;
  machine.EnableInterrupts();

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
