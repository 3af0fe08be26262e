// The internal UART driver behind the port switch: the switch's requests in
// terms of the driver's routines, on the port the switch opened last.
#pragma once

#include "serial/port_driver.h"

namespace quorvix {

struct Run;

class InternalPortDriver final : public PortDriver {
 public:
  explicit InternalPortDriver(Run& run) : run_(run) {}

  // Closes whatever port is open and opens this one with the switch's ring
  // sizes; a port whose address or IRQ has nothing behind it gets a line on
  // the local screen first.
  bool Open(std::uint8_t port) override;
  // 8 data bits, no parity, 1 stop bit.
  void SetSpeed(std::int32_t bitsPerSecond) override;
  // Waits while CTS is low or the transmitter is busy, as long as carrier
  // holds; dropped when it falls.
  void SendByte(std::uint8_t b) override;
  std::uint8_t ReceiveByte() override;
  bool Carrier() override;
  // Data waits when the ring's free room differs from its size.
  bool DataWaiting() override;
  void DrainOutput() override;
  void PurgeOutput() override;
  void Close(std::uint8_t port) override;

 private:
  std::uint8_t port() const;

  Run& run_;
};

}  // namespace quorvix
