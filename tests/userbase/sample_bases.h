// The sample user bases of tests/data/userbases, one folder per BBS package,
// and the users the door lists from each: of the eight people, those who can
// call and are not hidden from the list, in user-number order, with what the
// package itself keeps of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "userbase/record_formats.h"
#include "userbase/user_base_kind.h"

namespace quorvix::testing {

// A listed user as the table holds it.
BaseUser MakeUser(std::string_view handle, std::string_view location = "", std::uint32_t calls = 0,
                  std::uint32_t uploads = 0, std::uint32_t downloads = 0);

struct SampleBase {
  std::string folder;  // below tests/data/userbases
  UserBaseKind kind;   // what USERBASE names it by
  const char* word;    // the USERBASE word
  std::vector<BaseUser> listed;
};
const std::vector<SampleBase>& SampleBases();

// The host path of a sample folder.
std::string SampleFolderPath(const std::string& folder);
// Its files, by name, with their bytes.
struct FolderFile {
  std::string name;
  std::string bytes;
};
std::vector<FolderFile> FolderFiles(const std::string& folder);

}  // namespace quorvix::testing
