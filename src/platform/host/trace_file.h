// The file a trace (DOOR_TRACE, machine_trace.h) goes to: the one file the
// door ever writes, and only when the sysop asks for it. It is created with
// mode 0600 (only its owner reads it: it holds everything the caller typed)
// and appended to, so that a trace of several runs keeps them all. A
// symbolic link, a FIFO or a device in its place is refused, and so is a
// folder; a trace that cannot be opened is a warning, and the door runs on
// without one.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/host/descriptor.h"
#include "platform/machine_trace.h"

namespace quorvix {

class TraceFile final : public TraceOutput {
 public:
  TraceFile(OwnedFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

  // Writes the text whole, however many writes it takes.
  bool Append(std::string_view text) override;
  // Why writing stopped, for the sysop; empty while it has not.
  const std::string& problem() const { return problem_; }

 private:
  OwnedFd fd_;
  std::string path_;
  std::string problem_;
};

// Opens the file DOOR_TRACE names; null for an empty name (no trace) and for
// one that cannot be used, with the warning in `problem`.
std::unique_ptr<TraceFile> OpenTraceFile(const std::string& path, std::string& problem);

}  // namespace quorvix
