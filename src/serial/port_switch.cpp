#include "serial/port_switch.h"

#include <string>

namespace quorvix {

// The FOSSIL driver keeps a reference to settings_, not a copy, so a change made through
// settings() reaches it later.
PortSwitch::PortSwitch(Machine& machine, SerialSettings settings)
    : settings_(settings),
      fossil_(machine, settings_),
      uart_(machine, settings_),
      digi_(machine, settings_),
      selected_(&uart_) {}

PortDriver& PortSwitch::Own(PortDriverKind kind) {
  switch (kind) {
    case PortDriverKind::kFossil:
      return fossil_;
    case PortDriverKind::kDigi:
      return digi_;
    case PortDriverKind::kInternal:
      // Leaves the switch for the UART driver, as does a value outside the enumeration, such as 2.
      break;
  }
  return uart_;
}

void PortSwitch::UseDriver(PortDriverKind kind) {
  portDriver_ = kind;
  selected_ = standIn_ != nullptr ? standIn_ : &Own(kind);
}

void PortSwitch::StandIn(PortDriver* driver) {
  standIn_ = driver;
  // Selecting the recorded kind again makes the change take effect at once, and null brings back
  // that kind's own driver.
  UseDriver(portDriver_);
}

void PortSwitch::PortSwitchInit() {
  UseDriver(PortDriverKind::kInternal);
  portNumber = 1;
  settings_.inBufferSize = SerialSettings::kRingSize;
  settings_.outBufferSize = SerialSettings::kRingSize;
}

void PortSwitch::PortDefaults(std::array<std::uint16_t, kPortCount>& address,
                              std::array<std::uint8_t, kPortCount>& irq) const {
  address = settings_.builtInPorts.address;
  irq = settings_.builtInPorts.irq;
}

void PortSwitch::PortApplySettings(const std::array<std::uint16_t, kPortCount>& address,
                                   const std::array<std::uint8_t, kPortCount>& irq) {
  uart_.SetPortTables(address, irq);
}

// Asked before the port is opened, while fossilPort still holds 0: the
// information comes from the FOSSIL's first port whatever port the session uses.
void PortSwitch::SelectFossilDriver(Text255& driverText) {
  UseDriver(PortDriverKind::kFossil);
  std::uint16_t receiveSize = 0;
  std::uint16_t receiveRoom = 0;
  std::uint16_t transmitSize = 0;
  std::uint16_t transmitRoom = 0;
  PortInfo(receiveSize, receiveRoom, transmitSize, transmitRoom, driverText);
  // The search runs on an upper-case copy, so "Bnu" matches too while driverText keeps its own
  // spelling.
  std::string upper(driverText.view());
  for (char& c : upper) {
    c = UpperAscii(c);
  }
  if (upper.find("BNU") != std::string::npos) fossil_.fossilIsBnu = true;
}

void PortSwitch::SelectDigiDriver(Text255& driverText) {
  UseDriver(PortDriverKind::kDigi);
  driverText = selected_->Identification();
}

void PortSwitch::PortOpen(std::uint8_t port) {
  portNumber = port;
  // The FOSSIL and the DigiBoard count their ports from 0; port 0 wraps to FFFFh.
  const auto zeroBased = static_cast<std::uint16_t>(port - 1);
  // Set before Open, because the FOSSIL driver loads DX from fossilPort: port 2 goes out as 1.
  if (portDriver_ == PortDriverKind::kFossil) fossil_.fossilPort = zeroBased;
  if (portDriver_ == PortDriverKind::kDigi) digi_.digiPort = zeroBased;
  portOpenOk = selected_->Open(port);
}

void PortSwitch::PortInfo(std::uint16_t& receiveSize, std::uint16_t& receiveRoom,
                          std::uint16_t& transmitSize, std::uint16_t& transmitRoom,
                          Text255& ident) {
  // Cleared first, so whatever a driver's Info leaves unset reads as 0 or empty text.
  receiveSize = receiveRoom = transmitSize = transmitRoom = 0;
  ident.Clear();
  selected_->Info(receiveSize, receiveRoom, transmitSize, transmitRoom, ident);
}

}  // namespace quorvix
