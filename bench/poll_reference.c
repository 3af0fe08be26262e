// The reference for an idle door's memory: the least a program that waits
// for its caller can be. It waits in poll on the caller's socket (descriptor
// 5, where the benchmarks hand the door its line) and ends when the caller
// hangs up.
#include <poll.h>
#include <unistd.h>

int main(void) {
  struct pollfd line = {5, POLLIN, 0};
  char byte = 0;
  while (poll(&line, 1, -1) >= 0 && read(5, &byte, 1) > 0) {
  }
  return 0;
}
