// A caller's line for the tests, behind the same Line interface as the host's
// lines: scripted caller bytes (now or at virtual times of the fake machine),
// everything the door sent, the carrier dropped on request or at a virtual
// time, a caller that stops reading after some bytes and resumes later, and
// line errors. It counts its transfers, the system calls a host line makes.
// While the program ends on an ending signal, what the caller does not take
// is dropped, as the host's lines drop it then.
// Given the coding layers of a host line (SetCoding), the scripted bytes are
// what the caller's terminal sends on the wire, and `wire` holds what the
// door's bytes became on it.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/line_codec.h"
#include "platform/line.h"

namespace quorvix::testing {

class FakeMachine;

class ScriptedLine final : public Line {
 public:
  static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

  explicit ScriptedLine(FakeMachine& machine) : machine_(machine) {}

  // --- Script ---------------------------------------------------------------
  void PushInput(std::string_view bytes);
  void PushInputAt(std::uint64_t atMs, std::string_view bytes);
  // Bytes the caller types once the door has sent this many in all: a
  // caller who answers what he sees. They come after the ones pushed before.
  void PushInputAfterSent(std::size_t sentBytes, std::string_view bytes);
  void DropCarrier();
  void DropCarrierAt(std::uint64_t atMs) { carrierDropMs_ = atMs; }
  // The caller takes this many more bytes, then none until ResumeReadingAt.
  void StopReadingAfter(std::size_t bytes) { readLimit_ = sent.size() + bytes; }
  void ResumeReadingAt(std::uint64_t atMs) { resumeMs_ = atMs; }
  // From now on the caller reads this many bytes a millisecond, as a line
  // of that speed takes them (0: as fast as they come).
  void ReadAtPace(std::size_t bytesPerMs);
  void AddErrors(std::uint8_t bits) { errors_ |= bits; }
  // Each Send takes at most this many bytes, though the caller reads on (a
  // line whose Send may stop short; 0: no limit).
  void set_mostPerSend(std::size_t bytes) { mostPerSend_ = bytes; }
  void set_clearToSend(bool clear) { clearToSend_ = clear; }
  void SetCoding(LineCoding coding) { codec_.emplace(coding); }

  // --- What happened ----------------------------------------------------------
  std::string sent;  // the door's bytes
  std::string wire;  // those bytes coded, with SetCoding
  int receiveCalls = 0;
  int sendCalls = 0;
  std::vector<std::uint32_t> speeds;
  std::size_t pendingInput() const { return input_.size(); }

  // --- For the fake machine's waits ---------------------------------------------
  // When the next scripted byte arrives (kNever when none is left).
  std::uint64_t NextInputMs() const;
  std::uint64_t carrierDropMs() const { return carrierDropMs_; }
  // When the caller takes bytes again (now or earlier: it reads).
  std::uint64_t RoomAtMs() const;

  // --- Line -----------------------------------------------------------------
  std::size_t Receive(std::span<std::uint8_t> into) override;
  std::size_t Send(std::span<const std::uint8_t> bytes) override;
  bool Carrier() const override;
  bool ClearToSend() const override { return clearToSend_; }
  bool MayHaveInput() const override;
  std::uint8_t TakeErrors() override;
  void SetSpeed(std::uint32_t bitsPerSecond) override { speeds.push_back(bitsPerSecond); }

 private:
  struct Timed {
    std::uint64_t atMs;
    std::uint8_t byte;
    std::size_t afterSent = 0;
  };

  bool Due(const Timed& input) const;
  // The room the caller's pace leaves now.
  std::size_t PaceRoom() const;

  FakeMachine& machine_;
  std::deque<Timed> input_;
  std::uint64_t carrierDropMs_ = kNever;
  std::size_t readLimit_ = std::numeric_limits<std::size_t>::max();
  std::uint64_t resumeMs_ = kNever;
  std::uint8_t errors_ = 0;
  bool clearToSend_ = true;
  std::size_t mostPerSend_ = 0;
  std::size_t pace_ = 0;
  std::uint64_t paceFromMs_ = 0;
  std::size_t paceFromSent_ = 0;
  std::optional<LineCodec> codec_;
};

}  // namespace quorvix::testing
