#include "door/output.h"

#include "support/not_yet_written.h"

namespace quorvix {

void WriteLine(Run&, std::string_view) {
  NotYetWritten("door output");
}
void ClearScreen(Run&) {
  NotYetWritten("door output");
}

}  // namespace quorvix
