// Feeds arbitrary bytes to the telnet layer: as the caller's stream, cut into
// reads at places the input chooses, which must give what one read gives and
// never more bytes than came; and as the door's output, escaped and read
// back, which must give the bytes again (with the caller's CR NUL and CR LF
// read as CR).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host/telnet_filter.h"

namespace {

using quorvix::TelnetEscape;
using quorvix::TelnetInput;
using Bytes = std::vector<std::uint8_t>;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

Bytes FilterInPieces(const Bytes& stream, std::uint8_t seed) {
  TelnetInput filter;
  Bytes out;
  std::size_t at = 0;
  std::size_t piece = seed % 7 + 1;
  while (at < stream.size()) {
    std::size_t length = std::min(piece, stream.size() - at);
    Bytes read(stream.begin() + static_cast<std::ptrdiff_t>(at),
               stream.begin() + static_cast<std::ptrdiff_t>(at + length));
    std::size_t kept = filter.Filter(read);
    Check(kept <= length);
    out.insert(out.end(), read.begin(), read.begin() + static_cast<std::ptrdiff_t>(kept));
    at += length;
    piece = (piece * 5 + seed) % 11 + 1;
  }
  return out;
}

// The data as the door reads it: a NUL or LF right after a CR goes.
Bytes AsRead(const Bytes& data) {
  Bytes out;
  bool afterCr = false;
  for (std::uint8_t b : data) {
    if (afterCr && (b == 0 || b == '\n')) {
      afterCr = false;
      continue;
    }
    afterCr = b == '\r';
    out.push_back(b);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Bytes stream(data + 1, data + size);

  Bytes whole = stream;
  TelnetInput once;
  whole.resize(once.Filter(whole));
  Check(FilterInPieces(stream, data[0]) == whole);

  Bytes escaped;
  Check(TelnetEscape(stream, escaped, stream.size() * 2 + 1) == stream.size());
  Check(FilterInPieces(escaped, data[0]) == AsRead(stream));
  return 0;
}
