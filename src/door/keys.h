// Keys from both keyboards merged into one stream, the sysop's function keys,
// the edited line read with type-ahead, and the door's exit handler.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/text.h"

namespace quorvix {

struct Run;

// The cursor keys a screen that scrolls takes. kOther is any other complete
// key sequence from the caller's terminal (Home, End, Left, Right, function
// keys, keys with modifiers), which such a screen ignores.
enum class CursorKey : std::uint8_t { kNone, kUp, kDown, kPageUp, kPageDown, kOther };

// The longest key sequence a caller's terminal sends that the door reads
// after its ESC; longer ones are no key.
inline constexpr std::size_t kLongestKeySequence = 16;

// What the key stream keeps from one key read to the next.
struct KeyStreamState {
  // Set while GetScrollKey waits: the sysop's cursor keys then end the wait.
  bool cursorKeys = false;
  std::uint8_t cursorScan = 0;  // the scan code of such a key
  // Caller bytes read after an ESC that made no key sequence; they are the
  // next bytes from the line.
  Text<kLongestKeySequence> heldCallerBytes;
};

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
// GetKey for the list screen, which scrolls: a cursor key of the sysop
// (Up, Down, PgUp, PgDn) or a complete key sequence from the caller's
// terminal after its ESC comes as cursor, with key 0; otherwise cursor is
// kNone and key is GetKey's. The caller's ESC waits up to 50 ms for each next
// byte of a sequence; a lone ESC stays an ESC.
void GetScrollKey(Run& run, std::uint8_t& key, CursorKey& cursor);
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
