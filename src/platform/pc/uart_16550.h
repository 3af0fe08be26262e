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
#include "platform/pc/pic_8259.h"
#include "platform/pc_registers.h"

namespace quorvix {

class Uart16550 final : public IoDevice, public LineBuffers, public InterruptSource {
 public:
  static constexpr std::uint16_t kRegisterCount = uart::kRegisterCount;
  static constexpr std::size_t kWireBufferSize = 4096;
  static constexpr std::size_t kInputBlockSize = 1024;
  static constexpr std::uint32_t kClock = uart::kClock;

  using Ier = uart::Ier;
  using Iir = uart::Iir;
  using Fcr = uart::Fcr;
  using Lcr = uart::Lcr;
  using Mcr = uart::Mcr;
  using Lsr = uart::Lsr;
  using Msr = uart::Msr;

  // line may be null: nothing is wired behind the port.
  explicit Uart16550(Line* line);
  // The line is asked for at the first register access, so that a port no
  // program touches opens no host line.
  explicit Uart16550(std::function<Line*()> lineSource);

  ~Uart16550() override;
  Uart16550(const Uart16550&) = delete;
  Uart16550& operator=(const Uart16550&) = delete;

  // Puts the registers on the bus from the base address; false when a
  // device holds any of those ports already.
  [[nodiscard]] bool Attach(Machine& machine, std::uint16_t base);
  void ConnectIrq(Pic8259Pair& pic, int irq);
  std::uint16_t base() const { return base_; }
  int irq() const { return irq_; }

  std::uint8_t Read(std::uint16_t offset) override;
  void Write(std::uint16_t offset, std::uint8_t value) override;
  std::string_view RegisterName(std::uint16_t offset, bool write) const override;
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

 private:
  void ResolveLine();
  // Looks at the line at the machine's next interrupt window.
  void PollAtNextWindow();

  // At the interrupt window the UART asked for: takes input and the modem
  // lines from the line when a wait says there may be news.
  void Poll() override { Refresh(); }
  void Refresh();
  // The source the conditions and IER give now; source_ keeps it from the
  // last UpdateIrq, which every change of a condition is followed by.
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
  std::uint8_t source_ = uart::Iir::kNone;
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

  std::array<std::uint8_t, kInputBlockSize> held_{};
  std::size_t heldNext_ = 0;
  std::size_t heldEnd_ = 0;
  std::array<std::uint8_t, kWireBufferSize> wire_{};
  std::size_t wireUsed_ = 0;
};

}  // namespace quorvix
