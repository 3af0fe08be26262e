// A line read from the local keyboard with the console's own echo and editing.
#pragma once

#include "platform/text.h"

namespace quorvix {

class Machine;

// Printable keys are echoed and kept (at most 255), Backspace takes back the
// last one, Enter ends the line (and moves to the next row). Extended keys
// and other control keys are ignored.
Text255 ConsoleReadLine(Machine& machine);

}  // namespace quorvix
