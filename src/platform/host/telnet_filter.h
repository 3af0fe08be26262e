// The telnet layer of a line that carries the caller's raw telnet connection
// (the ",telnet" option of DOOR_COMn): pure byte transformations, no I/O.
//
// Input: IAC commands are taken out, also when a read ends in the middle of
// one: IAC IAC is one data byte FFh, IAC WILL/WONT/DO/DONT and their option
// byte go, a subnegotiation IAC SB ... IAC SE goes whole, every other IAC
// command is two bytes. CR NUL and CR LF from the caller become CR.
//
// Negotiation requests are ignored, not answered: the BBS negotiated the
// connection before it started the door (echo, suppress-go-ahead, binary),
// and a refusal from the door would undo that (a WONT ECHO in answer to the
// caller's DO ECHO makes the caller's terminal echo every key itself).
//
// Output: every FFh is sent as IAC IAC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quorvix {

inline constexpr std::uint8_t kTelnetIac = 0xFF;

class TelnetInput {
 public:
  // Filters the bytes in place; gives how many data bytes now stand at the front.
  std::size_t Filter(std::span<std::uint8_t> bytes);

 private:
  enum class State : std::uint8_t {
    kData,        // plain data
    kCommand,     // after IAC
    kOption,      // after IAC WILL/WONT/DO/DONT: the option byte comes
    kSub,         // inside IAC SB ... IAC SE
    kSubCommand,  // after IAC inside a subnegotiation
  };
  State state_ = State::kData;
  bool afterCr_ = false;  // the last data byte was CR: a NUL or LF next goes
};

// Appends the bytes with every FFh doubled, while `out` holds fewer than
// `limit` bytes (a doubled byte may pass the limit by one). Gives how many
// of `bytes` were taken.
std::size_t TelnetEscape(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out,
                         std::size_t limit);

}  // namespace quorvix
