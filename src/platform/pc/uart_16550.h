// A 16550-type UART on the I/O bus, with the caller's line behind it.
//
// Eight registers from the base address: RBR/THR, IER, IIR/FCR, LCR, MCR,
// LSR, MSR and scratch, with the divisor latch at 0 and 1 while LCR bit 7 is
// set. Its interrupt output goes to a line of the interrupt controllers,
// gated by MCR OUT2 as on a PC, and is high while IIR reports a source:
// receiver line status, received data, THR empty, modem status, in this
// order of priority, each as IER allows.
//
// The wire. What the program writes to THR is gathered in a wire buffer and
// handed to the line in blocks: at every wait of the machine (for as long as
// the line takes it) and whenever the buffer is full. THR counts as empty while the buffer has
// room, so a caller who stops reading stops the program's transmitter:
// a full buffer that the line takes nothing of holds THR "not empty" until
// the line has room again. TEMT means everything has been handed over.
//
// The receiver. The line is read a block at a time, once at every wait (and
// when the program first touches the UART); the block is held and handed out
// one byte at a time through RBR, the next byte arriving as the program
// takes the one before. The next block is read only when the last one is
// out, and not before the next wait: a program whose interrupt handler
// takes a whole block at once into a ring of its own gets no more until it
// has had its turn to empty the ring, as the line would pace a real UART.
// So nothing is lost between reads, and LSR shows an overrun (or a parity,
// framing or break error) only when the line reports one, as a serial
// device does.
//
// DCD and CTS follow the line's carrier and clear-to-send as the line knows
// them after each wait and each transfer; DSR is high while a line is wired. Without a line
// (nothing behind the port) they are low and what is written goes nowhere. The divisor the program
// sets becomes the line's speed when it closes the latch.
//
// Writing IER with its THR-empty bit set while THR is empty raises that
// interrupt at once, whether or not the bit was set before: a program that
// purged its transmit queue (reading IIR on the way) starts sending again
// by setting the bit once more, where a part that only saw the bit rise
// would stay silent for good.
//
// The FIFO is off until FCR enables it, as an earlier program may have left
// it: IIR then shows bits 6-7 set, received data is C4h while as many bytes
// as the trigger level wait and CCh (character time-out) while fewer do.
// MCR loopback is not emulated.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/line.h"
#include "platform/machine.h"

namespace quorvix {

class Pic8259Pair;

class Uart16550 final : public IoDevice, public LineBuffers {
 public:
  static constexpr std::uint16_t kRegisterCount = 8;
  static constexpr std::size_t kWireBufferSize = 4096;
  static constexpr std::size_t kInputBlockSize = 1024;
  // Bits per second at divisor 1.
  static constexpr std::uint32_t kClock = 115200;

  // Register offsets from the base address.
  enum Offset : std::uint16_t {
    kData = 0,             // RBR / THR; divisor low with the latch open
    kInterruptEnable = 1,  // IER; divisor high with the latch open
    kInterruptId = 2,      // IIR on reads, FCR on writes
    kLineControl = 3,
    kModemControl = 4,
    kLineStatus = 5,
    kModemStatus = 6,
    kScratch = 7,
  };

  struct Ier {
    static constexpr std::uint8_t kReceived = 0x01;
    static constexpr std::uint8_t kTransmitEmpty = 0x02;
    static constexpr std::uint8_t kLineStatus = 0x04;
    static constexpr std::uint8_t kModemStatus = 0x08;
    static constexpr std::uint8_t kUsed = 0x0F;
  };
  struct Iir {
    static constexpr std::uint8_t kNone = 0x01;
    static constexpr std::uint8_t kModemStatus = 0x00;
    static constexpr std::uint8_t kTransmitEmpty = 0x02;
    static constexpr std::uint8_t kReceived = 0x04;
    static constexpr std::uint8_t kLineStatus = 0x06;
    static constexpr std::uint8_t kTimeOut = 0x0C;
    static constexpr std::uint8_t kFifoOn = 0xC0;
  };
  struct Fcr {
    static constexpr std::uint8_t kEnable = 0x01;
    static constexpr std::uint8_t kClearReceive = 0x02;
    static constexpr std::uint8_t kClearTransmit = 0x04;
    static constexpr int kTriggerShift = 6;
  };
  struct Lcr {
    static constexpr std::uint8_t kDivisorLatch = 0x80;
  };
  struct Mcr {
    static constexpr std::uint8_t kDtr = 0x01;
    static constexpr std::uint8_t kRts = 0x02;
    static constexpr std::uint8_t kOut1 = 0x04;
    static constexpr std::uint8_t kOut2 = 0x08;
    static constexpr std::uint8_t kLoop = 0x10;
    static constexpr std::uint8_t kUsed = 0x1F;
  };
  struct Lsr {
    static constexpr std::uint8_t kDataReady = 0x01;
    static constexpr std::uint8_t kErrors = 0x1E;  // overrun, parity, framing, break
    static constexpr std::uint8_t kThrEmpty = 0x20;
    static constexpr std::uint8_t kTransmitterEmpty = 0x40;
  };
  struct Msr {
    static constexpr std::uint8_t kDeltaCts = 0x01;
    static constexpr std::uint8_t kDeltaDsr = 0x02;
    static constexpr std::uint8_t kTrailingRi = 0x04;
    static constexpr std::uint8_t kDeltaDcd = 0x08;
    static constexpr std::uint8_t kDeltas = 0x0F;
    static constexpr std::uint8_t kCts = 0x10;
    static constexpr std::uint8_t kDsr = 0x20;
    static constexpr std::uint8_t kRi = 0x40;
    static constexpr std::uint8_t kDcd = 0x80;
  };

