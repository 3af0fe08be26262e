/*
 * Keeps a tree of files and folders in two ordered containers and serves the host file calls from
 * them. A path given by a caller is first brought to one absolute form, which is the key in both
 * containers, so different spellings of a path meet at the same entry. Open turns a path into an
 * index in a table of open files; Read, Seek, Size and Close go through Handle, which turns away
 * closed or unknown indexes. An open file holds its path and position but no bytes, so reads look
 * up the current contents.
 */
#include "fakes/memory_files.h"

#include <algorithm>
#include <cstring>

namespace quorvix::testing {

namespace {

// The absolute form of a path: no empty, "." or ".." parts, no slash at the
// end ("/" alone for the root). ".." above the root stays at the root.
std::string Normal(std::string_view path) {
  // The views point into the caller's path, so nothing is copied until the join. "a//b/../c/"
  // collects a and b, drops b at "..", adds c and gives "/a/c".
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string normal;
  for (std::string_view part : parts) {
    normal += '/';
    normal += part;
  }
  return normal.empty() ? std::string("/") : normal;
}

std::string ParentOf(const std::string& normal) {
  const std::size_t slash = normal.find_last_of('/');
  // A slash at index 0 means the parent is the root: "/a" gives "/", while "/a/b" gives "/a". The
  // root is its own parent.
  return slash == 0 ? std::string("/") : normal.substr(0, slash);
}

// The name directly below the folder, or empty when the path is not below it.
std::string_view ChildName(std::string_view path, const std::string& folder) {
  const std::size_t prefix = folder == "/" ? 1 : folder.size() + 1;
  if (path.size() <= prefix || path.compare(0, folder.size(), folder) != 0) return {};
  // Without this test "/ab/c" would pass as lying below "/a", as the first two characters agree.
  if (folder != "/" && path[folder.size()] != '/') return {};
  const std::string_view rest = path.substr(prefix);
  return rest.substr(0, rest.find('/'));
}

}  // namespace

MemoryFiles::MemoryFiles() {
  // The root exists from the start, so it can be listed while empty and MakeFolder's climb has a
  // place to stop.
  folders_.insert("/");
}

void MemoryFiles::Write(const std::string& path, std::string_view bytes) {
  const std::string normal = Normal(path);
  MakeFolder(ParentOf(normal));
  files_[normal] = std::string(bytes);
}

const std::string* MemoryFiles::Bytes(const std::string& path) const {
  const auto found = files_.find(Normal(path));
  return found == files_.end() ? nullptr : &found->second;
}

void MemoryFiles::MakeFolder(const std::string& path) {
  // Climbs towards the root and stops at the first folder already known. That is enough because a
  // folder is never added without its parents.
  for (std::string folder = Normal(path); folders_.insert(folder).second && folder != "/";) {
    folder = ParentOf(folder);
  }
}

int MemoryFiles::Open(const std::string& path, FileAccess /*access*/, std::uint16_t& error) {
  const std::string normal = Normal(path);
  if (files_.count(normal) == 0) {
    if (folders_.count(normal) != 0) {
      error = kDosAccessDenied;
    } else {
      error = kDosFileNotFound;
      // A file where a folder should be: the host's ENOTDIR.
      for (std::string above = ParentOf(normal); above != "/"; above = ParentOf(above)) {
        if (files_.count(above) != 0) error = kDosPathNotFound;
      }
    }
    return -1;
  }
  error = kDosOk;
  for (std::size_t i = 0; i < open_.size(); ++i) {
    // An empty path marks a free slot, and the lowest one is used again. Normal never returns an
    // empty string, so an open file cannot look closed.
    if (open_[i].path.empty()) {
      open_[i] = OpenFile{normal, 0};
      return static_cast<int>(i);
    }
  }
  open_.push_back(OpenFile{normal, 0});
  return static_cast<int>(open_.size() - 1);
}

MemoryFiles::OpenFile* MemoryFiles::Handle(int handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= open_.size()) return nullptr;
  OpenFile& file = open_[static_cast<std::size_t>(handle)];
  return file.path.empty() ? nullptr : &file;
}

long MemoryFiles::Read(int handle, void* buffer, std::size_t size) {
  OpenFile* file = Handle(handle);
  if (file == nullptr) return -1;
  const std::string& bytes = files_[file->path];
  // This must come before the subtraction below, which would wrap for a position past the end.
  // With 10 bytes, position 8 and size 16, the read gives 2 bytes and the next one 0.
  if (file->position >= bytes.size()) return 0;
  const std::size_t got =
      std::min<std::size_t>(size, bytes.size() - static_cast<std::size_t>(file->position));
  std::memcpy(buffer, bytes.data() + file->position, got);
  file->position += got;
  return static_cast<long>(got);
}

bool MemoryFiles::Seek(int handle, std::uint64_t position) {
  OpenFile* file = Handle(handle);
  if (file == nullptr) return false;
  // A position past the end is accepted; reads from there return 0.
  file->position = position;
  return true;
}

std::int64_t MemoryFiles::Size(int handle) {
  OpenFile* file = Handle(handle);
  if (file == nullptr) return -1;
  return static_cast<std::int64_t>(files_[file->path].size());
}

void MemoryFiles::Close(int handle) {
  // The slot stays in the table, so the other handles keep their indexes.
  if (OpenFile* file = Handle(handle)) file->path.clear();
}

bool MemoryFiles::Exists(const std::string& path) {
  const std::string normal = Normal(path);
  return files_.count(normal) != 0 || folders_.count(normal) != 0;
}

bool MemoryFiles::IsDirectory(const std::string& path) {
  return folders_.count(Normal(path)) != 0;
}

std::vector<std::string> MemoryFiles::List(const std::string& directory) {
  const std::string folder = Normal(directory);
  std::vector<std::string> names;
  if (folders_.count(folder) == 0) return names;
  for (const auto& [path, bytes] : files_) {
    const std::string_view name = ChildName(path, folder);
    if (!name.empty()) names.emplace_back(name);
  }
  for (const std::string& path : folders_) {
    const std::string_view name = ChildName(path, folder);
    if (!name.empty()) names.emplace_back(name);
  }
  // A folder turns up once for itself and again for whatever lies below it: "/a/b" and "/a/b/c"
  // both give "b" in "/a". Sorting puts equal names side by side, as std::unique needs.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace quorvix::testing
