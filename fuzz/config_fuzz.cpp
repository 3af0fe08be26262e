// Feeds arbitrary bytes to the configuration reader as its file. Bytes after
// the first NUL, if any, become command-line arguments (separated by NULs),
// so the switches are read too; an argument that names a folder of the
// machine ("/c" is drive C:) is a path, not a switch. The files are in memory.
//
// Ending the program is a normal outcome, but only with code 0 and the one
// error line it showed; a run that goes on leaves a BBS type the door has a
// meaning for, and the log-on switches win over BBSTYPE.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/door_config.h"
#include "fakes/fake_machine.h"
#include "fuzz_checks.h"
#include "run.h"

namespace {

using quorvix::Run;
using quorvix::fuzz::Require;
using quorvix::testing::FakeMachine;
using quorvix::testing::FileStore;

bool KnownBbsType(quorvix::BbsKind type) {
  const auto code = static_cast<int>(type);
  return code <= 15 && code != 2;
}

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = quorvix::fuzz::Bytes(data, size);
  std::string_view fileText = input;
  std::vector<std::string> arguments;
  if (std::size_t nul = input.find('\0'); nul != std::string_view::npos) {
    fileText = input.substr(0, nul);
    std::string_view rest = input.substr(nul + 1);
    while (!rest.empty() && arguments.size() < 8) {
      std::size_t end = rest.find('\0');
      arguments.emplace_back(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
  }

  FakeMachine machine(FileStore::kMemory);
  machine.WriteFile("DOOR/quorvix.ctl", fileText);
  machine.SetArguments(std::move(arguments));
  Run run(machine);
  const int exitCode =
      machine.RunToEnd([&] { quorvix::ReadDoorConfig(run, "C:\\DOOR\\quorvix.ctl"); });

  const std::vector<std::string>& errors = machine.sysopReports();
  if (exitCode != -1) {
    // A missing file (a /M suffix names another) or a value the door does not know.
    Require(exitCode == 0);
    Require(errors.size() == 1);
    Require(errors[0] == "ERROR: Invalid parameter" ||
            StartsWith(errors[0], "ERROR: Configuration file, "));
    return 0;
  }
  Require(errors.empty());
  const quorvix::DoorSession& s = run.session;
  Require(KnownBbsType(s.bbsType));
  if (run.config.logonSwitch == quorvix::LogonSwitch::kLocalLogon) {
    Require(s.bbsType == quorvix::BbsKind::kLocalLogon);
  }
  if (run.config.logonSwitch == quorvix::LogonSwitch::kMaintenance) {
    Require(s.bbsType == quorvix::BbsKind::kMaintenance);
  }
  return 0;
}
