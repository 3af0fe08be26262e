// The port driver switch: the single place that knows which driver carries
// the caller's line. Every other module asks it to open, send, receive, test
// carrier and so on, and it passes each request to the selected driver.
//
// The run puts the real drivers behind their kinds when it is made (the
// FOSSIL so far); tests may put doubles there afterwards. A driver slot that
// holds no driver behaves as a port that cannot be opened: the open fails,
// carrier is absent, nothing waits and sends are dropped.
#pragma once

#include <array>
#include <cstdint>

#include "platform/text.h"
#include "serial/port_driver.h"

namespace quorvix {

struct Run;

struct SerialSwitch {
  PortDriverKind portDriver{};
  std::uint8_t portNumber = 0;
  std::uint16_t inBufferSize = 0;
  std::uint16_t outBufferSize = 0;
  bool portOpenOk = false;
  bool fossilIsBnu = false;
  std::uint16_t fossilPort = 0;
  std::uint16_t digiPort = 0;
  bool digiReadyToSend = false;
  // The driver behind each PortDriverKind value.
  std::array<PortDriver*, 4> drivers{};
};

// The built-in port table, port 1 first.
inline constexpr std::array<std::uint16_t, 4> kDefaultPortAddress = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
inline constexpr std::array<std::uint8_t, 4> kDefaultPortIrq = {4, 3, 4, 3};

// Load-time start values: internal driver, port 1, rings of 2048 bytes.
void PortSwitchInit(Run& run);
// Puts a driver behind a PortDriverKind (the run does not own it).
void InstallPortDriver(Run& run, PortDriverKind kind, PortDriver* driver);

// The port table: the built-in one into the session, the session's into the internal driver.
void PortDefaults(std::array<std::uint16_t, 4>& address, std::array<std::uint8_t, 4>& irq);
void PortApplySettings(Run& run, const std::array<std::uint16_t, 4>& address,
                       const std::array<std::uint8_t, 4>& irq);

// Driver choice; the FOSSIL and DigiBoard drivers hand back their identification.
void SelectFossilDriver(Run& run, Text255& driverText);
void SelectDigiDriver(Run& run, Text255& driverText);
void SelectInternalDriver(Run& run);

void PortOpen(Run& run, std::uint8_t port);  // result in portOpenOk
void PortSetSpeed(Run& run, std::int32_t bitsPerSecond);
void PortSendByte(Run& run, std::uint8_t b);
void PortReceiveByte(Run& run, std::uint8_t& b);
bool PortCarrier(Run& run);
bool PortDataWaiting(Run& run);
void PortDrainOutput(Run& run);
void PortPurgeOutput(Run& run);
void PortClose(Run& run, std::uint8_t port);
// The FOSSIL's buffer figures and ident text; asked for only while selecting it.
void PortInfo(Run& run, std::uint16_t& receiveSize, std::uint16_t& receiveRoom,
              std::uint16_t& transmitSize, std::uint16_t& transmitRoom, Text255& ident);

}  // namespace quorvix
