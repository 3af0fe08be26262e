// A caller's line for the serial parts' tests: records what it is sent,
// hands out what the test pushes, and lets the test set the carrier, CTS,
// line errors and how much the caller takes before it stops reading.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line.h"

namespace quorvix::testing {

class SimpleLine final : public Line {
 public:
  std::size_t Receive(std::span<std::uint8_t> into) override {
    ++receives;
    if (!carrier) return 0;
    const std::size_t n = std::min(into.size(), input.size() - taken);
    std::memcpy(into.data(), input.data() + taken, n);
    taken += n;
    return n;
  }
  std::size_t Send(std::span<const std::uint8_t> bytes) override {
    ++sends;
    if (!carrier) return bytes.size();
    const std::size_t n = std::min(bytes.size(), room);
    room -= n;
    sent.append(reinterpret_cast<const char*>(bytes.data()), n);
    return n;
  }
  bool Carrier() const override { return carrier; }
  bool ClearToSend() const override { return cts; }
  bool MayHaveInput() const override { return carrier && taken < input.size(); }
  std::uint8_t TakeErrors() override {
    const std::uint8_t e = errors;
    errors = 0;
    return e;
  }
  void SetSpeed(std::uint32_t bitsPerSecond) override { speeds.push_back(bitsPerSecond); }

  void Push(std::string_view bytes) { input.append(bytes); }
  bool AllTaken() const { return taken == input.size(); }

  std::string input;
  std::size_t taken = 0;
  std::string sent;
  bool carrier = true;
  bool cts = true;
  std::size_t room = std::numeric_limits<std::size_t>::max();  // bytes the caller still reads
  std::uint8_t errors = 0;
  std::vector<std::uint32_t> speeds;
  int sends = 0;
  int receives = 0;
};

}  // namespace quorvix::testing
