#include "serial/fossil_driver.h"

#include <algorithm>

namespace quorvix {

namespace {

using fossil::Function;
using fossil::Speed;

// The speed code of function 00h for a speed in bits per second, with the
// line bits asking for 8 data bits, no parity and 1 stop bit.
constexpr std::uint8_t SpeedCode(int code) {
  return static_cast<std::uint8_t>((code << Speed::kShift) | Speed::kEightNoneOne);
}
constexpr std::uint8_t kCode19200 = SpeedCode(0);
constexpr std::uint8_t kCode38400 = SpeedCode(1);
constexpr std::uint8_t kCode300 = SpeedCode(2);
constexpr std::uint8_t kCode600 = SpeedCode(3);
constexpr std::uint8_t kCode1200 = SpeedCode(4);
constexpr std::uint8_t kCode2400 = SpeedCode(5);
constexpr std::uint8_t kCode4800 = SpeedCode(6);
constexpr std::uint8_t kCode9600 = SpeedCode(7);

// The codes the two speed calls share, for speeds up to 38400.
std::uint8_t SpeedCodeUpTo38400(std::int32_t speed) {
  switch (speed) {
    case 300:
      return kCode300;
    case 600:
      return kCode600;
    case 1200:
      return kCode1200;
    case 2400:
      return kCode2400;
    case 4800:
      return kCode4800;
    case 9600:
      return kCode9600;
    default:
      break;
  }
  if (speed > 9600 && speed <= 19200) return kCode19200;
  if (speed > 19200 && speed <= 38400) return kCode38400;
  return kCode19200;  // below 300, or below 9600 and none of the six
}

}  // namespace

std::uint16_t FossilDriver::Answer(std::uint8_t function) {
  Registers r = Call(function);
  Issue(r);
  return r.ax;
}

// Above 38400 the codes of 300, 600 and 1200 come again.
void FossilDriver::FossilSetSpeed(std::int32_t bitsPerSecond) {
  Registers r = Call(Function::kSetSpeed);
  if (bitsPerSecond > 76800) {
    r.set_al(kCode1200);
  } else if (bitsPerSecond > 57600) {
    r.set_al(kCode600);
  } else if (bitsPerSecond > 38400) {
    r.set_al(kCode300);
  } else {
    r.set_al(SpeedCodeUpTo38400(bitsPerSecond));
  }
  Issue(r);
}

// BNU marks the repeated codes above 38400 as the high speeds.
void FossilDriver::FossilSetSpeedBnu(std::int32_t bitsPerSecond) {
  Registers r = Call(Function::kSetSpeed);
  if (bitsPerSecond > 38400) {
    r.set_al(bitsPerSecond > 57600 ? kCode1200 : kCode600);
    r.bx = Speed::kBnuHighSpeed;
    r.cx = Speed::kBnuHighSpeed;
  } else {
    r.set_al(SpeedCodeUpTo38400(bitsPerSecond));
  }
  Issue(r);
}

std::size_t FossilDriver::FossilWriteBlock(std::span<const std::uint8_t> bytes) {
  const std::size_t count = std::min(bytes.size(), kSendBlockSize);
  machine_.memory().WriteBytes(kSendBlockAddress, bytes.first(count));
  Registers r = Call(Function::kWriteBlock);
  r.cx = static_cast<std::uint16_t>(count);
  r.es = kSendBlockAddress.segment;
  r.di = kSendBlockAddress.offset;
  Issue(r);
  return std::min<std::size_t>(r.ax, count);
}

// Blocks while the FOSSIL takes all of each. One it takes only in part has
// filled its buffer, or it would look at the line first: the rest goes as
// single bytes, so that a byte that finds the buffer full waits for room as
// it would (and the hand-over then makes the FOSSIL look at the line).
void FossilDriver::SendBytes(std::uint8_t /*port*/, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const std::size_t count = std::min(bytes.size(), kSendBlockSize);
    const std::size_t taken = FossilWriteBlock(bytes);
    bytes = bytes.subspan(taken);
    if (taken < count) break;
  }
  for (std::uint8_t b : bytes) FossilSend(b);
}

// The status call looks at the line as the first byte's key test would;
// the block then takes nothing while the FOSSIL would look again.
std::size_t FossilDriver::SendRun(std::uint8_t /*port*/, std::span<const std::uint8_t> bytes) {
  if (FossilDataWaiting()) return 0;
  return FossilWriteBlock(bytes);
}

bool FossilDriver::FossilReceive(std::uint8_t& b) {
  b = 0;
  if (!FossilDataWaiting()) return false;
  b = static_cast<std::uint8_t>(Answer(Function::kReceive) & 0xFF);
  return true;
}

bool FossilDriver::FossilCarrier() {
  Registers r = Call(Function::kStatus);
  Issue(r);
  return (r.al() & fossil::StatusLow::kCarrierDetect) != 0;
}

bool FossilDriver::FossilDataWaiting() {
  Registers r = Call(Function::kStatus);
  Issue(r);
  return (r.ah() & fossil::StatusHigh::kDataReady) != 0;
}

bool FossilDriver::FossilInit() {
  Registers r = Call(Function::kInit);
  r.bx = 0;  // no ^C checking
  Issue(r);
  return r.ax == fossil::kSignature;
}

void FossilDriver::FossilDeinit() {
  Answer(Function::kDeinit);
}

void FossilDriver::FossilFlushOutput() {
  Answer(Function::kFlushOutput);
}

void FossilDriver::FossilPurgeOutput() {
  Answer(Function::kPurgeOutput);
}

void FossilDriver::FossilPurgeInput() {
  Answer(Function::kPurgeInput);
}

void FossilDriver::FossilDriverInfo(std::uint16_t& receiveSize, std::uint16_t& receiveRoom,
                                    std::uint16_t& transmitSize, std::uint16_t& transmitRoom,
                                    Text255& ident) {
  Registers r = Call(Function::kDriverInfo);
  r.cx = fossil::kInfoSize;
  r.es = kFossilInfoAddress.segment;
  r.di = kFossilInfoAddress.offset;
  Issue(r);
  const ConventionalMemory& memory = machine_.memory();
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
  if (settings_.xFossil) {
    FossilPurgeOutput();
    FossilPurgeInput();
    return true;
  }
  FossilDeinit();
  return FossilInit();
}

void FossilDriver::SetSpeed(std::uint8_t /*port*/, std::int32_t bitsPerSecond) {
  if (settings_.xFossil) return;
  if (fossilIsBnu) {
    FossilSetSpeedBnu(bitsPerSecond);
  } else {
    FossilSetSpeed(bitsPerSecond);
  }
}

std::uint8_t FossilDriver::ReceiveByte(std::uint8_t /*port*/) {
  std::uint8_t b = 0;
  FossilReceive(b);
  return b;
}

void FossilDriver::Close(std::uint8_t /*port*/) {
  FossilDeinit();
}

}  // namespace quorvix
