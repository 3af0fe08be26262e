/*
 * Checks how decimal text and hexadecimal text after "$" becomes a 32-bit number, and how the
 * helpers then cut it to 16 or 8 bits. A text that breaks the number rule in any place gives 0, so
 * the result alone cannot tell a bad text from a real zero.
 */
#include "config/number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace quorvix {
namespace {

TEST(ReadNumber, FollowsTheOneNumberRule) {
  struct Case {
    std::string_view text;
    std::int32_t value;
  };
  // Decimal is held to the signed range, so 2147483648 gives 0, while hexadecimal may fill 32 bits
  // and is read as two's complement: $FFFFFFFF gives -1.
  const Case cases[] = {
      {"", 0},
      {"0", 0},
      {"7", 7},
      {"38400", 38400},
      {"+12", 12},
      {"-12", -12},
      {"007", 7},
      {"$2F8", 0x2F8},
      {"$2f8", 0x2F8},
      {"$aBcD", 0xABCD},
      {"-$10", -16},
      {"+$10", 16},
      {"$000000000FF", 0xFF},  // leading zeros do not count towards the size
      // Signs and "$" alone, or in the wrong place.
      {"$", 0},
      {"+", 0},
      {"-", 0},
      {"+$", 0},
      {"-$", 0},
      {"+-1", 0},
      {"--1", 0},
      {"$-1", 0},
      {"$$10", 0},
      {"1-", 0},
      // Any other character, blanks included.
      {"12a", 0},
      {"a12", 0},
      {" 12", 0},
      {"12 ", 0},
      {"\t12", 0},
      {"1e3", 0},
      {"12.5", 0},
      {"0x10", 0},
      {"$G", 0},
      {"$12G", 0},
      {"\xB3", 0},
      // The edges of 32 bits.
      {"2147483647", 2147483647},
      {"2147483648", 0},
      {"-2147483648", INT32_MIN},
      {"-2147483649", 0},
      {"4294967296", 0},
      {"99999999999999999999999999", 0},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"$100000000", 0},
      {"$FFFFFFFFFFFFFFFFFFFF", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadNumber(c.text), c.value) << "\"" << c.text << "\"";
}

TEST(ReadNumber, NarrowFieldsKeepTheLowBits) {
  // The part above the field's width is dropped, not clamped: 70000 - 65536 = 4464, and 300 - 256
  // = 44.
  EXPECT_EQ(LowWord(ReadNumber("70000")), 4464);
  EXPECT_EQ(LowWord(ReadNumber("-1")), 65535);
  EXPECT_EQ(LowByte(ReadNumber("300")), 44);
  EXPECT_EQ(LowByte(ReadNumber("-1")), 255);
  EXPECT_EQ(LowByte(ReadNumber("$1FF")), 255);
  EXPECT_EQ(LowSignedWord(ReadNumber("65535")), -1);
  EXPECT_EQ(LowSignedWord(ReadNumber("32768")), -32768);
}

}  // namespace
}  // namespace quorvix
