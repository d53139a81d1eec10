/*
 * Tests the continuous-distribution base class and its normal subclass: parameter checks that
 * raise EArgumentError with the violated limit as the message, plus density, cdf, quantile,
 * interval probability and random deviates. Two small subclasses probe the base defaults. The
 * exponential supplies cdf and density, so the base quantile search and inversion are used. The
 * unit uniform supplies only interval_probability, so the base cdf is built from it.
 * set_parameters resets the support to ±2147483647, so each subclass narrows it afterwards, and
 * the random tests reseed the shared generator state uniform_seed1 and uniform_seed2 to replay
 * draws.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "numerics/distrib.h"

namespace {

using namespace numerics;

#ifdef TESSALINE_HARDWARE_EXTENDED
// Only the hardware type has a NaN; the software type refuses one.
constexpr extended nan_value = std::numeric_limits<extended>::quiet_NaN();
#endif

// Runs the call and returns the what() text of an EArgumentError, or nullopt if nothing was
// raised, so a raise with an empty message ("") is told apart from no raise; other exception types
// pass through.
std::optional<std::string> raised_message(const std::function<void()>& call) {
  try {
    call();
  } catch (const EArgumentError& error) {
    return std::string(error.what());
  }
  return std::nullopt;
}

// Reseeding with the default seeds restarts the shared generator, so a draw made after one seed()
// is repeated after the next.
void seed() { reseed_uniform_random(); }

// Exponential with rate `rate` on [0, unbounded]: supplies cdf and density but
// no draw of its own, so random_deviate is the base class's inversion.
class tExponential_distribution final : public tContinuous_distribution {
 public:
  // Entries of parameters are {value, integer_valued, lower, upper}. The rate's lower limit 0 is
  // exclusive, so set_parameters raises for a rate of 0 or below.
  explicit tExponential_distribution(extended rate) {
    parameter_count = 1;
    parameters[1] = {rate, false, 0, unbounded};
    set_parameters(rate, 0, 0);
  }

  bool set_parameters(extended p1, extended p2, extended p3) override {
    // The base call validates, stores the three values and resets the support to ±2147483647, so
    // support_low is narrowed only after it; rate is not copied if the base call raised.
    const bool result = tContinuous_distribution::set_parameters(p1, p2, p3);
    rate = p1;
    support_low = 0;
    return result;
  }
  // rate·e^(-rate·x) inside the support, so rate 2 gives 2 at x = 0; 0 outside.
  extended density(extended x) const override { return in_support(x) ? rate * exp_x(-rate * x) : 0; }
  extended cdf(extended x) const override {
    // Outside [0, unbounded] the base class's cdf gives the value.
    if (!in_support(x)) return tContinuous_distribution::cdf(x);
    return 1 - exp_x(-rate * x);
  }
  // variance_known lets a test switch the variance off without a separate class.
  bool has_variance() const override { return variance_known; }
  extended mean() const override { return 1 / rate; }
  extended variance() const override { return 1 / (rate * rate); }

  extended rate = 0;
  bool variance_known = true;
};

// Uniform on [0, 1] through interval_probability alone: exercises the base
// cdf, and a quantile search without a density (bisection only).
class tUnit_uniform_distribution final : public tContinuous_distribution {
 public:
  tUnit_uniform_distribution() {
    // Parameters are set first because set_parameters resets the support that the next two lines
    // narrow to [0, 1].
    set_parameters(0, 0, 0);
    support_low = 0;
    support_high = 1;
  }

  // Clamps both ends onto [0, 1] and returns the length, or 0 when nothing is left: (-1, 0.25)
  // gives 0.25 and (3, 4) gives 0.
  extended interval_probability(extended a, extended b) const override {
    if (a < support_low) a = support_low;
    if (b > support_high) b = support_high;
    return b > a ? b - a : 0;
  }
  extended mean() const override { return 0.5; }
  extended variance() const override { return 1.0 / 12; }
};

TEST(NormalDistribution, ConstructionSetsParametersSupportAndFields) {
  const tNormal_distribution normal(0, 1);
  EXPECT_EQ(normal.parameter_count, 2);
  EXPECT_EQ(normal.parameters[1].value, 0);
  EXPECT_EQ(normal.parameters[1].lower_limit, -2147483647);
  EXPECT_EQ(normal.parameters[1].upper_limit, 2147483647);
  EXPECT_FALSE(normal.parameters[1].integer_valued);
  EXPECT_EQ(normal.parameters[2].value, 1);
  EXPECT_EQ(normal.parameters[2].lower_limit, 0);
  EXPECT_EQ(normal.parameters[2].upper_limit, 2147483647);
  EXPECT_EQ(normal.parameters[3].value, 0);
  EXPECT_EQ(normal.support_low, -2147483647);
  EXPECT_EQ(normal.support_high, 2147483647);
  EXPECT_EQ(normal.mu, 0);
  EXPECT_EQ(normal.sigma_squared, 1);
  EXPECT_EQ(normal.sigma, 1);
  EXPECT_NEAR(static_cast<double>(normal.log_density_offset), -0.918938533204672742, 1e-15);
  EXPECT_NEAR(static_cast<double>(normal.ratio_bound), 0.8577638850, 1e-10);
  EXPECT_TRUE(normal.has_mean());
  EXPECT_TRUE(normal.has_variance());
  EXPECT_EQ(normal.mean(), 0);
  EXPECT_EQ(normal.variance(), 1);

  // The variance's limits are 0 and 2147483647, and sigma is its square root, so variance 4 gives
  // sigma 2.
  const tNormal_distribution scaled(10, 4);
  EXPECT_EQ(scaled.std_deviation(), 2);
  EXPECT_EQ(scaled.sigma, 2);
}

// Both limits are exclusive; the message is the limit that was violated.
TEST(NormalDistribution, ConstructionRefusesParametersOutsideTheirLimits) {
  struct Case {
    extended mean, variance;
    const char* message;
  };
  // A variance of 0 meets the exclusive lower limit and raises "0". A NaN compares false against
  // both limits and is reported with the upper limit.
  const Case cases[] = {
      {0, 0, "0"},
      {0, -1, "0"},
      {0, 2147483647, "2147483647"},
      {2147483647, 1, "2147483647"},
      {-2147483647, 1, "-2147483647"},
#ifdef TESSALINE_HARDWARE_EXTENDED
      {nan_value, 1, "2147483647"},
#endif
#ifdef TESSALINE_HARDWARE_EXTENDED
      {0, nan_value, "2147483647"},
#endif
      {2147483647, 0, "2147483647"},  // the mean is checked first
  };
  for (const auto& c : cases)
    EXPECT_EQ(raised_message([&] { tNormal_distribution normal(c.mean, c.variance); }), c.message)
        << static_cast<double>(c.mean) << ", " << static_cast<double>(c.variance);
  // Values one inside each limit are accepted.
  EXPECT_EQ(raised_message([] { tNormal_distribution normal(-2147483646, 2147483646); }), std::nullopt);
}

TEST(NormalDistribution, FailedSetParametersKeepsTheFields) {
  tNormal_distribution normal(1, 4);
  const extended offset = normal.log_density_offset;
  // A refused variance raises before any field changes, so mu, sigma_squared, sigma and
  // log_density_offset keep the values of (1, 4).
  EXPECT_EQ(raised_message([&] { normal.set_parameters(5, 0, 0); }), "0");
  EXPECT_EQ(normal.mu, 1);
  EXPECT_EQ(normal.sigma_squared, 4);
  EXPECT_EQ(normal.sigma, 2);
  EXPECT_EQ(normal.log_density_offset, offset);

  // A successful call recomputes every derived field: variance 9 gives sigma 3, and the density at
  // the mean is the standard peak 0.3989… divided by 3.
  EXPECT_TRUE(normal.set_parameters(3, 9, 0));
  EXPECT_EQ(normal.mu, 3);
  EXPECT_EQ(normal.sigma, 3);
  EXPECT_EQ(normal.mean(), 3);
  EXPECT_EQ(normal.variance(), 9);
  EXPECT_NEAR(static_cast<double>(normal.density(3)), 0.398942280401432678 / 3, 1e-15);
}

TEST(NormalDistribution, DensityAndCdfValues) {
  struct Case {
    extended mean, variance;
    bool cdf;  // else density
    extended x;
    double expected;
  };
  // 13.92 = 10 + 1.96·2 and 8 = 10 - 1·2 give the standard cdf values at z = 1.96 and z = -1. 3e9
  // lies beyond the support ±2147483647, so its density is 0. At 65000 the cdf still computes
  // (z²/2 ≈ 2.1e9) and rounds to 1.
  const Case cases[] = {
      {0, 1, false, 0, 0.398942280401432678},
      {0, 1, false, 1.96, 0.0584409443334514644},
      {10, 4, false, 10, 0.199471140200716339},
      {0, 1, false, 3e9, 0},  // outside the support
      {0, 1, true, 1.96, 0.975002104851779566},
      {0, 1, true, -1, 0.158655253931457051},
      {10, 4, true, 13.92, 0.975002104851779566},
      {10, 4, true, 8, 0.158655253931457051},
      {0, 1, true, 65000, 1},
  };
  for (const auto& c : cases) {
    const tNormal_distribution normal(c.mean, c.variance);
    const extended value = c.cdf ? normal.cdf(c.x) : normal.density(c.x);
    EXPECT_NEAR(static_cast<double>(value), c.expected, 1e-11)
        << (c.cdf ? "cdf(" : "density(") << static_cast<double>(c.x) << ")";
  }
}

TEST(NormalDistribution, CdfAtTheMeanAndOutsideTheSupportIsExact) {
  const tNormal_distribution normal(0, 1);
  // Exact 0.5 at the mean, and exact 0 and 1 beyond each end of the support, compared without
  // tolerance.
  EXPECT_EQ(normal.cdf(0), 0.5);
  EXPECT_EQ(normal.cdf(3e9), 1);
  EXPECT_EQ(normal.cdf(-3e9), 0);
  EXPECT_EQ(tNormal_distribution(10, 4).cdf(10), 0.5);
}

TEST(NormalDistribution, CdfRaisesFarFromTheMeanInsideTheSupport) {
  // z^2/2 = 2.45e9 exceeds the incomplete gamma function's range.
  const tNormal_distribution normal(0, 1);
  EXPECT_EQ(raised_message([&] { normal.cdf(70000); }), "");
  EXPECT_EQ(raised_message([&] { normal.cdf(-70000); }), "");
  // The lower end of the support is such a point: the whole line asks for
  // 1 - cdf(-2147483647) and raises the same way.
  EXPECT_EQ(raised_message([&] { normal.interval_probability(-3e9, 3e9); }), "");
}

TEST(NormalDistribution, QuantileValues) {
  struct Case {
    extended mean, variance, p;
    double expected;
    double tolerance;
  };
  // The back-check through cdf(x) within 1e-11 holds the search to the probability, not only to x.
  // The (10, 4) case scales z by sigma 2, hence the doubled tolerance.
  const Case cases[] = {
      {0, 1, 0.975, 1.95996398454005424, 1e-9},
      {0, 1, 0.025, -1.95996398454005424, 1e-9},
      {0, 1, 0.3, -0.524400512708040784, 1e-9},
      {10, 4, 0.975, 10 + 2 * 1.95996398454005424, 2e-9},
      // Far tails: the bracket has to widen, downwards and upwards.
      {0, 1, 1e-10, -6.36134090240405620, 1e-7},
      {0, 1, 1 - 1e-10, 6.36134090240405620, 1e-7},
  };
  for (const auto& c : cases) {
    const tNormal_distribution normal(c.mean, c.variance);
    const extended x = normal.quantile(c.p);
    EXPECT_NEAR(static_cast<double>(x), c.expected, c.tolerance) << static_cast<double>(c.p);
    EXPECT_NEAR(static_cast<double>(normal.cdf(x)), static_cast<double>(c.p), 1e-11) << static_cast<double>(c.p);
  }
}

TEST(NormalDistribution, QuantileEndsAndMiddleAreExact) {
  const tNormal_distribution normal(0, 1);
  // p = 0.5 returns the mean exactly. A p of 0 or 1, or within the tolerance of them, returns the
  // support's end instead of searching.
  EXPECT_EQ(normal.quantile(0.5), 0);
  EXPECT_EQ(normal.quantile(0), -2147483647);
  EXPECT_EQ(normal.quantile(1), 2147483647);
  EXPECT_EQ(normal.quantile(4.9e-12), -2147483647);  // within the tolerance of 0
  EXPECT_EQ(normal.quantile(1 - 4e-12), 2147483647);
  EXPECT_EQ(tNormal_distribution(10, 4).quantile(0.5), 10);
}

TEST(NormalDistribution, QuantileRefusesNonProbabilities) {
  const tNormal_distribution normal(0, 1);
  struct Case {
    extended p;
    const char* message;
  };
  // p above 1 or NaN raises with "1", and p below 0 with "0", matching the parameter check.
  const Case cases[] = {
      {1.5, "1"},
      {1.0000001, "1"},
      {-0.1, "0"},
#ifdef TESSALINE_HARDWARE_EXTENDED
      {nan_value, "1"},
#endif
  };
  for (const auto& c : cases)
    EXPECT_EQ(raised_message([&] { normal.quantile(c.p); }), c.message) << static_cast<double>(c.p);
}

TEST(NormalDistribution, IntervalProbability) {
  const tNormal_distribution normal(0, 1);
  struct Case {
    extended a, b;
    double expected;
  };
  // -1 to 1 is 2·(0.8413… - 0.5) = 0.6827. In the last case both ends are moved to the single
  // point 2147483647, so the result is 0.
  const Case cases[] = {
      {1, -1, 0},  // a > b: the negative difference is limited to 0
      {2, 0, 0},
      {-1, 1, 0.682689492137085897},
      {-1.96, 1.96, 0.950004209703559132},
      {0, 2, 0.477249868051820793},
      {-2147483647, 0, 0.5},
      {0, 2147483647, 0.5},
      {-3e9, 1.96, 0.975002104851779566},  // ends beyond the support are moved onto it
      {3e9, 4e9, 0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(static_cast<double>(normal.interval_probability(c.a, c.b)), c.expected, 1e-11)
        << static_cast<double>(c.a) << ", " << static_cast<double>(c.b);
}

TEST(BaseDistribution, RandomDeviateInvertsOneUniformValue) {
  tExponential_distribution exponential(2);
  seed();
  for (int i = 0; i < 5; ++i) {
    // The expected value replays the generator by hand: one uniform per draw.
    const std::int32_t s1 = uniform_seed1, s2 = uniform_seed2;
    const extended u = uniform_random();
    const std::int32_t after1 = uniform_seed1, after2 = uniform_seed2;
    reseed_uniform_random(s1, s2);

    const extended x = exponential.random_deviate();
    EXPECT_EQ(uniform_seed1, after1) << i;
    EXPECT_EQ(uniform_seed2, after2) << i;
    EXPECT_EQ(x, exponential.quantile(u)) << i;
    EXPECT_NEAR(static_cast<double>(x), static_cast<double>(-log_x(1 - u) / 2), 1e-10) << i;
  }
}

TEST(BaseDistribution, InversionWithoutADensityBisects) {
  tUnit_uniform_distribution uniform;
  seed();
  const extended first = uniform_random();
  seed();
  // The uniform's quantile(p) is p, found by bisection since no density exists, so the first
  // deviate after reseeding equals the first uniform drawn.
  EXPECT_NEAR(static_cast<double>(uniform.random_deviate()), static_cast<double>(first), 1e-11);
  EXPECT_NEAR(static_cast<double>(uniform.quantile(0.3)), 0.3, 1e-11);
  EXPECT_NEAR(static_cast<double>(uniform.quantile(0.999)), 0.999, 1e-11);
}

TEST(BaseDistribution, CdfThroughIntervalProbability) {
  const tUnit_uniform_distribution uniform;
  struct Case {
    extended x, expected;
  };
  // cdf(x) is interval_probability from the support's low end to x, so it is 0 at and below 0 and
  // 1 at and above 1.
  const Case cases[] = {{-1, 0}, {0, 0}, {0.25, 0.25}, {0.75, 0.75}, {1, 1}, {5, 1}};
  for (const auto& c : cases) EXPECT_EQ(uniform.cdf(c.x), c.expected) << static_cast<double>(c.x);
  // The class has no density override and the base returns 0; in_support includes both ends.
  EXPECT_EQ(uniform.density(0.5), 0);
  EXPECT_EQ(uniform.point_probability(0.5), 0);
  EXPECT_TRUE(uniform.in_support(0));
  EXPECT_TRUE(uniform.in_support(1));
  EXPECT_FALSE(uniform.in_support(1.0000001));
}

TEST(BaseDistribution, IntervalProbabilityThroughCdfMovesEndsOntoTheSupport) {
  const tExponential_distribution exponential(1);
  // (-5, 1) is cut to (0, 1), giving 1 - e^-1 ≈ 0.632, and (1, 2147483647) gives about e^-1 ≈
  // 0.368.
  EXPECT_NEAR(static_cast<double>(exponential.interval_probability(-5, 1)), 1 - std::exp(-1.0), 1e-15);
  EXPECT_NEAR(static_cast<double>(exponential.interval_probability(1, 2147483647)), std::exp(-1.0), 1e-15);
  EXPECT_EQ(exponential.interval_probability(2, 1), 0);
}

TEST(BaseDistribution, WithoutAVarianceStdDeviationRaisesAndQuantileStillSearches) {
  tExponential_distribution exponential(1);
  exponential.variance_known = false;
  // std_deviation raises with an empty message when has_variance is false, yet the quantile search
  // still finds the median ln 2 ≈ 0.693 for rate 1.
  EXPECT_EQ(raised_message([&] { exponential.std_deviation(); }), "");
  // The bracket's half-width falls back to 8.
  EXPECT_NEAR(static_cast<double>(exponential.quantile(0.5)), std::log(2.0), 1e-10);
}

TEST(BaseDistribution, SetParametersStoresAllThreeAndValidatesOnlyTheCounted) {
  tUnit_uniform_distribution probe;
  // Only parameter 1 is counted, so parameter 2's value -1, below its lower limit 0, is stored
  // without a check. The support is reset even though the constructor narrowed it to [0, 1].
  probe.parameter_count = 1;
  probe.parameters[1] = {0, false, 0, 10};
  probe.parameters[2] = {0, false, 0, 1};
  EXPECT_TRUE(probe.set_parameters(5, -1, 99));
  EXPECT_EQ(probe.parameters[1].value, 5);
  EXPECT_EQ(probe.parameters[2].value, -1);
  EXPECT_EQ(probe.parameters[3].value, 99);
  EXPECT_EQ(probe.support_low, -2147483647);
  EXPECT_EQ(probe.support_high, 2147483647);

  probe.parameter_count = 2;
  // With two counted parameters, -1 fails parameter 2's lower limit and 1 its exclusive upper
  // limit.
  EXPECT_EQ(raised_message([&] { probe.set_parameters(5, -1, 99); }), "0");
  EXPECT_EQ(raised_message([&] { probe.set_parameters(5, 1, 99); }), "1");
}

// An integer-valued parameter must lie strictly between its limits as a
// real-valued one does, and be a whole number too (checked last).
TEST(BaseDistribution, CheckParameter) {
  struct Case {
    int i;
    bool integer_valued;
    extended value, lower, upper;
    std::optional<std::string> message;
  };
  const std::optional<std::string> passes;
  // 3.000000000004 passes as a whole number, so wholeness allows a small tolerance. 2.5 lies
  // within the limits and raises with an empty message. 0, 10, -0.5 and 11.5 raise the violated
  // limit, even when also fractional.
  const Case cases[] = {
      {1, false, 5, 0, 10, passes},       {1, false, 0, 0, 10, "0"},
      {2, false, 10, 0, 10, "10"},        {3, false, 2.5, 0, 10, passes},
#ifdef TESSALINE_HARDWARE_EXTENDED
      {3, false, nan_value, 0, 10, "10"},
#endif
      {1, true, 3, 0, 10, passes},        {2, true, 3.000000000004, 0, 10, passes},
      {2, true, 2.5, 0, 10, ""},          {3, true, 0, 0, 10, "0"},
      {1, true, 10, 0, 10, "10"},         {1, true, -0.5, 0, 10, "0"},
      {3, true, 11.5, 0, 10, "10"},
  };
  for (const auto& c : cases) {
    tUnit_uniform_distribution probe;
    probe.parameters[c.i] = {c.value, c.integer_valued, c.lower, c.upper};
    bool returned = false;
    EXPECT_EQ(raised_message([&] { returned = probe.check_parameter(c.i); }), c.message)
        << "parameter " << c.i << " value " << static_cast<double>(c.value);
    // check_parameter returns true only when it does not raise; a raise leaves returned false.
    EXPECT_EQ(returned, !c.message.has_value());
  }
}

}  // namespace
