// A screen file shown in a session on the tests' machine, once through the
// door's display and once through the per-byte display (per_byte_display.h),
// each on a fresh machine with the same script: the caller's line through
// one of the drivers (or a local session), a caller who reads at a pace,
// keys from the caller and the sysop at virtual times or once the caller
// has seen so many bytes, a hang-up. DisplayDifference tells the first
// way in which the two differ: the bytes the caller got, both screens at
// every key test of the door's display (each must be one the per-byte
// display passes through, in order) and at the end, the time it took, the
// keys left, how the session ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fakes/door_fixture.h"
#include "fakes/scripted_line.h"

namespace quorvix::testing {

enum class DisplaySide : std::uint8_t { kLocal, kFossil, kDigi, kInternal };
const char* NameOf(DisplaySide side);
inline constexpr DisplaySide kDisplaySides[] = {DisplaySide::kLocal, DisplaySide::kFossil,
                                                DisplaySide::kDigi, DisplaySide::kInternal};

// Bytes the caller types once the door has sent this many since the start.
struct BytesAfterSent {
  std::size_t sent;
  std::string bytes;
};

struct DisplayScript {
  DisplaySide side = DisplaySide::kFossil;
  std::string screenFile;
  // The caller reads this many bytes a millisecond (0: all at once), and a
  // send takes at most mostPerSend (0: no limit).
  std::size_t pace = 0;
  std::size_t mostPerSend = 0;
  std::vector<DoorFixture::TimedBytes> callerTyping;
  std::vector<BytesAfterSent> callerAnswers;
  // The sysop's keys; a 0 and a scan code make an extended key.
  std::vector<DoorFixture::TimedBytes> sysopTyping;
  std::uint64_t hangUpAfterMs = ScriptedLine::kNever;
  bool localScreenOff = false;
};

// Empty when the two displays agree.
std::string DisplayDifference(const DisplayScript& script);

// A screen file of every kind of byte the interpreter and the screen treat
// apart, about `size` bytes long: glyph runs that wrap and scroll, line
// ends, colours, cursor moves and clears, tabs, form feeds, back spaces,
// bells, abandoned and dropped sequences, one longer than its buffer, music,
// a Ctrl-Z with a trailer behind it.
std::string EveryKindOfScreen(std::size_t size);

}  // namespace quorvix::testing
