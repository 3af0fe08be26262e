// Fixed-capacity byte strings in code page 437, the door's one text type.
//
// Every text the door keeps has a declared capacity of at most 255 characters.
// Storing a longer value cuts it to the capacity; nothing ever overflows.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvix {

template <std::size_t Capacity>
class Text {
  static_assert(Capacity >= 1 && Capacity <= 255, "texts hold at most 255 characters");

 public:
  constexpr Text() = default;
  // Implicit on purpose: a literal or another text is cut to this capacity.
  constexpr Text(std::string_view value) { Assign(value); }  // NOLINT(google-explicit-constructor)
  constexpr Text(const char* value) : Text(std::string_view(value)) {}  // NOLINT
  Text(const std::string& value) : Text(std::string_view(value)) {}     // NOLINT
  template <std::size_t Other>
  constexpr Text(const Text<Other>& other) {  // NOLINT(google-explicit-constructor)
    Assign(other.view());
  }

  static constexpr std::size_t capacity() { return Capacity; }
  constexpr std::size_t size() const { return length_; }
  constexpr bool empty() const { return length_ == 0; }

  constexpr void Clear() { length_ = 0; }

  constexpr void Assign(std::string_view value) {
    length_ = 0;
    Append(value);
  }

  // Appends as much of the value as fits; the rest is cut.
  constexpr void Append(std::string_view value) {
    const std::size_t taken = std::min<std::size_t>(value.size(), Capacity - length_);
    std::copy_n(value.data(), taken, bytes_.data() + length_);
    length_ = static_cast<std::uint8_t>(length_ + taken);
  }
  constexpr void Append(char c) {
    if (length_ < Capacity) bytes_[length_++] = c;
  }
  constexpr void AppendByte(std::uint8_t b) { Append(static_cast<char>(b)); }

  // Keeps the first n characters (no change when the text is shorter).
  constexpr void Truncate(std::size_t n) {
    if (n < length_) length_ = static_cast<std::uint8_t>(n);
  }
  // Drops the first n characters.
  constexpr void DropFront(std::size_t n) {
    if (n >= length_) {
      length_ = 0;
      return;
    }
    for (std::size_t i = n; i < length_; ++i) bytes_[i - n] = bytes_[i];
    length_ = static_cast<std::uint8_t>(length_ - n);
  }

  // 0-based byte access. Past the length there is no character: at() gives
  // 0 there, and so does back() of an empty text, rather than a byte left
  // over from a longer value or one outside the text.
  constexpr std::uint8_t at(std::size_t i) const {
    return i < length_ ? static_cast<std::uint8_t>(bytes_[i]) : 0;
  }
  constexpr std::uint8_t back() const { return length_ == 0 ? 0 : at(length_ - 1u); }
  // Callers check the index against size().
  constexpr char& operator[](std::size_t i) { return bytes_[i]; }
  constexpr char operator[](std::size_t i) const { return bytes_[i]; }

  constexpr std::string_view view() const { return std::string_view(bytes_.data(), length_); }
  constexpr operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }

  friend constexpr bool operator==(const Text& a, std::string_view b) { return a.view() == b; }

 private:
  std::array<char, Capacity> bytes_{};
  std::uint8_t length_ = 0;
};

// The general text of the door: a line, a file name, a message.
using Text255 = Text<255>;

// The plain ASCII case mappings: only a-z and A-Z change; code page 437
// letters and every other byte stay as they are.
constexpr char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// Makes a one-byte text from a CP437 code, for texts built from characters like 179 or 250.
inline std::string Chr(std::uint8_t code) {
  return std::string(1, static_cast<char>(code));
}
inline std::string Repeat(std::uint8_t code, std::size_t count) {
  return std::string(count, static_cast<char>(code));
}

// Outside bytes for a message of one line: every control byte becomes '?', so
// that nothing showing the message carries it out.
inline std::string ControlBytesShown(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return shown;
}

// An outside value (a setting, a path, a terminal type) as a message shows
// it: control bytes as '?', and past its first `keep` characters cut short,
// marked with "...", so that a message of any value keeps its own words.
inline constexpr std::size_t kShownValueKeep = 57;  // 60 characters with the mark
inline std::string ShownValue(std::string_view value, std::size_t keep = kShownValueKeep) {
  if (value.size() <= keep) return ControlBytesShown(value);
  return ControlBytesShown(value.substr(0, keep)) + "...";
}

}  // namespace quorvix
