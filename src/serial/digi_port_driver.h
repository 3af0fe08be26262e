// The DigiBoard driver behind the port switch (kind 3): each request of the
// switch goes to the routine of the DigiBoard driver, and a byte waits until
// the driver is ready to send it, as long as carrier holds.
#pragma once

#include <cstdint>
#include <string>

#include "serial/port_driver.h"

namespace quorvix {

struct Run;

class DigiPortDriver final : public PortDriver {
 public:
  explicit DigiPortDriver(Run& run) : run_(run) {}

  bool Open(std::uint8_t port) override;
  void SetSpeed(std::int32_t bitsPerSecond) override;
  void SendByte(std::uint8_t b) override;
  std::uint8_t ReceiveByte() override;
  bool Carrier() override;
  bool DataWaiting() override;
  void DrainOutput() override;
  void PurgeOutput() override;
  void Close(std::uint8_t port) override;
  std::string Identification() override;

 private:
  Run& run_;
};

}  // namespace quorvix
