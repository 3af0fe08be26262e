// The door's own interrupt-driven UART driver (its port tables so far).
#pragma once

#include <array>
#include <cstdint>

namespace quorvix {

struct Run;

struct UartTables {
  // Entries 1 to 4 at index 0 to 3.
  std::array<std::uint16_t, 4> uartBase{};
  std::array<std::uint8_t, 4> uartIrq{};
};

// Load-time initialisation: clears the port tables.
void UartInit(Run& run);

}  // namespace quorvix
