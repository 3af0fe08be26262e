#include "platform/host/cp437_glyphs.h"

#include <string_view>

namespace quorvix {

namespace {

// Plain looks, one character per byte of the control range and of 80h-FFh.
constexpr std::string_view kLowPlain = " oo****.#o#*****><|!PS_|^v><L-^v";
constexpr std::string_view kHighPlain =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--24!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFOOd8fen"
    "=+><()/~o..vn2# ";
// Alternate-charset letters where a line-drawing symbol looks closer; blank
// for none. Single and double lines both become the terminal's one line set.
constexpr std::string_view kLowLineDrawing = "    `  ~                -.+,    ";
constexpr std::string_view kHighLineDrawing =
    "                "
    "            }   "
    "                "
    "aaaxuuukkuxkjjjk"
    "mvwtqnttmlvwtqnv"
    "vwwmmllnnjl00000"
    "   {            "
    " gzy    f~      ";
static_assert(kLowPlain.size() == 32 && kLowLineDrawing.size() == 32);
static_assert(kHighPlain.size() == 128 && kHighLineDrawing.size() == 128);

}  // namespace

PlainGlyph Cp437ToPlain(std::uint8_t byte) {
  char ascii = ' ';
  char lineDrawing = ' ';
  if (byte < 0x20) {
    ascii = kLowPlain[byte];
    lineDrawing = kLowLineDrawing[byte];
  } else if (byte < 0x7F) {
    ascii = static_cast<char>(byte);
  } else if (byte == 0x7F) {
    ascii = '^';
  } else {
    ascii = kHighPlain[byte - 0x80];
    lineDrawing = kHighLineDrawing[byte - 0x80];
  }
  return PlainGlyph{ascii, lineDrawing == ' ' ? '\0' : lineDrawing};
}

}  // namespace quorvix
