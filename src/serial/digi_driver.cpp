#include "serial/digi_driver.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/registers.h"

namespace quorvix {

namespace {

using digi::Function;
using digi::Info;
using digi::StatusHigh;

// The name is read up to its zero byte, but from 7 bytes at most.
constexpr std::size_t kNameBytes = 7;

constexpr std::array<std::string_view, 5> kBoardNames = {"COM/Xi", "MC/Xi", "PC/Xe", "PC/Xi",
                                                         "PC/Xm"};

bool Refused(const Registers& r) {
  return r.ah() == digi::kRefused;
}

}  // namespace

Registers DigiPortDriver::Call(std::uint8_t function, std::uint8_t al) {
  Registers r;
  r.set_ah(function);
  r.set_al(al);
  r.dx = digiPort;
  machine_.Intr(kSerialInterrupt, r);
  return r;
}

bool DigiPortDriver::DigiOpen() {
  const bool opened = !Refused(Call(Function::kOpen));
  Call(Function::kPortOptions, 0x00);
  Call(Function::kModemControl, 0x00);
  digiReadyToSend = false;
  return opened;
}

void DigiPortDriver::DigiSend(std::uint8_t b) {
  const Registers r = Call(Function::kSend, b);
  digiReadyToSend = (r.ah() & StatusHigh::kReadyToSend) != 0;
}

std::size_t DigiPortDriver::DigiSendBlock(std::span<const std::uint8_t> bytes) {
  const std::size_t count = std::min(bytes.size(), kSendBlockSize);
  machine_.memory().WriteBytes(kSendBlockAddress, bytes.first(count));
  Registers r;
  r.set_ah(Function::kSendBlock);
  r.dx = digiPort;
  r.cx = static_cast<std::uint16_t>(count);
  r.es = kSendBlockAddress.segment;
  r.bx = kSendBlockAddress.offset;
  machine_.Intr(kSerialInterrupt, r);
  digiReadyToSend = (r.ah() & StatusHigh::kReadyToSend) != 0;
  return std::min<std::size_t>(r.cx, count);
}

bool DigiPortDriver::DigiReceive(std::uint8_t& b) {
  b = 0;
  if (!DigiDataWaiting()) return false;
  const Registers r = Call(Function::kReceive);
  if ((r.ah() & StatusHigh::kReceiveErrors) != 0) return false;
  b = r.al();
  return true;
}

bool DigiPortDriver::DigiCarrier() {
  const Registers r = Call(Function::kStatus);
  digiReadyToSend = (r.ah() & StatusHigh::kReadyToSend) != 0;
  return (r.al() & digi::StatusLow::kCarrierDetect) != 0;
}

bool DigiPortDriver::DigiDataWaiting() {
  return (Call(Function::kStatus).ah() & StatusHigh::kDataReady) != 0;
}

void DigiPortDriver::DigiSetSpeed() {
  Call(Function::kSetLine);
}

void DigiPortDriver::DigiDrain() {
  Call(Function::kDrain);
}

void DigiPortDriver::DigiInfoText(Text255& text) {
  std::string version;
  std::string board;
  std::string closing = " ";

  const Registers named = Call(Function::kDriverInfo, Info::kName);
  const std::string name =
      machine_.memory().ReadZeroText(FarPointer{named.es, named.bx}, kNameBytes);

  const Registers versioned = Call(Function::kDriverInfo, Info::kVersion);
  if (!Refused(versioned)) {
    version = " Version[" + std::to_string(versioned.bx) + "] : ";
    closing = std::to_string(versioned.ax);
  }

  const Registers boardInfo = Call(Function::kDriverInfo, Info::kBoard);  // BX 0: the first board
  if (!Refused(boardInfo)) {
    const std::uint8_t type = boardInfo.al();
    board = type >= 1 && type <= kBoardNames.size() ? std::string(kBoardNames[type - 1])
                                                    : std::to_string(type);
  }

  text = name + version + board + closing;
}

// Every carrier test refreshes the ready flag, so the wait ends as soon as
// the driver has room; the byte is dropped when carrier falls meanwhile.
void DigiPortDriver::SendByte(std::uint8_t /*port*/, std::uint8_t b) {
  while (!digiReadyToSend) {
    if (!DigiCarrier()) return;
  }
  DigiSend(b);
}

// Blocks while the driver is ready; a byte it is not ready for waits as
// one byte does. A block it takes nothing of, ready as it is, would have it
// look at the line first: the rest goes as single bytes.
void DigiPortDriver::SendBytes(std::uint8_t port, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    if (!digiReadyToSend) {
      SendByte(port, bytes.front());
      bytes = bytes.subspan(1);
      continue;
    }
    const std::size_t taken = DigiSendBlock(bytes);
    bytes = bytes.subspan(taken);
    if (taken == 0) break;
  }
  for (std::uint8_t b : bytes) SendByte(port, b);
}

// Not ready: the first byte's key test would wait for room. Otherwise the
// status call looks at the line as that key test would, and the block
// takes nothing while the driver would look again.
std::size_t DigiPortDriver::SendRun(std::uint8_t /*port*/, std::span<const std::uint8_t> bytes) {
  if (!digiReadyToSend || DigiDataWaiting()) return 0;
  return DigiSendBlock(bytes);
}

std::uint8_t DigiPortDriver::ReceiveByte(std::uint8_t /*port*/) {
  std::uint8_t b = 0;
  DigiReceive(b);
  return b;
}

std::string DigiPortDriver::Identification() {
  Text255 text;
  DigiInfoText(text);
  return text.str();
}

}  // namespace quorvix
