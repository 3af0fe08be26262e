// TEMPORARY: stands in for the DESQview release until the detection module
// brings its own; delete this file when that lands (duplicate symbol).
#include "door/detection.h"

#include "platform/registers.h"
#include "run.h"

namespace quorvix {

void DesqviewPause(Run& run) {
  // Onto DESQview's stack, give up the rest of the slice, and back.
  for (std::uint16_t function : {0x101A, 0x1000, 0x1025}) {
    Registers r;
    r.ax = function;
    run.machine.Intr(0x15, r);
  }
}

}  // namespace quorvix
