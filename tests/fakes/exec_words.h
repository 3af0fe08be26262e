// The words of an execve call, made before a fork: a process with threads
// may run only async-signal-safe calls between fork and exec, so nothing is
// allocated there.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quorvix::testing {

class ExecWords {
 public:
  ExecWords(std::string program, std::vector<std::string> arguments,
            std::vector<std::string> environment)
      : program_(std::move(program)),
        arguments_(std::move(arguments)),
        environment_(std::move(environment)) {
    argv_.push_back(program_.data());
    for (std::string& word : arguments_) argv_.push_back(word.data());
    argv_.push_back(nullptr);
    for (std::string& entry : environment_) envp_.push_back(entry.data());
    envp_.push_back(nullptr);
  }
  ExecWords(const ExecWords&) = delete;
  ExecWords& operator=(const ExecWords&) = delete;

  const char* program() const { return program_.c_str(); }
  char* const* argv() const { return argv_.data(); }
  char* const* envp() const { return envp_.data(); }

 private:
  std::string program_;
  std::vector<std::string> arguments_;
  std::vector<std::string> environment_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

}  // namespace quorvix::testing
