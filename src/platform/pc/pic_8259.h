// The PC/AT's two cascaded 8259 interrupt controllers, as the BIOS leaves
// them: the master on ports 20h/21h with IRQ 0-7 on vectors 08h-0Fh, the
// slave on A0h/A1h with IRQ 8-15 on vectors 70h-77h, wired to master line 2.
//
// Requests are edge-triggered: a line's IRR bit is set when its input rises
// and withdrawn when the input falls before the line is taken. An unmasked
// request with no line of equal or higher priority in service (lower number,
// higher priority) is delivered through the machine at its interrupt windows
// (the pair raises its request to the processor for it); delivery moves it
// from IRR to ISR, and the line is not delivered again before an end of
// interrupt. A slave line reaches the processor through
// master line 2 and needs an end of interrupt on both controllers.
//
// The command ports take OCW2 (non-specific and specific end of interrupt)
// and OCW3 (whether a read of the command port gives IRR or ISR).
// Initialisation words are not taken: the controllers stay as set up.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/machine.h"

namespace quorvix {

class Pic8259Pair final : public IoDevice {
 public:
  static constexpr std::uint16_t kMasterCommand = 0x20;
  static constexpr std::uint16_t kMasterMask = 0x21;
  static constexpr std::uint16_t kSlaveCommand = 0xA0;
  static constexpr std::uint16_t kSlaveMask = 0xA1;
  static constexpr int kLines = 16;
  static constexpr int kCascadeLine = 2;

  // Command-port words.
  struct Command {
    static constexpr std::uint8_t kInitialise = 0x10;  // ICW1 (not taken)
    static constexpr std::uint8_t kOcw3 = 0x08;
    static constexpr std::uint8_t kOcw3ReadSelect = 0x03;
    static constexpr std::uint8_t kReadIrr = 0x02;
    static constexpr std::uint8_t kReadIsr = 0x03;
    static constexpr std::uint8_t kEoiKind = 0xE0;
    static constexpr std::uint8_t kNonSpecificEoi = 0x20;
    static constexpr std::uint8_t kSpecificEoi = 0x60;
    static constexpr std::uint8_t kEoiLevel = 0x07;
  };

  Pic8259Pair() = default;

  // Attaches both controllers to the machine's bus.
  void Attach(Machine& machine);

  std::uint8_t Read(std::uint16_t port) override;
  void Write(std::uint16_t port, std::uint8_t value) override;
  std::string_view RegisterName(std::uint16_t port, bool write) const override;

  // A device's interrupt output on a line (0 to 15): the line's input is
  // high while any of its sources is. Connect gives the source's bit.
  std::uint32_t Connect(int line);
  // A UART's interrupt output changes a few times for every byte it sends:
  // inline, and the controller is touched only when the line's input changes.
  void SetSource(int line, std::uint32_t source, bool high) {
    if (line < 0 || line >= kLines || source == 0) return;
    std::uint32_t& sources = sources_[static_cast<std::size_t>(line)];
    const bool wasHigh = sources != 0;
    sources = high ? (sources | source) : (sources & ~source);
    const bool isHigh = sources != 0;
    if (wasHigh == isHigh) return;
    Controller& controller = line < 8 ? master_ : slave_;
    const auto bit = static_cast<std::uint8_t>(1u << (line & 7));
    // A rising edge requests; a request withdrawn before it is taken goes.
    if (isHigh) {
      controller.irr = static_cast<std::uint8_t>(controller.irr | bit);
      if ((bit & ~controller.imr) != 0) RaiseRequest();
    } else {
      controller.irr = static_cast<std::uint8_t>(controller.irr & ~bit);
    }
  }

  // Delivers what may be delivered now (the machine calls this with
  // interrupts enabled, at a window while the request to it is raised), and
  // lowers the request when nothing is left to hand over.
  void Deliver(Machine& machine) { DeliverRequests(machine); }

 private:
  struct Controller {
    std::uint8_t irr = 0;
    std::uint8_t isr = 0;
    std::uint8_t imr = 0;
    std::uint8_t vectorBase = 0;
    bool readIsr = false;
  };

  void DeliverRequests(Machine& machine);
  // The master line the next delivery takes, or -1; and the line it would
  // take from the slave.
  int NextLine(int& slaveLine) const;
  // The request to the processor: raised whenever a request may have
  // become deliverable (a rising input, a mask or an end of interrupt),
  // and set to what is really there once a delivery has run; a request
  // withdrawn meanwhile only costs that delivery.
  void RaiseRequest() {
    if (machine_ != nullptr) machine_->SetInterruptRequest(true);
  }
  void UpdateRequest();
  // The line a controller hands on next, or -1.
  static int Next(std::uint8_t requests, std::uint8_t inService);
  // The slave's output into master line 2.
  bool SlaveRequesting() const;
  static void TakeCommand(Controller& controller, std::uint8_t value);

  // Masks as an AT BIOS leaves them: timer, keyboard, cascade, diskette and
  // the slave's IRQ 9, 13 and 14 open.
  Controller master_{0, 0, 0xB8, 0x08, false};
  Controller slave_{0, 0, 0x9D, 0x70, false};
  Machine* machine_ = nullptr;  // the processor the requests go to, once attached
  std::array<std::uint32_t, kLines> sources_{};
  std::array<std::uint32_t, kLines> connected_{};
};

}  // namespace quorvix
