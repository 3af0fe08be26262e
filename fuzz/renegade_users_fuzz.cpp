// Decodes arbitrary bytes as Renegade's USERS.DAT records, one record after
// another, the last filled up with zeros, and sniffs heads of the input: the
// whole input, and the input cut at a length its first two bytes give.
//
// No record may crash the decoder; a listed user has a handle and no
// problem text, a broken record a problem text of one line, and every text
// stays within its column's capacity. A head fits Mystic or Renegade or
// neither, never both; one that fits holds a whole first record that reads
// soundly, and Mystic's is user 1.
#include <cstddef>
#include <cstdint>

#include "record_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorvix::fuzz::RequireRecordsDecoded(quorvix::kRenegadeFormat, data, size);
  quorvix::fuzz::ForEachHead(data, size, quorvix::fuzz::RequireUsersDatHeadTold);
  return 0;
}
