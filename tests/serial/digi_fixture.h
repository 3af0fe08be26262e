// A run over a fake machine with small scripted lines behind its COM ports
// and the resident DigiDriver on INT 14h: the DigiBoard tests start here.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fakes/fake_machine.h"
#include "platform/line.h"
#include "platform/pc/digi_resident.h"
#include "platform/pc/pc_board.h"
#include "run.h"

namespace quorvix::testing {

// The caller's side of one line, on the fake machine's clock.
class DigiTestLine final : public Line {
 public:
  static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

  explicit DigiTestLine(const FakeMachine& machine) : machine_(machine) {}

  // Bytes from the caller, and the errors the device reports with them.
  void PushInput(std::string_view bytes, std::uint8_t errors = 0) {
    chunks_.push_back(Chunk{std::string(bytes), errors});
  }

  std::string sent;                     // what reached the caller
  std::vector<std::size_t> handedOver;  // the size of every Send
  int receives = 0;                     // Receive calls
  std::uint64_t readsFromMs = 0;        // the caller takes nothing before this time
  std::uint64_t hangsUpAtMs = kNever;   // the carrier drops at this time
  std::vector<std::uint32_t> speeds;    // SetSpeed calls

  std::size_t Receive(std::span<std::uint8_t> into) override {
    ++receives;
    if (chunks_.empty() || !Carrier()) return 0;
    Chunk& chunk = chunks_.front();
    const std::size_t n = std::min(into.size(), chunk.bytes.size());
    std::copy_n(chunk.bytes.begin(), n, into.begin());
    chunk.bytes.erase(0, n);
    if (chunk.bytes.empty()) {
      errors_ = static_cast<std::uint8_t>(errors_ | chunk.errors);
      chunks_.pop_front();
    }
    return n;
  }
  std::size_t Send(std::span<const std::uint8_t> bytes) override {
    handedOver.push_back(bytes.size());
    if (!Carrier()) return bytes.size();
    if (machine_.nowMs() < readsFromMs) return 0;
    sent.append(bytes.begin(), bytes.end());
    return bytes.size();
  }
  // Every answer of the resident looks at the carrier, so a door that spins
  // without waiting ends the test here instead of hanging it.
  bool Carrier() const override {
    if (++carrierLooks_ > kMostCarrierLooks) {
      throw ScriptExhausted("the door spins on the line without waiting");
    }
    return machine_.nowMs() < hangsUpAtMs;
  }
  bool MayHaveInput() const override { return !chunks_.empty(); }
  std::uint8_t TakeErrors() override {
    const std::uint8_t errors = errors_;
    errors_ = 0;
    return errors;
  }
  void SetSpeed(std::uint32_t bitsPerSecond) override { speeds.push_back(bitsPerSecond); }

 private:
  struct Chunk {
    std::string bytes;
    std::uint8_t errors;
  };
  static constexpr std::uint64_t kMostCarrierLooks = 1'000'000;
  const FakeMachine& machine_;
  mutable std::uint64_t carrierLooks_ = 0;
  std::deque<Chunk> chunks_;
  std::uint8_t errors_ = 0;
};

// A fake machine whose COM ports have the lines a test wires, and which
// counts the waits for room.
class LineMachine final : public FakeMachine {
 public:
  // Wires a line behind COM n; before the port's first use.
  DigiTestLine& Wire(int n) {
    auto line = std::make_unique<DigiTestLine>(*this);
    DigiTestLine& wired = *line;
    wired_[n] = std::move(line);
    return wired;
  }

  void WaitForLineRoom(Line& line, std::uint32_t milliseconds) override {
    ++roomWaits;
    FakeMachine::WaitForLineRoom(line, milliseconds);
  }

  int roomWaits = 0;

 protected:
  std::unique_ptr<Line> MakeComLine(int n, std::string& problem) override {
    auto it = wired_.find(n);
    if (it == wired_.end()) return FakeMachine::MakeComLine(n, problem);
    std::unique_ptr<Line> line = std::move(it->second);
    wired_.erase(it);
    return line;
  }

 private:
  std::map<int, std::unique_ptr<DigiTestLine>> wired_;
};

// A remote session on COM2 with the DigiBoard driver selected and the
// board's resident answering as the settings say; the port is not open yet.
struct DigiFixture {
  explicit DigiFixture(DigiResidentSettings settings = {}) {
    resident.settings() = std::move(settings);
    machine.LoadSerialResident(SerialResident::kDigi);
    run.session.localMode = false;
    run.session.comPort = 2;
    run.session.portInUse = true;
    run.serial.UseDriver(PortDriverKind::kDigi);
  }

  // The INT 14h calls since the last look, as AX values.
  std::vector<std::uint16_t> TakeCalls() {
    std::vector<std::uint16_t> calls;
    const auto& all = machine.interrupts();
    for (; seen < all.size(); ++seen) {
      if (all[seen].number == 0x14) calls.push_back(all[seen].in.ax);
    }
    return calls;
  }

  LineMachine machine;
  DigiTestLine& line = machine.Wire(2);
  DigiResident& resident = machine.board().digi();
  Run run{machine};
  std::size_t seen = 0;
};

}  // namespace quorvix::testing
