// The lister's screen texts, read once from the text-line file, and the two
// routines that print a text line or blanks at a given place.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/text.h"

namespace quorvix {

struct Run;

inline constexpr std::uint8_t kTextLineSlots = 20;

// The number of a text line, 1 to 20 (any other prints nothing); these are
// the ones the lister prints.
enum class TextLineNumber : std::uint8_t {
  kSearchPrompt = 1,
  kAliasPrompt = 2,
  kLocationPrompt = 3,
  kKeyHelp = 4,
  kClosingText = kKeyHelp,  // the key help is the closing text too
};

struct TextLineTable {
  // Slots 1 to 20; index 0 is never used.
  std::array<Text255, kTextLineSlots + 1> lines{};
  std::uint8_t textLineCount = 0;
};

void LoadTextLines(Run& run, std::string_view path);
void PrintTextLineAt(Run& run, std::uint8_t x, std::uint8_t y, TextLineNumber n);
void BlankAt(Run& run, std::uint8_t x, std::uint8_t y, std::uint8_t blanks);

}  // namespace quorvix