  // line may be null: nothing is wired behind the port.
  explicit Uart16550(Line* line);
  // The line is asked for at the first register access, so that a port no
  // program touches opens no host line.
  explicit Uart16550(std::function<Line*()> lineSource);

  void Attach(Machine& machine, std::uint16_t base);
  void ConnectIrq(Pic8259Pair& pic, int irq);
  std::uint16_t base() const { return base_; }
  int irq() const { return irq_; }

  std::uint8_t Read(std::uint16_t port) override;
  void Write(std::uint16_t port, std::uint8_t value) override;
  std::string_view RegisterName(std::uint16_t port, bool write) const override;
  void WaitForChange(Machine& machine, std::uint32_t milliseconds) override;

  // The machine's waits: the line is looked at again at the next window (a
  // block of input, the modem lines), and the wire buffer is handed over.
  void BeforeWait() override { PollAtNextWindow(); }
  void AfterWait() override { PollAtNextWindow(); }
  bool HandOver() override;
  bool HoldsOutputFor(const Line& line) const override { return &line == line_ && wireUsed_ > 0; }
  // Input the program's interrupt handler is to take.
  bool HoldsInput() const override;
  bool TakesInputFrom(const Line& line) const override {
    return &line == line_ && !dataReady_ && heldNext_ >= heldEnd_;
  }
  // At the interrupt window the UART asked for: takes input and the modem
  // lines from the line when a wait says there may be news.
  void Poll() {
    if (pollDue_) Refresh();
  }

 private:
  void ResolveLine();
  // Looks at the line at the machine's next interrupt window.
  void PollAtNextWindow();

  void Refresh();
  std::uint8_t* DivisorByte(std::uint16_t offset);
  std::uint8_t Source() const;
  bool ThrEmpty() const { return wireUsed_ < kWireBufferSize; }
  std::size_t FifoLevel() const;
  std::uint8_t TakeReceived();
  void NextReceived();
  void Transmit(std::uint8_t value);
  void SetInterruptEnable(std::uint8_t value);
  void SetFifoControl(std::uint8_t value);
  void SetLineControl(std::uint8_t value);
  std::uint8_t ModemLines() const;
  void RefreshModemLines();
  void SendWire();
  void TakeInput();
  void UpdateIrq();

  Machine* machine_ = nullptr;  // the bus it is attached to
  std::function<Line*()> lineSource_;
  Line* line_ = nullptr;
  bool lineResolved_ = false;
  Pic8259Pair* pic_ = nullptr;
  int irq_ = -1;
  std::uint32_t irqSource_ = 0;
  bool irqHigh_ = false;
  std::uint16_t base_ = 0;

  // As the BIOS left it: 9600 bits per second, 8N1, interrupts off.
  std::uint8_t ier_ = 0;
  std::uint8_t lcr_ = 0x03;
  std::uint8_t mcr_ = 0;
  std::uint8_t scratch_ = 0;
  std::array<std::uint8_t, 2> divisor_{0x0C, 0x00};
  bool divisorChanged_ = false;
  bool fifo_ = false;
  std::size_t triggerLevel_ = 1;

  std::uint8_t rbr_ = 0;
  bool dataReady_ = false;
  std::uint8_t lineErrors_ = 0;
  std::uint8_t msr_ = 0;
  bool thrInterrupt_ = false;  // THR emptied since IIR last reported it
  bool pollDue_ = false;

  std::array<std::uint8_t, kInputBlockSize> held_{};
  std::size_t heldNext_ = 0;
  std::size_t heldEnd_ = 0;
  std::array<std::uint8_t, kWireBufferSize> wire_{};
  std::size_t wireUsed_ = 0;
};

}  // namespace quorvix
