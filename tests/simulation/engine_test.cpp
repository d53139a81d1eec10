/*
 * Checks SimulateBaseRates directly, away from any request. Covered here: that runs repeat bit for
 * bit after reseeding, that its percentages are whole tallies that never rise with j, that two
 * tests and independent tests give known rates, and that a matrix it cannot use is refused before
 * any deviate is drawn or any hook runs. Also covered: that only the lower triangle is read, and
 * that batteries or trial counts out of range throw. The helpers build 1-based matrices, and run
 * reseeds before every simulation so that separate calls can be compared exactly.
 */
#include "engine/reference_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/criteria.h"
#include "numerics/distrib.h"

namespace {

using simulation::BaseRates;
using simulation::CorrelationMatrix;
using simulation::SimulateBaseRates;

// Resets the generator to its start state; the checks against uniform_seed1_start below rely on
// this to show that no deviate was drawn.
void seed() { numerics::reseed_uniform_random(); }

// A matrix from its lower triangle, row by row without the diagonal.
CorrelationMatrix correlations(int k, std::initializer_list<double> lower) {
  CorrelationMatrix R{};
  auto value = lower.begin();
  // Indices run from 1, and lower is read row by row, so it needs k(k-1)/2 values: for k = 3, {a,
  // b, c} sets R(2,1) = a, R(3,1) = b and R(3,2) = c, each mirrored above the diagonal.
  for (int i = 1; i <= k; ++i) {
    R(i, i) = 1;
    for (int j = 1; j < i; ++j) {
      R(i, j) = R(j, i) = *value;
      ++value;
    }
  }
  return R;
}

CorrelationMatrix identity(int k) {
  CorrelationMatrix R{};
  for (int i = 1; i <= k; ++i) R(i, i) = 1;
  return R;
}

// Reseeds first, so two calls with the same inputs draw the same deviates; level picks a row of
// abnormality_level, which supplies both the one-tailed low cutoff and the two-tailed cutoff.
simulation::SimulationOutcome run(int k, const CorrelationMatrix& R, int level, std::int64_t trials) {
  seed();
  const auto& l = simulation::abnormality_level(level);
  return SimulateBaseRates(k, R, l.lowCutoff, l.twoTailedCutoff, trials);
}

// Exact equality, with no tolerance: the arrays must match bit for bit.
bool sameBits(const BaseRates& a, const BaseRates& b) {
  return a.lowScorePercent == b.lowScorePercent && a.deviationPercent == b.deviationPercent &&
         a.differencePercent == b.differencePercent;
}

TEST(Engine, SameInputsGiveTheSameBitsAfterReseeding) {
  const auto R = correlations(4, {0.62, 0.45, 0.51, 0.30, 0.38, 0.56});
  const auto first = run(4, R, 5, 100000);
  const auto second = run(4, R, 5, 100000);
  ASSERT_TRUE(first.completed);
  EXPECT_TRUE(sameBits(first.rates, second.rates));

  // Without reseeding the generator goes on, and the numbers change.
  const auto& l = simulation::abnormality_level(5);
  // No reseed, so this run carries on from where the second run left the generator.
  const auto third = SimulateBaseRates(4, R, l.lowCutoff, l.twoTailedCutoff, 100000);
  EXPECT_FALSE(sameBits(first.rates, third.rates));
}

TEST(Engine, PercentagesAreWholeTalliesAndNeverIncrease) {
  const struct {
    int k;
    CorrelationMatrix R;
    int level;
  } cases[] = {
      {2, correlations(2, {0.5}), 0},
      {4, correlations(4, {0.62, 0.45, 0.51, 0.30, 0.38, 0.56}), 5},
      {6, identity(6), 9},
      {20, identity(20), 3},
  };
  for (const auto& c : cases) {
    const std::int64_t trials = 20000;
    const auto outcome = run(c.k, c.R, c.level, trials);
    ASSERT_TRUE(outcome.completed);
    const auto& r = outcome.rates;
    auto wholeTally = [&](numerics::extended percent) {
      // Turns a percentage back into a count of trials: 12.345% of 20000 trials is 2469, which
      // must lie within 1e-9 of a whole number.
      const numerics::extended tally = percent / 100 * trials;
      return numerics::fabs_x(tally - numerics::nearbyint_x(tally)) < 1e-9;
    };
    for (int j = 1; j <= c.k; ++j) {
      SCOPED_TRACE("k=" + std::to_string(c.k) + " j=" + std::to_string(j));
      EXPECT_TRUE(wholeTally(r.lowScorePercent[j]));
      EXPECT_TRUE(wholeTally(r.deviationPercent[j]));
      // Entry j is the share with j or more abnormal results, so it cannot grow as j grows.
      if (j > 1) {
        EXPECT_LE(r.lowScorePercent[j], r.lowScorePercent[j - 1]);
        EXPECT_LE(r.deviationPercent[j], r.deviationPercent[j - 1]);
      }
    }
    for (int j = 1; j <= simulation::pairCount(c.k); ++j) {
      EXPECT_TRUE(wholeTally(r.differencePercent[j]));
      if (j > 1) {
        EXPECT_LE(r.differencePercent[j], r.differencePercent[j - 1]);
      }
    }
    // Nothing is written beyond k and P.
    for (int j = c.k + 1; j <= numerics::max_tests; ++j) EXPECT_EQ(r.lowScorePercent[j], 0);
    for (int j = simulation::pairCount(c.k) + 1; j <= simulation::maxPairs; ++j) EXPECT_EQ(r.differencePercent[j], 0);
  }
}

TEST(Engine, TwoTestsHaveEqualDeviationsAndOnePair) {
  const auto outcome = run(2, correlations(2, {0.3}), 5, 100000);
  ASSERT_TRUE(outcome.completed);
  EXPECT_EQ(outcome.rates.deviationPercent[1], outcome.rates.deviationPercent[2]);
  EXPECT_GT(outcome.rates.differencePercent[1], 0);
  EXPECT_EQ(outcome.rates.differencePercent[2], 0);
  // With two tests a deviation is half the difference, standardised alike:
  // both analyses flag the same individuals.
  EXPECT_NEAR(static_cast<double>(outcome.rates.deviationPercent[1]), outcome.rates.differencePercent[1], 0.01);
}

// With R the identity the scores are independent: the number of abnormally
// low scores is binomial (k, tail share), and so is the number of abnormal
// pairwise differences for a single pair.
TEST(Engine, IndependentTestsFollowTheBinomialDistribution) {
  const int k = 5;
  const std::int64_t trials = 400000;
  for (int level : {3, 5, 9}) {
    const auto& l = simulation::abnormality_level(level);
    // The normal CDF at the low cutoff, Phi(x) = erfc(-x/√2)/2; a cutoff of -1.644854 gives p ≈
    // 0.05.
    const double p = 0.5 * std::erfc(-l.lowCutoff / std::sqrt(2.0));
    const auto outcome = run(k, identity(k), level, trials);
    ASSERT_TRUE(outcome.completed);
    double tail = 1;  // P(X >= j)
    double pmf = std::pow(1 - p, k);
    // Each step subtracts P(X = j-1) to leave P(X >= j), then advances pmf from P(X = j-1) to P(X
    // = j) by the ratio (k-j+1)/j · p/(1-p).
    for (int j = 1; j <= k; ++j) {
      tail -= pmf;
      pmf = pmf * (k - j + 1) / j * p / (1 - p);
      const double observed = static_cast<double>(outcome.rates.lowScorePercent[j]) / 100;
      // Five binomial standard errors; the 1e-6 keeps the tolerance above zero when the tail is
      // near 0 or 1.
      const double se = std::sqrt(tail * (1 - tail) / trials);
      EXPECT_NEAR(observed, tail, 5 * se + 1e-6) << "level " << level << " j " << j;
    }
    // A single standardised difference is abnormal with the two-tailed share.
    const double twoTailed = std::erfc(l.twoTailedCutoff / std::sqrt(2.0));
    const auto pair = run(2, identity(2), level, trials);
    const double observed = pair.rates.differencePercent[1] / 100;
    EXPECT_NEAR(observed, twoTailed, 5 * std::sqrt(twoTailed * (1 - twoTailed) / trials)) << level;
  }
}

TEST(Engine, NegativeDeviationVarianceRaisesBeforeAnyTrial) {
  int hookCalls = 0;
  simulation::TrialHooks hooks{[&] { ++hookCalls; }, [&] { ++hookCalls; }};
  // R(2,1) = 0.9, R(3,1) = 0.9 and R(3,2) = -0.9. The throw must come before either hook fires.
  const auto R = correlations(3, {0.9, 0.9, -0.9});
  seed();
  try {
    SimulateBaseRates(3, R, -1.644854, 1.959964, 1000, hooks);
    FAIL() << "no error raised";
  } catch (const simulation::EInvalidOp& error) {
    EXPECT_STREQ(error.what(), "Invalid floating point operation");
  }
  EXPECT_EQ(hookCalls, 0);
  EXPECT_EQ(numerics::uniform_seed1, numerics::uniform_seed1_start) << "no deviate may be drawn";
}

TEST(Engine, MatrixThatIsNotPositiveDefiniteRunsNoTrial) {
  // Equal correlations of -0.4 among four tests: the deviation variances are
  // positive, but the matrix has a negative eigenvalue.
  const auto R = correlations(4, {-0.4, -0.4, -0.4, -0.4, -0.4, -0.4});
  int hookCalls = 0;
  seed();
  const auto outcome = SimulateBaseRates(4, R, -1.644854, 1.959964, 1000, {[&] { ++hookCalls; }, [&] { ++hookCalls; }});
  EXPECT_FALSE(outcome.completed);
  EXPECT_FALSE(outcome.cholesky.positive_definite);
  // With four equal correlations of -0.4, one eigenvalue is 1 + 3(-0.4) = -0.2, and the
  // factorisation stops at the fourth pivot.
  EXPECT_EQ(outcome.cholesky.index, 4);
  EXPECT_EQ(hookCalls, 0);
  EXPECT_EQ(outcome.rates.lowScorePercent[1], 0);
  EXPECT_EQ(numerics::uniform_seed1, numerics::uniform_seed1_start);
}

TEST(Engine, HooksSurroundTheTrials) {
  std::string order;
  seed();
  const auto outcome = SimulateBaseRates(3, identity(3), -1.644854, 1.959964, 10,
                                         {[&] { order += "start,"; }, [&] { order += "finish"; }});
  EXPECT_TRUE(outcome.completed);
  // start runs before the trials and finish after them, each exactly once.
  EXPECT_EQ(order, "start,finish");
}

TEST(Engine, UpperTriangleOfTheInputIsIgnored) {
  auto R = correlations(3, {0.5, 0.3, 0.4});
  const auto reference = run(3, R, 5, 20000);
  // Only entries above the diagonal are overwritten; since the engine reads the lower triangle,
  // the rates keep the same bits.
  R(1, 2) = R(1, 3) = R(2, 3) = -0.99;
  const auto withRubbish = run(3, R, 5, 20000);
  EXPECT_TRUE(sameBits(reference.rates, withRubbish.rates));
}

TEST(Engine, RefusesAnOutOfRangeBattery) {
  // A single test, 21 tests, and zero trials are each refused with invalid_argument; 20 tests run
  // in the tests above.
  EXPECT_THROW(SimulateBaseRates(1, identity(1), -1, 1, 10), std::invalid_argument);
  EXPECT_THROW(SimulateBaseRates(21, identity(20), -1, 1, 10), std::invalid_argument);
  EXPECT_THROW(SimulateBaseRates(2, identity(2), -1, 1, 0), std::invalid_argument);
}

}  // namespace
