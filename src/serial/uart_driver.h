// The door's own interrupt-driven driver for 8250/16550 UARTs behind 8259
// interrupt controllers: a receive and a transmit ring per port, filled and
// emptied by its interrupt handler, for ports 1 to 4 at the addresses and
// IRQs of its port tables.
//
// The main line changes what the handler shares with it (rings, indexes,
// status, IER) only with interrupts disabled. Its two polling waits, and the
// port switch's wait before each byte, give the processor to the host until
// the UART may have changed, so a caller who stopped reading holds the door
// without spinning; while the program ends, a wait that sees no progress
// for two seconds gives up, and one of an end that an ending signal brought
// gives up at once, so nothing can hold the end.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/machine.h"
#include "platform/text.h"

namespace quorvix {

struct Run;

// One port's rings and state.
struct UartPort {
  // Status bits.
  static constexpr std::uint8_t kReceiveEmpty = 0x01;
  static constexpr std::uint8_t kReceiveFull = 0x02;
  static constexpr std::uint8_t kTransmitEmpty = 0x04;
  static constexpr std::uint8_t kTransmitFull = 0x08;

  bool open = false;
  std::vector<std::uint8_t> receiveRing;
  std::uint16_t receiveSize = 0;
  std::uint16_t receiveHead = 0;  // stored last by the handler
  std::uint16_t receiveTail = 0;  // taken last by the main line
  std::vector<std::uint8_t> transmitRing;
  std::uint16_t transmitSize = 0;
  std::uint16_t transmitHead = 0;  // stored last by the main line
  std::uint16_t transmitTail = 0;  // sent last by the handler
  std::uint8_t status = kReceiveEmpty | kTransmitEmpty;
};

struct UartTables {
  static constexpr int kIrqLines = 16;

  // Entries 1 to 4 at index 0 to 3.
  std::array<std::uint16_t, 4> uartBase{};
  std::array<std::uint8_t, 4> uartIrq{};
  std::array<UartPort, 4> uartPorts{};
  // IER as the last open found it.
  std::uint8_t savedIer = 0;
  // The vector in place when each IRQ line was hooked, by IRQ number.
  std::array<InterruptHandler, kIrqLines> savedVectors{};
  // The IRQ of the port opened last is on the slave controller.
  bool onSlavePic = false;
};

// The rings as the machine's waits see them: received bytes that wait for
// the main line keep the program's idle calls from sleeping. What waits to
// be sent moves at the interrupt windows every wait opens.
class UartRings final : public LineBuffers {
 public:
  explicit UartRings(Run& run);
  ~UartRings() override;
  UartRings(const UartRings&) = delete;
  UartRings& operator=(const UartRings&) = delete;

  bool HandOver() override { return false; }
  bool HoldsInput() const override;

 private:
  Run& run_;
};

// Load-time initialisation: clears the port tables; all ports closed.
void UartInit(Run& run);

bool UartOpen(Run& run, std::uint8_t port, std::uint16_t receiveSize, std::uint16_t transmitSize);
void UartSetParams(Run& run, std::uint8_t port, std::int32_t speed, std::uint8_t dataBits,
                   char parity, std::uint8_t stopBits);
// Selector I (receive ring), O (transmit ring) or B (both), in any case.
void UartPurge(Run& run, std::uint8_t port, char selector);
std::uint16_t UartReceiveRoom(Run& run, std::uint8_t port);
void UartWaitForClear(Run& run, std::uint8_t port);
// 0 when the receive ring is empty.
std::uint8_t UartReadByte(Run& run, std::uint8_t port);
void UartWriteByte(Run& run, std::uint8_t port, std::uint8_t b);
bool UartCtsLow(Run& run, std::uint8_t port);
bool UartTransmitterBusy(Run& run, std::uint8_t port);
bool UartCarrier(Run& run, std::uint8_t port);
void UartClose(Run& run, std::uint8_t port);
void UartCloseAll(Run& run);
// The interrupt handler: serves every open port until none has an
// interrupt pending, then ends the interrupt.
void UartInterrupt(Run& run);

// A wait of the driver's polling loops, and of the port switch's wait for
// the transmitter: one pass blocks on the host until the UART of the port
// may have changed. False when the wait should give up: while the program
// ends, after two seconds in which the transmit ring did not move, and at
// once when an ending signal ends it.
class UartWait {
 public:
  UartWait(Run& run, std::uint8_t port);
  bool Pass();

 private:
  Run& run_;
  std::uint8_t port_;
  std::uint16_t lastTail_;
  std::uint32_t stalledMs_ = 0;
};

// The start-up's check of a port: empty when a UART answers at the port's
// address and raises the port's IRQ; otherwise one line for the local
// screen that names the address or the IRQ with nothing behind it.
Text255 UartWiringProblem(Run& run, std::uint8_t port);

}  // namespace quorvix
