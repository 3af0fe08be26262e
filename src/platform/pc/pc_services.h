// The emulated PC's answers to the software interrupts the door issues.
//
// On Linux the video BIOS answers as a VGA with 16-line characters, the
// equipment word names an 80x25 colour start-up mode, and DOS answers as
// MS-DOS 6.22 with no multitasker. The DOS idle calls (INT 28h and INT 2Fh
// AX=1680h) block until a key or a line byte may have arrived, at most the
// machine's idle limit, so that a door waiting for a key does not spin a core.
#pragma once

#include <cstdint>

namespace quorvix {

class Machine;

void InstallPcServices(Machine& machine);

}  // namespace quorvix
