#include "platform/pc/pic_8259.h"

#include <bit>

namespace quorvix {

namespace {

constexpr std::uint8_t LineBit(int line) {
  return static_cast<std::uint8_t>(1u << (line & 7));
}

}  // namespace

void Pic8259Pair::Attach(Machine& machine) {
  machine_ = &machine;
  machine.AttachIoDevice(kMasterCommand, kMasterMask, this);
  machine.AttachIoDevice(kSlaveCommand, kSlaveMask, this);
  UpdateRequest();
}

// The lowest request line, unless a line of equal or higher priority (a
// lower or the same number) is in service: it holds the ones below it.
int Pic8259Pair::Next(std::uint8_t requests, std::uint8_t inService) {
  if (requests == 0) return -1;
  const int line = std::countr_zero(requests);
  if (inService != 0 && std::countr_zero(inService) <= line) return -1;
  return line;
}

bool Pic8259Pair::SlaveRequesting() const {
  return Next(static_cast<std::uint8_t>(slave_.irr & ~slave_.imr), slave_.isr) >= 0;
}

std::uint8_t Pic8259Pair::Read(std::uint16_t port) {
  switch (port) {
    case kMasterCommand:
      if (master_.readIsr) return master_.isr;
      return static_cast<std::uint8_t>(master_.irr |
                                       (SlaveRequesting() ? LineBit(kCascadeLine) : 0));
    case kMasterMask:
      return master_.imr;
    case kSlaveCommand:
      return slave_.readIsr ? slave_.isr : slave_.irr;
    case kSlaveMask:
      return slave_.imr;
    default:
      return 0xFF;
  }
}

// A command port takes the operation words (the value tells which) and
// reads as IRR or ISR, as the last OCW3 chose.
std::string_view Pic8259Pair::RegisterName(std::uint16_t port, bool write) const {
  switch (port) {
    case kMasterCommand:
      return write ? "PIC1.CMD" : master_.readIsr ? "PIC1.ISR" : "PIC1.IRR";
    case kMasterMask:
      return "PIC1.IMR";
    case kSlaveCommand:
      return write ? "PIC2.CMD" : slave_.readIsr ? "PIC2.ISR" : "PIC2.IRR";
    case kSlaveMask:
      return "PIC2.IMR";
    default:
      return {};
  }
}

int Pic8259Pair::NextLine(int& slaveLine) const {
  slaveLine = Next(static_cast<std::uint8_t>(slave_.irr & ~slave_.imr), slave_.isr);
  const std::uint8_t requests =
      static_cast<std::uint8_t>(master_.irr | (slaveLine >= 0 ? LineBit(kCascadeLine) : 0));
  return Next(static_cast<std::uint8_t>(requests & ~master_.imr), master_.isr);
}

void Pic8259Pair::UpdateRequest() {
  int slaveLine = -1;
  if (machine_ != nullptr) machine_->SetInterruptRequest(NextLine(slaveLine) >= 0);
}

void Pic8259Pair::Write(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case kMasterCommand:
      TakeCommand(master_, value);
      break;
    case kMasterMask:
      master_.imr = value;
      break;
    case kSlaveCommand:
      TakeCommand(slave_, value);
      break;
    case kSlaveMask:
      slave_.imr = value;
      break;
    default:
      break;
  }
  // A mask opened or an end of interrupt may let a request go.
  if ((master_.irr & ~master_.imr) != 0 || (slave_.irr & ~slave_.imr) != 0) RaiseRequest();
}

void Pic8259Pair::TakeCommand(Controller& controller, std::uint8_t value) {
  if ((value & Command::kInitialise) != 0) return;
  if ((value & Command::kOcw3) != 0) {
    const std::uint8_t select = value & Command::kOcw3ReadSelect;
    if (select == Command::kReadIrr) controller.readIsr = false;
    if (select == Command::kReadIsr) controller.readIsr = true;
    return;
  }
  switch (value & Command::kEoiKind) {
    case Command::kNonSpecificEoi:
      // The highest-priority line in service is the lowest bit set.
      controller.isr = static_cast<std::uint8_t>(controller.isr & (controller.isr - 1));
      break;
    case Command::kSpecificEoi:
      controller.isr =
          static_cast<std::uint8_t>(controller.isr & ~LineBit(value & Command::kEoiLevel));
      break;
    default:  // rotations and priority commands are not used on a PC
      break;
  }
}

std::uint32_t Pic8259Pair::Connect(int line) {
  if (line < 0 || line >= kLines) return 0;
  std::uint32_t& used = connected_[static_cast<std::size_t>(line)];
  const std::uint32_t source = ~used & (used + 1);  // the lowest free bit
  used |= source;
  return source;
}

void Pic8259Pair::DeliverRequests(Machine& machine) {
  // Each line at most once per window, so that a device that asks at once
  // again cannot hold the window open.
  for (int delivered = 0; delivered < kLines; ++delivered) {
    int slaveLine = -1;
    const int line = NextLine(slaveLine);
    if (line < 0) {
      machine.SetInterruptRequest(false);  // nothing left that could be taken
      return;
    }
    master_.isr = static_cast<std::uint8_t>(master_.isr | LineBit(line));
    std::uint8_t vector = 0;
    if (line == kCascadeLine && slaveLine >= 0) {
      slave_.isr = static_cast<std::uint8_t>(slave_.isr | LineBit(slaveLine));
      slave_.irr = static_cast<std::uint8_t>(slave_.irr & ~LineBit(slaveLine));
      vector = static_cast<std::uint8_t>(slave_.vectorBase + slaveLine);
    } else {
      master_.irr = static_cast<std::uint8_t>(master_.irr & ~LineBit(line));
      vector = static_cast<std::uint8_t>(master_.vectorBase + line);
    }
    machine.HardwareInterrupt(vector);
  }
  UpdateRequest();
}

}  // namespace quorvix
