// A FIFO where the door expects a file, as a sysop may leave one by mistake.
//
// Nobody writes to it. A door that opened it the blocking way would wait in
// open() for a writer for ever; so a writer of our own comes along for every
// open that waits, and such a door reads an empty file instead: the test then
// fails on what it sees rather than hanging.
#pragma once

#include <atomic>
#include <filesystem>
#include <thread>

namespace quorvix::testing {

class ScratchFifo {
 public:
  // Makes the FIFO (and its folders). Destroy it before the scratch folder goes.
  explicit ScratchFifo(std::filesystem::path path);
  ~ScratchFifo();
  ScratchFifo(const ScratchFifo&) = delete;
  ScratchFifo& operator=(const ScratchFifo&) = delete;

 private:
  std::filesystem::path path_;
  std::atomic<bool> stop_{false};
  std::thread writer_;
};

}  // namespace quorvix::testing
