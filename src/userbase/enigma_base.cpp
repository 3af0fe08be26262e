#include "userbase/enigma_base.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "platform/cp437.h"
#include "run.h"
#include "userbase/record_fields.h"

namespace quorvix {

namespace {

enum Query : std::size_t { kTables, kUsers, kProperties };

// What is wrong fits a line with the file's name.
constexpr std::size_t kLongestProblem = 50;

// Both tables must be tables: the door reads data, never a view or a
// virtual table, which could give rows without end.
constexpr std::string_view kTablesQuery =
    "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('user', "
    "'user_property') AND sql NOT LIKE 'CREATE VIRTUAL%'";
constexpr std::string_view kUsersQuery = "SELECT id, user_name FROM user ORDER BY id";
// One pass over the properties in the order they are stored: looking up
// each user's properties would read each page many times over.
constexpr std::string_view kPropertiesQuery =
    "SELECT user_id, prop_name, prop_value FROM user_property NOT INDEXED WHERE prop_name IN "
    "('location', 'login_count', 'ul_total_count', 'dl_total_count', 'account_status')";
constexpr std::array<std::string_view, 3> kQueries = {kTablesQuery, kUsersQuery, kPropertiesQuery};

// account_status: 0 disabled, 1 inactive, 2 active, 3 locked.
constexpr std::string_view kActive = "2";

// A stored count: decimal digits, as ENiGMA writes them; a number too large
// for 32 bits counts as the largest, anything else as none.
std::uint32_t Count(std::string_view text) {
  return fields::DecimalCount(text).value_or(0);
}

// A user id; an optional sign and decimal digits, anything else 0.
std::int64_t Id(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || value > std::numeric_limits<std::int64_t>::max() / 10 - 1) break;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

template <std::size_t Capacity>
Text<Capacity> FromUtf8(std::string_view utf8) {
  std::array<char, Capacity> bytes{};
  const std::size_t length = Utf8ToCp437(utf8, bytes.data(), bytes.size());
  return Text<Capacity>(std::string_view(bytes.data(), length));
}

// The users in the order of the user table, with their ids beside them.
class Reading {
 public:
  explicit Reading(UserTable& table) : table_(table) {}

  // False once the tables are not ENiGMA's: nothing more is read.
  bool Row(std::size_t query, HostDatabases::Row columns) {
    switch (query) {
      case kTables:
        tables_ = columns.empty() ? 0 : Count(columns[0]);
        return tablesFound();
      case kUsers: {
        if (columns.size() < 2) return true;
        if (table_.users.size() >= std::numeric_limits<std::uint32_t>::max() - 1) return true;
        ids_.push_back(Id(columns[0]));
        active_.push_back(0);
        BaseUser user;
        user.handle = FromUtf8<35>(columns[1]);
        table_.Add(user);
        return true;
      }
      case kProperties:
        if (columns.size() >= 3) Property(Id(columns[0]), columns[1], columns[2]);
        return true;
      default:
        return true;
    }
  }

  bool tablesFound() const { return tables_ == 2; }

  // Keeps the active accounts only, in their order.
  void KeepActive() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < table_.users.size(); ++i) {
      if (active_[i] != 0) table_.users[kept++] = table_.users[i];
    }
    table_.users.resize(kept);
    table_.users.shrink_to_fit();
    table_.userCount = static_cast<std::uint32_t>(kept + 1);
  }

 private:
  void Property(std::int64_t id, std::string_view name, std::string_view value) {
    const std::size_t slot = SlotOf(id);
    if (slot == kNoSlot) return;  // no such user
    BaseUser& user = table_.users[slot];
    if (name == "location") {
      user.location = FromUtf8<25>(value);
    } else if (name == "login_count") {
      user.calls = Count(value);
    } else if (name == "ul_total_count") {
      user.uploads = Count(value);
    } else if (name == "dl_total_count") {
      user.downloads = Count(value);
    } else if (name == "account_status") {
      active_[slot] = value == kActive;
    }
  }

  static constexpr std::size_t kNoSlot = std::numeric_limits<std::size_t>::max();

  // The user table gives its rows by id, so the slots are in id order; a
  // file whose ids are stored as text sorts another way, and gets an index.
  std::size_t SlotOf(std::int64_t id) {
    // ENiGMA writes a user's properties together: mostly the last user again.
    if (lastSlot_ != kNoSlot && ids_[lastSlot_] == id) return lastSlot_;
    lastSlot_ = Search(id);
    return lastSlot_;
  }

  std::size_t Search(std::int64_t id) {
    if (!looked_) {
      looked_ = true;
      if (!std::is_sorted(ids_.begin(), ids_.end())) {
        order_.resize(ids_.size());
        std::iota(order_.begin(), order_.end(), 0u);
        std::stable_sort(order_.begin(), order_.end(),
                         [this](std::uint32_t a, std::uint32_t b) { return ids_[a] < ids_[b]; });
      }
    }
    if (order_.empty()) {
      const auto found = std::lower_bound(ids_.begin(), ids_.end(), id);
      return found == ids_.end() || *found != id ? kNoSlot
                                                 : static_cast<std::size_t>(found - ids_.begin());
    }
    const auto found = std::lower_bound(
        order_.begin(), order_.end(), id,
        [this](std::uint32_t slot, std::int64_t wanted) { return ids_[slot] < wanted; });
    return found == order_.end() || ids_[*found] != id ? kNoSlot : *found;
  }

  UserTable& table_;
  std::uint32_t tables_ = 0;
  std::vector<std::int64_t> ids_;     // by slot
  std::vector<std::uint8_t> active_;  // by slot
  std::vector<std::uint32_t> order_;  // slots by id, when the slots are not in id order
  bool looked_ = false;
  std::size_t lastSlot_ = kNoSlot;
};

}  // namespace

std::string LoadEnigmaBase(Run& run, const std::string& hostPath) {
  UserTable& table = run.users;
  table.Clear();
  Reading reading(table);
  std::string problem = run.machine.databases().ReadDatabase(
      hostPath, kQueries, [&reading](std::size_t query, HostDatabases::Row columns) {
        return reading.Row(query, columns);
      });
  if (problem.empty() && !reading.tablesFound()) problem = "no ENiGMA user tables in it";
  if (!problem.empty()) {
    table.Clear();
    // SQLite's words may quote the file's own bytes (a table's name).
    return ControlBytesShown(problem.substr(0, kLongestProblem));
  }
  reading.KeepActive();
  return {};
}

}  // namespace quorvix
