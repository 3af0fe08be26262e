// Marks a step whose code is not written yet. Reaching it stops the program
// loudly instead of pretending the step happened.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace quorvix {

[[noreturn]] inline void NotYetWritten(const char* what) {
  std::fprintf(stderr, "quorvix: %s is not written yet\n", what);
  std::abort();
}

}  // namespace quorvix
