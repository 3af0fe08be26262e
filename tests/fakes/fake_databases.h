// The SQLite databases of a fake machine: the system's SQLite over the
// scratch folder's real files, or over the bytes of a file in memory (a
// database image), as the machine's file store is. Every read is logged with
// how SQLite opened the file; a row hook sees each row before the door
// does, and may change the database meanwhile, as a BBS writing it would.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "fakes/memory_files.h"
#include "platform/host/sqlite_databases.h"

namespace quorvix::testing {

class FakeDatabases final : public HostDatabases {
 public:
  struct Read {
    std::string path;
    int openFlags = 0;  // the flags SQLite was given (none for an image)
    bool immutable = false;
  };
  // Called with the path, the query's index and the row's, before the row.
  using RowHook = std::function<void(const std::string& path, std::size_t query, std::size_t row)>;

  // `memory`: the file store whose bytes are read as images; null for the disk.
  // `use` is told of every read, so that the machine sees one after its end.
  FakeDatabases(const MemoryFiles* memory, std::function<void()> use)
      : memory_(memory), use_(std::move(use)) {}

  void set_rowHook(RowHook hook) { rowHook_ = std::move(hook); }
  const std::vector<Read>& reads() const { return reads_; }

  std::string ReadDatabase(const std::string& path, std::span<const std::string_view> queries,
                           const RowSink& sink) override;

 private:
  const MemoryFiles* memory_;
  std::function<void()> use_;
  SqliteDatabases sqlite_;
  RowHook rowHook_;
  std::vector<Read> reads_;
};

}  // namespace quorvix::testing
