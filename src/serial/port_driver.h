// What the port switch asks of a driver, and what it tells its drivers. The
// FOSSIL, internal UART and DigiBoard drivers each serve the interface;
// tests put a recording double behind the switch in their place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/conventional_memory.h"
#include "platform/text.h"

namespace quorvix {

// The driver in use, by the numbers the configuration's driver byte holds:
// 0 FOSSIL, 1 internal UART, 3 DigiBoard (no driver has the number 2).
enum class PortDriverKind : std::uint8_t {
  kFossil = 0,
  kInternal = 1,
  kDigi = 3,
};

constexpr std::uint8_t PortDriverNumber(PortDriverKind kind) {
  return static_cast<std::uint8_t>(kind);
}

// The serial ports the door knows, 1 to 4.
inline constexpr int kPortCount = 4;

// A port table, port 1 at index 0.
struct PortTable {
  std::array<std::uint16_t, kPortCount> address;
  std::array<std::uint8_t, kPortCount> irq;
};

// The door's own assumption of where the ports are: the table a session
// starts from, which PORTn lines of the configuration change.
inline constexpr PortTable kBuiltInPortTable = {{0x3F8, 0x2F8, 0x3E8, 0x2E8}, {4, 3, 4, 3}};

// What the switch tells its drivers: the ring sizes of the internal driver,
// the door's built-in port table, and XFOSSIL (the BBS left the FOSSIL set
// up: the door neither initialises it, nor sets its speed, nor releases it).
// Where the FOSSIL and DigiBoard drivers put a block of bytes they hand to
// the resident, and how many at most.
inline constexpr FarPointer kSendBlockAddress{kDoorDataSegment, 0x0100};
inline constexpr std::size_t kSendBlockSize = 4096;

struct SerialSettings {
  static constexpr std::uint16_t kRingSize = 2048;

  std::uint16_t inBufferSize = kRingSize;
  std::uint16_t outBufferSize = kRingSize;
  PortTable builtInPorts = kBuiltInPortTable;
  bool xFossil = false;
};

class PortDriver {
 public:
  virtual ~PortDriver() = default;
  // Every port is the 1-based port the switch opened last (portNumber).
  // True when the port could be opened.
  virtual bool Open(std::uint8_t port) = 0;
  virtual void SetSpeed(std::uint8_t port, std::int32_t bitsPerSecond) = 0;
  // Waits until the line takes the byte, as long as carrier holds; dropped without carrier.
  virtual void SendByte(std::uint8_t port, std::uint8_t b) = 0;
  // As SendByte of each byte in turn; a driver that can takes them in runs.
  virtual void SendBytes(std::uint8_t port, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) SendByte(port, b);
  }
  // The bytes a displayed file sends after the one just sent, each of which
  // the display would send after asking DataWaiting, which found nothing
  // before that one. Sends as many from the front as can go with no look at
  // the line between them (until the line is looked at again, no key can
  // come, so every one of those key tests finds nothing), and none that
  // would wait; gives how many went. The rest goes byte by byte. The default
  // sends none.
  virtual std::size_t SendRun(std::uint8_t /*port*/, std::span<const std::uint8_t> /*bytes*/) {
    return 0;
  }
  // 0 when nothing was there.
  virtual std::uint8_t ReceiveByte(std::uint8_t port) = 0;
  virtual bool Carrier(std::uint8_t port) = 0;
  virtual bool DataWaiting(std::uint8_t port) = 0;
  virtual void DrainOutput(std::uint8_t port) = 0;
  virtual void PurgeOutput(std::uint8_t port) = 0;
  virtual void Close(std::uint8_t port) = 0;
  // The identification a FOSSIL or DigiBoard driver shows under the multitasker line.
  virtual std::string Identification() { return {}; }
  // The driver's buffer sizes and room and its ident text; a driver without
  // buffers of its own gives zeros and its identification.
  virtual void Info(std::uint16_t& receiveSize, std::uint16_t& receiveRoom,
                    std::uint16_t& transmitSize, std::uint16_t& transmitRoom, Text255& ident) {
    receiveSize = receiveRoom = transmitSize = transmitRoom = 0;
    ident = Identification();
  }
};

}  // namespace quorvix
