#include "platform/pc/pc_board.h"

#include "platform/text.h"

namespace quorvix {

namespace {

constexpr std::uint8_t kSerialInterrupt = 0x14;

// The BIOS's serial service on a PC with no resident driver loaded: its
// functions 00h to 03h find no port that answers (a time-out), and it knows
// no other function.
void BiosSerialService(Registers& r) {
  r.set_ah(r.ah() <= 0x03 ? 0x80 : 0xFF);
}

}  // namespace

PcBoard::PcBoard(Machine& machine) : machine_(machine), fossil_(machine), digi_(machine) {
  pic_.Attach(machine_);
  for (std::size_t i = 0; i < uarts_.size(); ++i) {
    const int comPort = static_cast<int>(i) + 1;
    uarts_[i] = std::make_unique<Uart16550>([this, comPort] { return machine_.ComLine(comPort); });
    uarts_[i]->Attach(machine_, kComPorts[i].address);
    uarts_[i]->ConnectIrq(pic_, kComPorts[i].irq);
  }
  machine_.AddLineBuffers(&fossil_);
  machine_.AddLineBuffers(&digi_);
  for (auto& uart : uarts_) machine_.AddLineBuffers(uart.get());
  machine_.SetInterruptDelivery([this] {
    for (auto& uart : uarts_) uart->Poll();
    pic_.Deliver(machine_);
  });
}

int PcBoard::ComPortAt(std::uint16_t address) {
  for (std::size_t i = 0; i < kComPorts.size(); ++i) {
    if (kComPorts[i].address == address) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::string PcBoard::LoadSerialResident(SerialResident configured) {
  const std::string value = machine_.GetEnv("DOOR_INT14");
  std::string problem;
  if (value.empty() || EqualsIgnoringAsciiCase(value, "auto")) {
    int14_ = configured;
  } else if (EqualsIgnoringAsciiCase(value, "fossil")) {
    int14_ = SerialResident::kFossil;
  } else if (EqualsIgnoringAsciiCase(value, "digi")) {
    int14_ = SerialResident::kDigi;
  } else if (EqualsIgnoringAsciiCase(value, "none")) {
    int14_ = SerialResident::kNone;
  } else {
    int14_ = SerialResident::kNone;
    problem = "DOOR_INT14=" + ShownValue(value) + " is none of auto, fossil, digi and none";
  }
  switch (int14_) {
    case SerialResident::kFossil:
      machine_.SetIntVec(kSerialInterrupt, [this](Registers& r) { fossil_.Answer(r); });
      break;
    case SerialResident::kDigi:
      machine_.SetIntVec(kSerialInterrupt, [this](Registers& r) { digi_.Answer(r); });
      break;
    case SerialResident::kNone:
      machine_.SetIntVec(kSerialInterrupt, BiosSerialService);
      break;
  }
  return problem;
}

}  // namespace quorvix
