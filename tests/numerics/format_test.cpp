/*
 * Checks the numerics text formatters against expected strings and against std::to_chars. Fixed,
 * integer and %g-style output is checked for width padding, decimal separator, the sign of values
 * that round to zero, inf and nan, and ties rounded on the exact binary value. With the x87
 * reference enabled, random extended values are formatted and compared with to_chars of the
 * hardware long double. format_shortest and format_shortest_fixed are compared with
 * to_chars(double) on chosen and random doubles. The comparison loops count every mismatch but
 * report only the first five.
 */
#include "numerics/format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "x87_reference.h"

namespace {

using numerics::format_fixed;
using numerics::format_general;
using numerics::format_int;

// One row of the table: the value, the minimum width, the digits after the separator, the
// separator character and the exact text expected.
struct FixedCase {
  double value;
  int width;
  int precision;
  char separator;
  const char* expected;
};

TEST(FormatFixed, MatchesPrintfWithExplicitSeparator) {
  // Width is only a minimum: {-15.2, 2, 9} needs 13 characters and is never cut, while {100.0, 10,
  // 4} is padded on the left to ten.
  const FixedCase cases[] = {
      {0.5, 6, 3, '.', " 0.500"},          {-0.25, 6, 3, '.', "-0.250"},    {1.0, 5, 3, ',', "1,000"},
      {100.0, 10, 4, '.', "  100.0000"},   {0.0, 10, 4, '.', "    0.0000"}, {12.3457, 10, 4, ',', "   12,3457"},
      {-15.2, 2, 9, '.', "-15.200000000"}, {0.0, 2, 3, '.', "0.000"},       {2.5, 3, 3, '.', "2.500"},
      {-3.0, 3, 3, ',', "-3,000"},         {0.0005, 5, 3, '.', "0.001"},    {1234567.0, 3, 1, '.', "1234567.0"},
  };
  // The expected text is streamed as context so a failing row can be identified.
  for (const auto& c : cases)
    EXPECT_EQ(format_fixed(c.value, c.width, c.precision, c.separator), c.expected) << c.expected;
}

// format_int pads on the left: 5 at width 4 becomes three spaces and "5", and 100 at width 2 keeps
// all three digits.
TEST(FormatInt, PadsToWidthAndNeverTruncates) {
  EXPECT_EQ(format_int(5, 4), "   5");
  EXPECT_EQ(format_int(3, 2), " 3");
  EXPECT_EQ(format_int(100, 2), "100");
  EXPECT_EQ(format_int(-7), "-7");
}

// Arguments are value, width, significant digits and an optional separator; 1234567 has exponent
// 6, which is not below six digits, so it switches to "1.23457e+06" as %g does.
TEST(FormatGeneral, SixSignificantDigitsLikePercentG) {
  EXPECT_EQ(format_general(5, 1, 6), "5");
  EXPECT_EQ(format_general(5.5, 1, 6, ','), "5,5");
  EXPECT_EQ(format_general(1234567, 1, 6), "1.23457e+06");
  EXPECT_EQ(format_general(0, 1, 6), "0");
}

// The sign survives rounding: -0.0001 to three decimals prints "-0.000", and negative zero prints
// "-0.0" padded to six.
TEST(FormatFixed, NegativeValuesKeepTheirSignWhenTheyRoundToZero) {
  EXPECT_EQ(format_fixed(-0.0001, 0, 3), "-0.000");
  EXPECT_EQ(format_fixed(-0.0, 6, 1), "  -0.0");
  EXPECT_EQ(format_fixed(std::numeric_limits<double>::infinity(), 5, 3), "  inf");
  EXPECT_EQ(format_general(std::numeric_limits<double>::quiet_NaN(), 0, 3), "nan");
}

TEST(FormatFixed, TiesAreRoundedToEvenOnTheExactValue) {
  // 0.125 and 0.375 are exact binary values, so these are true ties; 0.15
  // is not (its double is below 0.15), so it rounds down.
  EXPECT_EQ(format_fixed(0.125, 0, 2), "0.12");
  EXPECT_EQ(format_fixed(0.375, 0, 2), "0.38");
  // 2.5 to no decimals is an exact tie, so the even neighbour 2 wins.
  EXPECT_EQ(format_fixed(2.5, 0, 0), "2");
  EXPECT_EQ(format_fixed(0.15, 0, 1), "0.1");
  // A carry through every digit lengthens the text: 9.9996 to three decimals becomes "10.000".
  EXPECT_EQ(format_fixed(9.9996, 0, 3), "10.000");
  // 9.9999996 at six significant digits rounds to 10.0000, and %g then drops the trailing zeros
  // and the point, leaving "10".
  EXPECT_EQ(format_general(9.9999996, 0, 6), "10");
  // The rounded 0.0001 has exponent -4, which is not below -4, so it stays in fixed notation.
  EXPECT_EQ(format_general(0.000099999996, 0, 6), "0.0001");
}

#ifdef TESSALINE_X87_REFERENCE
// Random extended values over a wide range, with their to_chars text (the
// x87 long double's, from the standard library) as the reference.
class ToCharsComparison : public ::testing::Test {
 protected:
  long double Value() {
    // Exponents from -130 to 129, so fixed text stays within the buffer.
    const int exponent = static_cast<int>(random_() % 260) - 130;
    // Setting the top bit keeps the significand normalised.
    std::uint64_t significand = random_() | (std::uint64_t{1} << 63);
    // Short significands: values such as 0.125 whose decimals end early, ties.
    if (random_() % 3 == 0) significand &= ~std::uint64_t{0} << (40 + random_() % 24);
    return test_support::HardwareFromParts(random_() & 1, exponent, significand);
  }
  // Precisions from 0 to 24 digits.
  int Precision() { return static_cast<int>(random_() % 25); }
  std::mt19937_64 random_{21};
  // The number of random values is read by OperandCount from the named setting, 100000 by default.
  long long count_ = test_support::OperandCount("TESSALINE_FORMAT_OPERANDS", 100000);
};

TEST_F(ToCharsComparison, FixedAndGeneralGiveTheTextsOfToChars) {
  long long failures = 0;
  for (long long i = 0; i < count_; ++i) {
    const long double x = Value();
    const int precision = Precision();
    // 600 bytes leaves ample room for the 39 integer digits of 2^129 plus 24 decimals.
    char buffer[600];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, precision).ptr;
    const std::string fixed(buffer, end);
    end = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, precision).ptr;
    const std::string general(buffer, end);
    // The project's extended value is built from the same bits, so both formatters see one value;
    // width 0 gives unpadded text to match to_chars.
    const numerics::extended e = test_support::ToExtended(x);
    // Because of the &&, the counter only moves on a mismatch, and only the first five mismatches
    // are printed.
    if (format_fixed(e, 0, precision) != fixed && ++failures <= 5)
      ADD_FAILURE() << format_fixed(e, 0, precision) << " instead of " << fixed;
    if (format_general(e, 0, precision) != general && ++failures <= 5)
      ADD_FAILURE() << format_general(e, 0, precision) << " instead of " << general << " (%." << precision << "g)";
  }
  EXPECT_EQ(failures, 0) << "over " << count_ << " values";
}
#endif

