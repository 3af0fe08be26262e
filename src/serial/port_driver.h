// What the port switch asks of a driver. The FOSSIL, internal UART and
// DigiBoard drivers each serve it; tests put a recording double behind it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/text.h"

namespace quorvix {

// The driver in use: 0 FOSSIL, 1 internal UART, 3 DigiBoard (2 is not used).
enum PortDriverKind : std::uint8_t {
  kFossilDriver = 0,
  kInternalDriver = 1,
  kDigiDriver = 3,
};

class PortDriver {
 public:
  virtual ~PortDriver() = default;
  // port is 1-based; true when the port could be opened.
  virtual bool Open(std::uint8_t port) = 0;
  virtual void SetSpeed(std::int32_t bitsPerSecond) = 0;
  // Waits until the line takes the byte, as long as carrier holds; dropped without carrier.
  virtual void SendByte(std::uint8_t b) = 0;
  // 0 when nothing was there.
  virtual std::uint8_t ReceiveByte() = 0;
  virtual bool Carrier() = 0;
  virtual bool DataWaiting() = 0;
  virtual void DrainOutput() = 0;
  virtual void PurgeOutput() = 0;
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
