// SoftExtended against the x87 unit: every operation must give the
// hardware's bits, or refuse (EExtendedRange) exactly where the hardware
// leaves the normal range. TESSALINE_EXTENDED_OPERANDS sets the number of
// random operands per operation (default 300,000; the long run takes 10^8).
#include "numerics/soft_extended.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>

#include "x87_reference.h"

namespace {

using numerics::EExtendedRange;
using numerics::SoftExtended;
using numerics::tExtendedParts;
using test_support::Describe;
using test_support::SameBits;

TEST(SoftExtended, RefusesWhatTheFormatDoesNotHold) {
  const SoftExtended big = SoftExtended::from_parts(false, 16383, ~std::uint64_t{0});
  const SoftExtended tiny = SoftExtended::from_parts(false, -16382, std::uint64_t{1} << 63);
  EXPECT_THROW(big * 2, EExtendedRange);
  EXPECT_THROW(big + big, EExtendedRange);
  EXPECT_THROW(tiny / 2, EExtendedRange);
  EXPECT_THROW(tiny * tiny, EExtendedRange);
  EXPECT_THROW(SoftExtended(1) / SoftExtended(0), EExtendedRange);
  EXPECT_THROW(sqrt(SoftExtended(-2)), EExtendedRange);
  EXPECT_THROW((void)SoftExtended(std::numeric_limits<double>::infinity()), EExtendedRange);
  EXPECT_THROW((void)SoftExtended(std::numeric_limits<double>::quiet_NaN()), EExtendedRange);
  EXPECT_THROW((void)static_cast<double>(big), EExtendedRange);
  EXPECT_THROW(SoftExtended::from_parts(false, 0, 1), EExtendedRange);  // not normalised
  // What stays inside is exact: the smallest normal value survives.
  EXPECT_EQ(tiny * 1, tiny);
  EXPECT_EQ(sqrt(SoftExtended(-0.0)).negative(), true);
}

TEST(SoftExtended, ZerosKeepTheirSignsAsTheHardwareDoes) {
  const SoftExtended plus(0.0), minus(-0.0);
  EXPECT_FALSE((plus + minus).negative());
  EXPECT_TRUE((minus + minus).negative());
  EXPECT_FALSE((SoftExtended(3) - SoftExtended(3)).negative());
  EXPECT_TRUE((minus * 5).negative());
  EXPECT_TRUE((SoftExtended(-1) / SoftExtended(1e300) / SoftExtended(1e300) * 0).negative());
  EXPECT_EQ(plus, minus);
  EXPECT_TRUE(std::signbit(static_cast<double>(minus)));
  EXPECT_TRUE(nearbyint(SoftExtended(-0.25)).negative());
}

TEST(SoftExtended, RoundsToIntegersTiesToEven) {
  const double cases[][3] = {
      // value, nearbyint, floor
      {0.5, 0, 0},
      {1.5, 2, 1},
      {2.5, 2, 2},
      {-2.5, -2, -3},
      {-0.5, -0.0, -1},
      {3.7, 4, 3},
      {-3.2, -3, -4},
      {1e19, 1e19, 1e19},
      {4503599627370497.0, 4503599627370497.0, 4503599627370497.0},
      {0.49999999999999994, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<double>(nearbyint(SoftExtended(c[0]))), c[1]) << c[0];
    EXPECT_EQ(static_cast<double>(floor(SoftExtended(c[0]))), c[2]) << c[0];
  }
}

#ifdef TESSALINE_X87_REFERENCE

using test_support::HardwareFromParts;
using test_support::PartsOf;
using test_support::Representable;

tExtendedParts PartsOf(const SoftExtended& x) { return {x.negative(), x.exponent(), x.significand()}; }
SoftExtended Soft(long double x) {
  const tExtendedParts p = PartsOf(x);
  return SoftExtended::from_parts(p.negative, p.exponent, p.significand);
}

// Operands that reach the cases where rounding is hard: random bits over a
// wide range of exponents, significands with long runs of ones or zeros,
// pairs that cancel, and pairs whose exact sum, product or quotient falls on
// or next to a rounding tie.
class Operands {
 public:
  explicit Operands(std::uint64_t seed) : random_(seed) {}

