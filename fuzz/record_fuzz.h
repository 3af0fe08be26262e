// What the user-base record targets share: the input cut into records of a
// format's size (the last one filled up with zeros), each decoded, and the
// decoder's promises checked. A sniffer gets the input as a file's head.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz_checks.h"
#include "userbase/record_formats.h"

namespace quorvix::fuzz {

// A listed user has a handle and no problem; a broken record a problem text
// of one line; a left-out one none. Texts stay within their capacities.
inline RecordVerdict RequireDecoded(const RecordFormat& format,
                                    std::span<const std::uint8_t> record) {
  BaseUser user;
  const char* problem = nullptr;
  const RecordVerdict verdict = format.decode(record, user, problem);
  Require(user.handle.size() <= decltype(user.handle)::capacity());
  Require(user.location.size() <= decltype(user.location)::capacity());
  switch (verdict) {
    case RecordVerdict::kListed:
      Require(problem == nullptr && !user.handle.empty());
      break;
    case RecordVerdict::kLeftOut:
      Require(problem == nullptr);
      break;
    case RecordVerdict::kBroken: {
      Require(problem != nullptr && problem[0] != '\0');
      for (const char* c = problem; *c != '\0'; ++c) {
        Require(static_cast<unsigned char>(*c) >= 0x20);
      }
      break;
    }
    default:
      Require(false);
  }
  return verdict;
}

// Decodes every record of the input; gives how many were listed, which is
// never more than the records the input holds.
inline std::size_t RequireRecordsDecoded(const RecordFormat& format, const std::uint8_t* data,
                                         std::size_t size) {
  const std::size_t recordSize = format.recordSize;
  std::vector<std::uint8_t> record(recordSize);
  std::size_t listed = 0;
  std::size_t records = 0;
  for (std::size_t at = 0; at < size; at += recordSize, ++records) {
    const std::size_t length = std::min(recordSize, size - at);
    std::memcpy(record.data(), data + at, length);
    std::fill(record.begin() + static_cast<std::ptrdiff_t>(length), record.end(), 0);
    if (RequireDecoded(format, record) == RecordVerdict::kListed) ++listed;
  }
  Require(listed <= records);
  return listed;
}

// The heads a sniffer is tried on: the whole input, and the input cut at a
// length its first two bytes give, with a file size that may say more.
template <typename Sniff>
void ForEachHead(const std::uint8_t* data, std::size_t size, Sniff sniff) {
  const std::span<const std::uint8_t> input(data, size);
  sniff(input, std::uint64_t{size});
  const std::size_t cut = size < 2 ? size : (data[0] | (data[1] << 8)) % (size + 1);
  sniff(input.first(cut), std::uint64_t{size});
  sniff(input.first(cut), std::uint64_t{cut});
}

// A head that a sniffer says fits `format` holds a whole first record, in a
// file at least that long, and the record reads soundly.
inline void RequireFitHolds(const RecordFormat& format, std::span<const std::uint8_t> head,
                            std::uint64_t fileSize) {
  Require(head.size() >= format.recordSize && fileSize >= format.recordSize);
  Require(RequireDecoded(format, head.first(format.recordSize)) != RecordVerdict::kBroken);
}

// Mystic's users.dat and Renegade's USERS.DAT are one name where case does
// not count: a head fits one of them at most, and Mystic's holds user 1.
inline void RequireUsersDatHeadTold(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
  const bool mystic = MysticHeadFits(head, fileSize) == HeadFit::kYes;
  const bool renegade = RenegadeHeadFits(head, fileSize) == HeadFit::kYes;
  Require(!(mystic && renegade));
  if (mystic) {
    RequireFitHolds(kMysticFormat, head, fileSize);
    Require(head[0] == 1 && head[1] == 0 && head[2] == 0 && head[3] == 0);
  }
  if (renegade) RequireFitHolds(kRenegadeFormat, head, fileSize);
}

}  // namespace quorvix::fuzz
