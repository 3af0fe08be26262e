// Decodes arbitrary bytes as Mystic's users.dat records, one record after
// another, the last filled up with zeros, and sniffs heads of the input: the
// whole input, and the input cut at a length its first two bytes give.
//
// No record may crash the decoder; a listed user has a handle and no
// problem text, a broken record a problem text of one line, and every text
// stays within its column's capacity. A head that fits Mystic holds user 1
// in a whole first record, which reads soundly, and never fits Renegade too.
#include <cstddef>
#include <cstdint>
#include <span>

#include "record_fuzz.h"

namespace {

using quorvix::HeadFit;
using quorvix::fuzz::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const quorvix::RecordFormat& format = quorvix::kMysticFormat;
  quorvix::fuzz::RequireRecordsDecoded(format, data, size);
  quorvix::fuzz::ForEachHead(
      data, size, [&](std::span<const std::uint8_t> head, std::uint64_t fileSize) {
        if (quorvix::MysticHeadFits(head, fileSize) == HeadFit::kNo) return;
        Require(head.size() >= format.recordSize && fileSize >= format.recordSize);
        Require(head[0] == 1 && head[1] == 0 && head[2] == 0 && head[3] == 0);
        Require(quorvix::fuzz::RequireDecoded(format, head.first(format.recordSize)) !=
                quorvix::RecordVerdict::kBroken);
        Require(quorvix::RenegadeHeadFits(head, fileSize) == HeadFit::kNo);
      });
  return 0;
}
