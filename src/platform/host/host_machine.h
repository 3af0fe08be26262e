// The machine of a real run: the host's clock, files, environment and
// arguments, and the sysop's terminal as local screen and keyboard.
//
// Settings (environment variables):
//   DOOR_DRIVE_A .. DOOR_DRIVE_Z  host folder of a DOS drive (C: defaults to /)
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host/host_console.h"
#include "platform/host/posix_files.h"
#include "platform/machine.h"

namespace quorvix {

class HostMachine final : public Machine {
 public:
  HostMachine(std::vector<std::string> arguments, std::unique_ptr<HostConsole> console);
  ~HostMachine() override;

  void ScreenUpdated() override;
  bool KeyPressed() override;
  std::uint8_t ReadKey() override;
  TimeOfDay GetTime() override;
  void Delay(std::uint32_t milliseconds) override;
  void WaitForInput(std::uint32_t milliseconds) override;
  std::string GetEnv(std::string_view name) override;

  // Line descriptors that end an idle wait when they become readable.
  void AddInputDescriptor(int fd);
  void RemoveInputDescriptor(int fd);
  HostConsole& console() { return *console_; }

 protected:
  [[noreturn]] void EndProcess(std::uint8_t exitCode) override;

 private:
  PosixFiles posixFiles_;
  std::unique_ptr<HostConsole> console_;
  std::vector<int> inputDescriptors_;
};

}  // namespace quorvix
