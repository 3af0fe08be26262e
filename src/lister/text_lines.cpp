#include "lister/text_lines.h"

#include "support/not_yet_written.h"

namespace quorvix {

void LoadTextLines(Run&, std::string_view) {
  NotYetWritten("the text-line file");
}
void PrintTextLineAt(Run&, std::uint8_t, std::uint8_t, std::uint8_t) {
  NotYetWritten("the text-line printer");
}

}  // namespace quorvix
