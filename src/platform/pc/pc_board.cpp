/*
 * Builds the PC's serial hardware on the machine and decides who answers INT 14h. The constructor
 * attaches the interrupt controllers first, then each UART, and last registers the parts as line
 * buffers; the destructor undoes that registration. LoadSerialResident is a separate step, and
 * until it runs no INT 14h handler is set here.
 */
#include "platform/pc/pc_board.h"

#include <stdexcept>

#include "platform/pc_registers.h"
#include "platform/text.h"

namespace quorvix {

namespace {

// The BIOS's serial service on a PC with no resident driver loaded: its
// functions 00h to 03h find no port that answers (a time-out), and it knows
// no other function.
void BiosSerialService(Registers& r) {
  // A FOSSIL init (AH=04h) gets AH=FFh, so AX cannot read 1954h and a probing door finds no
  // driver.
  r.set_ah(r.ah() <= 0x03 ? 0x80 : 0xFF);
}

}  // namespace

PcBoard::PcBoard(Machine& machine, const BoardWiring& wiring)
    : machine_(machine), wiring_(wiring), fossil_(machine), digi_(machine) {
  if (!pic_.Attach(machine_)) throw std::logic_error("the interrupt controllers' ports are taken");
  for (std::size_t i = 0; i < uarts_.size(); ++i) {
    const int line = wiring_[i].line;
    // The line number is captured by value because the callback outlives this loop pass; ComLine
    // is asked anew at each call.
    uarts_[i] = std::make_unique<Uart16550>(
        [this, line]() -> Line* { return line != 0 ? machine_.ComLine(line) : nullptr; });
    if (!uarts_[i]->Attach(machine_, wiring_[i].address)) {
      throw std::logic_error("two devices wired to the ports of COM" + std::to_string(i + 1));
    }
    uarts_[i]->ConnectIrq(pic_, wiring_[i].irq);
  }
  // Registration follows the last throw above: a throwing constructor runs no destructor, so
  // earlier pointers would stay in the machine.
  machine_.AddLineBuffers(&fossil_);
  machine_.AddLineBuffers(&digi_);
  for (auto& uart : uarts_) machine_.AddLineBuffers(uart.get());
}

PcBoard::~PcBoard() {
  machine_.RemoveLineBuffers(&fossil_);
  machine_.RemoveLineBuffers(&digi_);
  for (auto& uart : uarts_) machine_.RemoveLineBuffers(uart.get());
}

int PcBoard::LineAt(std::uint16_t address) const {
  for (const ComWiring& com : wiring_) {
    if (com.address == address) return com.line;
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
    // The switch below still runs, so INT 14h gets the BIOS answer even when a problem is
    // returned.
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
