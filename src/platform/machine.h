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
// idle call, an I/O port access, Relax (a spin loop's pause), the hand-over
// that begins and ends every wait, and the end of a Delay.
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
#include "platform/host_databases.h"
#include "platform/line.h"
#include "platform/pc_registers.h"
#include "platform/registers.h"
#include "platform/text_screen.h"
#include "platform/time_of_day.h"

namespace quorvix {

using InterruptHandler = std::function<void(Registers&)>;
using ExitProc = std::function<void()>;

class MachineTrace;
class PcBoard;

// The resident that answers INT 14h, as the PC's start-up files loaded it.
enum class SerialResident : std::uint8_t { kNone, kFossil, kDigi };
class Machine;

// A device on the I/O port bus (an emulated UART, an interrupt controller).
// It is called with the offset of the port within the range it holds.
class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual std::uint8_t Read(std::uint16_t offset) = 0;
  virtual void Write(std::uint16_t offset, std::uint8_t value) = 0;
  // The name of the register a read (or a write) at the offset reaches now,
  // for the trace; empty when the device has none for it.
  virtual std::string_view RegisterName(std::uint16_t /*offset*/, bool /*write*/) const {
    return {};
  }
  // Blocks until the device may have changed for a program that polls it:
  // by default the idle wait; a UART whose line is full waits for room.
  virtual void WaitForChange(Machine& machine, std::uint32_t milliseconds);
};

// Where the caller's bytes wait on their way between the program and its
// lines: the PC's serial parts (a resident's buffers, a UART's wire buffer
// and held input) and the program's own driver rings. Every wait of the
// machine starts by moving what can move (Machine::PrepareWait) and then
// blocks only until something lets the rest move: no wait sleeps while
// output has room to leave or input waits to be taken.
class LineBuffers {
 public:
  virtual ~LineBuffers() = default;
  // Once at the start of every wait and at the end: whatever is to be looked
  // at before the machine sleeps, such as input the lines are known to hold.
  virtual void BeforeWait() {}
  // Once after every wait: what may have come meanwhile is to be looked at
  // (at the interrupt window that ends the wait, or at the next call).
  virtual void AfterWait() {}
  // Hands held output to the lines as far as they take it now; true when
  // any of it moved. Called again and again until nothing moves.
  virtual bool HandOver() = 0;
  // Output held for the line that it has not taken: a wait wakes as soon
  // as the line has room.
  virtual bool HoldsOutputFor(const Line& /*line*/) const { return false; }
  // Received bytes held that the program has not taken yet.
  virtual bool HoldsInput() const { return false; }
  // Room for the line's input that these buffers would fill from it now.
  virtual bool TakesInputFrom(const Line& /*line*/) const { return false; }
};

// The processor's source of hardware interrupts (the PC's interrupt
// controllers): asked at an interrupt window to hand the processor what is
// pending, through Machine::HardwareInterrupt.
class InterruptController {
 public:
  virtual ~InterruptController() = default;
  virtual void Deliver(Machine& machine) = 0;
};

class Machine {
 public:
  // The host files and databases must be built before the machine (they
  // outlive it).
  Machine(HostFiles& hostFiles, HostDatabases& databases);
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
  // Whether there is a local keyboard at all; without one no local key ever comes.
  virtual bool HasLocalKeyboard() const = 0;
  virtual bool KeyPressed() = 0;
  // Waits for a key; an extended key gives 0, then its scan code.
  virtual std::uint8_t ReadKey() = 0;

  // A displayed file's run of bytes stood for this many key tests the door
  // did not make: the one before it found no key, and no wait began since
  // (waitsBegun). The host counts them towards its next look at the clock.
  virtual void KeyTestsSkipped(std::size_t /*count*/) {}

