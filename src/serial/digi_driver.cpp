#include "serial/digi_driver.h"

#include <array>
#include <string>
#include <string_view>

#include "platform/registers.h"
#include "run.h"

namespace quorvix {

namespace {

constexpr std::uint8_t kSerialVector = 0x14;

constexpr std::uint8_t kSend = 0x01;
constexpr std::uint8_t kReceive = 0x02;
constexpr std::uint8_t kStatus = 0x03;
constexpr std::uint8_t kModemControl = 0x05;
constexpr std::uint8_t kDriverInfo = 0x06;
constexpr std::uint8_t kSetLine = 0x09;
constexpr std::uint8_t kOpen = 0x0C;
constexpr std::uint8_t kDrain = 0x11;
constexpr std::uint8_t kPortOptions = 0xF4;

constexpr std::uint8_t kInfoName = 0xFF;
constexpr std::uint8_t kInfoVersion = 0x01;
constexpr std::uint8_t kInfoBoard = 0x02;

constexpr std::uint8_t kRefused = 0xFF;
constexpr std::uint8_t kReadyToSend = 0x20;    // AH
constexpr std::uint8_t kDataReady = 0x01;      // AH
constexpr std::uint8_t kCarrierDetect = 0x80;  // AL
// Time-out, framing error, parity error, overrun.
constexpr std::uint8_t kReceiveErrors = 0x8E;

// The name is read up to its zero byte, but from 7 bytes at most.
constexpr std::size_t kNameBytes = 7;

constexpr std::array<std::string_view, 5> kBoardNames = {"COM/Xi", "MC/Xi", "PC/Xe", "PC/Xi",
                                                         "PC/Xm"};

// Only AH, AL and DX carry values; every other register is 0.
Registers Call(Run& run, std::uint8_t function, std::uint8_t al = 0) {
  Registers r;
  r.set_ah(function);
  r.set_al(al);
  r.dx = run.serial.digiPort;
  run.machine.Intr(kSerialVector, r);
  return r;
}

bool Refused(const Registers& r) {
  return r.ah() == kRefused;
}

}  // namespace

bool DigiOpen(Run& run) {
  const bool opened = !Refused(Call(run, kOpen));
  Call(run, kPortOptions, 0x00);
  Call(run, kModemControl, 0x00);
  run.serial.digiReadyToSend = false;
  return opened;
}

bool DigiClose(Run& /*run*/) {
  return true;
}

void DigiSend(Run& run, std::uint8_t b) {
  const Registers r = Call(run, kSend, b);
  run.serial.digiReadyToSend = (r.ah() & kReadyToSend) != 0;
}

bool DigiReceive(Run& run, std::uint8_t& b) {
  b = 0;
  if (!DigiDataWaiting(run)) return false;
  const Registers r = Call(run, kReceive);
  if ((r.ah() & kReceiveErrors) != 0) return false;
  b = r.al();
  return true;
}

bool DigiCarrier(Run& run) {
  const Registers r = Call(run, kStatus);
  run.serial.digiReadyToSend = (r.ah() & kReadyToSend) != 0;
  return (r.al() & kCarrierDetect) != 0;
}

bool DigiDataWaiting(Run& run) {
  return (Call(run, kStatus).ah() & kDataReady) != 0;
}

void DigiSetSpeed(Run& run) {
  Call(run, kSetLine);
}

void DigiDrain(Run& run) {
  Call(run, kDrain);
}

void DigiInfoText(Run& run, Text255& text) {
  std::string version;
  std::string board;
  std::string closing = " ";

  const Registers named = Call(run, kDriverInfo, kInfoName);
  const std::string name =
      run.machine.memory().ReadZeroText(FarPointer{named.es, named.bx}, kNameBytes);

  const Registers versioned = Call(run, kDriverInfo, kInfoVersion);
  if (!Refused(versioned)) {
    version = " Version[" + std::to_string(versioned.bx) + "] : ";
    closing = std::to_string(versioned.ax);
  }

  const Registers boardInfo = Call(run, kDriverInfo, kInfoBoard);  // BX 0: the first board
  if (!Refused(boardInfo)) {
    const std::uint8_t type = boardInfo.al();
    board = type >= 1 && type <= kBoardNames.size() ? std::string(kBoardNames[type - 1])
                                                    : std::to_string(type);
  }

  text = name + version + board + closing;
}

}  // namespace quorvix
