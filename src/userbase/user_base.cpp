#include "userbase/user_base.h"

#include <array>
#include <optional>
#include <vector>

#include "run.h"
#include "userbase/enigma_base.h"
#include "userbase/record_loader.h"
#include "userbase/user_base_kind.h"

namespace quorvix {

namespace {

constexpr std::string_view kInformSysop = ". Inform your Sysop";
// Enough of a file's start for each sniffer: two of the largest records.
constexpr std::size_t kHeadBytes = 2 * 1536;

struct KindWord {
  std::string_view word;
  UserBaseKind kind;
};
constexpr std::array<KindWord, 8> kKindWords = {{
    {"AUTO", UserBaseKind::kAuto},
    {"RA", UserBaseKind::kRemoteAccess},
    {"SYNCHRONET", UserBaseKind::kSynchronet},
    {"MYSTIC", UserBaseKind::kMystic},
    {"ENIGMA", UserBaseKind::kEnigma},
    {"WWIV", UserBaseKind::kWwiv},
    {"MAXIMUS", UserBaseKind::kMaximus},
    {"RENEGADE", UserBaseKind::kRenegade},
}};

// Mystic's and Renegade's file.
constexpr std::string_view kMysticOrRenegade = "users.dat";

// A file of the user folder, by its name as it stands there.
struct Found {
  std::string name;
  std::string path;  // the host path
};

// What a step of the search settled: nothing yet, a base to read, or the
// line to show instead.
struct Outcome {
  bool settled = false;
  std::string shown;  // empty: the base was loaded
};

Outcome Shown(std::string line) {
  return Outcome{true, std::move(line)};
}

Outcome Problem(std::string_view what) {
  std::string line(what);
  line += kInformSysop;
  return Shown(std::move(line));
}

// A name from the folder in a message: its control bytes cannot act.
std::string NameShown(const std::string& name) {
  return ControlBytesShown(name);
}

std::string NotFound(std::string_view name) {
  return std::string(name) + " not found or Path incorrect. Inform your Sysop";
}

// The user folder's files and where they lie.
class UserFolder {
 public:
  explicit UserFolder(Run& run) {
    std::uint16_t error = kDosOk;
    folder_ = run.machine.files().Resolve(run.paths.userDir, error);
    if (error == kDosOk) entries_ = run.machine.files().host().List(folder_);
  }

  // The files whose names are the name in some case of letters.
  std::vector<Found> Named(std::string_view name) const {
    std::vector<Found> found;
    for (const std::string& entry : entries_) {
      if (EqualsIgnoringAsciiCase(entry, name)) {
        found.push_back(Found{entry, folder_ == "/" ? "/" + entry : folder_ + "/" + entry});
      }
    }
    return found;
  }

 private:
  std::string folder_;
  std::vector<std::string> entries_;
};

std::string Compete(const std::vector<Found>& files, std::string_view advice) {
  std::string line;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) line += i + 1 == files.size() ? " and " : ", ";
    line += NameShown(files[i].name);
  }
  line += " compete: ";
  line += advice;
  return line;
}

// Loads a file of records of the format, or says what is wrong with it.
Outcome LoadFile(Run& run, RecordFile& file, const Found& found, const RecordFormat& format) {
  const std::string problem = LoadRecords(run, file, format);
  if (problem.empty()) return Shown({});
  return Problem(NameShown(found.name) + ", " + problem);
}

Outcome LoadRecordFile(Run& run, const Found& found, const RecordFormat& format) {
  RecordFile file(run.machine);
  if (file.Reset(found.path) != kDosOk) return Problem(NameShown(found.name) + " cannot be read");
  return LoadFile(run, file, found, format);
}

// The one file of a kind's name; two names that differ only in case leave
// the choice to the sysop.
std::optional<Found> OneNamed(const UserFolder& folder, std::string_view name, Outcome& outcome) {
  const std::vector<Found> files = folder.Named(name);
  if (files.empty()) return std::nullopt;
  if (files.size() > 1) {
    outcome = Problem(Compete(files, "keep one of them"));
    return std::nullopt;
  }
  return files.front();
}

Outcome LoadEnigma(Run& run, const Found& found) {
  RecordFile file(run.machine);
  if (file.Reset(found.path) != kDosOk) return Problem(NameShown(found.name) + " cannot be read");
  const bool empty = file.FileSize() == 0;
  file.Close();
  if (empty) {
    run.users.Clear();
    return Shown({});
  }
  const std::string problem = LoadEnigmaBase(run, found.path);
  if (problem.empty()) return Shown({});
  return Problem(NameShown(found.name) + ": " + problem);
}

