// Whether a name names something that exists on the host.
//
// Switches and directory arguments share one command line. On DOS a
// directory never began with "/", on Linux every absolute path does, so the
// configuration reader asks this before it takes an argument for a switch.
#pragma once

#include <string_view>

namespace quorvix {

class DosFiles;

// True when the name resolves (case-insensitively, as every DOS name does) to
// a file or directory that exists on the host.
bool NamesExistingPath(DosFiles& files, std::string_view name);

}  // namespace quorvix
