// The door's internal driver on the PC board the door runs on, its COM
// ports wired to the given IRQs and each over its own small line (or none);
// the run's port table is the built-in one, its internal driver selected.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "fakes/fake_machine.h"
#include "fakes/simple_line.h"
#include "platform/pc/pc_board.h"
#include "platform/pc/uart_16550.h"
#include "run.h"
#include "serial/port_switch.h"
#include "serial/uart_driver.h"

namespace quorvix::testing {

// A fake machine whose COM lines are small lines the test reaches.
class SimpleLineMachine final : public FakeMachine {
 public:
  SimpleLineMachine(const std::array<int, 4>& irqs, const std::array<bool, 4>& wired)
      : FakeMachine(FileStore::kScratchDisk, Wiring(irqs, wired)) {
    for (auto& line : owned_) line = std::make_unique<SimpleLine>();
    for (std::size_t i = 0; i < lines.size(); ++i) lines.at[i] = owned_[i].get();
  }

  // COM1 to COM4; the machine owns them.
  struct Lines {
    SimpleLine& operator[](std::size_t i) const { return *at[i]; }
    std::size_t size() const { return at.size(); }
    std::array<SimpleLine*, 4> at{};
  } lines;

 protected:
  std::unique_ptr<Line> MakeComLine(int n, std::string& problem) override {
    std::unique_ptr<SimpleLine>& line = owned_[static_cast<std::size_t>(n - 1)];
    if (line == nullptr) return FakeMachine::MakeComLine(n, problem);
    return std::move(line);
  }

 private:
  static BoardWiring Wiring(const std::array<int, 4>& irqs, const std::array<bool, 4>& wired) {
    BoardWiring wiring = kStandardComWiring;
    for (std::size_t i = 0; i < wiring.size(); ++i) {
      wiring[i].irq = irqs[i];
      wiring[i].line = wired[i] ? static_cast<int>(i) + 1 : 0;
    }
    return wiring;
  }

  std::array<std::unique_ptr<SimpleLine>, 4> owned_;
};

struct PcSerialFixture {
  explicit PcSerialFixture(std::array<int, 4> irqs = {4, 3, 4, 3},
                           std::array<bool, 4> wired = {true, true, true, true})
      : machine(irqs, wired) {
    machine.AddLineBuffers(&waitCounter);
    run.serial.uart().UartInit();
    run.serial.PortSwitchInit();
    run.serial.PortApplySettings(kBuiltInPortTable.address, kBuiltInPortTable.irq);
    run.serial.SelectInternalDriver();
  }

  UartDriver& uart() { return run.serial.uart(); }

  // Changes one entry of the port table, as a PORTn line does.
  void SetPort(int port, std::uint16_t address, std::uint8_t irq) {
    std::array<std::uint16_t, 4> addresses = uart().uartBase();
    std::array<std::uint8_t, 4> irqs = uart().uartIrq();
    addresses[static_cast<std::size_t>(port - 1)] = address;
    irqs[static_cast<std::size_t>(port - 1)] = irq;
    run.serial.PortApplySettings(addresses, irqs);
  }

  // Opens the port through the switch, as the start-up does.
  bool Open(std::uint8_t port, std::int32_t speed = 38400) {
    run.serial.PortOpen(port);
    run.serial.PortSetSpeed(speed);
    return run.serial.portOpenOk;
  }

  // One of the machine's waits: output leaves, the lines' news come in.
  void Wait(int times = 1) {
    for (int i = 0; i < times; ++i) machine.WaitForInput(0);
  }

  std::string Received(std::uint8_t port) {
    std::string got;
    while (uart().UartReceiveRoom(port) != uart().uartPort(port).receive.size()) {
      got.push_back(static_cast<char>(run.serial.uart().UartReadByte(port)));
    }
    return got;
  }

  // The text on some row of the local screen.
  bool ScreenShows(const std::string& text) const {
    for (int row = 1; row <= 25; ++row) {
      if (machine.Row(row) == text) return true;
    }
    return false;
  }

  // Counts the machine's waits, and does the test's own work at each.
  struct WaitCounter final : LineBuffers {
    explicit WaitCounter(PcSerialFixture& fixture) : f(fixture) {}
    void BeforeWait() override {
      ++f.waits;
      if (f.onWait) f.onWait();
    }
    bool HandOver() override { return false; }
    PcSerialFixture& f;
  };

  SimpleLineMachine machine;
  Run run{machine};
  SimpleLineMachine::Lines& lines = machine.lines;
  int waits = 0;
  std::function<void()> onWait;  // at the start of each wait
  WaitCounter waitCounter{*this};
};

}  // namespace quorvix::testing
