#include "serial/fossil_driver.h"

#include "run.h"

namespace quorvix {

namespace {

constexpr std::uint8_t kSerialInterrupt = 0x14;
constexpr std::uint16_t kSignature = 0x1954;
constexpr std::uint16_t kInfoSize = 19;
constexpr std::uint8_t kDataReady = 0x01;      // AH of the status
constexpr std::uint8_t kCarrierDetect = 0x80;  // AL of the status
// BNU's mark of a speed above 38400, in BX and CX.
constexpr std::uint16_t kBnuHighSpeed = 0x69DC;

// A register set for one function on the session's port.
Registers Call(Run& run, std::uint8_t function) {
  Registers r;
  r.ax = static_cast<std::uint16_t>(function << 8);
  r.dx = run.serial.fossilPort;
  return r;
}

// The set is changed where it lies: copying it just after its 16-bit fields
// were written would stall the store buffer twice for every byte sent.
void Issue(Run& run, Registers& r) {
  run.machine.Intr(kSerialInterrupt, r);
}

// Only the function number: AX as it comes back.
std::uint16_t Answer(Run& run, std::uint8_t function) {
  Registers r = Call(run, function);
  Issue(run, r);
  return r.ax;
}

std::uint8_t StatusHigh(Run& run) {
  return static_cast<std::uint8_t>(Answer(run, 0x03) >> 8);
}

// The codes the two speed calls share, for speeds up to 38400; the low bits
// 03h ask for 8 data bits, no parity and 1 stop bit.
std::uint8_t SpeedCodeUpTo38400(std::int32_t speed) {
  switch (speed) {
    case 300:
      return 0x43;
    case 600:
      return 0x63;
    case 1200:
      return 0x83;
    case 2400:
      return 0xA3;
    case 4800:
      return 0xC3;
    case 9600:
      return 0xE3;
    default:
      break;
  }
  if (speed > 9600 && speed <= 19200) return 0x03;
  if (speed > 19200 && speed <= 38400) return 0x23;
  return 0x03;  // below 300, or below 9600 and none of the six
}

}  // namespace

// Above 38400 the codes of 300, 600 and 1200 come again.
void FossilSetSpeed(Run& run, std::int32_t bitsPerSecond) {
  Registers r = Call(run, 0x00);
  if (bitsPerSecond > 76800) {
    r.set_al(0x83);
  } else if (bitsPerSecond > 57600) {
    r.set_al(0x63);
  } else if (bitsPerSecond > 38400) {
    r.set_al(0x43);
  } else {
    r.set_al(SpeedCodeUpTo38400(bitsPerSecond));
  }
  Issue(run, r);
}

// BNU marks the repeated codes above 38400 as the high speeds.
void FossilSetSpeedBnu(Run& run, std::int32_t bitsPerSecond) {
  Registers r = Call(run, 0x00);
  if (bitsPerSecond > 38400) {
    r.set_al(bitsPerSecond > 57600 ? 0x83 : 0x63);
    r.bx = kBnuHighSpeed;
    r.cx = kBnuHighSpeed;
  } else {
    r.set_al(SpeedCodeUpTo38400(bitsPerSecond));
  }
  Issue(run, r);
}

void FossilSend(Run& run, std::uint8_t b) {
  Registers r = Call(run, 0x01);
  r.ax = static_cast<std::uint16_t>(0x0100 | b);
  Issue(run, r);
}

bool FossilReceive(Run& run, std::uint8_t& b) {
  b = 0;
  if ((StatusHigh(run) & kDataReady) == 0) return false;
  b = static_cast<std::uint8_t>(Answer(run, 0x02) & 0xFF);
  return true;
}

bool FossilCarrier(Run& run) {
  return (Answer(run, 0x03) & kCarrierDetect) != 0;
}

bool FossilDataWaiting(Run& run) {
  return (StatusHigh(run) & kDataReady) != 0;
}

bool FossilInit(Run& run) {
  Registers r = Call(run, 0x04);
  r.bx = 0;  // no ^C checking
  Issue(run, r);
  return r.ax == kSignature;
}

void FossilDeinit(Run& run) {
  Answer(run, 0x05);
}

void FossilFlushOutput(Run& run) {
  Answer(run, 0x08);
}

void FossilPurgeOutput(Run& run) {
  Answer(run, 0x09);
}

void FossilPurgeInput(Run& run) {
  Answer(run, 0x0A);
}

void FossilDriverInfo(Run& run, std::uint16_t& receiveSize, std::uint16_t& receiveRoom,
                      std::uint16_t& transmitSize, std::uint16_t& transmitRoom, Text255& ident) {
  Registers r = Call(run, 0x1B);
  r.cx = kInfoSize;
  r.es = kFossilInfoAddress.segment;
  r.di = kFossilInfoAddress.offset;
  Issue(run, r);
  const ConventionalMemory& memory = run.machine.memory();
  auto word = [&memory](std::uint16_t at) {
    return memory.ReadWord(ConventionalMemory::Advance(kFossilInfoAddress, at));
  };
  receiveSize = word(8);
  receiveRoom = word(10);
  transmitSize = word(12);
  transmitRoom = word(14);
  // The pointer is taken as the driver left it.
  const FarPointer text{word(6), word(4)};
  ident = memory.ReadZeroText(text, kFossilIdentLimit);
}

bool FossilDriver::Open(std::uint8_t /*port*/) {
  if (run_.session.xFossil) {
    FossilPurgeOutput(run_);
    FossilPurgeInput(run_);
    return true;
  }
  FossilDeinit(run_);
  return FossilInit(run_);
}

void FossilDriver::SetSpeed(std::int32_t bitsPerSecond) {
  if (run_.session.xFossil) return;
  if (run_.serial.fossilIsBnu) {
    FossilSetSpeedBnu(run_, bitsPerSecond);
  } else {
    FossilSetSpeed(run_, bitsPerSecond);
  }
}

std::uint8_t FossilDriver::ReceiveByte() {
  std::uint8_t b = 0;
  FossilReceive(run_, b);
  return b;
}

void FossilDriver::Close(std::uint8_t /*port*/) {
  FossilDeinit(run_);
}

void FossilDriver::Info(std::uint16_t& receiveSize, std::uint16_t& receiveRoom,
                        std::uint16_t& transmitSize, std::uint16_t& transmitRoom, Text255& ident) {
  FossilDriverInfo(run_, receiveSize, receiveRoom, transmitSize, transmitRoom, ident);
}

}  // namespace quorvix
