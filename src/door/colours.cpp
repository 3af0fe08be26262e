#include "door/colours.h"

#include "support/not_yet_written.h"

namespace quorvix {

void PlaceCursor(Run&, std::uint8_t, std::uint8_t) {
  NotYetWritten("door colours and cursor");
}

}  // namespace quorvix