  // --- Time ---------------------------------------------------------------
  virtual TimeOfDay GetTime() = 0;
  // A pause; it ends early when a caller's line loses its carrier during it
  // (nobody is left to read what it shows), and with an interrupt window
  // (Relax), as interrupts are taken while a PC pauses.
  virtual void Delay(std::uint32_t milliseconds) = 0;
  // Idle: blocks until a key or a line byte may have arrived, a line hangs
  // up, or the time is over.
  virtual void WaitForInput(std::uint32_t milliseconds) = 0;
  // The DOS idle calls: the program has nothing to do until input comes, so
  // the machine may sleep up to the idle limit. It does not while received
  // bytes wait for the program (it has something to do): the call returns
  // at once then, also when the wait's own hand-over brought some in. A
  // limit of 0 gives the processor away without waiting.
  void IdleCall();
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
  // The line setting COM port n (1 to 4) takes when its DOOR_COMn is unset:
  // a drop file that hands the door an open line (DOOR32.SYS) names it here,
  // so that the sysop needs no setting. Empty when none was named.
  void SetComLineDefault(int n, std::string setting);
  const std::string& ComLineDefault(int n) const;
  // Whether a drop file's handle, as written, is a descriptor of the door's
  // that is an open, connected socket: a caller the BBS handed over.
  virtual bool IsConnectedSocket(std::string_view /*descriptor*/) { return false; }

  // --- Files --------------------------------------------------------------
  DosFiles& files() { return files_; }
  // SQLite databases, read by host path (resolve DOS names through files()).
  HostDatabases& databases() { return databases_; }

  // --- What the sysop must be able to read later -------------------------------
  // Told of each line that says why the door ends or runs as it does: the
  // errors that end it while it starts (configuration, drop file, port), a
  // drop file that makes the session local, a lost carrier; after it is shown
  // on the local screen. A host without a local screen passes it on to where
  // someone reads it.
  virtual void ReportToSysop(std::string_view /*message*/) {}

  // --- End of the program ---------------------------------------------------
  // The exit handler in force; a handler that chains puts the previous one back here.
  ExitProc& exitProc() { return exitProc_; }
  // Runs the exit handlers, the one installed last first, hands on what the
  // serial parts gathered, then ends with the code. It is the program's last
  // act: the host ends the process inside it, so nothing after the call runs,
  // nor any destructor of the frames that called it, of the run or of the
  // machine. What the door must leave behind (the port released, the video
  // mode back) it does before it ends or in an exit handler. It may be called
  // from anywhere: an interrupt handler, a wait that saw an ending signal, an
  // exit handler (that only changes the code: the handlers still in the chain
  // run, and the end goes on).
  [[noreturn]] void Halt(std::uint8_t exitCode);
  std::uint8_t exitCode() const { return exitCode_; }
  // True while the exit handlers run.
  bool halting() const { return halting_; }
  // How many times the program has ended: once on the host, where the
  // process ends there; the tests' machine returns to the test and may run
  // the program again.
  std::uint32_t ends() const { return ends_; }

  // --- Software interrupts and vectors --------------------------------------
  // Serial output makes two software interrupts a byte: the call is inline
  // and the handler runs where it lies, without a copy.
  void Intr(std::uint8_t number, Registers& registers) {
    if (trace_ != nullptr) [[unlikely]] {
      TracedIntr(number, registers);
      return;
    }
    InterruptIssued(number, registers);
    CallVector(number, registers);
  }
  // A handler may replace any vector, its own too, while it runs.
  void SetIntVec(std::uint8_t number, InterruptHandler handler);
  InterruptHandler GetIntVec(std::uint8_t number) const;