// A Maximus USER.BBS: its first record's length byte tells the layout.
Outcome LoadMaximus(Run& run, const Found& found) {
  RecordFile file(run.machine);
  if (file.Reset(found.path) != kDosOk) return Problem(NameShown(found.name) + " cannot be read");
  std::array<std::uint8_t, kHeadBytes> head{};
  const std::size_t got = file.BlockRead(head.data(), head.size());
  if (got == 0) return LoadFile(run, file, found, kMaximusDosFormat);  // empty: no users
  const RecordFormat* format = MaximusFormatOf(std::span(head.data(), got));
  if (format == nullptr) {
    return Problem(NameShown(found.name) + " holds neither Maximus layout");
  }
  return LoadFile(run, file, found, *format);
}

// users.dat in any case: Mystic's or Renegade's, by what its first records hold.
class MysticOrRenegade {
 public:
  enum class Fit : std::uint8_t { kEmpty, kMystic, kRenegade, kBoth, kNeither, kUnreadable };

  MysticOrRenegade(Run& run, const UserFolder& folder)
      : run_(run), files_(folder.Named(kMysticOrRenegade)) {
    for (const Found& found : files_) fits_.push_back(FitOf(found));
  }

  // Where AUTO comes to Mystic: a Mystic file, or one that leaves the choice
  // to the sysop. A Renegade file waits for its own turn, after the others.
  Outcome AtMysticsTurn() {
    if (files_.empty()) return {};
    if (files_.size() > 1) return Problem(Compete(files_, "set USERBASE in quorvix.ctl"));
    switch (fits_.front()) {
      case Fit::kEmpty:
      case Fit::kMystic:
        return LoadRecordFile(run_, files_.front(), kMysticFormat);
      case Fit::kBoth:
        return Problem(NameShown(files_.front().name) +
                       " fits Mystic and Renegade: set USERBASE in quorvix.ctl");
      case Fit::kUnreadable:
        return Problem(NameShown(files_.front().name) + " cannot be read");
      default:
        return {};
    }
  }

  Outcome AtRenegadesTurn() {
    if (files_.size() != 1) return {};
    if (fits_.front() == Fit::kRenegade) {
      return LoadRecordFile(run_, files_.front(), kRenegadeFormat);
    }
    return Problem(NameShown(files_.front().name) + " holds neither Mystic nor Renegade users");
  }

  // USERBASE named the kind: the one file that fits it.
  Outcome Forced(UserBaseKind kind) {
    const bool mystic = kind == UserBaseKind::kMystic;
    if (files_.empty()) return Shown(NotFound(mystic ? "users.dat" : "USERS.DAT"));
    std::vector<Found> fitting;
    for (std::size_t i = 0; i < files_.size(); ++i) {
      const Fit fit = fits_[i];
      if (fit == Fit::kEmpty || fit == Fit::kBoth ||
          fit == (mystic ? Fit::kMystic : Fit::kRenegade)) {
        fitting.push_back(files_[i]);
      }
    }
    const char* name = mystic ? "Mystic" : "Renegade";
    if (fitting.empty()) {
      return Problem(NameShown(files_.front().name) + " holds no " + name + " users");
    }
    if (fitting.size() > 1) return Problem(Compete(fitting, "keep one of them"));
    return LoadRecordFile(run_, fitting.front(), mystic ? kMysticFormat : kRenegadeFormat);
  }

 private:
  Fit FitOf(const Found& found) {
    RecordFile file(run_.machine);
    if (file.Reset(found.path) != kDosOk) return Fit::kUnreadable;
    const std::uint64_t size = file.FileSize();
    if (size == 0) return Fit::kEmpty;
    std::array<std::uint8_t, kHeadBytes> head{};
    const std::span<const std::uint8_t> bytes(head.data(),
                                              file.BlockRead(head.data(), head.size()));
    const bool mystic = MysticHeadFits(bytes, size) == HeadFit::kYes;
    const bool renegade = RenegadeHeadFits(bytes, size) == HeadFit::kYes;
    if (mystic && renegade) return Fit::kBoth;
    if (mystic) return Fit::kMystic;
    return renegade ? Fit::kRenegade : Fit::kNeither;
  }

