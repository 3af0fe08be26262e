#include "lister/list_screen.h"

#include "support/not_yet_written.h"

namespace quorvix {

void ShowUserList(Run&) {
  NotYetWritten("the list screen");
}

}  // namespace quorvix
