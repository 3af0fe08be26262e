// A small emulated conventional memory, so that far pointers (segment:offset)
// handed back by an interrupt can be followed.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>

namespace quorvix {

// The door's own records that it hands to the PC (a driver information
// record, say) lie from this segment on; the PC's residents keep theirs below.
inline constexpr std::uint16_t kDoorDataSegment = 0x2000;

struct FarPointer {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  // Real-mode address; it wraps at 1 MiB as on a PC without the A20 line.
  constexpr std::uint32_t linear() const {
    return ((static_cast<std::uint32_t>(segment) << 4) + offset) & 0xFFFFF;
  }
};

class ConventionalMemory {
 public:
  static constexpr std::uint32_t kSize = 0x100000;

  // Zeroed by the host on first touch: a machine costs nothing until its
  // memory is used (the fuzz targets make one per input).
  ConventionalMemory() : bytes_(static_cast<std::uint8_t*>(std::calloc(kSize, 1))) {
    if (!bytes_) throw std::bad_alloc();
  }

  std::uint8_t ReadByte(FarPointer p) const { return bytes_[p.linear()]; }
  void WriteByte(FarPointer p, std::uint8_t value) { bytes_[p.linear()] = value; }
  std::uint16_t ReadWord(FarPointer p) const {
    return static_cast<std::uint16_t>(ReadByte(p) | (ReadByte(Advance(p, 1)) << 8));
  }
  void WriteWord(FarPointer p, std::uint16_t value) {
    WriteByte(p, static_cast<std::uint8_t>(value & 0xFF));
    WriteByte(Advance(p, 1), static_cast<std::uint8_t>(value >> 8));
  }
  // Bytes from p on; the offset wraps within the segment as byte by byte.
  void WriteBytes(FarPointer p, std::span<const std::uint8_t> bytes) {
    if (InOnePiece(p, bytes.size())) {
      std::memcpy(&bytes_[p.linear()], bytes.data(), bytes.size());
      return;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      WriteByte(Advance(p, static_cast<std::uint16_t>(i)), bytes[i]);
    }
  }
  void ReadBytes(FarPointer p, std::span<std::uint8_t> into) const {
    if (InOnePiece(p, into.size())) {
      std::memcpy(into.data(), &bytes_[p.linear()], into.size());
      return;
    }
    for (std::size_t i = 0; i < into.size(); ++i) {
      into[i] = ReadByte(Advance(p, static_cast<std::uint16_t>(i)));
    }
  }
  // A zero-terminated text at p, at most maxLength bytes.
  std::string ReadZeroText(FarPointer p, std::size_t maxLength) const {
    std::string text;
    for (std::size_t i = 0; i < maxLength; ++i) {
      std::uint8_t b = ReadByte(Advance(p, static_cast<std::uint16_t>(i)));
      if (b == 0) break;
      text.push_back(static_cast<char>(b));
    }
    return text;
  }
  // The offset wraps within the segment, as 16-bit address arithmetic does.
  static constexpr FarPointer Advance(FarPointer p, std::uint16_t by) {
    return FarPointer{p.segment, static_cast<std::uint16_t>(p.offset + by)};
  }

 private:
  // Neither the offset nor the address wraps within the bytes.
  static constexpr bool InOnePiece(FarPointer p, std::size_t size) {
    return p.offset + size <= 0x10000 && p.linear() + size <= kSize;
  }
  struct Free {
    void operator()(std::uint8_t* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<std::uint8_t[], Free> bytes_;
};

}  // namespace quorvix
