// The emulated PC's board: the serial parts the door's drivers reach, and
// which COM port sits at which address and IRQ.
//
// It owns the resident that answers INT 14h and gives the machine its line
// flush, so that what the serial parts gathered for the caller leaves before
// the machine waits. The UARTs and the interrupt controllers will sit at the
// addresses of the port table; the DigiBoard resident beside the FOSSIL.
//
// Memory: the residents keep their data from segment 0800h on (the FOSSIL's
// ident text at 0800:0010); the door's own records lie from segment 2000h
// (kDoorDataSegment).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/machine.h"
#include "platform/pc/fossil_resident.h"

namespace quorvix {

class PcBoard {
 public:
  struct ComPort {
    std::uint16_t address;
    std::uint8_t irq;
  };
  // COM1 first.
  static constexpr std::array<ComPort, 4> kComPorts = {
      {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}}};

  explicit PcBoard(Machine& machine);
  PcBoard(const PcBoard&) = delete;
  PcBoard& operator=(const PcBoard&) = delete;

  // DOOR_INT14 picks the resident: auto (or empty) stands for `configured`,
  // fossil, digi or none (in any case of letters) for themselves. An unknown
  // value loads none and gives a text saying so. The DigiBoard resident is
  // not built yet: with it nothing answers INT 14h.
  std::string LoadSerialResident(SerialResident configured);
  SerialResident int14Resident() const { return int14_; }

  FossilResident& fossil() { return fossil_; }

 private:
  Machine& machine_;
  FossilResident fossil_;
  SerialResident int14_ = SerialResident::kNone;
};

}  // namespace quorvix
