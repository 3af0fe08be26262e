// Decodes arbitrary bytes as Synchronet's user.tab records, one record after another,
// the last filled up with zeros.
//
// No record may crash the decoder; a listed user has a handle and no
// problem text, a broken record a problem text of one line, and every text
// stays within its column's capacity.
#include <cstddef>
#include <cstdint>

#include "record_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorvix::fuzz::RequireRecordsDecoded(quorvix::kSynchronetTabFormat, data, size);
  return 0;
}
