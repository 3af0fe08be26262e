/*
 * Stands in for a port driver: bytes and calls from the door are recorded, and input comes from
 * one queue filled by the test. With a machine attached, its clock decides when queued bytes
 * arrive, and it is told of the work done on the port.
 */
#include "fakes/recording_port.h"

#include <stdexcept>

#include "fakes/fake_machine.h"
#include "run.h"

namespace quorvix::testing {

void RecordingPort::Attach(Run& run) {
  run.session.localMode = false;
  run.serial.StandIn(this);
}

void RecordingPort::PushInput(std::string_view bytes) {
  for (char c : bytes) input_.push_back(ScriptedByte{0, static_cast<std::uint8_t>(c)});
}

void RecordingPort::PushInputAt(std::uint64_t atMs, std::string_view bytes) {
  if (machine_ == nullptr) throw std::logic_error("timed caller bytes need the machine's clock");
  machine_->WakeAt(atMs);
  for (char c : bytes) input_.push_back(ScriptedByte{atMs, static_cast<std::uint8_t>(c)});
}

bool RecordingPort::DataWaiting(std::uint8_t /*port*/) {
  // Only the front of the queue is looked at, so a byte due later holds back those pushed after
  // it, even if their own time has come.
  return !input_.empty() && (machine_ == nullptr || input_.front().atMs <= machine_->nowMs());
}

void RecordingPort::Record(std::string call) {
  if (machine_ != nullptr) machine_->NoteWork("a call of the port driver");
  calls.push_back(std::move(call));
}

bool RecordingPort::Open(std::uint8_t port) {
  Record("Open " + std::to_string(port));
  return openResult;
}

void RecordingPort::SetSpeed(std::uint8_t /*port*/, std::int32_t bitsPerSecond) {
  Record("SetSpeed " + std::to_string(bitsPerSecond));
}

void RecordingPort::SendByte(std::uint8_t /*port*/, std::uint8_t b) {
  if (machine_ != nullptr) machine_->NoteWork("a byte sent to the caller");
  if (!carrier) {
    ++sendsWithoutCarrier;
    return;
  }
  sent.push_back(static_cast<char>(b));
  // The byte that reaches the limit is still recorded. With a limit of 3 the third byte lands in
  // sent, and the fourth is only counted as sent without carrier.
  if (sent.size() >= carrierSentLimit_) carrier = false;
}

std::uint8_t RecordingPort::ReceiveByte(std::uint8_t port) {
  if (!DataWaiting(port)) return 0;
  std::uint8_t b = input_.front().byte;
  input_.pop_front();
  if (machine_ != nullptr) machine_->NoteInput();
  return b;
}

bool RecordingPort::Carrier(std::uint8_t /*port*/) {
  ++carrierTests;
  // The count is tested before it is lowered: after DropCarrierAfter(2) two tests still find the
  // carrier and the third does not. At -1 neither line acts.
  if (carrierTestsLeft_ == 0) carrier = false;
  if (carrierTestsLeft_ > 0) --carrierTestsLeft_;
  return carrier;
}

void RecordingPort::Close(std::uint8_t port) {
  Record("Close " + std::to_string(port));
}

}  // namespace quorvix::testing