// The shortest texts of doubles against std::to_chars(double), which the
// CSV and JSON outputs have always used: any finite double (subnormals
// too), decimal fractions such as percentages, and whole numbers about 2^53
// to 10^23 where fixed notation shows the exact value.
TEST(FormatShortest, GivesTheTextsOfToChars) {
  std::mt19937_64 random(22);
  // Each loop pass checks four values, so a quarter of the count keeps the total at the configured
  // number.
  const long long count = test_support::OperandCount("TESSALINE_FORMAT_OPERANDS", 100000) / 4;
  long long failures = 0;
  auto check = [&](double d) {
    char buffer[400];
    // to_chars with no format gives the shortest text that reads back as d; with
    // chars_format::fixed it gives the shortest fixed-notation text.
    auto end = std::to_chars(buffer, buffer + sizeof buffer, d).ptr;
    const std::string plain(buffer, end);
    end = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed).ptr;
    const std::string fixed(buffer, end);
    if (numerics::format_shortest(d) != plain && ++failures <= 5)
      ADD_FAILURE() << numerics::format_shortest(d) << " instead of " << plain;
    if (numerics::format_shortest_fixed(d) != fixed && ++failures <= 5)
      ADD_FAILURE() << numerics::format_shortest_fixed(d) << " instead of " << fixed;
  };
  // Edge values: both zeros, 9007199254740993.0 (2^53 + 1, which is not representable and becomes
  // 2^53), the smallest subnormal, the largest double and the smallest normal double.
  for (const double d : {0.0,
                         -0.0,
                         1.0,
                         0.1,
                         1e22,
                         1e23,
                         9007199254740993.0,
                         123456789012345680000.0,
                         5e-324,
                         std::numeric_limits<double>::max(),
                         std::numeric_limits<double>::min(),
                         100.0,
                         1e-5,
                         1e-4,
                         12.34,
                         0.3,
                         2.0 / 3,
                         1e15,
                         1e16,
                         1e17})
    check(d);
  for (long long i = 0; i < count; ++i) {
    double d;
    // Random bit patterns are redrawn until finite, which rejects the infinities and NaNs.
    do {
      const std::uint64_t bits = random();
      std::memcpy(&d, &bits, sizeof d);
    } while (!std::isfinite(d));
    check(d);
    // A quotient of integers times 100, giving percentage-like decimal fractions.
    check(static_cast<double>(random() % 100000000) / static_cast<double>(1 + random() % 100000) * 100);
    // Integers of up to 64 bits times 10^0 to 10^11, reaching the large whole numbers that fixed
    // notation prints exactly.
    check(static_cast<double>(random() >> (random() % 64)) * std::pow(10.0, static_cast<int>(random() % 12)));
    // A 53-bit integer scaled by 2^-100 to 2^39.
    check(std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 140) - 100));
  }
  EXPECT_EQ(failures, 0) << "over " << 4 * count << " values";
}

}  // namespace
