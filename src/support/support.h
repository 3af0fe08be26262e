// Small services: upper-casing, the file test, the video mode and the shape
// of the local cursor.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/text.h"

namespace quorvix {

struct Run;

Text255 UpperCase(std::string_view text);
bool FileExists(Run& run, std::string_view fileName);
bool HasEgaOrBetter(Run& run);
std::uint8_t DisplayAdapter(Run& run);
std::uint8_t CharacterHeight(Run& run);
void HideCursor(Run& run);
// The text mode in force, and switching to one, through the video BIOS.
std::uint8_t CurrentVideoMode(Run& run);
void SetVideoMode(Run& run, std::uint8_t mode);
void ShowNormalCursor(Run& run);

}  // namespace quorvix
