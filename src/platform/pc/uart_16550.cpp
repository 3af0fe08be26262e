#include "platform/pc/uart_16550.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

namespace quorvix {

namespace {

// FCR bits 6-7: how many bytes the receive FIFO holds before it interrupts.
constexpr std::array<std::size_t, 4> kTriggerLevels = {1, 4, 8, 14};
constexpr std::size_t kFifoSize = 16;

}  // namespace

Uart16550::Uart16550(Line* line) : line_(line), lineResolved_(true) {
  msr_ = ModemLines();
}

Uart16550::Uart16550(std::function<Line*()> lineSource) : lineSource_(std::move(lineSource)) {}

Uart16550::~Uart16550() {
  if (pic_ != nullptr) {
    if (irqHigh_) pic_->SetSource(irq_, irqSource_, false);
    pic_->Disconnect(this);
  }
  if (machine_ != nullptr) machine_->DetachIoDevice(this);
}

bool Uart16550::Attach(Machine& machine, std::uint16_t base) {
  const std::uint32_t last = base + kRegisterCount - 1u;
  if (last > 0xFFFF || !machine.AttachIoDevice(base, static_cast<std::uint16_t>(last), this)) {
    return false;
  }
  machine_ = &machine;
  base_ = base;
  return true;
}

void Uart16550::ConnectIrq(Pic8259Pair& pic, int irq) {
  pic_ = &pic;
  irq_ = irq;
  irqSource_ = pic.Connect(irq, this);
  irqHigh_ = false;
  UpdateIrq();
}

void Uart16550::ResolveLine() {
  lineResolved_ = true;
  line_ = lineSource_ ? lineSource_() : nullptr;
  msr_ = ModemLines();  // the lines as they are when first looked at: no change yet
  PollAtNextWindow();
}

void Uart16550::PollAtNextWindow() {
  pollDue_ = true;
  if (machine_ != nullptr) machine_->RequestPoll();
}

namespace {

// The source IIR reports for the conditions that IER lets through, in
// IER's bit order: line status first, then received data, THR empty and
// modem status.
constexpr std::array<std::uint8_t, 16> kSourceOf = [] {
  std::array<std::uint8_t, 16> sources{};
  for (std::size_t c = 0; c < sources.size(); ++c) {
    if ((c & uart::Ier::kLineStatus) != 0) {
      sources[c] = uart::Iir::kLineStatus;
    } else if ((c & uart::Ier::kReceived) != 0) {
      sources[c] = uart::Iir::kReceived;
    } else if ((c & uart::Ier::kTransmitEmpty) != 0) {
      sources[c] = uart::Iir::kTransmitEmpty;
    } else if ((c & uart::Ier::kModemStatus) != 0) {
      sources[c] = uart::Iir::kModemStatus;
    } else {
      sources[c] = uart::Iir::kNone;
    }
  }
  return sources;
}();

}  // namespace

// Every register access asks for the source: inline, and without a branch
// per condition.
[[gnu::always_inline]] inline std::uint8_t Uart16550::Source() const {
  const unsigned conditions = (lineErrors_ != 0 ? Ier::kLineStatus : 0u) |
                              (dataReady_ ? Ier::kReceived : 0u) |
                              (thrInterrupt_ && ThrEmpty() ? Ier::kTransmitEmpty : 0u) |
                              ((msr_ & Msr::kDeltas) != 0 ? Ier::kModemStatus : 0u);
  const std::uint8_t source = kSourceOf[conditions & ier_];
  if (source == Iir::kReceived && fifo_ && FifoLevel() < triggerLevel_) return Iir::kTimeOut;
  return source;
}

[[gnu::always_inline]] inline void Uart16550::UpdateIrq() {
  source_ = Source();
  const bool high = (mcr_ & Mcr::kOut2) != 0 && source_ != Iir::kNone;
  if (high == irqHigh_) return;
  irqHigh_ = high;
  if (pic_ != nullptr) pic_->SetSource(irq_, irqSource_, high);
}

std::string_view Uart16550::RegisterName(std::uint16_t offset, bool write) const {
  static constexpr std::array<std::string_view, kRegisterCount> kReads = {
      "UART.RBR", "UART.IER", "UART.IIR", "UART.LCR",
      "UART.MCR", "UART.LSR", "UART.MSR", "UART.SCR"};
  static constexpr std::array<std::string_view, kRegisterCount> kWrites = {
      "UART.THR", "UART.IER", "UART.FCR", "UART.LCR",
      "UART.MCR", "UART.LSR", "UART.MSR", "UART.SCR"};
  offset &= kRegisterCount - 1;
  if ((lcr_ & Lcr::kDivisorLatch) != 0 && offset <= uart::kInterruptEnable) {
    return offset == uart::kData ? "UART.DLL" : "UART.DLM";
  }
  return write ? kWrites[offset] : kReads[offset];
}

// A read that clears what it reports moves the interrupt output; the
// others leave it as it is (a driver reads LSR and MSR for every byte).
std::uint8_t Uart16550::Read(std::uint16_t offset) {
  if (!lineResolved_) [[unlikely]] {
    ResolveLine();
  }
  const bool latch = (lcr_ & Lcr::kDivisorLatch) != 0;
  switch (offset & (kRegisterCount - 1)) {  // the bus gives 0 to 7
    case uart::kData: {
      if (latch) return divisor_[0];
      const bool hadData = dataReady_;
      const std::uint8_t value = TakeReceived();
      if (hadData) UpdateIrq();
      return value;
    }
    case uart::kInterruptEnable:
      return latch ? divisor_[1] : ier_;
    case uart::kInterruptId: {
      const std::uint8_t source = source_;
      if (source == Iir::kTransmitEmpty) {
        thrInterrupt_ = false;  // reported: cleared
        UpdateIrq();
      }
      return static_cast<std::uint8_t>(source | (fifo_ ? Iir::kFifoOn : 0));
    }
    case uart::kLineControl:
      return lcr_;
    case uart::kModemControl:
      return mcr_;
    case uart::kLineStatus: {
      const auto value = static_cast<std::uint8_t>((dataReady_ ? Lsr::kDataReady : 0) |
                                                   lineErrors_ | (ThrEmpty() ? Lsr::kThrEmpty : 0) |
                                                   (wireUsed_ == 0 ? Lsr::kTransmitterEmpty : 0));
      if (lineErrors_ != 0) {
        lineErrors_ = 0;
        UpdateIrq();
      }
      return value;
    }
    case uart::kModemStatus: {
      const std::uint8_t value = msr_;
      if ((msr_ & Msr::kDeltas) != 0) {
        msr_ = static_cast<std::uint8_t>(msr_ & ~Msr::kDeltas);
        UpdateIrq();
      }
      return value;
    }
    default:
      return scratch_;
  }
}

void Uart16550::Write(std::uint16_t offset, std::uint8_t value) {
  if (!lineResolved_) [[unlikely]] {
    ResolveLine();
  }
  offset &= kRegisterCount - 1;  // the bus gives 0 to 7: the switch needs no range test
  if ((lcr_ & Lcr::kDivisorLatch) != 0 && offset <= uart::kInterruptEnable) [[unlikely]] {
    divisor_[offset] = value;
    divisorChanged_ = true;
    return;
  }
  switch (offset) {
    case uart::kData:
      Transmit(value);
      break;
    case uart::kInterruptEnable:
      SetInterruptEnable(value);
      break;
    case uart::kInterruptId:
      SetFifoControl(value);
      break;
    case uart::kLineControl:
      SetLineControl(value);
      break;
    case uart::kModemControl:
      mcr_ = value & Mcr::kUsed;
      break;
    case uart::kScratch:
      scratch_ = value;
      break;
    default:  // LSR and MSR are read only
      break;
  }
  UpdateIrq();
}

void Uart16550::WaitForChange(Machine& machine, std::uint32_t milliseconds) {
  if (line_ != nullptr && !ThrEmpty()) {
    machine.WaitForLineRoom(*line_, milliseconds);
  } else {
    machine.WaitForInput(milliseconds);
  }
}

bool Uart16550::HandOver() {
  const std::size_t before = wireUsed_;
  SendWire();
  UpdateIrq();
  return wireUsed_ < before;
}

bool Uart16550::HoldsInput() const {
  const bool waiting = dataReady_ || heldNext_ < heldEnd_;
  return waiting && (ier_ & Ier::kReceived) != 0 && (mcr_ & Mcr::kOut2) != 0;
}

void Uart16550::Refresh() {
  pollDue_ = false;
  if (line_ == nullptr) return;
  TakeInput();
  lineErrors_ = static_cast<std::uint8_t>(lineErrors_ | (line_->TakeErrors() & Lsr::kErrors));
  RefreshModemLines();
  UpdateIrq();
}

std::size_t Uart16550::FifoLevel() const {
  const std::size_t waiting = (dataReady_ ? 1 : 0) + (heldEnd_ - heldNext_);
  return std::min(waiting, kFifoSize);
}

std::uint8_t Uart16550::TakeReceived() {
  const std::uint8_t value = rbr_;  // without data, the last byte again
  if (dataReady_) {
    dataReady_ = false;
    NextReceived();
  }
  return value;
}

void Uart16550::NextReceived() {
  if (heldNext_ < heldEnd_) {
    rbr_ = held_[heldNext_++];
    dataReady_ = true;
  }
}

void Uart16550::Transmit(std::uint8_t value) {
  thrInterrupt_ = false;
  if (line_ == nullptr) {
    thrInterrupt_ = true;  // out onto a wire that goes nowhere
    return;
  }
  if (!ThrEmpty()) return;  // written over a full holding register: lost
  wire_[wireUsed_++] = value;
  if (!ThrEmpty()) SendWire();
  if (ThrEmpty()) thrInterrupt_ = true;  // the holding register empties at once
}

void Uart16550::SetInterruptEnable(std::uint8_t value) {
  ier_ = value & Ier::kUsed;
  // Writing the THR-empty bit while THR is empty raises the interrupt at
  // once, also when the bit was set already.
  if ((ier_ & Ier::kTransmitEmpty) != 0 && ThrEmpty()) thrInterrupt_ = true;
}

void Uart16550::SetFifoControl(std::uint8_t value) {
  fifo_ = (value & Fcr::kEnable) != 0;
  if (!fifo_) return;
  triggerLevel_ = kTriggerLevels[value >> Fcr::kTriggerShift];
  if ((value & Fcr::kClearReceive) != 0 && dataReady_) {
    // What the FIFO held is gone; the bytes behind it still come.
    dataReady_ = false;
    heldNext_ = std::min(heldEnd_, heldNext_ + (kFifoSize - 1));
    NextReceived();
  }
  // The transmit FIFO is the wire buffer, already on its way: nothing to clear.
}

void Uart16550::SetLineControl(std::uint8_t value) {
  const bool latchClosed = (lcr_ & Lcr::kDivisorLatch) != 0 && (value & Lcr::kDivisorLatch) == 0;
  lcr_ = value;
  if (!latchClosed || !divisorChanged_) return;
  divisorChanged_ = false;
  const std::uint32_t divisor = divisor_[0] | (divisor_[1] << 8);
  if (divisor != 0 && line_ != nullptr) line_->SetSpeed(kClock / divisor);
}

std::uint8_t Uart16550::ModemLines() const {
  if (line_ == nullptr) return 0;
  return static_cast<std::uint8_t>(Msr::kDsr | (line_->Carrier() ? Msr::kDcd : 0) |
                                   (line_->ClearToSend() ? Msr::kCts : 0));
}

void Uart16550::RefreshModemLines() {
  const std::uint8_t lines = ModemLines();
  const std::uint8_t changed = static_cast<std::uint8_t>((msr_ ^ lines) & Msr::kLines);
  if (changed == 0) return;
  std::uint8_t deltas = msr_ & Msr::kDeltas;
  if ((changed & Msr::kCts) != 0) deltas |= Msr::kDeltaCts;
  if ((changed & Msr::kDsr) != 0) deltas |= Msr::kDeltaDsr;
  if ((changed & Msr::kDcd) != 0) deltas |= Msr::kDeltaDcd;
  msr_ = static_cast<std::uint8_t>(lines | deltas);
}

void Uart16550::SendWire() {
  if (line_ == nullptr || wireUsed_ == 0) return;
  const bool wasFull = !ThrEmpty();
  const std::size_t taken =
      std::min(line_->Send(std::span<const std::uint8_t>(wire_.data(), wireUsed_)), wireUsed_);
  if (taken > 0) {
    std::memmove(wire_.data(), wire_.data() + taken, wireUsed_ - taken);
    wireUsed_ -= taken;
  }
  if (wasFull && ThrEmpty()) thrInterrupt_ = true;
  RefreshModemLines();  // the transfer may have seen a hang-up
}

void Uart16550::TakeInput() {
  if (heldNext_ < heldEnd_ || !line_->MayHaveInput()) return;
  const std::size_t got = std::min(line_->Receive(held_), held_.size());
  heldNext_ = 0;
  heldEnd_ = got;
  if (!dataReady_) NextReceived();
}

}  // namespace quorvix
