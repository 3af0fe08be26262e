// Feeds arbitrary bytes to the UTF-8 layer: as the caller's stream, cut into
// reads at places the input chooses, which must give what a plain reading of
// the stream gives (each well-formed character its code page 437 byte, every
// other byte but ASCII gone), alone and under the telnet layer; and as the
// door's output, which must never hold FFh and must read back as it was.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/host/cp437_glyphs.h"
#include "platform/host/line_codec.h"
#include "platform/host/utf8_filter.h"

namespace {

using quorvix::LineCodec;
using quorvix::LineCoding;
using quorvix::Utf8Encode;
using quorvix::Utf8Input;
using Bytes = std::vector<std::uint8_t>;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The stream read as a whole, one position at a time: a well-formed
// character at this position gives its byte (or nothing), an ASCII byte
// itself, anything else nothing, and reading goes on after it.
Bytes ReadWhole(const Bytes& stream) {
  Bytes out;
  std::size_t i = 0;
  while (i < stream.size()) {
    std::uint8_t lead = stream[i];
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    std::uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    std::uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    bool whole = length > 0 && i + length <= stream.size();
    char32_t c = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; whole && k < length; ++k) {
      std::uint8_t b = stream[i + k];
      whole = k == 1 ? b >= low && b <= high : b >= 0x80 && b <= 0xBF;
      c = (c << 6) | (b & 0x3F);
    }
    if (!whole) {
      ++i;  // the bytes after it are read on their own
      continue;
    }
    if (std::optional<std::uint8_t> byte = quorvix::UnicodeToCp437(c)) out.push_back(*byte);
    i += length;
  }
  return out;
}

template <typename Filter>
Bytes InPieces(const Filter& filter, const Bytes& stream, std::uint8_t seed) {
  Bytes out;
  std::size_t at = 0;
  std::size_t piece = seed % 7 + 1;
  while (at < stream.size()) {
    std::size_t length = std::min(piece, stream.size() - at);
    Bytes read(stream.begin() + static_cast<std::ptrdiff_t>(at),
               stream.begin() + static_cast<std::ptrdiff_t>(at + length));
    std::size_t kept = filter(read);
    Check(kept <= length);
    out.insert(out.end(), read.begin(), read.begin() + static_cast<std::ptrdiff_t>(kept));
    at += length;
    piece = (piece * 5 + seed) % 11 + 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t seed = data[0];
  const Bytes stream(data + 1, data + size);

  // The caller's stream.
  Utf8Input utf8;
  Check(InPieces([&](Bytes& read) { return utf8.Filter(read); }, stream, seed) ==
        ReadWhole(stream));
  LineCodec both(LineCoding{.telnet = true, .utf8 = true});
  LineCodec bothOnce(LineCoding{.telnet = true, .utf8 = true});
  Bytes whole = stream;
  whole.resize(bothOnce.Decode(whole));
  Check(InPieces([&](Bytes& read) { return both.Decode(read); }, stream, seed) == whole);

  // The door's output.
  Bytes wire;
  Check(Utf8Encode(stream, wire, stream.size() * 3) == stream.size());
  for (std::uint8_t b : wire) Check(b != 0xFF);
  Utf8Input back;
  Check(InPieces([&](Bytes& read) { return back.Filter(read); }, wire, seed) == stream);
  return 0;
}
