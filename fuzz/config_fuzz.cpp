// Feeds arbitrary bytes to the configuration reader as its file. Bytes after
// the first NUL, if any, become command-line arguments (separated by NULs),
// so the switches are exercised too. Ending the program is a normal outcome.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/door_config.h"
#include "fakes/fake_machine.h"
#include "run.h"

using quorvix::Run;
using quorvix::testing::FakeMachine;
using quorvix::testing::ProgramEnded;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FakeMachine machine;  // one scratch folder for the whole run
  std::string_view input(reinterpret_cast<const char*>(data), size);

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

  machine.WriteFile("DOOR/quorvix.ctl", fileText);
  machine.SetArguments(std::move(arguments));
  auto run = std::make_unique<Run>(machine);
  try {
    quorvix::ReadDoorConfig(*run, "C:\\DOOR\\quorvix.ctl");
  } catch (const ProgramEnded&) {
    // A missing file or an invalid parameter ends the program.
  }
  return 0;
}
