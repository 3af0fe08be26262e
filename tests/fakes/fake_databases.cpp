/*
 * Answers queries from an in-memory image or a disk file, showing each row to the hook, if set,
 * before the sink.
 */
#include "fakes/fake_databases.h"

namespace quorvix::testing {

std::string FakeDatabases::ReadDatabase(const std::string& path,
                                        std::span<const std::string_view> queries,
                                        const RowSink& sink) {
  if (use_) use_();
  std::vector<std::size_t> rows(queries.size(), 0);
  const RowSink hooked = [&](std::size_t query, Row columns) {
    // Rows count from 0 within each query.
    if (rowHook_) rowHook_(path, query, rows[query]);
    ++rows[query];
    return sink(query, columns);
  };
  if (memory_ != nullptr) {
    reads_.push_back(Read{path});
    const std::string* bytes = memory_->Bytes(path);
    if (bytes == nullptr) return "unable to open database file";
    return SqliteDatabases::ReadImage(*bytes, queries, hooked);
  }
  std::string problem = sqlite_.ReadDatabase(path, queries, hooked);
  // Logged after the read, since the open flags are known only then; a hook running meanwhile does
  // not find this entry yet.
  reads_.push_back(Read{path, sqlite_.lastOpenFlags(), sqlite_.lastOpenImmutable()});
  return problem;
}

}  // namespace quorvix::testing
