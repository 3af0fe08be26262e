#include "door/detection.h"

#include "support/not_yet_written.h"

namespace quorvix {

void SupportInit(Run&) {
  NotYetWritten("the multitasker detection");
}

}  // namespace quorvix
