// The DigiBoard driver: the door's calls to the resident DigiDriver of a
// multiport board, through INT 14h with the board's function numbers and DX
// the 0-based board port (digiPort), and the driver information text that
// start-up shows under the multitasker line.
//
// The driver keeps one flag, digiReadyToSend: bit 5 of AH from the last send
// or carrier test. The switch waits on it before each byte.
#pragma once

#include <cstdint>

#include "platform/text.h"

namespace quorvix {

struct Run;

// Opens digiPort; false only when the driver refuses the open (AH FFh).
bool DigiOpen(Run& run);
// Nothing to release: always true.
bool DigiClose(Run& run);
void DigiSend(Run& run, std::uint8_t b);
// A byte that came with a time-out, framing, parity or overrun bit is
// thrown away: b stays 0 and the result is false.
bool DigiReceive(Run& run, std::uint8_t& b);
bool DigiCarrier(Run& run);
bool DigiDataWaiting(Run& run);
// The board keeps the port's speed; no speed is passed.
void DigiSetSpeed(Run& run);
// Waits for the output to leave; it also stands in for throwing it away.
void DigiDrain(Run& run);
// The driver's name, version and board type.
void DigiInfoText(Run& run, Text255& text);

}  // namespace quorvix
