// The machine the door runs on: the services MS-DOS, the BIOS and the PC gave it.
//
// Door code calls only this interface. Two machines implement it: the host
// machine (src/platform/host) over POSIX and the sysop's terminal, and the fake
// machine of the tests (scripted keys, a virtual clock, files in a scratch
// folder). The software interrupts, I/O ports and conventional memory are
// answered by the emulated PC parts in src/platform/pc, the same on both.
//
// There is one thread of control. Hardware interrupts are delivered
// synchronously, at the points where they are enabled: EnableInterrupts, an
// idle call, an I/O port access and Relax (a spin loop's pause).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/conventional_memory.h"
#include "platform/dos_files.h"
#include "platform/line.h"
#include "platform/registers.h"
#include "platform/text_screen.h"

namespace quorvix {

struct TimeOfDay {
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  std::uint16_t hundredths = 0;
};

using InterruptHandler = std::function<void(Registers&)>;
using ExitProc = std::function<void()>;

class Machine;

// A device on the I/O port bus (an emulated UART, the interrupt controller).
class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual std::uint8_t Read(std::uint16_t port) = 0;
  virtual void Write(std::uint16_t port, std::uint8_t value) = 0;
  // Blocks until the device may have changed for a program that polls it:
  // by default the idle wait; a UART whose line is full waits for room.
  virtual void WaitForChange(Machine& machine, std::uint32_t milliseconds);
};

class Machine {
 public:
  explicit Machine(HostFiles& hostFiles);
  virtual ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // --- Local screen -------------------------------------------------------
  TextScreen& screen() { return screen_; }
  const TextScreen& screen() const { return screen_; }
  // Called after output that changed the screen; the host draws it (batched).
  virtual void ScreenUpdated() {}
  // Console output: the text at the cursor in the current colours, then drawn.
  void ConsoleWrite(std::string_view text) {
    screen_.WriteText(text);
    ScreenUpdated();
  }
  void ConsoleWriteLine(std::string_view text = {}) {
    screen_.WriteText(text);
    screen_.WriteLineEnd();
    ScreenUpdated();
  }

  // --- Local keyboard -----------------------------------------------------
  virtual bool KeyPressed() = 0;
  // Waits for a key; an extended key gives 0, then its scan code.
  virtual std::uint8_t ReadKey() = 0;

  // --- Time ---------------------------------------------------------------
  virtual TimeOfDay GetTime() = 0;
  virtual void Delay(std::uint32_t milliseconds) = 0;
  // Idle: blocks until a key or a line byte may have arrived, a line hangs
  // up, or the time is over.
  virtual void WaitForInput(std::uint32_t milliseconds) = 0;
  // The DOS idle calls block this long at most when nothing arrives. A key
  // wait raises it (nothing else happens while it waits); kIdleUntilInput
  // blocks until input, a hang-up or a signal.
  static constexpr std::uint32_t kIdleUntilInput = 0xFFFFFFFF;
  static constexpr std::uint32_t kIdleSliceMs = 10;
  void SetIdleLimit(std::uint32_t milliseconds) { idleLimitMs_ = milliseconds; }
  std::uint32_t idleLimitMs() const { return idleLimitMs_; }

