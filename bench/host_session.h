// A run on the host machine (src/platform/host) as the start-up leaves it,
// for the benchmarks that run door code in process on real descriptors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/host_machine.h"
#include "platform/pc/pc_board.h"
#include "run.h"

namespace quorvix::bench {

// The driver of a remote session, as a benchmark argument.
enum DriverArg : std::int64_t { kFossilArg = 0, kInternalArg = 1, kDigiArg = 2 };
const char* DriverName(std::int64_t driver);

// A remote caller on COM1 over the descriptor (DOOR_COM1=fd:N) through the
// driver, its port opened as the start-up opens it; without a descriptor
// (-1) a local session. With a trace file named, the run is traced into it
// as DOOR_TRACE traces it.
struct HostSession {
  HostSession(std::unique_ptr<HostConsole> console, int lineFd, std::int64_t driver,
              const std::string& trace = {});

  bool opened() const { return run->session.localMode || run->serial.portOpenOk; }
  // Shows the file, and sends what is still held, as the door's end would.
  void Show(const std::string& path);

  std::unique_ptr<HostMachine> machine;
  std::unique_ptr<PcBoard> board;
  std::unique_ptr<Run> run;
};

}  // namespace quorvix::bench
