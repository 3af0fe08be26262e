// SQLite databases read through the system's SQLite library, never written.
//
// A database is opened for reading only, by its path as it stands (no URI,
// so no name is taken for options). SQLite may then need the -shm file of a
// WAL database beside it, and makes it where it can (as the BBS itself would
// when it opens the database). Where it cannot (a read-only folder without
// a -shm: then no BBS can be writing the database either), the database is
// opened again as immutable, which needs no -shm.
#pragma once

#include <string>
#include <string_view>

#include "platform/host_databases.h"

namespace quorvix {

class SqliteDatabases final : public HostDatabases {
 public:
  std::string ReadDatabase(const std::string& path, std::span<const std::string_view> queries,
                           const RowSink& sink) override;

  // The same for a database image in memory, with no file at all (a fuzz
  // target's bytes, a fake machine's file in memory). An image of a WAL
  // database is read as the -wal file would leave it when empty.
  static std::string ReadImage(std::string_view image, std::span<const std::string_view> queries,
                               const RowSink& sink);

  // How the last database was opened: the flags given to SQLite and whether
  // it was opened as immutable (tests look at them).
  int lastOpenFlags() const { return lastOpenFlags_; }
  bool lastOpenImmutable() const { return lastOpenImmutable_; }

 private:
  int lastOpenFlags_ = 0;
  bool lastOpenImmutable_ = false;
};

}  // namespace quorvix
