/*
 * Takes one key at a time and keeps the text and its echo in step until Enter ends the line.
 */
#include "platform/console_line.h"

#include "platform/machine.h"
#include "platform/pc_keys.h"

namespace quorvix {

Text255 ConsoleReadLine(Machine& machine) {
  Text255 line;
  for (;;) {
    std::uint8_t key = machine.ReadKey();
    if (key == 0) {
      machine.ReadKey();  // the scan code of an extended key
      continue;
    }
    if (key == kKeyEnter) break;
    if (key == kKeyBackspace) {
      if (!line.empty()) {
        line.Truncate(line.size() - 1);
        // Backspace only moves the cursor, so a space wipes the character and a second backspace
        // returns.
        machine.ConsoleWrite("\b \b");
      }
      continue;
    }
    // At 255 characters further keys are dropped without echo; Enter and Backspace, tested above,
    // still work.
    if (key < 32 || line.size() == line.capacity()) continue;
    line.AppendByte(key);
    machine.ConsoleWrite(std::string_view(reinterpret_cast<const char*>(&key), 1));
  }
  machine.ConsoleWriteLine();
  return line;
}

}  // namespace quorvix
