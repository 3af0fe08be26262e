// The resident FOSSIL of the emulated PC: it answers INT 14h for COM1 to COM4
// (DX = 0 to 3) and moves the bytes between its buffers and the caller's line
// behind each port (Machine::ComLine).
//
// Its receive and transmit buffers have a fixed size, and the room it reports
// is the room there is. A FOSSIL on a real PC empties and fills them from the
// UART's interrupts, a byte at a time; here a system call moves a block, so
// the bytes move at the moments when it matters:
//  - output goes to the line when the transmit buffer is full, when it is
//    flushed, and when the machine is about to wait, for as long as the line
//    takes it (the machine's waits wake when the line has room for the rest);
//  - input is taken from the line in blocks, into an empty buffer or at
//    least a quarter of it: when the machine's last wait saw some, right
//    after output went out, before a wait when the line has input known and
//    the buffer is empty, and once after every wait, as if it had come in
//    while the machine slept. Without one of these a status call costs no
//    system call.
// A send that finds the buffer full waits as a FOSSIL makes it wait: the
// machine blocks until the line has room (it never spins), and the wait ends
// when the carrier drops. It goes on once a quarter of the buffer is free, so
// a slow caller costs one system call per block and not one per byte.
//
// A block (function 19h) goes into the transmit buffer in one copy, as far
// as it fits. While a status call would look at the line first (output went
// out since, or the line may hold input the buffer has room for), the block
// takes nothing: the status comes first, so that a program that asks it
// between blocks sees each byte of input where one that sends byte by byte
// would.
//
// Functions: 00h speed, 01h send, 02h receive with wait, 03h status, 04h
// init (the 1954h answer only for a port with a line behind it), 05h
// release, 08h flush, 09h and 0Ah purge, 0Ch peek, 19h write block, 1Bh
// driver information. Others change nothing.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/conventional_memory.h"
#include "platform/machine.h"
#include "platform/registers.h"

namespace quorvix {

class FossilResident final : public LineBuffers {
 public:
  static constexpr std::uint16_t kReceiveBufferSize = 4096;
  static constexpr std::uint16_t kTransmitBufferSize = 4096;
  static constexpr std::uint16_t kPorts = 4;
  // The ident text lies in the resident's own memory.
  static constexpr FarPointer kIdentAddress{0x0800, 0x0010};
  static constexpr std::size_t kIdentRoom = 128;
  static constexpr std::string_view kIdent = "Quorvix PC FOSSIL driver 1.00, revision 5, COM1-COM4";

  explicit FossilResident(Machine& machine);
  FossilResident(const FossilResident&) = delete;
  FossilResident& operator=(const FossilResident&) = delete;

  // INT 14h.
  void Answer(Registers& r);
  // The machine's waits: input the lines are known to hold comes in while
  // there is room, and is looked for again after the wait; what is gathered
  // goes to the lines.
  void BeforeWait() override;
  void AfterWait() override;
  bool HandOver() override;
  bool HoldsOutputFor(const Line& line) const override;
  bool HoldsInput() const override;
  bool TakesInputFrom(const Line& line) const override;
  // Puts another ident text into the resident's memory (cut to fit).
  void SetIdent(std::string_view ident);

 private:
  // A ring of bytes that starts again at the front whenever it runs empty,
  // so that a block usually lies in one piece. Its N bytes lie apart from
  // it (PortBytes).
  template <std::size_t N>
  struct Ring {
    std::span<std::uint8_t> bytes;
    std::size_t head = 0;
    std::size_t count = 0;

    bool empty() const { return count == 0; }
    bool full() const { return count == N; }
    std::size_t room() const { return N - count; }
    void Clear() { head = count = 0; }
    void Push(std::uint8_t b) { bytes[(head + count++) % N] = b; }
    std::uint8_t Front() const { return bytes[head]; }
    void Drop(std::size_t n) {
      head = (head + n) % N;
      count -= n;
      if (count == 0) head = 0;
    }
    // The held bytes from the front that lie in one piece.
    std::span<std::uint8_t> Held() {
      return std::span<std::uint8_t>(bytes).subspan(head, std::min(count, N - head));
    }
    // Bytes from the PC's memory after the held ones; n must fit.
    void Append(const ConventionalMemory& memory, FarPointer from, std::size_t n) {
      while (n > 0 && !full()) {
        std::span<std::uint8_t> free = Free();
        const std::size_t piece = std::min(n, free.size());
        memory.ReadBytes(from, free.first(piece));
        Added(piece);
        from = ConventionalMemory::Advance(from, static_cast<std::uint16_t>(piece));
        n -= piece;
      }
    }
    // The free bytes after the held ones that lie in one piece.
    std::span<std::uint8_t> Free() {
      if (full()) return {};
      std::size_t end = (head + count) % N;
      std::size_t length = end < head ? head - end : N - end;
      return std::span<std::uint8_t>(bytes).subspan(end, length);
    }
    void Added(std::size_t n) { count += n; }
  };

  struct Port {
    int com = 0;  // 1 to 4
    bool lineLooked = false;
    Line* line = nullptr;
    Ring<kReceiveBufferSize> receive;
    Ring<kTransmitBufferSize> transmit;
    bool overrun = false;
    bool lookForInput = false;
    bool waitingForRoom = false;
    std::uint8_t speedCode = 0x23;  // 38400 bits per second, 8N1, as the BBS left it
  };

  Line* LineOf(Port& p);
  Line* LookUpLine(Port& p);
  bool Carrier(Port& p);
  std::uint16_t Status(Port& p);
  void AnswerOther(Port& p, Registers& r);
  void SetSpeed(Port& p, const Registers& r);
  void SendWhenFull(Port& p, std::uint8_t b);
  std::uint16_t ReceiveWaiting(Port& p);
  void Init(Port& p, Registers& r);
  void Flush(Port& p);
  void PurgeInput(Port& p);
  void Info(Port& p, Registers& r);
  void SendHeld(Port& p);
  void TakeInput(Port& p);
  void TakeInputIfDue(Port& p);
  bool InputDue(Port& p);
  void WriteBlock(Port& p, Registers& r);
  void WaitForRoom(Port& p);
  void GoOnAfterWait(Port& p);

  Machine& machine_;
  std::array<Port, kPorts> ports_{};
  // The ports' buffers, apart from the ports and last of all, as the system
  // gives them: only what the ports hold is ever read, and a port that
  // carries nothing costs no memory.
  struct PortBytes {
    std::array<std::uint8_t, kReceiveBufferSize> receive;
    std::array<std::uint8_t, kTransmitBufferSize> transmit;
  };
  std::array<PortBytes, kPorts> bytes_;
};

}  // namespace quorvix
