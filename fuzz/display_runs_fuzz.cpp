// Shows an arbitrary screen file in a session on the tests' machine through
// the display's runs and through the character-by-character display
// (tests/fakes/display_sessions.h), with keys from the caller and the sysop
// and a hang-up at chosen moments. Both must agree on every byte the caller
// gets, both screens at each key test and the end, and where each key took
// effect.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fakes/display_sessions.h"
#include "fuzz_checks.h"

namespace {

using quorvix::testing::BytesAfterSent;
using quorvix::testing::DisplayScript;
using quorvix::testing::DisplaySide;
using quorvix::testing::DoorFixture;

constexpr std::size_t kHeader = 6;
constexpr std::size_t kKeyBytes = 3;
constexpr std::size_t kMostScreen = 12 * 1024;

// The keys the display treats apart come often; any other byte now and then.
std::string KeyFrom(std::uint8_t choice, bool sysop) {
  switch (choice % 8) {
    case 0:
      return "\x13";  // Ctrl-S
    case 1:
      return "\x0b";  // Ctrl-K
    case 2:
      return "\x03";  // Ctrl-C
    case 3:
      return "r";
    case 4:
      return sysop ? std::string("\0\x41", 2) : std::string("\x01");  // F7, Ctrl-A
    case 5:
      return "\x13\x13";
    default:
      return std::string(1, static_cast<char>(choice));
  }
}

}  // namespace

// Header: the side, the caller's pace, the most a send takes, the local
// screen, the hang-up time and the number of keys; then three bytes a key
// (who and how it is timed, the moment, the key); the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  DisplayScript script;
  script.side = quorvix::testing::kDisplaySides[data[0] % 4];
  script.pace = data[1] % 65;
  script.mostPerSend = data[2] % 4 == 0 ? 0 : data[2];
  script.localScreenOff = (data[3] & 1) != 0;
  if (data[4] != 0) script.hangUpAfterMs = 2u * data[4];
  const std::size_t keys = data[5] % 8;
  std::size_t at = kHeader;
  for (std::size_t k = 0; k < keys && at + kKeyBytes <= size; ++k, at += kKeyBytes) {
    const std::uint8_t how = data[at];
    const std::uint64_t moment = data[at + 1];
    const bool sysop = (how & 1) != 0;
    const std::string key = KeyFrom(data[at + 2], sysop);
    if (sysop) {
      script.sysopTyping.push_back(DoorFixture::TimedBytes{moment, key});
    } else if ((how & 2) != 0) {
      script.callerAnswers.push_back(BytesAfterSent{moment * 32, key});
    } else {
      script.callerTyping.push_back(DoorFixture::TimedBytes{moment, key});
    }
  }
  // Each keyboard's keys come in time order.
  auto earlier = [](const DoorFixture::TimedBytes& a, const DoorFixture::TimedBytes& b) {
    return a.afterMs < b.afterMs;
  };
  std::stable_sort(script.sysopTyping.begin(), script.sysopTyping.end(), earlier);
  std::stable_sort(script.callerTyping.begin(), script.callerTyping.end(), earlier);
  std::stable_sort(
      script.callerAnswers.begin(), script.callerAnswers.end(),
      [](const BytesAfterSent& a, const BytesAfterSent& b) { return a.sent < b.sent; });
  if (at > size) at = size;
  script.screenFile.assign(quorvix::fuzz::Bytes(data + at, std::min(size - at, kMostScreen)));
  quorvix::fuzz::Require(quorvix::testing::DisplayDifference(script).empty());
  return 0;
}
