// The program's main line: paths, door start-up, the user list, the end.
#pragma once

#include "platform/text.h"

namespace quorvix {

struct Run;

// The three directories, each ending in a backslash (a slash for a host
// path) once SetUpPaths has run, unless the cut left no room for it. Written
// the DOS way they hold at most 128 characters, as host paths 255.
struct ListerPaths {
  Text255 controlDir;
  Text255 userDir;
  Text255 screenDir;
};

// The text-line file is always read from here, whatever the arguments say.
inline constexpr const char* kTextLinePath = "c:\\bravik\\list\\data.ans";

void SetUpPaths(Run& run);
void ClosingScreen(Run& run);
// The whole program, from the load-time initialisations to the end; does not return.
[[noreturn]] void RunProgram(Run& run);

}  // namespace quorvix
