#include "platform/host/sqlite_databases.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace quorvix {

namespace {

// How long a reader waits for a writer that holds the database locked.
constexpr int kBusyTimeoutMs = 1000;
// The page cache while the queries read: a scan needs little of it, and the
// door's memory follows the users it keeps, not the database's size.
constexpr const char* kSmallCache = "PRAGMA cache_size = -256";
// No text or blob the door reads is near this long.
constexpr int kLongestValue = 1 << 20;

// Bytes 18 and 19 of the header: the versions needed to read and to write
// the file; 2 is a WAL database.
constexpr std::size_t kReadVersionAt = 18;
constexpr std::size_t kWriteVersionAt = 19;
constexpr unsigned char kWalVersion = 2;
constexpr unsigned char kLegacyVersion = 1;

// Closes the connection however the reading ends.
class Connection {
 public:
  Connection() = default;
  ~Connection() { Close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3*& handle() { return db_; }
  sqlite3* get() const { return db_; }
  void Close() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
  }

 private:
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  ~Statement() { sqlite3_finalize(statement_); }
  sqlite3_stmt*& handle() { return statement_; }
  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

struct Outcome {
  int code = SQLITE_OK;
  std::string problem;
  bool rowsGiven = false;
};

std::string ProblemOf(sqlite3* db, int code) {
  const char* text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return text != nullptr && *text != '\0' ? text : sqlite3_errstr(code);
}

// Settings every read starts with: a short wait for writers, a small page
// cache, and a schema that can only describe data, none of whose values may
// grow past a megabyte (a hostile file may hold any schema at all).
int Prepare(sqlite3* db) {
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kLongestValue);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  return sqlite3_exec(db, kSmallCache, nullptr, nullptr, nullptr);
}

// The queries in one read transaction, so that all of them see one snapshot.
Outcome RunQueries(sqlite3* db, std::span<const std::string_view> queries,
                   const HostDatabases::RowSink& sink) {
  Outcome outcome;
  auto fail = [&](int code) {
    outcome.code = code;
    outcome.problem = ProblemOf(db, code);
    return outcome;
  };
  int code = Prepare(db);
  if (code == SQLITE_OK) code = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return fail(code);
  std::vector<std::string_view> columns;
  bool stopped = false;
  for (std::size_t q = 0; q < queries.size() && !stopped; ++q) {
    Statement statement;
    code = sqlite3_prepare_v2(db, queries[q].data(), static_cast<int>(queries[q].size()),
                              &statement.handle(), nullptr);
    if (code != SQLITE_OK) return fail(code);
    const int count = sqlite3_column_count(statement.get());
    columns.resize(static_cast<std::size_t>(count));
    while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) {
      for (int c = 0; c < count; ++c) {
        const auto* text = sqlite3_column_text(statement.get(), c);
        const int bytes = sqlite3_column_bytes(statement.get(), c);
        columns[static_cast<std::size_t>(c)] =
            text == nullptr ? std::string_view()
                            : std::string_view(reinterpret_cast<const char*>(text),
                                               static_cast<std::size_t>(bytes));
      }
      outcome.rowsGiven = true;
      if (!sink(q, columns)) {
        stopped = true;
        code = SQLITE_DONE;
        break;
      }
    }
    if (code != SQLITE_DONE) return fail(code);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  return outcome;
}

// A URI of the path as it stands: the characters a URI gives a meaning are
// written as %XX.
std::string ImmutableUri(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '%' || byte == '?' || byte == '#' || byte < 0x21 || byte >= 0x7F) {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0x0F];
    } else {
      uri += c;
    }
  }
  return uri + "?immutable=1";
}

bool Missing(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) != 0 && errno == ENOENT;
}

// SQLite's answer when a WAL database needs a -shm it may not make.
bool WantsSharedMemory(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN;
}

}  // namespace

std::string SqliteDatabases::ReadDatabase(const std::string& path,
                                          std::span<const std::string_view> queries,
                                          const RowSink& sink) {
  Connection connection;
  lastOpenImmutable_ = false;
  lastOpenFlags_ = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
  int code = sqlite3_open_v2(path.c_str(), &connection.handle(), lastOpenFlags_, nullptr);
  if (code != SQLITE_OK) return ProblemOf(connection.get(), code);
  Outcome outcome = RunQueries(connection.get(), queries, sink);
  if (outcome.code == SQLITE_OK) return {};
  if (!WantsSharedMemory(outcome.code) || outcome.rowsGiven || !Missing(path + "-shm")) {
    return outcome.problem;
  }
  connection.Close();
  lastOpenImmutable_ = true;
  lastOpenFlags_ |= SQLITE_OPEN_URI;
  code = sqlite3_open_v2(ImmutableUri(path).c_str(), &connection.handle(), lastOpenFlags_, nullptr);
  if (code != SQLITE_OK) return ProblemOf(connection.get(), code);
  return RunQueries(connection.get(), queries, sink).problem;
}

std::string SqliteDatabases::ReadImage(std::string_view image,
                                       std::span<const std::string_view> queries,
                                       const RowSink& sink) {
  Connection connection;
  int code = sqlite3_open_v2(":memory:", &connection.handle(),
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) return ProblemOf(connection.get(), code);
  // SQLite reads the bytes in place; they stay until the connection closes.
  // No bytes at all are an empty database.
  std::vector<unsigned char> bytes(image.begin(), image.end());
  if (bytes.empty()) return RunQueries(connection.get(), queries, sink).problem;
  if (bytes.size() > kWriteVersionAt && bytes[kReadVersionAt] == kWalVersion &&
      bytes[kWriteVersionAt] == kWalVersion) {
    bytes[kReadVersionAt] = kLegacyVersion;
    bytes[kWriteVersionAt] = kLegacyVersion;
  }
  const auto size = static_cast<sqlite3_int64>(bytes.size());
  code = sqlite3_deserialize(connection.get(), "main", bytes.data(), size, size,
                             SQLITE_DESERIALIZE_READONLY);
  if (code != SQLITE_OK) return ProblemOf(connection.get(), code);
  return RunQueries(connection.get(), queries, sink).problem;
}

}  // namespace quorvix
