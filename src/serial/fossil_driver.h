// The FOSSIL driver: one routine per FOSSIL function, each loading the
// registers, issuing INT 14h with DX = fossilPort and reading back what the
// port switch relies on. The FOSSIL itself is a resident of the PC.
//
// As the driver behind the switch it is the switch's FOSSIL column: the open
// (release and init, or with XFOSSIL both purges), the speed (none with
// XFOSSIL, BNU's call when the ident text named BNU) and the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/conventional_memory.h"
#include "platform/machine.h"
#include "platform/pc_registers.h"
#include "platform/text.h"
#include "serial/port_driver.h"

namespace quorvix {

// Where function 1Bh writes its 19-byte record (fossilInfo).
inline constexpr FarPointer kFossilInfoAddress{kDoorDataSegment, 0x0000};
// The ident text is looked for in this many bytes at most.
inline constexpr std::size_t kFossilIdentLimit = 61;

class FossilDriver final : public PortDriver {
 public:
  FossilDriver(Machine& machine, const SerialSettings& settings)
      : machine_(machine), settings_(settings) {}
  FossilDriver(const FossilDriver&) = delete;
  FossilDriver& operator=(const FossilDriver&) = delete;

  // The 0-based port of every call; the switch sets it when it opens the
  // port, and it holds 0 before.
  std::uint16_t fossilPort = 0;
  // The ident text named BNU: the speed goes through BNU's call. Set by the
  // switch's selection, never cleared.
  bool fossilIsBnu = false;

  void FossilSetSpeed(std::int32_t bitsPerSecond);
  void FossilSetSpeedBnu(std::int32_t bitsPerSecond);
  void FossilSend(std::uint8_t b) {
    Registers r = Call(fossil::Function::kSend);
    r.set_al(b);
    Issue(r);
  }
  // Function 19h: as many bytes from the front as the FOSSIL takes (at most
  // a block); gives how many.
  std::size_t FossilWriteBlock(std::span<const std::uint8_t> bytes);
  // The byte is 0 and the answer false when nothing was waiting.
  bool FossilReceive(std::uint8_t& b);
  bool FossilCarrier();
  bool FossilDataWaiting();
  // True only when the FOSSIL answers with its signature.
  bool FossilInit();
  void FossilDeinit();
  void FossilFlushOutput();
  void FossilPurgeOutput();
  void FossilPurgeInput();
  void FossilDriverInfo(std::uint16_t& receiveSize, std::uint16_t& receiveRoom,
                        std::uint16_t& transmitSize, std::uint16_t& transmitRoom, Text255& ident);

  // The switch's FOSSIL column; the port is the one fossilPort counts from 0.
  bool Open(std::uint8_t port) override;
  void SetSpeed(std::uint8_t port, std::int32_t bitsPerSecond) override;
  void SendByte(std::uint8_t /*port*/, std::uint8_t b) override { FossilSend(b); }
  void SendBytes(std::uint8_t port, std::span<const std::uint8_t> bytes) override;
  std::size_t SendRun(std::uint8_t port, std::span<const std::uint8_t> bytes) override;
  std::uint8_t ReceiveByte(std::uint8_t port) override;
  bool Carrier(std::uint8_t /*port*/) override { return FossilCarrier(); }
  bool DataWaiting(std::uint8_t /*port*/) override { return FossilDataWaiting(); }
  void DrainOutput(std::uint8_t /*port*/) override { FossilFlushOutput(); }
  void PurgeOutput(std::uint8_t /*port*/) override { FossilPurgeOutput(); }
  void Close(std::uint8_t port) override;
  void Info(std::uint16_t& receiveSize, std::uint16_t& receiveRoom, std::uint16_t& transmitSize,
            std::uint16_t& transmitRoom, Text255& ident) override {
    FossilDriverInfo(receiveSize, receiveRoom, transmitSize, transmitRoom, ident);
  }

 private:
  // A register set for one function on the port: AH the function, DX the port.
  Registers Call(std::uint8_t function) const {
    Registers r;
    r.set_ah(function);
    r.dx = fossilPort;
    return r;
  }
  // The set is changed where it lies: copying it just after its 16-bit
  // fields were written would stall the store buffer twice for every byte sent.
  void Issue(Registers& r) { machine_.Intr(kSerialInterrupt, r); }
  // Only the function number: AX as it comes back.
  std::uint16_t Answer(std::uint8_t function);

  Machine& machine_;
  const SerialSettings& settings_;
};

}  // namespace quorvix