  // --- Hardware interrupts and I/O ports ------------------------------------
  void DisableInterrupts() { interruptsEnabled_ = false; }
  void EnableInterrupts();
  bool interruptsEnabled() const { return interruptsEnabled_; }
  void Relax();
  // A serial byte costs a dozen port accesses: inline. An empty bus reads
  // all ones.
  std::uint8_t PortIn(std::uint16_t port) {
    const PortSlot slot = SlotAt(port);
    const std::uint8_t value =
        slot.device != nullptr ? slot.device->Read(static_cast<std::uint16_t>(port - slot.first))
                               : 0xFF;
    DeliverInterrupts();
    return value;
  }
  void PortOut(std::uint16_t port, std::uint8_t value) {
    const PortSlot slot = SlotAt(port);
    if (slot.device != nullptr) {
      slot.device->Write(static_cast<std::uint16_t>(port - slot.first), value);
    }
    DeliverInterrupts();
  }
  // Puts a device on the ports from firstPort to lastPort. A range that
  // overlaps a device already there, or that ends before it starts, is
  // refused (false): no port has two devices.
  [[nodiscard]] bool AttachIoDevice(std::uint16_t firstPort, std::uint16_t lastPort,
                                    IoDevice* device);
  void DetachIoDevice(IoDevice* device);
  // The interrupt controller (not owned; null for none), asked to deliver
  // what is pending at an interrupt window, but only when there may be
  // something to do: while its request to the processor is raised, or after
  // a device asked to be polled. A window with neither costs nothing, so a
  // driver's port accesses do not wake the devices.
  void SetInterruptController(InterruptController* controller) {
    controller_ = controller;
    pollRequested_ = true;  // whatever the new controller holds is looked at once
  }
  // The controller's output to the processor: raised while it holds a
  // request it would hand over now.
  void SetInterruptRequest(bool raised) { interruptRequest_ = raised; }
  // A device that has news to take (a UART after a wait) asks for the next
  // window's delivery.
  void RequestPoll() { pollRequested_ = true; }
  // The processor takes a hardware interrupt: the vector's handler runs with
  // interrupts off and they are on again after it, as the return from an
  // interrupt restores the flags. It is no software interrupt: InterruptIssued
  // is not told.
  void HardwareInterrupt(std::uint8_t vector);
  // A polling loop's wait for the device at the port: blocks until it may
  // have changed (its line has room or input, or hangs up), a key, a signal,
  // or the time is over. An empty port waits as the idle calls do.
  void WaitForDevice(std::uint16_t port, std::uint32_t milliseconds);

  // --- Memory ---------------------------------------------------------------
  ConventionalMemory& memory() { return memory_; }
  // The program is done with what it freed while it started (the buffers it
  // read its files through): the host gives those pages back, so that a door
  // waiting for its caller keeps only what it still holds.
  virtual void ReleaseFreedMemory() {}

  // --- The caller's lines -----------------------------------------------------
  static constexpr int kComPorts = 4;
  // The line wired behind COM port n (1 to 4), made on first use and kept
  // to the end; null when nothing is wired there, and ComLineProblem then
  // says which setting is missing or wrong and what forms it takes (in lines
  // parted by '\n' where one does not hold it).
  Line* ComLine(int n);
  std::string ComLineProblem(int n);
  // Blocks until the line can take bytes or hangs up, a key, a signal, or
  // the time is over.
  virtual void WaitForLineRoom(Line& line, std::uint32_t milliseconds) = 0;
  // The buffers every wait is prepared with (LineBuffers); the board adds
  // its serial parts, the program its driver's rings. Not owned.
  void AddLineBuffers(LineBuffers* buffers);
  void RemoveLineBuffers(LineBuffers* buffers);
  bool OutputHeldFor(const Line& line) const;
  bool InputHeld() const;
  bool InputTakenFrom(const Line& line) const;
  // Tests look at every wait that is about to block: the check is given
  // what could move meanwhile, and is called only when something could.
  using BlockingWaitCheck = std::function<void(const std::string& problem)>;
  void SetBlockingWaitCheck(BlockingWaitCheck check) { blockingWaitCheck_ = std::move(check); }
  bool checksBlockingWaits() const { return static_cast<bool>(blockingWaitCheck_); }
  // How many waits have begun; each begins by preparing (PrepareWait). On
  // the tests' machine time passes, and keys and line bytes come, only in a
  // wait.
  std::uint64_t waitsBegun() const { return waitsBegun_; }
  // The program ends because of an ending signal: its end does not wait for
  // output that cannot leave (the lines drop it), nor for devices that do
  // not answer.
  bool endingOnSignal() const { return endingOnSignal_; }
  // The door's start-up calls this just before it selects its driver, as the
  // PC's start-up files would have loaded the resident that suits the
  // configuration. DOOR_INT14 (auto, fossil, digi or none) may name another;
  // auto stands for `configured`. Gives a problem text for an unknown value
  // (then nothing answers INT 14h), else an empty one.
  std::string LoadSerialResident(SerialResident configured);