  std::uint64_t bits() { return random_(); }

  std::uint64_t significand() {
    switch (random_() % 8) {
      case 0:
        return ~std::uint64_t{0} << (random_() % 64);  // ones, then zeros
      case 1:
        return (std::uint64_t{1} << 63) | (random_() >> (1 + random_() % 63));  // leading zeros after the one
      case 2:
        return (std::uint64_t{1} << 63) | (std::uint64_t{1} << (random_() % 63));
      case 3:
        return ~std::uint64_t{0} >> 1 | (std::uint64_t{1} << 63);
      default:
        return random_() | (std::uint64_t{1} << 63);
    }
  }

  long double value(int exponentSpread = 80) {
    const int exponent = static_cast<int>(random_() % (2 * exponentSpread + 1)) - exponentSpread;
    return HardwareFromParts(random_() & 1, exponent, significand());
  }

  // A partner for a: equal but for its last bits (cancellation), a tie
  // (half an ulp of a, shifted so that the sum lands on the boundary), a
  // tiny or huge one, or unrelated.
  long double partner(long double a) {
    const tExtendedParts p = PartsOf(a);
    switch (random_() % 6) {
      case 0: {  // cancellation: same exponent, a few bits apart
        const std::uint64_t s = p.significand ^ (random_() & 0xffff);
        return HardwareFromParts(!p.negative, p.exponent, s | (std::uint64_t{1} << 63));
      }
      case 1: {  // the sum is exactly a tie of a's precision
        const int shift = 64 + static_cast<int>(random_() % 3);
        return HardwareFromParts(random_() & 1, p.exponent - shift, std::uint64_t{1} << 63);
      }
      case 2:  // a few ulps beside a tie
        return HardwareFromParts(random_() & 1, p.exponent - 64, (std::uint64_t{1} << 63) | (random_() % 4));
      case 3:  // far below or above
        return HardwareFromParts(random_() & 1, p.exponent + static_cast<int>(random_() % 300) - 150, significand());
      case 4:  // a short significand: products and quotients near ties
        return HardwareFromParts(random_() & 1, static_cast<int>(random_() % 40) - 20,
                                 (random_() | (std::uint64_t{1} << 63)) & (~std::uint64_t{0} << (random_() % 60)));
      default:
        return value();
    }
  }

