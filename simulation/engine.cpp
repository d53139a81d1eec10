/*
 * Prepares a battery from a correlation matrix and runs Monte Carlo trials over it. PrepareBattery
 * mirrors R's lower triangle, derives the standard deviations of each score's deviation from the
 * mean and of each pairwise difference, then factorises. SimulateBaseRates calls it once and stops
 * early if the factorisation fails. Otherwise each trial draws k normal deviates, correlates them
 * through the factor and counts low scores, large deviations and large differences. The counts
 * become "j or more" tallies and then percentages. The only state shared across trials is the
 * generator behind `normal`.
 */
#include "simulation/engine.h"

#include <cmath>

#include "numerics/distrib.h"

namespace simulation {

using numerics::extended;

PreparedBattery PrepareBattery(int k, const CorrelationMatrix& R) {
  if (k < 2 || k > numerics::max_tests) throw std::invalid_argument("the number of tests must be 2 to 20");
  PreparedBattery battery;
  battery.k = k;
  // F is a reference to battery.L, so it holds the mirrored R until the factorisation replaces it
  // with the factor.
  numerics::tMatrix& F = battery.L;
  numerics::copy_block(R, k, F);
  numerics::mirror_lower_triangle(k, F);

  // Sums are worked in extended and rounded to a double after every
  // addition, as the variables holding them are doubles.
  double sumAll = 0;
  double rowSum[numerics::max_tests + 1] = {};
  for (int i = 1; i <= k; ++i)
    for (int j = 1; j <= k; ++j) {
      sumAll = static_cast<double>(sumAll + F(i, j));
      rowSum[i] = static_cast<double>(rowSum[i] + F(i, j));
      // Example: R(i, j) = 0.5 gives sqrt(2 - 1) = 1. The diagonal gives 0 but is never read,
      // since pairs use i < j.
      battery.differenceSD(i, j) = static_cast<double>(std::sqrt(2 - 2 * F(i, j)));
    }
  // The mean of all k*k entries, diagonal included. For k = 3, nine sums are divided by 9.
  sumAll = static_cast<double>(static_cast<extended>(sumAll) / (k * k));
  for (int i = 1; i <= k; ++i) {
    rowSum[i] = static_cast<double>(static_cast<extended>(rowSum[i]) / k);
    // Var(x[i] - mean) = 1 - 2 * (mean correlation of test i) + (mean of R).
    const extended variance = (1 + static_cast<extended>(sumAll)) - 2 * static_cast<extended>(rowSum[i]);
    // Thrown before the factorisation, so this case raises an exception instead of returning an
    // uncompleted outcome.
    if (variance < 0) throw EInvalidOp();
    battery.deviationSD[i] = static_cast<double>(std::sqrt(variance));
  }

  battery.cholesky = numerics::cholesky(k, F);
  return battery;
}

SimulationOutcome SimulateBaseRates(int k, const CorrelationMatrix& R, double lowCutoff, double twoTailedCutoff,
                                    std::int64_t trialCount, const TrialHooks& hooks) {
  if (k < 2 || k > numerics::max_tests) throw std::invalid_argument("the number of tests must be 2 to 20");
  if (trialCount < 1) throw std::invalid_argument("the number of trials must be at least 1");

  SimulationOutcome outcome;
  numerics::tNormal_distribution normal(0.0L, 1.0L);
  const PreparedBattery battery = PrepareBattery(k, R);
  outcome.cholesky = battery.cholesky;
  // A partly factored matrix would give plainly wrong numbers: no trials.
  if (!outcome.cholesky.positive_definite) return outcome;
  const numerics::tMatrix& F = battery.L;
  const auto& deviationSD = battery.deviationSD;
  const auto& differenceSD = battery.differenceSD;
  const int P = pairCount(k);

  std::int64_t lowTally[numerics::max_tests + 1] = {};
  std::int64_t deviationTally[numerics::max_tests + 1] = {};
  std::int64_t differenceTally[maxPairs + 1] = {};
  if (hooks.trialsStarting) hooks.trialsStarting();

  // Deviations are compared in extended and differences in double, so the cut-off is kept in both
  // types.
  const extended absCutoff = std::fabs(static_cast<extended>(twoTailedCutoff));
  const double absCutoffDouble = std::fabs(twoTailedCutoff);
  numerics::tVector z, x;
  for (std::int64_t t = 1; t <= trialCount; ++t) {
    int lowCount = 0, deviationCount = 0, differenceCount = 0;
    for (int i = 1; i <= k; ++i) z[i] = normal.random_deviate();
    numerics::matrix_times_vector(F, k, z, x);

    double mean = 0;
    for (int i = 1; i <= k; ++i) mean = static_cast<double>(mean + x[i]);
    mean = static_cast<double>(mean / static_cast<extended>(k));

    for (int i = 1; i <= k; ++i) {
      if (x[i] < lowCutoff) ++lowCount;
      if (std::fabs((x[i] - mean) / deviationSD[i]) > absCutoff) ++deviationCount;
    }
    for (int i = 1; i < k; ++i)
      for (int j = i + 1; j <= k; ++j) {
        const double diff = static_cast<double>((x[i] - x[j]) / differenceSD(i, j));
        if (std::fabs(diff) > absCutoffDouble) ++differenceCount;
      }

    // "j or more": a count of c adds one to tallies 1..c.
    for (int j = 1; j <= lowCount; ++j) ++lowTally[j];
    for (int j = 1; j <= deviationCount; ++j) ++deviationTally[j];
    for (int j = 1; j <= differenceCount; ++j) ++differenceTally[j];
  }

  // Divide first, then multiply by 100.
  for (int j = 1; j <= k; ++j) {
    // Example: 250000 hits in 1000000 trials gives 0.25 * 100 = 25 percent.
    outcome.rates.lowScorePercent[j] = static_cast<extended>(lowTally[j]) / trialCount * 100;
    outcome.rates.deviationPercent[j] = static_cast<extended>(deviationTally[j]) / trialCount * 100;
  }
  // Only P = k(k-1)/2 entries are filled, for example 6 when k = 4.
  for (int j = 1; j <= P; ++j)
    outcome.rates.differencePercent[j] =
        static_cast<double>(static_cast<extended>(differenceTally[j]) / trialCount * 100);
  outcome.completed = true;
  // Runs only after a completed simulation, never after the early return.
  if (hooks.trialsFinished) hooks.trialsFinished();
  return outcome;
}

}  // namespace simulation
