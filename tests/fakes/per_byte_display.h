// The display of a screen file as it goes character by character, kept
// beside the door's own to hold it against: each character read, then the
// carrier test every 512th, the key tests (KeyWaiting, GetKey, Ctrl-S,
// Ctrl-K and Ctrl-C), then WriteChar, which sends the character with the
// driver's byte send and feeds the local interpreter that one character.
#pragma once

#include <functional>
#include <string_view>

namespace quorvix {
struct Run;
}

namespace quorvix::testing {

// The file's name is opened as given. afterEachCharacter (may be empty) is
// called after every character written.
void PerByteDisplayFile(Run& run, std::string_view fileName,
                        const std::function<void()>& afterEachCharacter = {});

}  // namespace quorvix::testing
