/*
 * Simulates individuals one at a time from the program-wide normal generator: each draws k
 * independent deviates, the prepared battery's factor L turns them into correlated scores, and
 * CountAbnormal counts those scores against the cut-offs. SimulateBaseRates tallies a single level
 * and converts the tallies to percentages. SimulateCriteria counts each individual under every
 * criterion and checks the rules, optionally adding the ability term, and with a metric counts the
 * same individual again on the reported scores. Both functions prepare the battery before any draw
 * and return with `completed` false, having drawn nothing, when the factorisation fails.
 */
#include "engine/reference_engine.h"

#include "model/prepare.h"
#include "model/trial.h"
#include "numerics/distrib.h"

namespace simulation {

using numerics::extended;

SimulationOutcome SimulateBaseRates(int k, const CorrelationMatrix& R, double lowCutoff, double twoTailedCutoff,
                                    std::int64_t trialCount, const TrialHooks& hooks) {
  if (k < 2 || k > numerics::max_tests) throw std::invalid_argument("the number of tests must be 2 to 20");
  if (trialCount < 1) throw std::invalid_argument("the number of trials must be at least 1");

  SimulationOutcome outcome;
  numerics::tNormal_distribution normal(0, 1);
  const PreparedBattery battery = PrepareBattery(k, R);
  outcome.cholesky = battery.cholesky;
  // A partly factored matrix would give plainly wrong numbers: no trials.
  if (!outcome.cholesky.positive_definite) return outcome;
  const numerics::tMatrix& F = battery.L;
  const auto& deviationSD = battery.deviationSD;
  const auto& differenceSD = battery.differenceSD;

  Tallies tallies;
  // Called only once the preparation has succeeded, so a refused matrix never shows the busy
  // state.
  if (hooks.trialsStarting) hooks.trialsStarting();

  numerics::tVector z, x;
  for (std::int64_t t = 1; t <= trialCount; ++t) {
    // Exactly k deviates are drawn per individual, in test order from 1. The run's bits depend on
    // that order.
    for (int i = 1; i <= k; ++i) z[i] = normal.random_deviate();
    numerics::matrix_times_vector(F, k, z, x);
    tallies.add(CountAbnormal(k, x, deviationSD, differenceSD, lowCutoff, twoTailedCutoff));
  }

  outcome.rates = Percentages(k, tallies, trialCount);
  outcome.completed = true;
  if (hooks.trialsFinished) hooks.trialsFinished();
  return outcome;
}

CriteriaOutcome SimulateCriteria(int k, const CorrelationMatrix& R, std::span<const Cutoffs> criteria,
                                 std::span<const PassRule> rules, const AbilityCondition* ability,
                                 std::int64_t trialCount, const MetricScales* metric) {
  if (k < 2 || k > numerics::max_tests) throw std::invalid_argument("the number of tests must be 2 to 20");
  if (trialCount < 1) throw std::invalid_argument("the number of trials must be at least 1");
  if (criteria.empty()) throw std::invalid_argument("a pass needs at least one criterion");
  for (const PassRule& rule : rules)
    if (rule.criterion < 0 || static_cast<std::size_t>(rule.criterion) >= criteria.size())
      throw std::invalid_argument("a rule names a criterion outside the pass");

  CriteriaOutcome outcome;
  numerics::tNormal_distribution normal(0, 1);
  // With an ability, L and both tables of standard deviations come from the conditioned battery,
  // and the same tables are used for counting.
  const PreparedBattery battery = ability ? PrepareConditionedBattery(k, R, *ability) : PrepareBattery(k, R);
  outcome.cholesky = battery.cholesky;
  if (!outcome.cholesky.positive_definite) return outcome;
  // Without an ability the sampler is built from a default condition. It is never called, because
  // each use is guarded by `ability`.
  const AbilitySampler sampler(ability ? *ability : AbilityCondition{});

  outcome.tallies.resize(criteria.size());
  if (metric) outcome.metricTallies.resize(criteria.size());
  std::vector<TrialCounts> counts(criteria.size());
  std::vector<Verdicts> verdicts(criteria.size());
  // Each criterion's verdicts are cleared first, so the observer holds only this individual's. The
  // rules are checked only after every criterion is counted, because a rule may read the counts
  // and verdicts of any criterion for the same individual.
  auto countAll = [&](const numerics::tVector& values, std::vector<Tallies>& tallies, std::int64_t& met) {
    for (std::size_t c = 0; c < criteria.size(); ++c) {
      verdicts[c] = {};
      counts[c] = CountAbnormal(k, values, battery.deviationSD, battery.differenceSD, criteria[c],
                                VerdictsObserver{verdicts[c], k});
      tallies[c].add(counts[c]);
    }
    if (MeetsAnyRule(rules, counts.data(), k, verdicts.data())) ++met;
  };
  numerics::tVector z, x, reported;
  // Here t starts at 0 because it also indexes the sampler, which gives each individual its own
  // ability.
  for (std::int64_t t = 0; t < trialCount; ++t) {
    for (int i = 1; i <= k; ++i) z[i] = normal.random_deviate();
    numerics::matrix_times_vector(battery.L, k, z, x);
    if (ability) {
      const extended a = sampler(t);
      // Adds r_i times the individual's ability a to each score. For example, r_i 0.5 and a 1.2
      // raise x[i] by 0.6.
      for (int i = 1; i <= k; ++i) x[i] += ability->correlations[i] * a;
    }
    countAll(x, outcome.tallies, outcome.rulesMet);
    if (metric) {
      // The whole scores the tests report, each read as a person's is.
      for (int i = 1; i <= k; ++i) {
        const ScoreScale scale = (*metric)[static_cast<std::size_t>(i)];
        reported[i] = ReportsWholeScores(scale) ? extended(ReportedZ(ReportedScore(x[i], scale), scale)) : x[i];
      }
      // The same individual is checked against the same rules, but its tallies and rule count go
      // to the separate metric totals.
      countAll(reported, outcome.metricTallies, outcome.metricRulesMet);
    }
  }
  outcome.completed = true;
  return outcome;
}

}  // namespace simulation
