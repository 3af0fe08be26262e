#include "serial/uart_driver.h"

#include "run.h"

namespace quorvix {

void UartInit(Run& run) {
  run.uart = UartTables{};
}

}  // namespace quorvix
