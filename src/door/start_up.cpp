#include "door/start_up.h"

#include "support/not_yet_written.h"

namespace quorvix {

void DoorStartUp(Run&, std::string_view) {
  NotYetWritten("the door start-up");
}

}  // namespace quorvix
