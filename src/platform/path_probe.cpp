/*
 * Resolves a DOS name, then asks the host whether the result exists.
 */
#include "platform/path_probe.h"

#include "platform/dos_files.h"

namespace quorvix {

bool NamesExistingPath(DosFiles& files, std::string_view name) {
  if (name.empty()) return false;
  std::uint16_t error = kDosOk;
  std::string path = files.Resolve(name, error);
  // A failed resolve gives false without asking the host.
  return error == kDosOk && files.host().Exists(path);
}

}  // namespace quorvix
