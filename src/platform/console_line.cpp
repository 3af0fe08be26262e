#include "platform/console_line.h"

#include "platform/machine.h"

namespace quorvix {

Text255 ConsoleReadLine(Machine& machine) {
  constexpr std::uint8_t kBackspace = 8, kEnter = 13;
  Text255 line;
  for (;;) {
    std::uint8_t key = machine.ReadKey();
    if (key == 0) {
      machine.ReadKey();  // the scan code of an extended key
      continue;
    }
    if (key == kEnter) break;
    if (key == kBackspace) {
      if (!line.empty()) {
        line.Truncate(line.size() - 1);
        machine.ConsoleWrite("\b \b");
      }
      continue;
    }
    if (key < 32 || line.size() == line.capacity()) continue;
    line.AppendByte(key);
    machine.ConsoleWrite(std::string_view(reinterpret_cast<const char*>(&key), 1));
  }
  machine.ConsoleWriteLine();
  return line;
}

}  // namespace quorvix
