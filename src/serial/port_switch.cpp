#include "serial/port_switch.h"

#include <string>

#include "run.h"

namespace quorvix {

namespace {

PortDriver* Selected(Run& run) {
  std::uint8_t kind = run.serial.portDriver;
  return kind < run.serial.drivers.size() ? run.serial.drivers[kind] : nullptr;
}

}  // namespace

void PortSwitchInit(Run& run) {
  run.serial.portDriver = kInternalDriver;
  run.serial.portNumber = 1;
  run.serial.inBufferSize = 2048;
  run.serial.outBufferSize = 2048;
}

void InstallPortDriver(Run& run, PortDriverKind kind, PortDriver* driver) {
  run.serial.drivers[kind] = driver;
}

void PortDefaults(std::array<std::uint16_t, 4>& address, std::array<std::uint8_t, 4>& irq) {
  address = kDefaultPortAddress;
  irq = kDefaultPortIrq;
}

void PortApplySettings(Run& run, const std::array<std::uint16_t, 4>& address,
                       const std::array<std::uint8_t, 4>& irq) {
  run.uart.uartBase = address;
  run.uart.uartIrq = irq;
}

// Asked before the port is opened, while fossilPort still holds 0: the
// information comes from the FOSSIL's first port whatever port the session uses.
void SelectFossilDriver(Run& run, Text255& driverText) {
  run.serial.portDriver = kFossilDriver;
  std::uint16_t receiveSize = 0;
  std::uint16_t receiveRoom = 0;
  std::uint16_t transmitSize = 0;
  std::uint16_t transmitRoom = 0;
  PortInfo(run, receiveSize, receiveRoom, transmitSize, transmitRoom, driverText);
  std::string upper(driverText.view());
  for (char& c : upper) {
    c = UpperAscii(c);
  }
  if (upper.find("BNU") != std::string::npos) run.serial.fossilIsBnu = true;
}

void SelectDigiDriver(Run& run, Text255& driverText) {
  run.serial.portDriver = kDigiDriver;
  PortDriver* driver = Selected(run);
  driverText = driver != nullptr ? driver->Identification() : std::string();
}

void SelectInternalDriver(Run& run) {
  run.serial.portDriver = kInternalDriver;
}

void PortOpen(Run& run, std::uint8_t port) {
  run.serial.portNumber = port;
  // The FOSSIL and the DigiBoard count their ports from 0; port 0 wraps to FFFFh.
  const auto zeroBased = static_cast<std::uint16_t>(port - 1);
  if (run.serial.portDriver == kFossilDriver) run.serial.fossilPort = zeroBased;
  if (run.serial.portDriver == kDigiDriver) run.serial.digiPort = zeroBased;
  PortDriver* driver = Selected(run);
  run.serial.portOpenOk = driver != nullptr && driver->Open(port);
}

void PortSetSpeed(Run& run, std::int32_t bitsPerSecond) {
  if (PortDriver* driver = Selected(run)) driver->SetSpeed(bitsPerSecond);
}

void PortSendByte(Run& run, std::uint8_t b) {
  if (PortDriver* driver = Selected(run)) driver->SendByte(b);
}

void PortReceiveByte(Run& run, std::uint8_t& b) {
  PortDriver* driver = Selected(run);
  b = driver != nullptr ? driver->ReceiveByte() : 0;
}

bool PortCarrier(Run& run) {
  PortDriver* driver = Selected(run);
  return driver != nullptr && driver->Carrier();
}

bool PortDataWaiting(Run& run) {
  PortDriver* driver = Selected(run);
  return driver != nullptr && driver->DataWaiting();
}

void PortDrainOutput(Run& run) {
  if (PortDriver* driver = Selected(run)) driver->DrainOutput();
}

void PortPurgeOutput(Run& run) {
  if (PortDriver* driver = Selected(run)) driver->PurgeOutput();
}

void PortClose(Run& run, std::uint8_t port) {
  if (PortDriver* driver = Selected(run)) driver->Close(port);
}

void PortInfo(Run& run, std::uint16_t& receiveSize, std::uint16_t& receiveRoom,
              std::uint16_t& transmitSize, std::uint16_t& transmitRoom, Text255& ident) {
  receiveSize = receiveRoom = transmitSize = transmitRoom = 0;
  ident.Clear();
  if (PortDriver* driver = Selected(run)) {
    driver->Info(receiveSize, receiveRoom, transmitSize, transmitRoom, ident);
  }
}

}  // namespace quorvix
