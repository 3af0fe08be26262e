#include "fakes/scratch_fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace quorvix::testing {

ScratchFifo::ScratchFifo(std::filesystem::path path) : path_(std::move(path)) {
  std::filesystem::create_directories(path_.parent_path());
  if (::mkfifo(path_.c_str(), 0644) != 0) throw std::runtime_error("no FIFO: " + path_.string());
  // A blocking open for writing returns once somebody opens the FIFO for
  // reading, with or without waiting; closing at once leaves that reader at
  // the end of the file.
  writer_ = std::thread([this] {
    while (!stop_) {
      int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd >= 0) {
        ::close(fd);
      } else if (errno != EINTR) {
        return;
      }
    }
  });
}

ScratchFifo::~ScratchFifo() {
  stop_ = true;
  // While this reader is open the writer's open cannot wait, so it sees the stop.
  int reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  writer_.join();
  if (reader >= 0) ::close(reader);
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

}  // namespace quorvix::testing
