// The door's own interrupt-driven driver for 8250/16550 UARTs behind 8259
// interrupt controllers: a receive and a transmit ring per port, filled and
// emptied by its interrupt handler, for ports 1 to 4 at the addresses and
// IRQs of its port tables.
//
// The main line changes what the handler shares with it (rings, indexes,
// status, IER) only with interrupts disabled. Its two polling waits, and the
// switch's wait before each byte, give the processor to the host until the
// UART may have changed, so a caller who stopped reading holds the door
// without spinning; while the program ends, a wait that sees no progress
// for two seconds gives up, and one of an end that an ending signal brought
// gives up at once, so nothing can hold the end.
//
// As the driver behind the switch it is the switch's internal column, on
// the port the switch opened last.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/machine.h"
#include "platform/pc_registers.h"
#include "platform/text.h"
#include "serial/port_driver.h"

namespace quorvix {

// One of a port's rings. The ring rule: to store or take a byte, the index
// is first advanced by one and set to 0 when it reaches the ring's size, and
// the byte is stored at, or taken from, the new index. When head and tail
// meet after a store the ring is full (it holds as many bytes as its size),
// after a take it is empty. The bytes come from the heap at the port's open
// and go back at its close; the indexes and the two flags stay.
class UartRing {
 public:
  // Head and tail at 0, empty.
  void Clear() {
    head_ = 0;
    tail_ = 0;
    empty_ = true;
    full_ = false;
  }
  // A size of 0 still gets the one byte the ring rule stores at.
  void Allocate(std::uint16_t size) {
    size_ = size;
    bytes_.assign(size == 0 ? 1 : size, 0);
  }
  void Release() { std::vector<std::uint8_t>().swap(bytes_); }

  bool empty() const { return empty_; }
  bool full() const { return full_; }
  bool allocated() const { return !bytes_.empty(); }
  std::uint16_t size() const { return size_; }
  std::uint16_t head() const { return head_; }  // stored last
  std::uint16_t tail() const { return tail_; }  // taken last

  // Stores the bytes at the next head indexes in turn, in one copy; they
  // must fit (at most Room()).
  void StoreRun(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    const std::size_t first = head_ + 1u >= size_ ? 0 : head_ + 1u;
    const std::size_t piece = std::min(bytes.size(), size_ - first);
    std::copy_n(bytes.begin(), piece, bytes_.begin() + static_cast<std::ptrdiff_t>(first));
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(piece), bytes.end(), bytes_.begin());
    head_ = static_cast<std::uint16_t>((first + bytes.size() - 1u) % size_);
    empty_ = false;
    if (head_ == tail_) full_ = true;
  }
  // Takes back the n bytes stored last, which were not taken.
  void Unstore(std::uint16_t n) {
    if (n == 0) return;
    head_ = static_cast<std::uint16_t>((head_ + size_ - n % size_) % size_);
    full_ = false;
    if (head_ == tail_) empty_ = true;
  }
  // Stores at the next head index; the ring must not be full.
  void Store(std::uint8_t b) {
    Advance(head_);
    bytes_[head_] = b;
    empty_ = false;
    if (head_ == tail_) full_ = true;
  }
  // Takes from the next tail index; the ring must not be empty.
  std::uint8_t Take() {
    Advance(tail_);
    const std::uint8_t b = bytes_[tail_];
    full_ = false;
    if (tail_ == head_) empty_ = true;
    return b;
  }
  std::uint16_t Held() const { return static_cast<std::uint16_t>(size_ - Room()); }
  // Free room: none when full, else the size less what is held.
  std::uint16_t Room() const {
    if (full_) return 0;
    if (head_ >= tail_) return static_cast<std::uint16_t>(size_ - (head_ - tail_));
    return static_cast<std::uint16_t>(tail_ - head_);
  }

 private:
  void Advance(std::uint16_t& index) const {
    index = static_cast<std::uint16_t>(index + 1);
    if (index >= size_) index = 0;
  }

  std::vector<std::uint8_t> bytes_;
  std::uint16_t size_ = 0;
  std::uint16_t head_ = 0;
  std::uint16_t tail_ = 0;
  bool empty_ = true;
  bool full_ = false;
};

// One port's rings.
struct UartPort {
  bool open = false;
  UartRing receive;   // filled by the handler, taken by the main line
  UartRing transmit;  // filled by the main line, sent by the handler
};

class UartDriver final : public PortDriver, public LineBuffers {
 public:
  static constexpr int kIrqLines = pic::kLines;

  // Joins the buffers the machine's waits look at: received bytes that wait
  // for the main line keep the program's idle calls from sleeping. What
  // waits to be sent moves at the interrupt windows every wait opens.
  UartDriver(Machine& machine, const SerialSettings& settings);
  ~UartDriver() override;
  UartDriver(const UartDriver&) = delete;
  UartDriver& operator=(const UartDriver&) = delete;

  // Load-time initialisation: clears the port tables; all ports closed.
  void UartInit();
  // The port tables, from the switch's PortApplySettings.
  void SetPortTables(const std::array<std::uint16_t, kPortCount>& address,
                     const std::array<std::uint8_t, kPortCount>& irq) {
    uartBase_ = address;
    uartIrq_ = irq;
  }

