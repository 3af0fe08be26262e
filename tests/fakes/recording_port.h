// A port driver double: records what the door sends, hands it scripted
// caller bytes, and lets a test drop the carrier.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "serial/port_driver.h"

namespace quorvix {
struct Run;
}

namespace quorvix::testing {

class FakeMachine;

class RecordingPort final : public PortDriver {
 public:
  // machine may be null; when given, received bytes reset its idle guard.
  explicit RecordingPort(FakeMachine* machine = nullptr) : machine_(machine) {}

  // Puts the double in place of the run's drivers and makes it remote.
  void Attach(Run& run);

  void PushInput(std::string_view bytes);
  // Bytes that arrive at the given virtual time of the machine (which must
  // be given), after the ones pushed before them; its idle waits end then.
  void PushInputAt(std::uint64_t atMs, std::string_view bytes);
  // After this many more carrier tests the carrier drops (-1: never).
  void DropCarrierAfter(int tests) { carrierTestsLeft_ = tests; }
  // Once this many bytes were sent, the carrier drops.
  void DropCarrierAfterSent(std::size_t bytes) { carrierSentLimit_ = bytes; }

  std::string sent;  // every byte sent, in order
  bool carrier = true;
  bool openResult = true;
  std::vector<std::string> calls;  // "Open 2", "SetSpeed 2400", "Drain", "Purge", "Close 2"
  int carrierTests = 0;
  int sendsWithoutCarrier = 0;  // bytes the door sent after the carrier dropped

  bool Open(std::uint8_t port) override;
  void SetSpeed(std::uint8_t port, std::int32_t bitsPerSecond) override;
  void SendByte(std::uint8_t port, std::uint8_t b) override;
  std::uint8_t ReceiveByte(std::uint8_t port) override;
  bool Carrier(std::uint8_t port) override;
  bool DataWaiting(std::uint8_t port) override;
  void DrainOutput(std::uint8_t /*port*/) override { Record("Drain"); }
  void PurgeOutput(std::uint8_t /*port*/) override { Record("Purge"); }
  void Close(std::uint8_t port) override;

 private:
  // A call into `calls`; the machine hears of it (after the end it fails the run).
  void Record(std::string call);

  FakeMachine* machine_;
  struct ScriptedByte {
    std::uint64_t atMs;  // 0: there at once
    std::uint8_t byte;
  };
  std::deque<ScriptedByte> input_;
  int carrierTestsLeft_ = -1;
  std::size_t carrierSentLimit_ = static_cast<std::size_t>(-1);
};

}  // namespace quorvix::testing
