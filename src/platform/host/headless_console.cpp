/*
 * Gives callers a console whose calls return at once and touch no terminal.
 */
#include "platform/host/host_console.h"

namespace quorvix {

namespace {

class HeadlessConsole final : public HostConsole {
 public:
  bool KeyPressed() override { return false; }
  // Answers without waiting, although KeyPressed says no.
  std::uint8_t ReadKey() override { return 13; }
  void Render(const TextScreen&) override {}
  int inputDescriptor() const override { return -1; }
  void Restore() override {}
};

}  // namespace

std::unique_ptr<HostConsole> MakeHeadlessConsole() {
  return std::make_unique<HeadlessConsole>();
}

}  // namespace quorvix
