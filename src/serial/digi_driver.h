// The DigiBoard driver: the door's calls to the resident DigiDriver of a
// multiport board, through INT 14h with the board's function numbers and DX
// the 0-based board port (digiPort), and the driver information text that
// start-up shows under the multitasker line.
//
// As the driver behind the switch (kind 3) it is the switch's DigiBoard
// column: a byte waits until the driver is ready to send it, as long as
// carrier holds; the speed is the board's; a purge is a drain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/machine.h"
#include "platform/pc_registers.h"
#include "platform/text.h"
#include "serial/port_driver.h"

namespace quorvix {

class DigiPortDriver final : public PortDriver {
 public:
  DigiPortDriver(Machine& machine, const SerialSettings& /*settings*/) : machine_(machine) {}
  DigiPortDriver(const DigiPortDriver&) = delete;
  DigiPortDriver& operator=(const DigiPortDriver&) = delete;

  // The board port of every call, counted from 0; the switch sets it when it
  // opens the port.
  std::uint16_t digiPort = 0;
  // Bit 5 of AH from the last send or carrier test: the driver has room
  // for the next byte.
  bool digiReadyToSend = false;

  // Opens digiPort; false only when the driver refuses the open (AH FFh).
  bool DigiOpen();
  // Nothing to release: always true.
  bool DigiClose() { return true; }
  void DigiSend(std::uint8_t b);
  // Function 0Eh: as many bytes from the front as the driver takes (at most
  // a block), each as DigiSend would; gives how many and sets
  // digiReadyToSend from the answer.
  std::size_t DigiSendBlock(std::span<const std::uint8_t> bytes);
  // A byte that came with a time-out, framing, parity or overrun bit is
  // thrown away: b stays 0 and the result is false.
  bool DigiReceive(std::uint8_t& b);
  bool DigiCarrier();
  bool DigiDataWaiting();
  // The board keeps the port's speed; no speed is passed.
  void DigiSetSpeed();
  // Waits for the output to leave; it also stands in for throwing it away.
  void DigiDrain();
  // The driver's name, version and board type.
  void DigiInfoText(Text255& text);

  // The switch has set digiPort to the port counted from 0.
  bool Open(std::uint8_t /*port*/) override { return DigiOpen(); }
  void SetSpeed(std::uint8_t /*port*/, std::int32_t /*bitsPerSecond*/) override { DigiSetSpeed(); }
  void SendByte(std::uint8_t port, std::uint8_t b) override;
  void SendBytes(std::uint8_t port, std::span<const std::uint8_t> bytes) override;
  std::size_t SendRun(std::uint8_t port, std::span<const std::uint8_t> bytes) override;
  std::uint8_t ReceiveByte(std::uint8_t port) override;
  bool Carrier(std::uint8_t /*port*/) override { return DigiCarrier(); }
  bool DataWaiting(std::uint8_t /*port*/) override { return DigiDataWaiting(); }
  void DrainOutput(std::uint8_t /*port*/) override { DigiDrain(); }
  // The driver has no purge: the output is drained instead.
  void PurgeOutput(std::uint8_t /*port*/) override { DigiDrain(); }
  void Close(std::uint8_t /*port*/) override { DigiClose(); }
  std::string Identification() override;

 private:
  // Only AH, AL and DX carry values; every other register is 0.
  Registers Call(std::uint8_t function, std::uint8_t al = 0);

  Machine& machine_;
};

}  // namespace quorvix
