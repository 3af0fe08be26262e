// Decodes arbitrary bytes as Maximus's USER.BBS records in both layouts, one
// record after another, the last filled up with zeros, and tells the layout
// of heads of the input: the whole input, and the input cut at a length its
// first two bytes give.
//
// No record may crash a decoder; a listed user has a handle and no problem
// text, a broken record a problem text of one line, and every text stays
// within its column's capacity. A layout told holds a whole first record
// with its length field of 23 in that layout's place, which reads soundly.
#include <cstddef>
#include <cstdint>
#include <span>

#include "record_fuzz.h"

namespace {

using quorvix::fuzz::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorvix::fuzz::RequireRecordsDecoded(quorvix::kMaximusDosFormat, data, size);
  quorvix::fuzz::RequireRecordsDecoded(quorvix::kMaximusUnixFormat, data, size);
  quorvix::fuzz::ForEachHead(data, size, [](std::span<const std::uint8_t> head, std::uint64_t) {
    const quorvix::RecordFormat* format = quorvix::MaximusFormatOf(head);
    if (format == nullptr) return;
    const bool dos = format == &quorvix::kMaximusDosFormat;
    Require(dos || format == &quorvix::kMaximusUnixFormat);
    quorvix::fuzz::RequireFitHolds(*format, head, head.size());
    Require(head[dos ? 161 : 163] == 23);
  });
  return 0;
}
