/*
 * Holds the user lists that tests compare the door's results with, and reads from disk the sample
 * folders those lists describe. SampleBases is one table that pairs a folder and a base kind with
 * the users expected from it. A row's folder is also the key for FolderFiles, which gets the host
 * path from SampleFolderPath and returns the files' bytes. Nothing here compares table and files,
 * so a changed sample needs its row changed by hand.
 */
#include "userbase/sample_bases.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "userbase/record_fixture.h"

namespace quorvix::testing {

namespace {

// A function pointer does not carry default arguments, so the rows below must give all five
// values, even an empty location.
constexpr auto User = MakeUser;

}  // namespace

// The three counts have one type, so swapped arguments still compile: the order is calls, uploads,
// downloads.
BaseUser MakeUser(std::string_view handle, std::string_view location, std::uint32_t calls,
                  std::uint32_t uploads, std::uint32_t downloads) {
  BaseUser user;
  user.handle = handle;
  user.location = location;
  user.calls = calls;
  user.uploads = uploads;
  user.downloads = downloads;
  return user;
}

const std::vector<SampleBase>& SampleBases() {
  // Built at the first call and kept to the end of the program, so callers may hold references
  // into it. The order of users in a row counts, because whole vectors are compared. Where a
  // package keeps 16 bits, the expected value is the cap and not the remainder: Neon Rider's 70000
  // calls become 65535, not 4464. Mystic caps the downloads but not the calls, Maximus the calls
  // but not the downloads.
  static const std::vector<SampleBase> kBases = {
      {"synchronet",
       UserBaseKind::kSynchronet,
       "SYNCHRONET",
       {User("Dark Lord", "Portland, OR", 1234, 321, 45),
        User("Neon Rider", "Austin, TX", 70000, 300, 70123),
        User(kRenee, kLaCorunaEspana, 256, 7, 256), User("Quiet Storm", "", 5, 0, 1),
        User("Shadow", "Berlin, Germany", 88, 4, 12),
        User("ByteBandit", "Leeds, UK", 65536, 1, 999)}},
      // 3.19 kept its counts in 16 bits.
      {"synchronet-3.19",
       UserBaseKind::kSynchronet,
       "SYNCHRONET",
       {User("Dark Lord", "Portland, OR", 1234, 321, 45),
        User("Neon Rider", "Austin, TX", 65535, 300, 65535),
        User(kRenee, kLaCorunaEspana, 256, 7, 256), User("Quiet Storm", "", 5, 0, 1),
        User("Shadow", "Berlin, Germany", 88, 4, 12),
        User("ByteBandit", "Leeds, UK", 65535, 1, 999)}},
      {"mystic",
       UserBaseKind::kMystic,
       "MYSTIC",
       {User("Dark Lord", "Portland, OR", 1234, 321, 45),
        User("Neon Rider", "Austin, TX", 70000, 300, 65535),
        User(kRenee, kLaCorunaEspana, 256, 7, 256), User("Quiet Storm", "", 5, 0, 1),
        User("Shadow", "Berlin, Germany", 88, 4, 12),
        User("ByteBandit", "Leeds, UK", 65536, 1, 999)}},
      // ASCII user names; the location was UTF-8.
      {"enigma",
       UserBaseKind::kEnigma,
       "ENIGMA",
       {User("Dark Lord", "Portland, OR", 1234, 321, 45),
        User("Neon Rider", "Austin, TX", 70000, 300, 70123),
        User("Renee Muller", kLaCorunaEspana, 256, 7, 256), User("Quiet Storm", "", 5, 0, 1),
        User("Shadow", "Berlin, Germany", 88, 4, 12),
        User("ByteBandit", "Leeds, UK", 65536, 1, 999)}},
      // Names in capitals; the city and the state; 16-bit counts.
      {"wwiv",
       UserBaseKind::kWwiv,
       "WWIV",
       {User("DARK LORD", "Portland, OR", 1234, 321, 45),
        User("NEON RIDER", "Austin, TX", 65535, 300, 65535),
        User(kReneeUpper, kLaCoruna, 256, 7, 256), User("QUIET STORM", "", 5, 0, 1),
        User("SHADOW", "Berlin", 88, 4, 12), User("BYTEBANDIT", "Leeds", 65535, 1, 999)}},
      // Shadow is hidden from the list, Ghost Walker in the Hidden class.
      {"maximus",
       UserBaseKind::kMaximus,
       "MAXIMUS",
       {User("Dark Lord", "Portland, OR", 1234, 321, 45),
        User("Neon Rider", "Austin, TX", 65535, 300, 70123),
        User(kRenee, kLaCorunaEspana, 256, 7, 256), User("Quiet Storm", "", 5, 0, 1),
        User("ByteBandit", "Leeds, UK", 65535, 1, 999)}},
      {"maximus-unix",
       UserBaseKind::kMaximus,
       "MAXIMUS",
       {User("Dark Lord", "Portland, OR", 1234, 321, 45),
        User("Neon Rider", "Austin, TX", 65535, 300, 70123),
        User(kRenee, kLaCorunaEspana, 256, 7, 256), User("Quiet Storm", "", 5, 0, 1),
        User("ByteBandit", "Leeds, UK", 65535, 1, 999)}},
      {"renegade",
       UserBaseKind::kRenegade,
       "RENEGADE",
       {User("DARK LORD", "Portland, OR", 1234, 321, 45),
        User("NEON RIDER", "Austin, TX", 70000, 300, 70123),
        User(kReneeUpper, kLaCorunaEspana, 256, 7, 256), User("QUIET STORM", "", 5, 0, 1),
        User("SHADOW", "Berlin, Germany", 88, 4, 12),
        User("BYTEBANDIT", "Leeds, UK", 65536, 1, 999)}},
  };
  return kBases;
}

std::string SampleFolderPath(const std::string& folder) {
  return std::string(QUORVIX_SOURCE_DIR) + "/tests/data/userbases/" + folder;
}

std::vector<FolderFile> FolderFiles(const std::string& folder) {
  std::vector<FolderFile> files;
  // Throws when the folder does not exist, which fails the calling test. The order of the entries
  // is unspecified, so callers must go by name and not by position.
  for (const auto& entry : std::filesystem::directory_iterator(SampleFolderPath(folder))) {
    // Binary mode keeps CR LF pairs and other bytes as they are; a translated line end would shift
    // the fields of fixed-width records.
    std::ifstream in(entry.path(), std::ios::binary);
    files.push_back(FolderFile{entry.path().filename().string(),
                               std::string(std::istreambuf_iterator<char>(in), {})});
  }
  return files;
}

}  // namespace quorvix::testing
