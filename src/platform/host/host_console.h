// The sysop's side of the host machine: where the local screen is drawn and
// where local keys come from.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/text_screen.h"

namespace quorvix {

class HostConsole {
 public:
  virtual ~HostConsole() = default;
  virtual bool KeyPressed() = 0;
  // Blocks until a key; an extended key gives 0, then its scan code.
  virtual std::uint8_t ReadKey() = 0;
  // Draws what changed on the screen model.
  virtual void Render(const TextScreen& screen) = 0;
  // A descriptor that becomes readable when a key may be waiting; -1 for none.
  virtual int inputDescriptor() const = 0;
  // Puts the terminal back as it was; safe to call more than once.
  virtual void Restore() = 0;
};

// No terminal: the screen stays in memory and no key ever comes. A line read
// from the local keyboard gets an empty answer (ReadKey gives Enter).
std::unique_ptr<HostConsole> MakeHeadlessConsole();

}  // namespace quorvix
