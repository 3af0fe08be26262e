#include "ansi/ansi_interpreter.h"

#include "support/not_yet_written.h"

namespace quorvix {

void AnsiReset(Run&) { NotYetWritten("the local ANSI interpreter"); }
void AnsiWriteChar(Run&, std::uint8_t) { NotYetWritten("the local ANSI interpreter"); }
void AnsiWriteText(Run&, std::string_view) { NotYetWritten("the local ANSI interpreter"); }

}  // namespace quorvix
