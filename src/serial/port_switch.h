// The port driver switch: the single place that knows which driver carries
// the caller's line. Every other module asks it to open, send, receive, test
// carrier and so on, and it passes each request to the selected driver.
//
// It owns the three drivers, built over the machine with the switch's
// settings, and knows the selected one. A test may put a stand-in in place
// of all three (StandIn): every kind then goes to it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/machine.h"
#include "platform/text.h"
#include "serial/digi_driver.h"
#include "serial/fossil_driver.h"
#include "serial/port_driver.h"
#include "serial/uart_driver.h"

namespace quorvix {

class PortSwitch {
 public:
  explicit PortSwitch(Machine& machine, SerialSettings settings = {});
  PortSwitch(const PortSwitch&) = delete;
  PortSwitch& operator=(const PortSwitch&) = delete;

  // 1-based port given to the last PortOpen; the internal driver's
  // operations work on it.
  std::uint8_t portNumber = 1;
  // The result of the last PortOpen.
  bool portOpenOk = false;

  // Load-time start values: internal driver, port 1, rings of 2048 bytes.
  void PortSwitchInit();

  // The port table: the built-in one into the session, the session's into the internal driver.
  void PortDefaults(std::array<std::uint16_t, kPortCount>& address,
                    std::array<std::uint8_t, kPortCount>& irq) const;
  void PortApplySettings(const std::array<std::uint16_t, kPortCount>& address,
                         const std::array<std::uint8_t, kPortCount>& irq);

  // Driver choice; the FOSSIL and DigiBoard drivers hand back their identification.
  void SelectFossilDriver(Text255& driverText);
  void SelectDigiDriver(Text255& driverText);
  void SelectInternalDriver() { UseDriver(PortDriverKind::kInternal); }
  // The driver in use, as the selection leaves it.
  PortDriverKind portDriver() const { return portDriver_; }
  void UseDriver(PortDriverKind kind);

  void PortOpen(std::uint8_t port);  // result in portOpenOk
  void PortSetSpeed(std::int32_t bitsPerSecond) { selected_->SetSpeed(portNumber, bitsPerSecond); }
  // Every byte the door sends comes here: one call of the driver, no more.
  void PortSendByte(std::uint8_t b) { selected_->SendByte(portNumber, b); }
  // A text: as PortSendByte of each byte, in runs where the driver can.
  void PortSendBytes(std::span<const std::uint8_t> bytes) {
    selected_->SendBytes(portNumber, bytes);
  }
  // A displayed file's bytes after one just sent (PortDriver::SendRun);
  // gives how many went.
  std::size_t PortSendRun(std::span<const std::uint8_t> bytes) {
    return selected_->SendRun(portNumber, bytes);
  }
  void PortReceiveByte(std::uint8_t& b) { b = selected_->ReceiveByte(portNumber); }
  bool PortCarrier() { return selected_->Carrier(portNumber); }
  bool PortDataWaiting() { return selected_->DataWaiting(portNumber); }
  void PortDrainOutput() { selected_->DrainOutput(portNumber); }
  void PortPurgeOutput() { selected_->PurgeOutput(portNumber); }
  void PortClose(std::uint8_t port) { selected_->Close(port); }
  // The FOSSIL's buffer figures and ident text; asked for only while selecting it.
  void PortInfo(std::uint16_t& receiveSize, std::uint16_t& receiveRoom, std::uint16_t& transmitSize,
                std::uint16_t& transmitRoom, Text255& ident);

  // What the drivers are told; the start-up sets XFOSSIL from the configuration.
  SerialSettings& settings() { return settings_; }
  FossilDriver& fossil() { return fossil_; }
  UartDriver& uart() { return uart_; }
  DigiPortDriver& digi() { return digi_; }
  const UartDriver& uart() const { return uart_; }

  // A test's driver in place of all three (not owned); null puts them back.
  void StandIn(PortDriver* driver);

 private:
  PortDriver& Own(PortDriverKind kind);

  SerialSettings settings_;
  FossilDriver fossil_;
  UartDriver uart_;
  DigiPortDriver digi_;
  PortDriverKind portDriver_ = PortDriverKind::kInternal;
  PortDriver* standIn_ = nullptr;
  PortDriver* selected_;
};

}  // namespace quorvix
