// Cutting a configuration line into its keyword, its values and its rest.
//
// Only the space separates words; a tab belongs to the word it stands in.
#include "config/config_internal.h"
#include "support/support.h"

namespace quorvix {

namespace {

std::string_view SkipSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// Drops the characters up to the first space; all of them when there is none.
std::string_view SkipWord(std::string_view s) {
  std::size_t space = s.find(' ');
  return space == std::string_view::npos ? std::string_view{} : s.substr(space);
}

}  // namespace

int ConfigWordCount(std::string_view line) {
  if (line.empty() || line[0] == ';' || (line.size() >= 2 && line[1] == ';')) return 0;
  int count = 0;
  for (int n = 1; n <= 3; ++n) {
    if (!ConfigWord(line, n).empty()) ++count;
  }
  return count;
}

Text255 ConfigWord(std::string_view line, int n) {
  std::string_view s = SkipSpaces(line);
  for (int i = 1; i < n; ++i) s = SkipSpaces(SkipWord(s));
  return UpperCase(s.substr(0, s.find(' ')));
}

Text255 ConfigRest(std::string_view line) {
  std::string_view s = SkipSpaces(SkipWord(SkipSpaces(line)));
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return Text255(s);
}

}  // namespace quorvix
