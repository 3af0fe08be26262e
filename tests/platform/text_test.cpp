#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace quorvix {
namespace {

// A text that once held "abcd" and now holds "ab": the bytes of the longer
// value are still in its store, and must not show through.
constexpr Text<4> Shortened() {
  Text<4> text("abcd");
  text.Truncate(2);
  return text;
}

// Evaluated by the compiler, where a read outside the store does not compile.
constexpr std::uint8_t kBackOfEmpty = Text<4>().back();
constexpr std::uint8_t kBackOfCleared = [] {
  Text<4> text("abcd");
  text.Clear();
  return text.back();
}();
static_assert(kBackOfEmpty == 0 && kBackOfCleared == 0);

TEST(Text, BackOfAnEmptyTextIsZero) {
  EXPECT_EQ(kBackOfEmpty, 0);
  Text255 text("x");
  text.DropFront(1);
  EXPECT_EQ(text.back(), 0);
  text.Append('y');
  EXPECT_EQ(text.back(), 'y');
}

TEST(Text, AtPastTheLengthIsZero) {
  struct Case {
    std::size_t index;
    std::uint8_t expected;
  };
  const Text<4> text = Shortened();
  for (const Case& c : {Case{0, 'a'}, Case{1, 'b'}, Case{2, 0}, Case{3, 0}, Case{4, 0},
                        Case{255, 0}, Case{~std::size_t{0}, 0}}) {
    EXPECT_EQ(text.at(c.index), c.expected) << "index " << c.index;
  }
  EXPECT_EQ(text.back(), 'b');
  EXPECT_EQ(Text255().at(0), 0);
}

}  // namespace
}  // namespace quorvix
