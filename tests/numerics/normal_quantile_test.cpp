// The normal quantile against values worked to 50 digits (each p is the
// double written, not the decimal): within one ulp, and the quick sampler
// within a few.
#include "numerics/normal_quantile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

struct Known {
  double p;
  double x;
};

// Phi^-1(p) to 50 digits, rounded to the nearest double.
constexpr Known kKnown[] = {
    {0.25, -0.6744897501960817},
    {0.02, -2.053748910631823},
    {0.09, -1.3407550336902163},
    {0.05, -1.6448536269514726},
    {0.975, 1.9599639845400538},
    {0.995, 2.5758293035489004},
    {0.5, 0.0},
    {1e-10, -6.361340902404057},
    {0.999999, 4.753424308817087},
    {0.15, -1.0364333894937896},
    {0.0001, -3.7190164854556804},
    {0.7, 0.5244005127080407},
    {0.01, -2.326347874040841},
    {0.3, -0.5244005127080408},
    {0.925, 1.4395314709384561},
};

double UlpsApart(double a, double b) {
  if (a == b) return 0;
  return std::fabs(a - b) / (std::nextafter(std::fabs(b), std::numeric_limits<double>::infinity()) - std::fabs(b));
}

TEST(NormalQuantile, WithinOneUlpOfKnownValues) {
  for (const Known& known : kKnown) {
    SCOPED_TRACE(known.p);
    EXPECT_LE(UlpsApart(numerics::normal_quantile(known.p), known.x), 1.0);
    EXPECT_LE(UlpsApart(numerics::normal_quantile_sampler(known.p), known.x), 16.0);
  }
}

// Phi(x) to 50 digits, rounded to the nearest double: both of its roads (the
// series near the mean, the continued fraction beyond -2) and the upper half.
constexpr Known kKnownCdf[] = {
    {0.15865525393145705, -1.0},    {0.0013498980316300946, -3.0},   {2.866515718791939e-07, -5.0},
    {7.619853024160525e-24, -10.0}, {0.4012936743170763, -0.25},     {0.006209665325776135, -2.5},
    {0.9331927987311419, 1.5},      {5.725571222524577e-300, -37.0},
};

TEST(NormalQuantile, DistributionFunctionWithinOneUlpOfKnownValues) {
  for (const Known& known : kKnownCdf) {
    SCOPED_TRACE(known.x);
    EXPECT_LE(UlpsApart(numerics::normal_cdf(known.x), known.p), 1.0);
  }
}

TEST(NormalQuantile, InvertsTheDistributionFunctionAndIsSymmetric) {
  // Below the median Phi(x) keeps its relative precision, so the round trip is tight.
  for (double x = -37; x <= 0.5; x += 0.37) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(numerics::normal_quantile(numerics::normal_cdf(x)), x, 1e-14 * (1 + std::fabs(x)));
  }
  // p and 1 - p both exact: the quantiles are opposite.
  for (const double p : {0.25, 0.125, 0.375, 0.0625, 0.5 - 0x1p-20}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(numerics::normal_quantile(p), -numerics::normal_quantile(1 - p));
  }
}

TEST(NormalQuantile, RefusesWhatIsNotAProbability) {
  for (const double p : {0.0, 1.0, -0.5, 2.0, std::numeric_limits<double>::quiet_NaN()})
    EXPECT_THROW(numerics::normal_quantile(p), std::domain_error) << p;
}

}  // namespace
