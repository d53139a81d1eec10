#pragma once
// The Monte Carlo engine.
//
//   R (k x k, doubles) --mirror, standard deviations, cholesky--> L
//   trialCount times: z = k normal deviates, x = L z, then count
//     (A) scores x[i] below the low cut-off,
//     (B) deviations |(x[i] - mean) / deviationSD[i]| above the two-tailed cut-off,
//     (C) pairwise differences |(x[i] - x[j]) / differenceSD[i,j]| above it,
//   and tally "j or more" for every j; percentages = tally / trialCount * 100.
//
// The caller reseeds the generator (numerics::reseed_uniform_random) before a
// run; nothing else draws from it during the run, so the same k, R and level
// give the same bits every time. Scores, their sums and the standardised
// deviations are extended; the mean, the two tables of standard deviations
// and the standardised differences are doubles, rounded exactly where a value
// is stored as one.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "model/ability.h"
#include "model/battery.h"
#include "model/metric.h"
#include "model/trial.h"

namespace simulation {

// Optional hooks around the trials: the windows show the busy cursor.
struct TrialHooks {
  std::function<void()> trialsStarting;  // after the preparation, before the first trial
  std::function<void()> trialsFinished;  // after the conversion
};

struct SimulationOutcome {
  // False when the factorisation found R not positive definite: no trial
  // ran and `rates` is all zero. `cholesky` tells where it failed.
  bool completed = false;
  numerics::tCholesky_status cholesky;
  BaseRates rates;
};

// Runs `trialCount` simulated individuals for k tests (2..20) with
// correlation matrix R (lower triangle read) and the cut-offs of a level.
// Throws EInvalidOp, before any trial, when a deviation variance is negative;
// std::invalid_argument for k outside 2..20 or a trial count below 1.
SimulationOutcome SimulateBaseRates(int k, const CorrelationMatrix& R, double lowCutoff, double twoTailedCutoff,
                                    std::int64_t trialCount = defaultTrialCount, const TrialHooks& hooks = {});

// One pass of the reference engine under several criteria at once, with
// rules and, when `ability` is given, the scores drawn given the ability:
// x = L z + r a, L the factor of R - r r', a the ability of the individual
// (AbilitySampler). The deviates come from the program-wide generator as in
// SimulateBaseRates, one individual after another, so that with zero
// correlations, or without `ability`, every criterion's tallies are those of
// SimulateBaseRates under its cut-offs.
struct CriteriaOutcome {
  bool completed = false;  // false: R (or R - r r') is not positive definite
  numerics::tCholesky_status cholesky;
  std::vector<Tallies> tallies;  // one per criterion
  std::int64_t rulesMet = 0;     // individuals meeting at least one rule
  // With a metric: the same individuals counted on the scores' own metric.
  std::vector<Tallies> metricTallies;
  std::int64_t metricRulesMet = 0;
};

// Throws as SimulateBaseRates does, and std::invalid_argument for no
// criteria or a rule naming a criterion outside the list. With `metric`,
// each individual is also counted on the scores' own metric: each test's x
// made the whole score its scale reports (ReportedScore) and read back as a
// person's score is (ReportedZ); a test on a continuous scale keeps x.
CriteriaOutcome SimulateCriteria(int k, const CorrelationMatrix& R, std::span<const Cutoffs> criteria,
                                 std::span<const PassRule> rules, const AbilityCondition* ability,
                                 std::int64_t trialCount, const MetricScales* metric = nullptr);

}  // namespace simulation