  // --- The PC's parts ---------------------------------------------------------
  // The board the program's start built with its wiring (not owned); it
  // stays attached to the end.
  void AttachBoard(PcBoard& board) { board_ = &board; }
  PcBoard& board() { return *board_; }
  bool hasBoard() const { return board_ != nullptr; }

  // --- The trace (machine_trace.h) ---------------------------------------------
  // From now on the trace hears of every INT 14h call, port access, hardware
  // interrupt, transfer on a line made from now on, and local key read; it
  // first gets the facts of the start a replay needs (the arguments, the time
  // of day, whether there is a local keyboard). Off by default: the bus and
  // the lines are then as ever, and the other hooks cost a test of the
  // pointer. Not owned.
  void StartTrace(MachineTrace& trace);
  MachineTrace* trace() const { return trace_; }

 protected:
  // The end itself, once the exit handlers have run. The host finishes its
  // lines and its console and ends the process. The fake machine of the tests
  // has to return to the test, so it unwinds, but it keeps what the run left
  // at this moment and fails the test when the unwinding does anything the
  // real run would show (tests/fakes/fake_machine.h).
  [[noreturn]] virtual void EndProcess(std::uint8_t exitCode) = 0;
  // Told of every software interrupt before it is answered (tests record them).
  virtual void InterruptIssued(std::uint8_t /*number*/, const Registers& /*in*/) {}
  // Every key ReadKey gives passes here, for the trace.
  std::uint8_t LocalKeyTaken(std::uint8_t key) {
    if (trace_ != nullptr) [[unlikely]] {
      TraceLocalKey(key);
    }
    return key;
  }
  // While a trace runs the serial parts hold a tracing stand-in for each
  // line (TracedLine): this gives the line that MakeComLine made for one
  // the parts were handed, and any other line as it is.
  Line& LineBehind(Line& line) const;
  void DeliverInterrupts() {
    if (interruptsEnabled_ && (interruptRequest_ || pollRequested_) && !delivering_) RunDelivery();
  }
  // The start of every wait: the buffers move what they can. False when the
  // wait must not block: an idle call while received bytes wait for the
  // program.
  bool PrepareWait();
  // Hands the buffers' output to the lines as far as they take it.
  void FlushLines();
  // The machine has slept: the buffers look at their lines afresh, and what
  // the lines have room for now leaves at once, not at the next wait.
  void AfterWait();
  // Whether the wait being prepared is the program's idle call.
  bool inIdleCall() const { return inIdleCall_; }
  // A wait that is about to block calls this with what could move meanwhile
  // (empty: nothing); a test's check hears of it.
  void CheckBlockingWait(const std::string& problem) const {
    if (blockingWaitCheck_ && !problem.empty()) blockingWaitCheck_(problem);
  }
  // What could move in a wait that is about to block, as far as the buffers
  // tell without the line: received bytes at an idle call.
  std::string HeldInputProblem() const;
  // An ending signal came: from now on the end waits for nothing. The
  // program ends with it (HaltOnSignal) unless it is ending already.
  void NoteEndingSignal() { endingOnSignal_ = true; }
  [[noreturn]] void HaltOnSignal();
  // Makes the line of COM port n; null and the reason when none is wired.
  virtual std::unique_ptr<Line> MakeComLine(int n, std::string& problem);

 private:
  struct IoRange {
    std::uint16_t first;
    std::uint16_t last;
    IoDevice* device;
  };

  // Counts the vector calls in progress, also when the program ends inside a
  // handler (the tests' end throws): handlers replaced meanwhile are freed
  // once the outermost call has returned.
  class VectorCall {
   public:
    explicit VectorCall(Machine& machine) : machine_(machine) { ++machine_.vectorDepth_; }
    ~VectorCall() {
      if (--machine_.vectorDepth_ == 0 && !machine_.replacedVectors_.empty()) {
        machine_.FreeReplacedVectors();
      }
    }
    VectorCall(const VectorCall&) = delete;
    VectorCall& operator=(const VectorCall&) = delete;

