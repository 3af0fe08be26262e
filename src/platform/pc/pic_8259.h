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
//
// The pair is the machine's interrupt controller. At a window where it
// delivers, the devices connected to it that asked for a poll look at
// their lines first (a UART takes in what came), then the pending requests
// go to the processor.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "platform/pc_registers.h"

namespace quorvix {

// A device whose interrupt output is wired to a line of the controllers,
// looked at before a delivery when it asked to be (a window with nothing
// asked costs a flag test per device, no call).
class InterruptSource {
 public:
  virtual ~InterruptSource() = default;
  void PollIfDue() {
    if (pollDue_) Poll();
  }

 protected:
  // Looks at the device's line; clears pollDue_.
  virtual void Poll() = 0;
  bool pollDue_ = false;
};

class Pic8259Pair final : public InterruptController {
 public:
  static constexpr int kLines = pic::kLines;
  static constexpr int kCascadeLine = pic::kCascadeLine;

  Pic8259Pair() = default;
  ~Pic8259Pair() override { Detach(); }
  Pic8259Pair(const Pic8259Pair&) = delete;
  Pic8259Pair& operator=(const Pic8259Pair&) = delete;

  // Puts both controllers on the machine's bus and makes the pair its
  // interrupt controller; false when their ports are taken.
  [[nodiscard]] bool Attach(Machine& machine);
  void Detach();

  // A device's interrupt output on a line (0 to 15): the line's input is
  // high while any of its sources is. Connect gives the source's bit (0 for
  // a line that does not exist); the device is polled at every delivery
  // whatever its line.
  std::uint32_t Connect(int line, InterruptSource* device);
  // The device is polled no more (it goes away); its source stays low.
  void Disconnect(InterruptSource* device);
  // A UART's interrupt output changes a few times for every byte it sends:
  // inline, and the controller is touched only when the line's input changes.
  void SetSource(int line, std::uint32_t source, bool high) {
    if (line < 0 || line >= kLines || source == 0) return;
    std::uint32_t& sources = sources_[static_cast<std::size_t>(line)];
    const bool wasHigh = sources != 0;
    sources = high ? (sources | source) : (sources & ~source);
    const bool isHigh = sources != 0;
    if (wasHigh == isHigh) return;
    Controller& controller = line < pic::kLinesPerController ? master_ : slave_;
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
  // interrupts enabled, at a window while the request to it is raised or a
  // device asked for a poll), and lowers the request when nothing is left to
  // hand over.
  void Deliver(Machine& machine) override {
    for (InterruptSource* device : polled_) device->PollIfDue();
    DeliverRequests(machine);
  }

 private:
  struct Controller {
    std::uint8_t irr = 0;
    std::uint8_t isr = 0;
    std::uint8_t imr = 0;
    std::uint8_t vectorBase = 0;
    bool readIsr = false;
  };

  // One controller's command and mask ports on the bus.
  class Ports final : public IoDevice {
   public:
    Ports(Pic8259Pair& pair, Controller& controller) : pair_(pair), controller_(controller) {}
    std::uint8_t Read(std::uint16_t offset) override { return pair_.Read(controller_, offset); }
    void Write(std::uint16_t offset, std::uint8_t value) override {
      pair_.Write(controller_, offset, value);
    }
    std::string_view RegisterName(std::uint16_t offset, bool write) const override {
      return pair_.RegisterName(controller_, offset, write);
    }

   private:
    Pic8259Pair& pair_;
    Controller& controller_;
  };

  std::uint8_t Read(const Controller& controller, std::uint16_t offset) const;
  void Write(Controller& controller, std::uint16_t offset, std::uint8_t value);
  // A command port takes the operation words (the value tells which) and
  // reads as IRR or ISR, as the last OCW3 chose.
  std::string_view RegisterName(const Controller& controller, std::uint16_t offset,
                                bool write) const;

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
  Controller master_{0, 0, 0xB8, pic::kMasterVectors, false};
  Controller slave_{0, 0, 0x9D, pic::kSlaveVectors, false};
  Ports masterPorts_{*this, master_};
  Ports slavePorts_{*this, slave_};
  Machine* machine_ = nullptr;  // the processor the requests go to, once attached
  std::array<std::uint32_t, kLines> sources_{};
  std::array<std::uint32_t, kLines> connected_{};
  std::vector<InterruptSource*> polled_;
};

}  // namespace quorvix
