#include "platform/host/telnet_filter.h"

namespace quorvix {

namespace {

constexpr std::uint8_t kSe = 240;
constexpr std::uint8_t kSb = 250;
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kDont = 254;
constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;

}  // namespace

std::size_t TelnetInput::Filter(std::span<std::uint8_t> bytes) {
  std::size_t kept = 0;
  auto keep = [&](std::uint8_t b) {
    // CR NUL and CR LF are the caller's Enter: one CR.
    if (afterCr_ && (b == 0 || b == kLf)) {
      afterCr_ = false;
      return;
    }
    afterCr_ = b == kCr;
    bytes[kept++] = b;
  };
  for (std::uint8_t b : bytes) {
    switch (state_) {
      case State::kData:
        if (b == kTelnetIac) {
          state_ = State::kCommand;
        } else {
          keep(b);
        }
        break;
      case State::kCommand:
        if (b == kTelnetIac) {
          state_ = State::kData;
          keep(b);
        } else if (b >= kWill && b <= kDont) {
          state_ = State::kOption;
        } else if (b == kSb) {
          state_ = State::kSub;
        } else {
          state_ = State::kData;  // NOP, GA, AYT, BRK ... are two bytes
        }
        break;
      case State::kOption:
        state_ = State::kData;
        break;
      case State::kSub:
        if (b == kTelnetIac) state_ = State::kSubCommand;
        break;
      case State::kSubCommand:
        // Only IAC SE ends it; IAC IAC is a data byte of the subnegotiation.
        state_ = b == kSe ? State::kData : State::kSub;
        break;
    }
  }
  return kept;
}

std::size_t TelnetEscape(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out,
                         std::size_t limit) {
  std::size_t taken = 0;
  while (taken < bytes.size() && out.size() < limit) {
    std::uint8_t b = bytes[taken++];
    out.push_back(b);
    if (b == kTelnetIac) out.push_back(kTelnetIac);
  }
  return taken;
}

}  // namespace quorvix
