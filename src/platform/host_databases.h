// The narrow interface through which the door reads an SQLite database on
// the host (ENiGMA½ keeps its users in one).
//
// Only src/platform/host implements it, with the system's SQLite; the door
// reaches it through the machine.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace quorvix {

class HostDatabases {
 public:
  virtual ~HostDatabases() = default;

  // One row of a query: its columns as the bytes SQLite gives for their text
  // (a number in decimal, NULL as nothing), valid until the next row.
  using Row = std::span<const std::string_view>;
  // Told of each row, with the index of its query; false stops the reading
  // there (the reader has seen enough, or nothing it can use).
  using RowSink = std::function<bool(std::size_t query, Row columns)>;

  // Reads the database at the host path without ever writing it: opened for
  // reading only, it waits about a second for a writer to let go, then runs
  // the queries in order, all on one snapshot (rows a writer commits
  // meanwhile are not seen, rows still in its -wal file are), and closes it.
  // Gives an empty text, or what went wrong in SQLite's words ("file is not
  // a database", "no such table: user", "database is locked").
  virtual std::string ReadDatabase(const std::string& path,
                                   std::span<const std::string_view> queries,
                                   const RowSink& sink) = 0;
};

}  // namespace quorvix
