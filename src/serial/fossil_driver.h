// The FOSSIL driver: one routine per FOSSIL function, each loading the
// registers, issuing INT 14h with DX = fossilPort and reading back what the
// port switch relies on. The FOSSIL itself is a resident of the PC.
//
// FossilDriver puts the switch's FOSSIL column behind the PortDriver seam:
// the open (release and init, or with XFOSSIL both purges), the speed (none
// with XFOSSIL, BNU's call when the ident text named BNU) and the rest.
#pragma once

#include <cstdint>

#include "platform/conventional_memory.h"
#include "platform/text.h"
#include "serial/port_driver.h"

namespace quorvix {

struct Run;

// Where function 1Bh writes its 19-byte record (fossilInfo).
inline constexpr FarPointer kFossilInfoAddress{kDoorDataSegment, 0x0000};
// The ident text is looked for in this many bytes at most.
inline constexpr std::size_t kFossilIdentLimit = 61;

void FossilSetSpeed(Run& run, std::int32_t bitsPerSecond);
void FossilSetSpeedBnu(Run& run, std::int32_t bitsPerSecond);
void FossilSend(Run& run, std::uint8_t b);
// The byte is 0 and the answer false when nothing was waiting.
bool FossilReceive(Run& run, std::uint8_t& b);
bool FossilCarrier(Run& run);
bool FossilDataWaiting(Run& run);
// True only when the FOSSIL answers with its signature.
bool FossilInit(Run& run);
void FossilDeinit(Run& run);
void FossilFlushOutput(Run& run);
void FossilPurgeOutput(Run& run);
void FossilPurgeInput(Run& run);
void FossilDriverInfo(Run& run, std::uint16_t& receiveSize, std::uint16_t& receiveRoom,
                      std::uint16_t& transmitSize, std::uint16_t& transmitRoom, Text255& ident);

class FossilDriver final : public PortDriver {
 public:
  explicit FossilDriver(Run& run) : run_(run) {}

  bool Open(std::uint8_t port) override;
  void SetSpeed(std::int32_t bitsPerSecond) override;
  void SendByte(std::uint8_t b) override { FossilSend(run_, b); }
  std::uint8_t ReceiveByte() override;
  bool Carrier() override { return FossilCarrier(run_); }
  bool DataWaiting() override { return FossilDataWaiting(run_); }
  void DrainOutput() override { FossilFlushOutput(run_); }
  void PurgeOutput() override { FossilPurgeOutput(run_); }
  void Close(std::uint8_t port) override;
  void Info(std::uint16_t& receiveSize, std::uint16_t& receiveRoom, std::uint16_t& transmitSize,
            std::uint16_t& transmitRoom, Text255& ident) override;

 private:
  Run& run_;
};

}  // namespace quorvix
