// The caller's line behind one COM port, as the emulated PC's serial parts
// see it: bytes in and out without waiting, the carrier, and the modem's
// clear-to-send. The host gives sockets, pipes, terminals and serial devices
// (src/platform/host); the tests give a scripted line (tests/fakes).
//
// Nothing here waits. Carrier() and ClearToSend() answer from what the line
// learnt at its last transfer or at the machine's last wait, so they cost no
// system call; Receive and Send cost one each when called. The serial parts
// therefore gather output and hand it over in blocks, and ask for input only
// when a wait saw some (MayHaveInput) or right after they handed output over.
// The machine's waits (WaitForInput, WaitForLineRoom) block until a line has
// input or room, or hangs up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvix {

// Errors a serial device reports for received bytes, as the bits of a
// UART's line status register.
enum LineError : std::uint8_t {
  kLineOverrun = 0x02,
  kLineParity = 0x04,
  kLineFraming = 0x08,
  kLineBreak = 0x10,
};

class Line {
 public:
  virtual ~Line() = default;

  // Takes bytes that have arrived, at most into.size(), without waiting;
  // 0 when there are none (or the carrier is gone).
  virtual std::size_t Receive(std::span<std::uint8_t> into) = 0;
  // Hands bytes over for the caller without waiting; gives how many the line
  // took: fewer, even none, while the caller is not reading. Without carrier
  // the bytes are dropped (and counted as taken).
  virtual std::size_t Send(std::span<const std::uint8_t> bytes) = 0;

  virtual bool Carrier() const = 0;
  // The modem's clear-to-send; a line without one is always clear.
  virtual bool ClearToSend() const { return true; }
  // True when input may be waiting: a wait saw some that Receive has not
  // taken yet, or the last Receive filled its span, or nothing is known yet
  // (before the first Receive).
  virtual bool MayHaveInput() const = 0;
  // LineError bits seen since the last call.
  virtual std::uint8_t TakeErrors() { return 0; }
  // The speed the driver programmed; only a serial device has one.
  virtual void SetSpeed(std::uint32_t /*bitsPerSecond*/) {}
};

}  // namespace quorvix
