#include "platform/pc/pic_8259.h"

#include <bit>

namespace quorvix {

namespace {

constexpr std::uint8_t LineBit(int line) {
  return static_cast<std::uint8_t>(1u << (line & 7));
}

}  // namespace

bool Pic8259Pair::Attach(Machine& machine) {
  if (!machine.AttachIoDevice(pic::kMasterCommand, pic::kMasterMask, &masterPorts_)) return false;
  if (!machine.AttachIoDevice(pic::kSlaveCommand, pic::kSlaveMask, &slavePorts_)) {
    machine.DetachIoDevice(&masterPorts_);
    return false;
  }
  machine_ = &machine;
  machine.SetInterruptController(this);
  UpdateRequest();
  return true;
}

void Pic8259Pair::Detach() {
  if (machine_ == nullptr) return;
  machine_->DetachIoDevice(&masterPorts_);
  machine_->DetachIoDevice(&slavePorts_);
  machine_->SetInterruptController(nullptr);
  machine_->SetInterruptRequest(false);
  machine_ = nullptr;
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

// The master's IRR shows the slave's output on the cascade line.
std::uint8_t Pic8259Pair::Read(const Controller& controller, std::uint16_t offset) const {
  if (offset == pic::kMaskOffset) return controller.imr;
  if (controller.readIsr) return controller.isr;
  if (&controller == &master_) {
    return static_cast<std::uint8_t>(controller.irr | (SlaveRequesting() ? pic::kCascadeBit : 0));
  }
  return controller.irr;
}

std::string_view Pic8259Pair::RegisterName(const Controller& controller, std::uint16_t offset,
                                           bool write) const {
  const bool master = &controller == &master_;
  if (offset == pic::kMaskOffset) return master ? "PIC1.IMR" : "PIC2.IMR";
  if (write) return master ? "PIC1.CMD" : "PIC2.CMD";
  if (controller.readIsr) return master ? "PIC1.ISR" : "PIC2.ISR";
  return master ? "PIC1.IRR" : "PIC2.IRR";
}

int Pic8259Pair::NextLine(int& slaveLine) const {
  slaveLine = Next(static_cast<std::uint8_t>(slave_.irr & ~slave_.imr), slave_.isr);
  const std::uint8_t requests =
      static_cast<std::uint8_t>(master_.irr | (slaveLine >= 0 ? pic::kCascadeBit : 0));
  return Next(static_cast<std::uint8_t>(requests & ~master_.imr), master_.isr);
}

void Pic8259Pair::UpdateRequest() {
  int slaveLine = -1;
  if (machine_ != nullptr) machine_->SetInterruptRequest(NextLine(slaveLine) >= 0);
}

void Pic8259Pair::Write(Controller& controller, std::uint16_t offset, std::uint8_t value) {
  if (offset == pic::kMaskOffset) {
    controller.imr = value;
  } else {
    TakeCommand(controller, value);
  }
  // A mask opened or an end of interrupt may let a request go.
  if ((master_.irr & ~master_.imr) != 0 || (slave_.irr & ~slave_.imr) != 0) RaiseRequest();
}

void Pic8259Pair::TakeCommand(Controller& controller, std::uint8_t value) {
  using Command = pic::Command;
  if ((value & Command::kInitialise) != 0) return;
  if ((value & Command::kOcw3) != 0) {
    const auto select =
        static_cast<std::uint8_t>(value & (Command::kOcw3 | Command::kOcw3ReadSelect));
    if (select == Command::kReadIrr) controller.readIsr = false;
    if (select == Command::kReadIsr) controller.readIsr = true;
    return;
  }
  switch (value & Command::kEoiKind) {
    case Command::kEndOfInterrupt:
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

std::uint32_t Pic8259Pair::Connect(int line, InterruptSource* device) {
  if (device != nullptr) polled_.push_back(device);
  if (line < 0 || line >= kLines) return 0;
  std::uint32_t& used = connected_[static_cast<std::size_t>(line)];
  const std::uint32_t source = ~used & (used + 1);  // the lowest free bit
  used |= source;
  return source;
}

void Pic8259Pair::Disconnect(InterruptSource* device) {
  std::erase(polled_, device);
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
