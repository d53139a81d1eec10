// log_x and exp_x against MPFR, which rounds ln and exp correctly to any
// precision: at 64 bits, to nearest, they must agree on every value.
// TESSALINE_MATH_OPERANDS sets the number of random arguments of each
// (default 100,000; the long run takes 10^7).
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cstdint>
#include <random>

#include "numerics/extended.h"
#include "numerics/random_stream.h"
#include "x87_reference.h"

namespace {

using numerics::extended;
using numerics::extended_from_parts;
using numerics::extended_parts;
using numerics::tExtendedParts;
using test_support::Describe;
using test_support::SameBits;

// An MPFR number of 64 bits holding an extended value, and back.
class Oracle {
 public:
  Oracle() {
    mpfr_init2(x_, 64);
    mpfr_init2(y_, 64);
    mpfr_init2(scaled_, 64);
  }
  ~Oracle() {
    mpfr_clear(x_);
    mpfr_clear(y_);
    mpfr_clear(scaled_);
  }
  Oracle(const Oracle&) = delete;
  Oracle& operator=(const Oracle&) = delete;

  tExtendedParts log(const tExtendedParts& a) { return apply(a, mpfr_log); }
  tExtendedParts exp(const tExtendedParts& a) { return apply(a, mpfr_exp); }

 private:
  tExtendedParts apply(const tExtendedParts& a, int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)) {
    mpfr_set_uj_2exp(x_, a.significand, a.exponent - 63, MPFR_RNDN);
    if (a.negative) mpfr_neg(x_, x_, MPFR_RNDN);
    f(y_, x_, MPFR_RNDN);
    tExtendedParts r;
    if (mpfr_zero_p(y_)) return r;
    r.negative = mpfr_sgn(y_) < 0;
    const long e = mpfr_get_exp(y_);  // y = 0.1... * 2^e
    mpfr_mul_2si(scaled_, y_, 64 - e, MPFR_RNDN);
    mpfr_abs(scaled_, scaled_, MPFR_RNDN);
    r.significand = mpfr_get_uj(scaled_, MPFR_RNDN);
    r.exponent = static_cast<int>(e - 1);
    return r;
  }
  mpfr_t x_, y_, scaled_;
};

long long Count() { return test_support::OperandCount("TESSALINE_MATH_OPERANDS", 100000); }

tExtendedParts Parts(bool negative, int exponent, std::uint64_t significand) {
  return {negative, exponent, significand};
}

::testing::AssertionResult SameAsOracle(const char* name, const tExtendedParts& argument, const tExtendedParts& mine,
                                        const tExtendedParts& oracle) {
  if (SameBits(mine, oracle)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << name << " of " << Describe(argument) << ": " << Describe(mine)
                                       << " instead of " << Describe(oracle);
}

// The arguments of the logarithm that matter: the generator's uniforms
// (every logarithm the engines take), values just beside 1, powers of two
// and their neighbours, and random values over the whole range.
TEST(ExtendedMath, LogarithmIsCorrectlyRoundedEverywhere) {
  Oracle oracle;
  std::mt19937_64 random(11);
  long long failures = 0;
  auto check = [&](const tExtendedParts& a) {
    const auto result = SameAsOracle(
        "log", a, extended_parts(numerics::log_x(extended_from_parts(a.negative, a.exponent, a.significand))),
        oracle.log(a));
    if (!result && ++failures <= 5) ADD_FAILURE() << result.message();
  };
  const std::uint64_t one = std::uint64_t{1} << 63;
  for (std::uint64_t d = 1; d < 2000; ++d) {
    check(Parts(false, 0, one + d));                     // 1 + d 2^-63
    check(Parts(false, -1, ~std::uint64_t{0} - d + 1));  // 1 - d 2^-64
  }
  for (int e = -16382; e <= 16383; e += 7) {
    check(Parts(false, e, one));
    check(Parts(false, e, one + 1));
    check(Parts(false, e, ~std::uint64_t{0}));
  }
  numerics::RandomStream stream;
  const long long count = Count();
  for (long long i = 0; i < count; ++i) {
    check(extended_parts(numerics::RandomStream::uniform(stream.next())));
    const int e = (i & 1) ? static_cast<int>(random() % 32766) - 16382 : static_cast<int>(random() % 200) - 100;
    check(Parts(false, e, random() | one));
  }
  EXPECT_EQ(failures, 0) << "over " << 2 * count << " random arguments";
  EXPECT_EQ(numerics::log_x(1), 0);
}

TEST(ExtendedMath, ExponentialIsCorrectlyRoundedEverywhere) {
  Oracle oracle;
  std::mt19937_64 random(12);
  long long failures = 0;
  auto check = [&](const tExtendedParts& a) {
    const extended x = extended_from_parts(a.negative, a.exponent, a.significand);
    const tExtendedParts expected = oracle.exp(a);
    // Below the normal range exp_x gives +0.
    if (expected.exponent > 16383) {
      EXPECT_THROW(numerics::exp_x(x), numerics::EExtendedRange);
      return;
    }
    const tExtendedParts wanted = expected.exponent < -16382 ? tExtendedParts{} : expected;
    const auto result = SameAsOracle("exp", a, extended_parts(numerics::exp_x(x)), wanted);
    if (!result && ++failures <= 5) ADD_FAILURE() << result.message();
  };
  const std::uint64_t one = std::uint64_t{1} << 63;
  // Tiny arguments, where e^x is next to 1, and those that give 1 exactly.
  for (int e = -80; e <= -50; ++e) {
    check(Parts(false, e, one));
    check(Parts(true, e, one));
    check(Parts(false, e, ~std::uint64_t{0}));
    check(Parts(true, e, ~std::uint64_t{0}));
  }
  // Near the ends of the range: overflow from about 11356.52, below the
  // normal range from about -11355.14.
  for (int i = 0; i < 2000; ++i) {
    check(Parts(true, 13, 0xb16c8f5c28f5c000ULL - (1ULL << 43) + (random() >> 20)));
    check(Parts(false, 13, 0xb172147ae147b000ULL - (1ULL << 43) + (random() >> 20)));
  }
  const long long count = Count();
  for (long long i = 0; i < count; ++i) {
    const int e = (i & 1) ? static_cast<int>(random() % 14) : static_cast<int>(random() % 80) - 66;
    check(Parts(random() & 1, e, random() | one));
  }
  EXPECT_EQ(failures, 0) << "over " << count << " random arguments";
  EXPECT_EQ(numerics::exp_x(0), 1);
  EXPECT_THROW(numerics::exp_x(11357), numerics::EExtendedRange);
  EXPECT_EQ(numerics::exp_x(-11400), 0);
  EXPECT_THROW(numerics::log_x(0), numerics::EExtendedRange);
  EXPECT_THROW(numerics::log_x(-1), numerics::EExtendedRange);
}

}  // namespace
