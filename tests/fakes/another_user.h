// For tests of what file modes allow: a folder any user may enter, and a
// child process that runs as the user nobody when the tests run as root
// (file modes do not stop root).
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace quorvix::testing {

// A folder of its own under the temporary folder, that any user may enter;
// removed with all it holds, read-only or not.
class OpenFolder {
 public:
  OpenFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvix-open-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no folder");
    path_ = pattern;
    MakeReadOnly(false);
  }
  ~OpenFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }
  // Nobody may make a file in it (but root, whom modes do not stop).
  void MakeReadOnly(bool readOnly = true) {
    using std::filesystem::perms;
    const perms everyone = perms::owner_read | perms::owner_exec | perms::group_read |
                           perms::group_exec | perms::others_read | perms::others_exec;
    std::filesystem::permissions(path_, readOnly ? everyone : everyone | perms::owner_write);
  }

 private:
  std::filesystem::path path_;
};

// Runs `body` in a child process, as nobody when the tests run as root; gives
// the exit code the body returned (90 when the user could not be changed, 99
// when the child did not end by itself).
template <typename Body>
int AsAnotherUser(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0) {
      constexpr uid_t kNobody = 65534;
      constexpr gid_t kNogroup = 65534;
      if (::setgroups(0, nullptr) != 0 || ::setresgid(kNogroup, kNogroup, kNogroup) != 0 ||
          ::setresuid(kNobody, kNobody, kNobody) != 0) {
        ::_exit(90);
      }
    }
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

}  // namespace quorvix::testing
