// The first 128-byte record of PCBOARD.SYS, which both PCBoard readers take
// their fields from, and the time arithmetic of the PCBoard 12 layout.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quorvix {

struct Run;

inline constexpr std::size_t kPcbRecordSize = 128;
using PcbRecord = std::array<std::uint8_t, kPcbRecordSize>;

// Opens the file for reading only (the door writes nothing back, so a file it
// may only read will do), reads the first 128-byte record and closes it. A
// file that cannot be opened, and one too short to hold a whole first
// record, end the door through DropFileFatal with the reader's message: a cut
// record has no trustworthy speed, port or time, and the caller is better
// sent back to the BBS than run through a session built from padding.
PcbRecord ReadPcboardRecord(Run& run, std::string_view fileName, std::string_view failMessage);

// The value of a Microsoft Binary Format single (b3 the exponent, bit 7 of b2
// the sign), with its fractional part dropped. Exponent 0 is the value 0.
double MbfToReal(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);

// Minutes left from the three MBF times at offsets 72, 76 and 80, rounded to
// the nearest minute (halves away from zero) and kept within 0 to 255.
std::uint8_t Pcb12MinutesLeft(const PcbRecord& record);

}  // namespace quorvix
