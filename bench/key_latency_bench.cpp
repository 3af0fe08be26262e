// From a caller's key to the redraw: the time from the moment the key can be
// read on the line to the first byte of the new page leaving for the caller,
// measured through the whole list loop (key wait, key, redraw). This is the
// door's own share; a host line adds the time its idle wait takes to wake.
#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>

#include "fakes/door_fixture.h"
#include "lister/list_screen.h"

namespace quorvix::testing {
namespace {

using Clock = std::chrono::steady_clock;

// A line whose caller presses Y once per redraw, then ESC and one more key.
class TimedLine final : public PortDriver {
 public:
  explicit TimedLine(int presses) {
    for (int i = 0; i < presses; ++i) keys_.push_back('y');
    keys_.push_back(27);
    keys_.push_back('x');
  }
  bool Open(std::uint8_t) override { return true; }
  void SetSpeed(std::uint8_t, std::int32_t) override {}
  bool Carrier(std::uint8_t) override { return true; }
  // The key arrives while the door sits in its key wait: after the page, on
  // the 50th poll of the line.
  bool DataWaiting(std::uint8_t) override {
    if (keys_.empty()) return false;
    if (!released_) {
      if (!pageDrawn_ || ++pollsSincePage_ < 50) return false;
      released_ = true;
      arrivedAt_ = Clock::now();
    }
    return true;
  }
  std::uint8_t ReceiveByte(std::uint8_t) override {
    std::uint8_t key = keys_.front();
    keys_.pop_front();
    if (key == 27) return key;  // no page follows ESC: the last key comes at once
    released_ = false;
    pageDrawn_ = false;
    pollsSincePage_ = 0;
    sinceKey_ = 0;
    waiting_ = true;
    return key;
  }
  void SendByte(std::uint8_t, std::uint8_t) override {
    if (waiting_) {
      total_ += Clock::now() - arrivedAt_;
      ++samples_;
      waiting_ = false;
    }
    if (++sinceKey_ > 1000) pageDrawn_ = true;  // a page is about 4 KB
  }
  void DrainOutput(std::uint8_t) override {}
  void PurgeOutput(std::uint8_t) override {}
  void Close(std::uint8_t) override {}

  double MeanMicroseconds() const {
    return samples_ == 0 ? 0
                         : std::chrono::duration<double, std::micro>(total_).count() /
                               static_cast<double>(samples_);
  }

 private:
  std::deque<std::uint8_t> keys_;
  bool released_ = false;
  bool pageDrawn_ = false;
  int pollsSincePage_ = 0;
  bool waiting_ = false;
  int sinceKey_ = 0;
  Clock::time_point arrivedAt_{};
  Clock::duration total_{};
  long samples_ = 0;
};

void BM_CallerKeyToRedraw(benchmark::State& state) {
  double mean = 0;
  for (auto _ : state) {
    DoorFixture f;
    TimedLine line(100);
    f.MakeRemote();
    f.run.serial.StandIn(&line);
    f.run.users.Clear();
    BaseUser caller;
    caller.handle = "Caller";
    for (int i = 1; i <= 698; ++i) f.run.users.Add(caller);
    ShowUserList(f.run);
    mean = line.MeanMicroseconds();
  }
  state.counters["key_to_first_byte_us"] = mean;
}
BENCHMARK(BM_CallerKeyToRedraw)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace quorvix::testing
