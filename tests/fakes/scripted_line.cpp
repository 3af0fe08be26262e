/*
 * Plays the caller's end of a line against the machine's clock. Input waits in a queue until both
 * its time and the required amount of sent output are reached. Output is accepted only as far as
 * the read limit, the cap per send and the reading pace allow, and RoomAtMs and NextInputMs tell
 * when waiting may pay off.
 */
#include "fakes/scripted_line.h"

#include <algorithm>

#include "fakes/fake_machine.h"

namespace quorvix::testing {

void ScriptedLine::PushInput(std::string_view bytes) {
  PushInputAt(machine_.nowMs(), bytes);
}

void ScriptedLine::PushInputAt(std::uint64_t atMs, std::string_view bytes) {
  for (char c : bytes) input_.push_back(Timed{atMs, static_cast<std::uint8_t>(c)});
}

void ScriptedLine::PushInputAfterSent(std::size_t sentBytes, std::string_view bytes) {
  for (char c : bytes) {
    input_.push_back(Timed{machine_.nowMs(), static_cast<std::uint8_t>(c), sentBytes});
  }
}

void ScriptedLine::ReadAtPace(std::size_t bytesPerMs) {
  pace_ = bytesPerMs;
  // The pace counts from this moment and from what was already sent, so earlier output counts as
  // read.
  paceFromMs_ = machine_.nowMs();
  paceFromSent_ = sent.size();
}

bool ScriptedLine::Due(const Timed& input) const {
  return input.atMs <= machine_.nowMs() && sent.size() >= input.afterSent;
}

std::size_t ScriptedLine::PaceRoom() const {
  if (pace_ == 0) return std::numeric_limits<std::size_t>::max();
  // With a pace of 10 set at 100 ms after 50 bytes, the caller has read 80 by 103 ms; if 75 were
  // sent, there is room for 5.
  const std::size_t read = paceFromSent_ + pace_ * (machine_.nowMs() - paceFromMs_);
  return read > sent.size() ? read - sent.size() : 0;
}

void ScriptedLine::DropCarrier() {
  // The earlier time wins, so a drop already due is never put off.
  carrierDropMs_ = std::min(carrierDropMs_, machine_.nowMs());
}

std::uint64_t ScriptedLine::RoomAtMs() const {
  const std::uint64_t now = machine_.nowMs();
  const std::uint64_t reads = sent.size() < readLimit_ || now >= resumeMs_ ? now : resumeMs_;
  if (PaceRoom() > 0) return reads;
  // The millisecond in which the caller has read one byte more.
  const std::uint64_t paced = paceFromMs_ + (sent.size() + 1 - paceFromSent_ + pace_ - 1) / pace_;
  return std::max(reads, paced);
}

std::uint64_t ScriptedLine::NextInputMs() const {
  if (input_.empty()) return kNever;
  // Input that waits for what the caller sees comes with a send, not at a time.
  if (sent.size() < input_.front().afterSent) return kNever;
  return input_.front().atMs;
}

bool ScriptedLine::Carrier() const {
  return machine_.nowMs() < carrierDropMs_;
}

bool ScriptedLine::MayHaveInput() const {
  return Carrier() && !input_.empty() && Due(input_.front());
}

std::size_t ScriptedLine::Receive(std::span<std::uint8_t> into) {
  ++receiveCalls;
  if (!Carrier()) return 0;
  std::size_t n = 0;
  while (n < into.size() && !input_.empty() && Due(input_.front())) {
    into[n++] = input_.front().byte;
    input_.pop_front();
  }
  if (n > 0) machine_.NoteInput();
  // With a codec the result is the length after decoding in place, not the number of bytes taken
  // from the queue.
  return codec_ ? codec_->Decode(into.first(n)) : n;
}

std::size_t ScriptedLine::Send(std::span<const std::uint8_t> bytes) {
  ++sendCalls;
  if (!Carrier()) return bytes.size();  // dropped
  // Once the resume time has come, the read limit is lifted for good.
  if (machine_.nowMs() >= resumeMs_) readLimit_ = std::numeric_limits<std::size_t>::max();
  std::size_t room = sent.size() < readLimit_ ? readLimit_ - sent.size() : 0;
  if (mostPerSend_ != 0) room = std::min(room, mostPerSend_);
  room = std::min(room, PaceRoom());
  std::size_t n = std::min(room, bytes.size());
  sent.append(reinterpret_cast<const char*>(bytes.data()), n);
  if (codec_) {
    std::vector<std::uint8_t> coded;
    codec_->Encode(bytes.first(n), coded, n * 3);
    wire.append(coded.begin(), coded.end());
  }
  return machine_.endingOnSignal() ? bytes.size() : n;
}

std::uint8_t ScriptedLine::TakeErrors() {
  std::uint8_t bits = errors_;
  errors_ = 0;
  return bits;
}

}  // namespace quorvix::testing