   private:
    Machine& machine_;
  };
  void FreeReplacedVectors();
  // SetIntVec stores no empty handler.
  void CallVector(std::uint8_t number, Registers& registers) {
    InterruptHandler* handler = vectors_[number].get();
    if (handler == nullptr) return;
    VectorCall call(*this);
    (*handler)(registers);
  }
  void RunDelivery();
  // The hooks of a trace, out of line.
  void TracedIntr(std::uint8_t number, Registers& registers);
  void TraceLocalKey(std::uint8_t key);
  // While a trace runs, every port of the bus is this one device's, which
  // hands each access to the device of the port and tells the trace: the
  // accesses themselves test nothing.
  class TracedPorts;
  std::uint8_t TracedRead(std::uint16_t port);
  void TracedWrite(std::uint16_t port, std::uint8_t value);
  // The line the serial parts were handed for the one MakeComLine made (its
  // stand-in while a trace runs), and any other line as it is.
  const Line& LineHandedOut(const Line& line) const;
  void HandOverRounds();
  // The device at a port and the first port of its range.
  struct PortSlot {
    IoDevice* device = nullptr;
    std::uint16_t first = 0;
  };
  PortSlot SlotAt(std::uint16_t port) const {
    return port < kDirectPorts ? directPorts_[port] : LookUpSlot(port);
  }
  // The device a port reaches now: its own, or the traced ports' while a
  // trace runs.
  PortSlot LookUpSlot(std::uint16_t port) const;
  // The device attached at the port (never the traced ports' device).
  PortSlot SearchSlot(std::uint16_t port) const;
  // Looks up the devices of the directly looked-up ports in the range again.
  void RebuildPortTable(std::uint16_t firstPort, std::uint16_t lastPort);

  // The PC's own I/O space is looked up directly: a serial byte costs a
  // dozen port accesses.
  static constexpr std::uint16_t kDirectPorts = 0x400;

  TextScreen screen_;
  DosFiles files_;
  HostDatabases& databases_;
  ConventionalMemory memory_;
  std::vector<std::string> arguments_;
  std::array<std::string, kComPorts> comLineDefaults_{};  // COM1 to COM4
  ExitProc exitProc_;
  std::uint8_t exitCode_ = 0;
  bool halting_ = false;
  std::uint32_t ends_ = 0;
  // Each handler on the heap, so that one replaced while it runs stays where
  // it is until the outermost interrupt returns.
  std::array<std::unique_ptr<InterruptHandler>, 256> vectors_{};
  std::vector<std::unique_ptr<InterruptHandler>> replacedVectors_;
  int vectorDepth_ = 0;
  std::vector<IoRange> ioRanges_;
  std::array<PortSlot, kDirectPorts> directPorts_{};
  bool interruptsEnabled_ = true;
  bool delivering_ = false;
  bool interruptRequest_ = false;
  bool pollRequested_ = false;
  InterruptController* controller_ = nullptr;
  std::uint32_t idleLimitMs_ = kIdleSliceMs;
  struct ComSlot {
    bool tried = false;
    std::unique_ptr<Line> line;
    std::string problem;
    std::unique_ptr<Line> traced;  // the stand-in the serial parts hold
  };
  std::array<ComSlot, kComPorts> comLines_{};
  std::vector<LineBuffers*> lineBuffers_;
  BlockingWaitCheck blockingWaitCheck_;
  bool inIdleCall_ = false;
  std::uint64_t waitsBegun_ = 0;
  bool endingOnSignal_ = false;
  PcBoard* board_ = nullptr;
  MachineTrace* trace_ = nullptr;
  std::unique_ptr<IoDevice> tracedPorts_;
};

// Interrupts off for the rest of the scope and on again at its end, as a
// driver's routine disables them around the state its interrupt handler
// shares (the window that enabling opens is taken there). An end of the
// program inside the scope, which the tests' machine unwinds through,
// leaves them off, as the real end leaves everything.
class InterruptsOff {
 public:
  explicit InterruptsOff(Machine& machine) : machine_(machine), ends_(machine.ends()) {
    machine_.DisableInterrupts();
  }
  ~InterruptsOff() {
    if (machine_.ends() == ends_) machine_.EnableInterrupts();
  }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;

 private:
  Machine& machine_;
  std::uint32_t ends_;
};

}  // namespace quorvix
