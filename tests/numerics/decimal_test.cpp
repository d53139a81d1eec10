// The exact decimal reader of scores and the correctly rounded quotient that
// turns a score into a z.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "numerics/number_text.h"

namespace {

using numerics::nearest_double_of_ratio;
using numerics::read_decimal;
using numerics::tDecimal;
using numerics::tDecimal_read;

// Each text maps to a sign, its digits as an integer and a scale counting the digits after the
// separator, so the value is ±digits / 10^scale: "-1.645" is 1645 at scale 3. Either '.' or ',' is
// accepted as the separator. Surrounding blanks are skipped, leading zeros dropped, and a trailing
// separator adds no scale. The last three cases reach the accepted edges: 17 digits, and scales of
// 19 and 20.
TEST(ReadDecimal, KeepsTheDigitsTyped) {
  struct Case {
    const char* text;
    bool negative;
    std::int64_t digits;
    int scale;
  };
  const Case cases[] = {
      {"85", false, 85, 0},
      {"-1.645", true, 1645, 3},
      {"+0.5", false, 5, 1},
      {"7,25", false, 725, 2},  // a decimal comma
      {" 33.55\t", false, 3355, 2},
      {",5", false, 5, 1},
      {"12.", false, 12, 0},
      {"000123", false, 123, 0},
      {"12345678901234567", false, 12345678901234567, 0},
      {"-0.0000000000000000001", true, 1, 19},
      {"0.00012345678901234567", false, 12345678901234567, 20},
  };
  for (const Case& c : cases) {
    tDecimal value;
    ASSERT_EQ(read_decimal(c.text, value), tDecimal_read::ok) << c.text;
    EXPECT_EQ(value.negative, c.negative) << c.text;
    EXPECT_EQ(value.digits, c.digits) << c.text;
    EXPECT_EQ(value.scale, c.scale) << c.text;
  }
}

// Blank text is empty, any malformed text is not_a_number, and a well-formed number that needs 18
// digits or a scale of 21 is too_many_digits. Typed trailing zeros count as digits, so "1." with
// twenty zeros overflows. In the last case a bad character outranks a long run of digits.
TEST(ReadDecimal, RefusesWhatIsNoPlainDecimal) {
  struct Case {
    const char* text;
    tDecimal_read expected;
  };
  const Case cases[] = {
      {"", tDecimal_read::empty},
      {"  \t", tDecimal_read::empty},
      {"abc", tDecimal_read::not_a_number},
      {"1.2.3", tDecimal_read::not_a_number},
      {"1,5.2", tDecimal_read::not_a_number},
      {"1e3", tDecimal_read::not_a_number},
      {"-", tDecimal_read::not_a_number},
      {".", tDecimal_read::not_a_number},
      {"--1", tDecimal_read::not_a_number},
      {"1 2", tDecimal_read::not_a_number},
      {"12%", tDecimal_read::not_a_number},
      {"inf", tDecimal_read::not_a_number},
      {"123456789012345678", tDecimal_read::too_many_digits},
      {"0.000000000000000000001", tDecimal_read::too_many_digits},
      {"1.00000000000000000000", tDecimal_read::too_many_digits},
      {"123456789012345678x", tDecimal_read::not_a_number},
  };
  for (const Case& c : cases) {
    // Starts from a value none of these reads would produce, so the check below can see whether a
    // refusal wrote to it.
    tDecimal value{true, 99, 9};
    EXPECT_EQ(read_decimal(c.text, value), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(value.digits, 99) << "a refused text leaves the value alone: " << c.text;
  }
}

// Reference value: std::from_chars rounds a decimal text to the nearest double, so a long enough
// expansion of a repeating quotient gives the expected answer independently of the code under
// test.
double nearest(const std::string& decimal) {
  double value = 0;
  std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
  return value;
}

TEST(NearestDoubleOfRatio, IsTheCorrectlyRoundedQuotient) {
  // Quotients with a finite decimal expansion: the nearest double of that text.
  EXPECT_EQ(nearest_double_of_ratio(-1645, 1000), -1.645);
  EXPECT_EQ(nearest_double_of_ratio(-1644854, 1000000), -1.644854);
  // Equal ratios written in different terms give the same double.
  EXPECT_EQ(nearest_double_of_ratio(-1645, 1000), nearest_double_of_ratio(-16450, 10000));
  EXPECT_EQ(nearest_double_of_ratio(0, 7), 0.0);
  EXPECT_EQ(nearest_double_of_ratio(123456789012345, 1), 123456789012345.0);
  // Repeating expansions.
  EXPECT_EQ(nearest_double_of_ratio(1, 3), 1.0 / 3);
  EXPECT_EQ(nearest_double_of_ratio(-25, 15), -5.0 / 3);
  EXPECT_EQ(nearest_double_of_ratio(2, 3), nearest("0.66666666666666666666666666666666666666667"));
  // Midpoints between two doubles go to the even one.
  const std::int64_t twoTo53 = std::int64_t{1} << 53;
  // 2^53 + 1 lies halfway between 2^53 and 2^53 + 2, and 2^53 + 3 halfway between 2^53 + 2 and
  // 2^53 + 4; each goes to the neighbour whose last significand bit is zero.
  EXPECT_EQ(nearest_double_of_ratio(twoTo53 + 1, 1), static_cast<double>(twoTo53));
  EXPECT_EQ(nearest_double_of_ratio(twoTo53 + 3, 1), static_cast<double>(twoTo53 + 4));
  // (2^54 + 1)/2 = 2^53 + 0.5 is not an integer and lies nearer 2^53 than 2^53 + 2.
  EXPECT_EQ(nearest_double_of_ratio(2 * twoTo53 + 1, 2), static_cast<double>(twoTo53));
  // Just beside a midpoint the side decides, however small the distance:
  // 1 + 32 / (2^58 - 1) lies about 2^-111 above the midpoint 1 + 2^-53.
  const std::int64_t d = (std::int64_t{1} << 58) - 1;
  // 32/(2^58 - 1) exceeds 2^-53 by about 2^-111, so the quotient rounds up to 1 + 2^-52, while
  // 31/(2^58 - 1) falls below the midpoint and gives 1.
  EXPECT_EQ(nearest_double_of_ratio(d + 32, d), 1 + std::ldexp(1.0, -52));
  EXPECT_EQ(nearest_double_of_ratio(d + 31, d), 1.0);
  EXPECT_EQ(nearest_double_of_ratio(-(d + 32), d), -(1 + std::ldexp(1.0, -52)));
  // 2^63 - 1 = 32·(2^58 - 1) + 31, so the quotient is 32 plus about 2^-53, far below half a unit
  // at 32.
  EXPECT_EQ(nearest_double_of_ratio(std::numeric_limits<std::int64_t>::max(), d), 32.0);
  // The same at the far end of the range: 2^119 + 2^66 + 1 over 2^119 is
  // 1 + 2^-53 + 2^-119.
  const numerics::int128 twoTo119 = static_cast<numerics::int128>(1) << 119;
  EXPECT_EQ(nearest_double_of_ratio(twoTo119 + (static_cast<numerics::int128>(1) << 66) + 1, twoTo119),
            1 + std::ldexp(1.0, -52));
  // Without the final 1 the quotient is exactly the midpoint 1 + 2^-53 and ties to the even 1.0.
  EXPECT_EQ(nearest_double_of_ratio(twoTo119 + (static_cast<numerics::int128>(1) << 66), twoTo119), 1.0);
}

TEST(NearestDoubleOfRatio, RefusesADenominatorOutsideItsRange) {
  // A zero or negative denominator is refused, as are a denominator of 2^120 and a numerator of
  // 2^126, while a denominator of 2^119 is accepted above.
  EXPECT_THROW(nearest_double_of_ratio(1, 0), std::invalid_argument);
  EXPECT_THROW(nearest_double_of_ratio(1, -3), std::invalid_argument);
  EXPECT_THROW(nearest_double_of_ratio(1, static_cast<numerics::int128>(1) << 120), std::invalid_argument);
  EXPECT_THROW(nearest_double_of_ratio(static_cast<numerics::int128>(1) << 126, 1), std::invalid_argument);
}

}  // namespace