  // --- Environment and command line ----------------------------------------
  virtual std::string GetEnv(std::string_view name) = 0;
  int ParamCount() const { return static_cast<int>(arguments_.size()); }
  // Argument n from 1; empty when absent.
  std::string ParamStr(int n) const;
  void SetArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }

  // --- Files --------------------------------------------------------------
  DosFiles& files() { return files_; }

  // --- End of the program ---------------------------------------------------
  // The exit handler in force; a handler that chains puts the previous one back here.
  ExitProc& exitProc() { return exitProc_; }
  // Runs the exit handlers, the one installed last first, then ends with the code.
  [[noreturn]] void Halt(std::uint8_t exitCode);
  std::uint8_t exitCode() const { return exitCode_; }
  // True while the exit handlers run.
  bool halting() const { return halting_; }

  // --- Software interrupts and vectors --------------------------------------
  void Intr(std::uint8_t number, Registers& registers);
  void SetIntVec(std::uint8_t number, InterruptHandler handler);
  InterruptHandler GetIntVec(std::uint8_t number) const;

  // --- Hardware interrupts and I/O ports ------------------------------------
  void DisableInterrupts() { interruptsEnabled_ = false; }
  void EnableInterrupts();
  bool interruptsEnabled() const { return interruptsEnabled_; }
  void Relax();
  std::uint8_t PortIn(std::uint16_t port);
  void PortOut(std::uint16_t port, std::uint8_t value);
  void AttachIoDevice(std::uint16_t firstPort, std::uint16_t lastPort, IoDevice* device);
  void DetachIoDevice(IoDevice* device);
  // A source of hardware interrupts (the interrupt controller), asked to deliver
  // what is pending whenever interrupts may be taken.
  void SetInterruptDelivery(std::function<void()> deliver) { deliver_ = std::move(deliver); }
  // Runs the handler on the vector as the processor takes a hardware
  // interrupt: with interrupts disabled until it returns, and not told to
  // InterruptIssued, which sees software interrupts only.
  void DeliverHardwareInterrupt(std::uint8_t vector);
  // A polling loop's wait for the device at the port: blocks until it may
  // have changed (its line has room or input, or hangs up), a key, a signal,
  // or the time is over. An empty port waits as the idle calls do.
  void WaitForDevice(std::uint16_t port, std::uint32_t milliseconds);

  // --- Memory ---------------------------------------------------------------
  ConventionalMemory& memory() { return memory_; }

  // --- The caller's lines -----------------------------------------------------
  static constexpr int kComPorts = 4;
  // The line wired behind COM port n (1 to 4), made on first use and kept
  // to the end; null when nothing is wired there, and ComLineProblem then
  // says which setting is missing or wrong and what forms it takes.
  Line* ComLine(int n);
  std::string ComLineProblem(int n);
  // Blocks until the line can take bytes or hangs up, a key, a signal, or
  // the time is over.
  virtual void WaitForLineRoom(Line& line, std::uint32_t milliseconds) = 0;
  // The serial parts' flush: called at the start of every wait, so that what
  // they gathered for the caller leaves before the machine blocks.
  void SetLineFlush(std::function<void()> flush) { lineFlush_ = std::move(flush); }

 protected:
  // Ends the process (host) or the in-process run (tests). Exit handlers have run.
  [[noreturn]] virtual void EndProcess(std::uint8_t exitCode) = 0;
  // Told of every software interrupt before it is answered (tests record them).
  virtual void InterruptIssued(std::uint8_t /*number*/, const Registers& /*in*/) {}
  void DeliverInterrupts() {
    if (interruptsEnabled_ && !delivering_ && deliver_) RunDelivery();
  }
  void FlushLines() {
    if (lineFlush_) lineFlush_();
  }
  // Makes the line of COM port n; null and the reason when none is wired.
  virtual std::unique_ptr<Line> MakeComLine(int n, std::string& problem);

 private:
  struct IoRange {
    std::uint16_t first;
    std::uint16_t last;
    IoDevice* device;
  };

  void RunDelivery();
  IoDevice* DeviceAt(std::uint16_t port) {
    return port < kDirectPorts ? directPorts_[port] : SearchDevice(port);
  }
  IoDevice* SearchDevice(std::uint16_t port) const;
  void RebuildPortTable();

  // The PC's own I/O space is looked up directly: a serial byte costs a
  // dozen port accesses.
  static constexpr std::uint16_t kDirectPorts = 0x400;

  TextScreen screen_;
  DosFiles files_;
  ConventionalMemory memory_;
  std::vector<std::string> arguments_;
  ExitProc exitProc_;
  std::uint8_t exitCode_ = 0;
  bool halting_ = false;
  std::array<InterruptHandler, 256> vectors_{};
  std::vector<IoRange> ioRanges_;
  std::array<IoDevice*, kDirectPorts> directPorts_{};
  bool interruptsEnabled_ = true;
  bool delivering_ = false;
  std::function<void()> deliver_;
  std::uint32_t idleLimitMs_ = kIdleSliceMs;
  struct ComSlot {
    bool tried = false;
    std::unique_ptr<Line> line;
    std::string problem;
  };
  std::array<ComSlot, kComPorts> comLines_{};
  std::function<void()> lineFlush_;
};

}  // namespace quorvix
