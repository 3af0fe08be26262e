#include "platform/host/host_machine.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace quorvix {

HostMachine::HostMachine(std::vector<std::string> arguments, std::unique_ptr<HostConsole> console)
    : Machine(posixFiles_), console_(std::move(console)) {
  SetArguments(std::move(arguments));
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string name = std::string("DOOR_DRIVE_") + letter;
    if (const char* folder = std::getenv(name.c_str()); folder != nullptr && *folder != '\0') {
      files().MapDrive(letter, folder);
    }
  }
}

HostMachine::~HostMachine() {
  console_->Restore();
}

void HostMachine::ScreenUpdated() {
  console_->Render(screen());
}

bool HostMachine::KeyPressed() {
  return console_->KeyPressed();
}

std::uint8_t HostMachine::ReadKey() {
  console_->Render(screen());
  return console_->ReadKey();
}

TimeOfDay HostMachine::GetTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return TimeOfDay{static_cast<std::uint16_t>(local.tm_hour),
                   static_cast<std::uint16_t>(local.tm_min),
                   static_cast<std::uint16_t>(local.tm_sec),
                   static_cast<std::uint16_t>(now.tv_nsec / 10'000'000)};
}

void HostMachine::Delay(std::uint32_t milliseconds) {
  console_->Render(screen());
  timespec wait{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1'000'000L};
  while (nanosleep(&wait, &wait) != 0) {
  }
}

void HostMachine::WaitForInput(std::uint32_t milliseconds) {
  console_->Render(screen());
  std::vector<pollfd> fds;
  if (int fd = console_->inputDescriptor(); fd >= 0) fds.push_back(pollfd{fd, POLLIN, 0});
  for (int fd : inputDescriptors_) fds.push_back(pollfd{fd, POLLIN, 0});
  ::poll(fds.data(), fds.size(), static_cast<int>(milliseconds));
  Relax();
}

std::string HostMachine::GetEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value == nullptr ? std::string() : std::string(value);
}

void HostMachine::AddInputDescriptor(int fd) {
  inputDescriptors_.push_back(fd);
}

void HostMachine::RemoveInputDescriptor(int fd) {
  std::erase(inputDescriptors_, fd);
}

void HostMachine::EndProcess(std::uint8_t exitCode) {
  console_->Render(screen());
  console_->Restore();
  std::fflush(nullptr);
  std::exit(exitCode);
}

}  // namespace quorvix