  Run& run_;
  std::vector<Found> files_;
  std::vector<Fit> fits_;
};

// USERS.BBS is found as the door always found it, and always wins.
Outcome LoadRemoteAccess(Run& run) {
  Text255 path(run.paths.userDir);
  path.Append("users.bbs");
  RecordFile file(run.machine);
  if (file.Reset(path) != kDosOk) return {};
  const std::string problem = LoadRecords(run, file, kRemoteAccessFormat);
  return problem.empty() ? Shown({}) : Problem("USERS.BBS, " + problem);
}

Outcome LoadSynchronet(Run& run, const UserFolder& folder) {
  Outcome outcome;
  if (std::optional<Found> tab = OneNamed(folder, "user.tab", outcome)) {
    return LoadRecordFile(run, *tab, kSynchronetTabFormat);
  }
  if (outcome.settled) return outcome;
  if (std::optional<Found> dat = OneNamed(folder, "user.dat", outcome)) {
    return LoadRecordFile(run, *dat, kSynchronetDatFormat);
  }
  return outcome;
}

Outcome LoadNamed(Run& run, const UserFolder& folder, UserBaseKind kind) {
  Outcome outcome;
  switch (kind) {
    case UserBaseKind::kEnigma:
      if (std::optional<Found> found = OneNamed(folder, "user.sqlite3", outcome)) {
        return LoadEnigma(run, *found);
      }
      break;
    case UserBaseKind::kWwiv:
      if (std::optional<Found> found = OneNamed(folder, "user.lst", outcome)) {
        return LoadRecordFile(run, *found, kWwivFormat);
      }
      break;
    case UserBaseKind::kMaximus:
      if (std::optional<Found> found = OneNamed(folder, "USER.BBS", outcome)) {
        return LoadMaximus(run, *found);
      }
      break;
    default:
      break;
  }
  return outcome;
}

// The file each kind is looked for by, for the missing-file text.
std::string_view FileOf(UserBaseKind kind) {
  switch (kind) {
    case UserBaseKind::kSynchronet:
      return "user.tab";
    case UserBaseKind::kMystic:
      return "users.dat";
    case UserBaseKind::kEnigma:
      return "user.sqlite3";
    case UserBaseKind::kWwiv:
      return "user.lst";
    case UserBaseKind::kMaximus:
      return "USER.BBS";
    case UserBaseKind::kRenegade:
      return "USERS.DAT";
    default:
      return "USERS.BBS";
  }
}

Outcome LoadAuto(Run& run) {
  Outcome outcome = LoadRemoteAccess(run);
  if (outcome.settled) return outcome;
  const UserFolder folder(run);
  if ((outcome = LoadSynchronet(run, folder)).settled) return outcome;
  MysticOrRenegade mysticOrRenegade(run, folder);
  if ((outcome = mysticOrRenegade.AtMysticsTurn()).settled) return outcome;
  for (UserBaseKind kind : {UserBaseKind::kEnigma, UserBaseKind::kWwiv, UserBaseKind::kMaximus}) {
    if ((outcome = LoadNamed(run, folder, kind)).settled) return outcome;
  }
  return mysticOrRenegade.AtRenegadesTurn();
}

Outcome LoadKind(Run& run, UserBaseKind kind) {
  if (kind == UserBaseKind::kRemoteAccess) return LoadRemoteAccess(run);
  const UserFolder folder(run);
  switch (kind) {
    case UserBaseKind::kSynchronet:
      return LoadSynchronet(run, folder);
    case UserBaseKind::kMystic:
    case UserBaseKind::kRenegade:
      return MysticOrRenegade(run, folder).Forced(kind);
    default:
      return LoadNamed(run, folder, kind);
  }
}

}  // namespace

std::optional<UserBaseKind> UserBaseKindOf(std::string_view word) {
  for (const KindWord& entry : kKindWords) {
    if (word == entry.word) return entry.kind;
  }
  return std::nullopt;
}

std::string LoadUserBase(Run& run) {
  const UserBaseKind kind = run.userBaseKind;
  const Outcome outcome = kind == UserBaseKind::kAuto ? LoadAuto(run) : LoadKind(run, kind);
  if (outcome.settled) return outcome.shown;
  return kind == UserBaseKind::kAuto ? std::string(kNoUserFile) : NotFound(FileOf(kind));
}

}  // namespace quorvix
