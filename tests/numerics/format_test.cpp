#include "numerics/format.h"

#include <gtest/gtest.h>

namespace {

using numerics::format_fixed;
using numerics::format_general;
using numerics::format_int;

struct FixedCase {
  long double value;
  int width;
  int precision;
  char separator;
  const char* expected;
};

TEST(FormatFixed, MatchesPrintfWithExplicitSeparator) {
  const FixedCase cases[] = {
      {0.5L, 6, 3, '.', " 0.500"},
      {-0.25L, 6, 3, '.', "-0.250"},
      {1.0L, 5, 3, ',', "1,000"},
      {100.0L, 10, 4, '.', "  100.0000"},
      {0.0L, 10, 4, '.', "    0.0000"},
      {12.3457L, 10, 4, ',', "   12,3457"},
      {-15.2L, 2, 9, '.', "-15.200000000"},
      {0.0L, 2, 3, '.', "0.000"},
      {2.5L, 3, 3, '.', "2.500"},
      {-3.0L, 3, 3, ',', "-3,000"},
      {static_cast<long double>(0.0005), 5, 3, '.', "0.001"},
      {1234567.0L, 3, 1, '.', "1234567.0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(format_fixed(c.value, c.width, c.precision, c.separator), c.expected) << c.expected;
}

TEST(FormatInt, PadsToWidthAndNeverTruncates) {
  EXPECT_EQ(format_int(5, 4), "   5");
  EXPECT_EQ(format_int(3, 2), " 3");
  EXPECT_EQ(format_int(100, 2), "100");
  EXPECT_EQ(format_int(-7), "-7");
}

TEST(FormatGeneral, SixSignificantDigitsLikePercentG) {
  EXPECT_EQ(format_general(5, 1, 6), "5");
  EXPECT_EQ(format_general(5.5L, 1, 6, ','), "5,5");
  EXPECT_EQ(format_general(1234567, 1, 6), "1.23457e+06");
  EXPECT_EQ(format_general(0, 1, 6), "0");
}

}  // namespace
