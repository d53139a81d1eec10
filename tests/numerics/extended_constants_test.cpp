// Every frozen constant against its source on the x87 unit: the long double
// literal it replaces, or the value the x87 library computed for it.
#include "numerics/extended_constants.h"

#include <gtest/gtest.h>

#include <cmath>

#include "numerics/random_stream.h"
#include "x87_reference.h"

namespace {

using test_support::Describe;
using test_support::SameBits;

#ifdef TESSALINE_X87_REFERENCE
TEST(ExtendedConstants, EqualTheX87ValuesBitForBit) {
  using test_support::PartsOf;
  namespace c = numerics::constants;
  const struct {
    const char* name;
    numerics::extended frozen;
    long double source;
  } cases[] = {
      {"uniform_scale", c::uniform_scale, 4.656613e-10L},
      {"ratio_bound", c::ratio_bound, std::sqrt(2.0L / std::exp(1.0L))},
      {"tolerance_5e12", c::tolerance_5e12, 5e-12L},
      {"pivot_threshold", c::pivot_threshold, 1e-12L},
      {"two_pi", c::two_pi, 6.283185307179586477L},
      {"sqrt_two_pi", c::sqrt_two_pi, 2.5066282746310005L},
      {"lanczos[0]", c::lanczos[0], 76.18009172947146L},
      {"lanczos[1]", c::lanczos[1], -86.50532032941677L},
      {"lanczos[2]", c::lanczos[2], 24.01409824083091L},
      {"lanczos[3]", c::lanczos[3], -1.231739572450155L},
      {"lanczos[4]", c::lanczos[4], 0.1208650973866179e-2L},
      {"lanczos[5]", c::lanczos[5], -0.5395239384953e-5L},
  };
  for (const auto& k : cases)
    EXPECT_TRUE(SameBits(numerics::extended_parts(k.frozen), PartsOf(k.source)))
        << k.name << ": " << Describe(numerics::extended_parts(k.frozen)) << " but the x87 value is "
        << Describe(PartsOf(k.source));
}
#endif

TEST(ExtendedConstants, TheRatioBoundIsSqrtOfTwoOverEWithTheProjectsOwnExp) {
  // sqrt(2 / e) with the correctly rounded exp gives the same bits as the
  // frozen value, so the constant is not an accident of one library.
  EXPECT_TRUE(SameBits(numerics::extended_parts(numerics::sqrt_x(2 / numerics::exp_x(1))),
                       numerics::extended_parts(numerics::constants::ratio_bound)));
  EXPECT_EQ(numerics::uniform_scale, numerics::constants::uniform_scale);
}

}  // namespace
