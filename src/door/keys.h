// Keys from both keyboards merged into one stream, the sysop's function keys,
// the edited line read with type-ahead, and the door's exit handler.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/text.h"

namespace quorvix {

struct Run;

void IdleDos(Run& run);
void IdleMultiplex(Run& run);
void GiveTimeSlice(Run& run);
bool PollRemoteKey(Run& run, std::uint8_t& c);
void ReadLocalKey(Run& run, std::uint8_t& k);
void SysopFunctionKey(Run& run, std::uint8_t& k);
void SysopKeyAction(Run& run, std::uint8_t& k, std::uint8_t n);
void WaitForKey(Run& run, std::uint8_t& key);
void GetKey(Run& run, std::uint8_t& key);
void GetPrintableKey(Run& run, std::uint8_t& key);
bool KeyWaiting(Run& run);
// Takes the next answer from typeAhead into text, cut at capacity.
void TakeTypeAhead(Run& run, Text255& text, std::size_t capacity);
// How ReadLine echoes. kEveryKey echoes each key, also one that no longer fits.
// kField is for an input on one row: keys past the capacity are neither kept
// nor echoed, and a TAB counts as unprintable ("."), so that every kept key
// takes one column and the echo never leaves the field.
enum class LineEcho : std::uint8_t { kEveryKey, kField };
// Reads an edited line of at most capacity (at most 255) characters.
void ReadLine(Run& run, Text255& text, std::size_t capacity, LineEcho echo = LineEcho::kEveryKey);
void DoorExitHandler(Run& run);

}  // namespace quorvix
