#include "platform/host/line_codec.h"

#include <algorithm>

namespace quorvix {

std::size_t LineCodec::Decode(std::span<std::uint8_t> bytes) {
  std::size_t kept = bytes.size();
  if (coding_.telnet) kept = telnet_.Filter(bytes);
  if (coding_.utf8) kept = utf8_.Filter(bytes.first(kept));
  return kept;
}

std::size_t LineCodec::Encode(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out,
                              std::size_t limit) const {
  // The UTF-8 layer's output holds no FFh: the telnet layer around it has
  // nothing to double.
  if (coding_.utf8) return Utf8Encode(bytes, out, limit);
  if (coding_.telnet) return TelnetEscape(bytes, out, limit);
  std::size_t taken = std::min(bytes.size(), limit > out.size() ? limit - out.size() : 0);
  out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
  return taken;
}

}  // namespace quorvix