 private:
  std::mt19937_64 random_;
};

// Checks one result: the soft result's bits equal the hardware's, or the
// soft operation refused a result that the hardware made subnormal or
// infinite (or NaN).
::testing::AssertionResult SameAsHardware(long double hardware, const std::function<SoftExtended()>& soft,
                                          const char* operation, long double a, long double b) {
  if (!Representable(hardware)) {
    try {
      (void)soft();
    } catch (const EExtendedRange&) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << operation << " of " << Describe(PartsOf(a)) << ", " << Describe(PartsOf(b))
                                         << ": no refusal of a result outside the normal range";
  }
  const SoftExtended r = soft();
  if (SameBits(PartsOf(r), PartsOf(hardware))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << operation << " of " << Describe(PartsOf(a)) << ", " << Describe(PartsOf(b))
                                       << ": " << Describe(PartsOf(r)) << " instead of " << Describe(PartsOf(hardware));
}

long long Count() { return test_support::OperandCount("TESSALINE_EXTENDED_OPERANDS", 300000); }

// The same test for each binary operation: random pairs, their partners,
// and every failure counted (the first few shown).
void CompareBinary(const char* name, long double (*hardware)(long double, long double),
                   SoftExtended (*soft)(const SoftExtended&, const SoftExtended&), std::uint64_t seed) {
  Operands operands(seed);
  long long failures = 0;
  const long long count = Count();
  for (long long i = 0; i < count; ++i) {
    const long double a = operands.value();
    const long double b = (i & 1) ? operands.partner(a) : operands.value();
    if (b == 0 && std::string(name) == "/") continue;
    const auto result = SameAsHardware(
        hardware(a, b), [&] { return soft(Soft(a), Soft(b)); }, name, a, b);
    if (!result && ++failures <= 5) ADD_FAILURE() << result.message();
  }
  EXPECT_EQ(failures, 0) << name << " over " << count << " operand pairs";
}

// Kept out of line so that each operation is the x87 instruction itself.
[[gnu::noinline]] long double HardwareAdd(long double a, long double b) { return a + b; }
[[gnu::noinline]] long double HardwareSubtract(long double a, long double b) { return a - b; }
[[gnu::noinline]] long double HardwareMultiply(long double a, long double b) { return a * b; }
[[gnu::noinline]] long double HardwareDivide(long double a, long double b) { return a / b; }

TEST(SoftExtendedAgainstX87, Addition) {
  CompareBinary(
      "+", HardwareAdd, [](const SoftExtended& a, const SoftExtended& b) { return a + b; }, 1);
}
TEST(SoftExtendedAgainstX87, Subtraction) {
  CompareBinary(
      "-", HardwareSubtract, [](const SoftExtended& a, const SoftExtended& b) { return a - b; }, 2);
}
TEST(SoftExtendedAgainstX87, Multiplication) {
  CompareBinary(
      "*", HardwareMultiply, [](const SoftExtended& a, const SoftExtended& b) { return a * b; }, 3);
}
TEST(SoftExtendedAgainstX87, Division) {
  CompareBinary(
      "/", HardwareDivide, [](const SoftExtended& a, const SoftExtended& b) { return a / b; }, 4);
}

TEST(SoftExtendedAgainstX87, ResultsAtTheEndsOfTheRangeAreExactOrRefused) {
  Operands operands(5);
  long long failures = 0;
  for (long long i = 0; i < Count() / 4; ++i) {
    const long double a =
        HardwareFromParts(operands.bits() & 1, 16383 - static_cast<int>(operands.bits() % 8), operands.significand());
    const long double b =
        HardwareFromParts(operands.bits() & 1, static_cast<int>(operands.bits() % 16) - 8, operands.significand());
    const long double c =
        HardwareFromParts(operands.bits() & 1, -16382 + static_cast<int>(operands.bits() % 8), operands.significand());
    const SoftExtended sa = Soft(a), sb = Soft(b), sc = Soft(c);
    for (const auto& result : {SameAsHardware(
                                   HardwareMultiply(a, b), [&] { return sa * sb; }, "*", a, b),
                               SameAsHardware(
                                   HardwareAdd(a, a), [&] { return sa + sa; }, "+", a, a),
                               SameAsHardware(
                                   HardwareDivide(c, b), [&] { return sc / sb; }, "/", c, b),
                               SameAsHardware(
                                   HardwareMultiply(c, b), [&] { return sc * sb; }, "*", c, b)})
      if (!result && ++failures <= 5) ADD_FAILURE() << result.message();
  }
  EXPECT_EQ(failures, 0);
}

TEST(SoftExtendedAgainstX87, SquareRoot) {
  Operands operands(6);
  long long failures = 0;
  const long long count = Count();
  for (long long i = 0; i < count; ++i) {
    long double a = std::fabs(operands.value(16000));
    if (i % 3 == 0) {
      // Exact squares and their neighbours: the result is exact or just beside a whole significand.
      const long double root = HardwareFromParts(false, static_cast<int>(operands.bits() % 200) - 100,
                                                 operands.significand() & (~std::uint64_t{0} << 32));
      a = root * root;
      if (i % 2) a = HardwareFromParts(false, PartsOf(a).exponent, PartsOf(a).significand + (operands.bits() % 3) - 1);
    }
    const long double hardware = std::sqrt(a);
    const auto result = SameAsHardware(
        hardware, [&] { return sqrt(Soft(a)); }, "sqrt", a, a);
    if (!result && ++failures <= 5) ADD_FAILURE() << result.message();
  }
  EXPECT_EQ(failures, 0);
}

TEST(SoftExtendedAgainstX87, ConversionsFromIntegersAndDoublesAreExact) {
  Operands operands(7);
  long long failures = 0;
  const long long count = Count();
  const long long edges[] = {0,
                             1,
                             -1,
                             std::numeric_limits<long long>::max(),
                             std::numeric_limits<long long>::min(),
                             (1LL << 53) + 1,
                             -((1LL << 62) + 3)};
  for (const long long n : edges)
    EXPECT_TRUE(SameBits(PartsOf(SoftExtended(n)), PartsOf(static_cast<long double>(n)))) << n;
  const unsigned long long u = ~0ULL;
  EXPECT_TRUE(SameBits(PartsOf(SoftExtended(u)), PartsOf(static_cast<long double>(u))));
  for (long long i = 0; i < count; ++i) {
    const long long n = static_cast<long long>(operands.bits()) >> (operands.bits() % 64);
    if (!SameBits(PartsOf(SoftExtended(n)), PartsOf(static_cast<long double>(n))) && ++failures <= 5)
      ADD_FAILURE() << "from " << n;
    // Any finite double, subnormal ones and both zeros included.
    double d;
    do {
      const std::uint64_t bits = operands.bits();
      std::memcpy(&d, &bits, sizeof d);
    } while (!std::isfinite(d));
    if (!SameBits(PartsOf(SoftExtended(d)), PartsOf(static_cast<long double>(d))) && ++failures <= 5)
      ADD_FAILURE() << "from " << d;
  }
  EXPECT_EQ(failures, 0);
}

TEST(SoftExtendedAgainstX87, ConversionToDoubleRoundsAsTheHardwareStores) {
  Operands operands(8);
  long long failures = 0;
  const long long count = Count();
  for (long long i = 0; i < count; ++i) {
    std::uint64_t significand = operands.significand();
    if (i % 4 == 0) significand = (significand & ~std::uint64_t{0x7ff}) | 0x400 | (operands.bits() % 2);  // ties
    // Over the whole double range, subnormal results included.
    const int exponent = static_cast<int>(operands.bits() % 2160) - 1100;
    const long double x = HardwareFromParts(operands.bits() & 1, exponent, significand);
    const double hardware = static_cast<double>(x);
    if (!std::isfinite(hardware)) {
      EXPECT_THROW((void)static_cast<double>(Soft(x)), EExtendedRange);
      continue;
    }
    const double soft = static_cast<double>(Soft(x));
    if (std::memcmp(&soft, &hardware, sizeof soft) != 0 && ++failures <= 5)
      ADD_FAILURE() << Describe(PartsOf(x)) << ": " << soft << " instead of " << hardware;
  }
  EXPECT_EQ(failures, 0);
}

TEST(SoftExtendedAgainstX87, ComparisonsOrderAsTheHardwareDoes) {
  Operands operands(9);
  long long failures = 0;
  for (long long i = 0; i < Count(); ++i) {
    const long double a = operands.value(3);
    const long double b = (i % 3 == 0) ? a : (i % 3 == 1 ? -a : operands.partner(a));
    const SoftExtended sa = Soft(a), sb = Soft(b);
    const bool same = (sa < sb) == (a < b) && (sa <= sb) == (a <= b) && (sa > sb) == (a > b) &&
                      (sa >= sb) == (a >= b) && (sa == sb) == (a == b) && (sa != sb) == (a != b);
    if (!same && ++failures <= 5) ADD_FAILURE() << Describe(PartsOf(a)) << " against " << Describe(PartsOf(b));
  }
  EXPECT_EQ(failures, 0);
}

TEST(SoftExtendedAgainstX87, IntegerRoundingMatchesTheHardware) {
  Operands operands(10);
  long long failures = 0;
  for (long long i = 0; i < Count(); ++i) {
    long double a = operands.value(70);
    if (i % 2) a = std::nearbyint(a * 2) / 2;  // halves: the ties
    const bool same = SameBits(PartsOf(nearbyint(Soft(a))), PartsOf(std::nearbyint(a))) &&
                      SameBits(PartsOf(floor(Soft(a))), PartsOf(std::floor(a)));
    if (!same && ++failures <= 5) ADD_FAILURE() << Describe(PartsOf(a));
  }
  EXPECT_EQ(failures, 0);
}

#endif  // TESSALINE_X87_REFERENCE

}  // namespace
