// The emulated PC's serial parts on the fake machine's bus, wired as a board
// wires them: a UART at each standard address over its own line, on the
// given IRQs, the interrupt controllers, the UARTs' flush at every wait and
// their look at the line at the interrupt windows they ask for; and a run
// whose port table is the built-in one, its internal driver selected.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "fakes/fake_machine.h"
#include "fakes/simple_line.h"
#include "platform/pc/pic_8259.h"
#include "platform/pc/uart_16550.h"
#include "run.h"
#include "serial/port_switch.h"
#include "serial/uart_driver.h"

namespace quorvix::testing {

struct PcSerialFixture {
  explicit PcSerialFixture(std::array<int, 4> irqs = {4, 3, 4, 3},
                           std::array<bool, 4> wired = {true, true, true, true}) {
    pic.Attach(machine);
    for (std::size_t i = 0; i < uarts.size(); ++i) {
      uarts[i] = std::make_unique<Uart16550>(wired[i] ? &lines[i] : nullptr);
      uarts[i]->Attach(machine, kDefaultPortAddress[i]);
      uarts[i]->ConnectIrq(pic, irqs[i]);
    }
    machine.AddLineBuffers(&waitCounter);
    for (auto& uart : uarts) machine.AddLineBuffers(uart.get());
    machine.SetInterruptDelivery([this] {
      for (auto& uart : uarts) uart->Poll();
      pic.Deliver(machine);
    });
    UartInit(run);
    PortSwitchInit(run);
    PortApplySettings(run, kDefaultPortAddress, kDefaultPortIrq);
    SelectInternalDriver(run);
  }

  // Changes one entry of the port table, as a PORTn line does.
  void SetPort(int port, std::uint16_t address, std::uint8_t irq) {
    std::array<std::uint16_t, 4> addresses = run.uart.uartBase;
    std::array<std::uint8_t, 4> irqs = run.uart.uartIrq;
    addresses[static_cast<std::size_t>(port - 1)] = address;
    irqs[static_cast<std::size_t>(port - 1)] = irq;
    PortApplySettings(run, addresses, irqs);
  }

  // Opens the port through the switch, as the start-up does.
  bool Open(std::uint8_t port, std::int32_t speed = 38400) {
    PortOpen(run, port);
    PortSetSpeed(run, speed);
    return run.serial.portOpenOk;
  }

  // One of the machine's waits: output leaves, the lines' news come in.
  void Wait(int times = 1) {
    for (int i = 0; i < times; ++i) machine.WaitForInput(0);
  }

  std::string Received(std::uint8_t port) {
    std::string got;
    while (UartReceiveRoom(run, port) != run.uart.uartPorts[port - 1].receiveSize) {
      got.push_back(static_cast<char>(UartReadByte(run, port)));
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

  FakeMachine machine;
  Run run{machine};
  Pic8259Pair pic;
  std::array<SimpleLine, 4> lines;
  std::array<std::unique_ptr<Uart16550>, 4> uarts;
  int waits = 0;
  std::function<void()> onWait;  // at the start of each wait
  WaitCounter waitCounter{*this};
};

}  // namespace quorvix::testing
