// The list screen: a page of 17 users with scrolling, search and ESC to leave.
#pragma once

#include <cstdint>

namespace quorvix {

struct Run;

struct ListScreenState {
  std::uint32_t topIndex = 0;
  std::uint8_t lastKey = 0;  // shared by the list loop and the search
};

void ShowUserList(Run& run);
void SearchUsers(Run& run);

}  // namespace quorvix