  bool UartOpen(std::uint8_t port, std::uint16_t receiveSize, std::uint16_t transmitSize);
  void UartSetParams(std::uint8_t port, std::int32_t speed, std::uint8_t dataBits, char parity,
                     std::uint8_t stopBits);
  // Selector I (receive ring), O (transmit ring) or B (both), in any case.
  void UartPurge(std::uint8_t port, char selector);
  std::uint16_t UartReceiveRoom(std::uint8_t port) const;
  void UartWaitForClear(std::uint8_t port);
  // 0 when the receive ring is empty.
  std::uint8_t UartReadByte(std::uint8_t port);
  void UartWriteByte(std::uint8_t port, std::uint8_t b);
  bool UartCtsLow(std::uint8_t port);
  bool UartTransmitterBusy(std::uint8_t port);
  bool UartCarrier(std::uint8_t port);
  void UartClose(std::uint8_t port);
  void UartCloseAll();
  // The interrupt handler: serves every open port until none has an
  // interrupt pending, then ends the interrupt.
  void UartInterrupt();

  // The start-up's check of a port: empty when a UART answers at the port's
  // address and raises the port's IRQ; otherwise one line for the local
  // screen that names the address or the IRQ with nothing behind it.
  Text255 UartWiringProblem(std::uint8_t port);

  // Ports 1 to 4 at index 0 to 3.
  const std::array<std::uint16_t, kPortCount>& uartBase() const { return uartBase_; }
  const std::array<std::uint8_t, kPortCount>& uartIrq() const { return uartIrq_; }
  // Port 1 to 4.
  const UartPort& uartPort(std::uint8_t port) const { return uartPorts_[Index(port)]; }
  bool onSlavePic() const { return onSlavePic_; }

  // The switch's internal column. The open closes whatever port is open and
  // opens this one with the switch's ring sizes; a port whose address or IRQ
  // has nothing behind it gets a line on the local screen first.
  bool Open(std::uint8_t port) override;
  // 8 data bits, no parity, 1 stop bit.
  void SetSpeed(std::uint8_t port, std::int32_t bitsPerSecond) override;
  // Waits while CTS is low or the transmitter is busy, as long as carrier
  // holds; dropped when it falls.
  void SendByte(std::uint8_t port, std::uint8_t b) override;
  // Runs of bytes into the transmit ring in one copy (RingRun); a byte that
  // cannot go so waits as a single byte does.
  void SendBytes(std::uint8_t port, std::span<const std::uint8_t> bytes) override;
  // A displayed file's run, while the receive ring is empty.
  std::size_t SendRun(std::uint8_t port, std::span<const std::uint8_t> bytes) override;
  std::uint8_t ReceiveByte(std::uint8_t port) override { return UartReadByte(port); }
  bool Carrier(std::uint8_t port) override { return UartCarrier(port); }
  // Data waits when the ring's free room differs from its size.
  bool DataWaiting(std::uint8_t port) override;
  void DrainOutput(std::uint8_t port) override { UartWaitForClear(port); }
  void PurgeOutput(std::uint8_t port) override { UartPurge(port, 'O'); }
  void Close(std::uint8_t port) override { UartClose(port); }

  // The machine's waits.
  bool HandOver() override { return false; }
  bool HoldsInput() const override;

 private:
  // A wait of the driver's polling loops, and of the send's wait for the
  // transmitter: one pass blocks on the host until the UART of the port may
  // have changed. False when the wait should give up: while the program
  // ends, after two seconds in which the transmit ring did not move, and at
  // once when an ending signal ends it.
  class Wait {
   public:
    Wait(UartDriver& driver, std::uint8_t port);
    bool Pass();

   private:
    std::uint16_t Tail() const;

    UartDriver& driver_;
    std::uint8_t port_;
    std::uint16_t lastTail_;
    std::uint32_t stalledMs_ = 0;
  };

  static bool ValidPort(std::uint8_t port) { return port >= 1 && port <= kPortCount; }
  static std::size_t Index(std::uint8_t port) { return static_cast<std::size_t>(port - 1); }
  bool IsOpen(std::uint8_t port) const { return ValidPort(port) && uartPorts_[Index(port)].open; }
  UartPort& Record(std::uint8_t port) { return uartPorts_[Index(port)]; }
  std::uint16_t Register(std::uint8_t port, std::uint16_t offset) const {
    return static_cast<std::uint16_t>(uartBase_[Index(port)] + offset);
  }
  std::uint8_t In(std::uint8_t port, std::uint16_t offset) {
    return machine_.PortIn(Register(port, offset));
  }
  void Out(std::uint8_t port, std::uint16_t offset, std::uint8_t value) {
    machine_.PortOut(Register(port, offset), value);
  }
  bool IsOurHandler(const InterruptHandler& handler) const;
  std::size_t RingRun(std::uint8_t port, std::span<const std::uint8_t> bytes);
  void ReadStatusRegisters(std::uint8_t port);
  void RearmTransmit(std::uint8_t port);
  void ServeModemStatus(std::uint8_t port);
  void ServeReceived(std::uint8_t port);
  void ServeTransmitEmpty(std::uint8_t port);
  void ServeLineStatus(std::uint8_t port);
  void Serve(std::uint8_t port, std::uint8_t iir);
  void EndInterrupt();

  Machine& machine_;
  const SerialSettings& settings_;
  // Entries 1 to 4 at index 0 to 3; zeros until the switch applies the table.
  std::array<std::uint16_t, kPortCount> uartBase_{};
  std::array<std::uint8_t, kPortCount> uartIrq_{};
  std::array<UartPort, kPortCount> uartPorts_{};
  // IER as the last open found it.
  std::uint8_t savedIer_ = 0;
  // The vector in place when each IRQ line was hooked, by IRQ number.
  std::array<InterruptHandler, kIrqLines> savedVectors_{};
  // The IRQ of the port opened last is on the slave controller.
  bool onSlavePic_ = false;
};

}  // namespace quorvix
