#include "serial/digi_port_driver.h"

#include "run.h"
#include "serial/digi_driver.h"
#include "serial/port_switch.h"

namespace quorvix {

// The switch has set digiPort to the port counted from 0.
bool DigiPortDriver::Open(std::uint8_t /*port*/) {
  return DigiOpen(run_);
}

void DigiPortDriver::SetSpeed(std::int32_t /*bitsPerSecond*/) {
  DigiSetSpeed(run_);
}

// Every carrier test refreshes the ready flag, so the wait ends as soon as
// the driver has room; the byte is dropped when carrier falls meanwhile.
void DigiPortDriver::SendByte(std::uint8_t b) {
  while (!run_.serial.digiReadyToSend) {
    if (!PortCarrier(run_)) return;
  }
  DigiSend(run_, b);
}

std::uint8_t DigiPortDriver::ReceiveByte() {
  std::uint8_t b = 0;
  DigiReceive(run_, b);
  return b;
}

bool DigiPortDriver::Carrier() {
  return DigiCarrier(run_);
}

bool DigiPortDriver::DataWaiting() {
  return DigiDataWaiting(run_);
}

void DigiPortDriver::DrainOutput() {
  DigiDrain(run_);
}

// The driver has no purge: the output is drained instead.
void DigiPortDriver::PurgeOutput() {
  DigiDrain(run_);
}

void DigiPortDriver::Close(std::uint8_t /*port*/) {
  DigiClose(run_);
}

std::string DigiPortDriver::Identification() {
  Text255 text;
  DigiInfoText(run_, text);
  return text.str();
}

}  // namespace quorvix
