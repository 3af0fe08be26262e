// The emulated PC's board: the serial parts the door's drivers reach, and
// which COM port sits at which address and IRQ.
//
// The program's start (and a test) builds it with its wiring, the address,
// IRQ and line of each COM port's UART, and attaches it to the machine. It
// owns the resident that answers INT 14h, a 16550 UART for each COM port as
// wired, and the two interrupt controllers, which are the machine's
// interrupt controller. It gives the machine its serial parts as the buffers
// every wait starts by moving (LineBuffers), so that what they gathered for
// the caller leaves, and what came in is taken, before the machine sleeps.
// At the windows where a UART asked for a poll or the controllers raised
// their request, the UARTs look at their lines, then the controllers hand
// what is pending to the processor. A UART asks for its line only when the
// door first touches its registers, so a FOSSIL session never makes the UART
// read the line the FOSSIL serves.
//
// Memory: the residents keep their data from segment 0800h on (the FOSSIL's
// ident text at 0800:0010); the door's own records lie from segment 2000h
// (kDoorDataSegment).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/machine.h"
#include "platform/pc/digi_resident.h"
#include "platform/pc/fossil_resident.h"
#include "platform/pc/pic_8259.h"
#include "platform/pc/uart_16550.h"

namespace quorvix {

// How one COM port's UART is wired: its registers from the address, its
// interrupt output on the IRQ line (one that does not exist leaves it
// unconnected), and the caller's line behind it, the machine's ComLine(line)
// (0: none).
struct ComWiring {
  std::uint16_t address;
  int irq;
  int line;
};
// COM1 first.
using BoardWiring = std::array<ComWiring, Machine::kComPorts>;

// The PC/AT's COM ports, each over its own line.
inline constexpr BoardWiring kStandardComWiring = {
    {{0x3F8, 4, 1}, {0x2F8, 3, 2}, {0x3E8, 4, 3}, {0x2E8, 3, 4}}};

class PcBoard {
 public:
  // Puts the parts on the machine's bus and among its buffers. Wiring that
  // puts two devices on one port is a fault of the program's start: it throws.
  PcBoard(Machine& machine, const BoardWiring& wiring);
  ~PcBoard();
  PcBoard(const PcBoard&) = delete;
  PcBoard& operator=(const PcBoard&) = delete;

  // DOOR_INT14 picks the resident: auto (or empty) stands for `configured`,
  // fossil, digi or none (in any case of letters) for themselves. An unknown
  // value loads none and gives a text saying so. Without a resident the
  // BIOS's own serial service answers INT 14h, which knows none of the
  // residents' functions.
  std::string LoadSerialResident(SerialResident configured);
  SerialResident int14Resident() const { return int14_; }
  // The caller's line behind the UART that has its registers from the
  // address on; 0 where no UART has, or no line is wired behind it.
  int LineAt(std::uint16_t address) const;
  const BoardWiring& wiring() const { return wiring_; }

  FossilResident& fossil() { return fossil_; }
  DigiResident& digi() { return digi_; }
  Uart16550& uart(int comPort) { return *uarts_[static_cast<std::size_t>(comPort - 1)]; }
  Pic8259Pair& pic() { return pic_; }

 private:
  Machine& machine_;
  BoardWiring wiring_;
  FossilResident fossil_;
  DigiResident digi_;
  Pic8259Pair pic_;
  std::array<std::unique_ptr<Uart16550>, 4> uarts_;
  SerialResident int14_ = SerialResident::kNone;
};

}  // namespace quorvix
