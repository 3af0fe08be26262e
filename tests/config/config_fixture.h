// A run over a fake machine with the values the door start-up gives the
// session before it reads the configuration, and a configuration file in
// the scratch folder as C:\DOOR\quorvix.ctl.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/door_config.h"
#include "fakes/fake_machine.h"
#include "run.h"

namespace quorvix::testing {

inline constexpr std::string_view kConfigName = "C:\\DOOR\\quorvix.ctl";

struct ConfigFixture {
  ConfigFixture() {
    DoorSession& s = run.session;
    s.nodeNumber = 1;
    s.statusFore = 7;
    s.statusBack = 1;
    s.comPort = 0;
    s.ripRequested = 0;
    s.portAddress = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
    s.portIrq = {4, 3, 4, 3};
  }

  void WriteConfig(std::string_view text, const std::string& relativePath = "DOOR/quorvix.ctl") {
    machine.WriteFile(relativePath, text);
  }

  // ReadDoorConfig with these arguments; the exit code, or -1 when it returned.
  int Read(std::vector<std::string> arguments = {}, std::string_view name = kConfigName) {
    machine.SetArguments(std::move(arguments));
    return machine.RunToEnd([&] { ReadDoorConfig(run, name); });
  }

  FakeMachine machine;
  Run run{machine};
};

// Makes a folder the current directory for as long as it lives.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::filesystem::path& folder)
      : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~CurrentDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace quorvix::testing
