// Criteria of the user's own, rules and base rates given an ability: the
// fast engine against the reference engine bit for bit, the exactness
// contract (a criterion equal to a level's cut-offs, zero ability
// correlations) and the conditional base rates against an independent
// brute-force sampler.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/fast_engine.h"
#include "engine/reference_engine.h"
#include "engine/run.h"
#include "model/ability.h"
#include "model/criteria.h"
#include "model/prepare.h"
#include "model/trial.h"
#include "numerics/distrib.h"
#include "numerics/normal_quantile.h"

namespace {

using simulation::AbilityCondition;
using simulation::CorrelationMatrix;
using simulation::Cutoffs;
using simulation::PassRule;
using simulation::RuleCount;
using simulation::Tallies;

// Ten tests of two correlated domains (0.55 within, 0.35 across), five each.
CorrelationMatrix tenTests() {
  CorrelationMatrix R{};
  for (int i = 1; i <= 10; ++i)
    for (int j = 1; j <= 10; ++j) R(i, j) = i == j ? 1 : ((i <= 5) == (j <= 5) ? 0.55 : 0.35);
  return R;
}

AbilityCondition ability(int k, double r, double low, double high) {
  AbilityCondition condition;
  for (int i = 1; i <= k; ++i) condition.correlations[i] = r + 0.02 * (i % 3);
  condition.low = low;
  condition.high = high;
  return condition;
}

// The cut-off nearest to the quantile worked to 50 digits, exactly, with
// either extended type: the refinement uses no platform mathematics.
void ExpectCutoff(double actual, double expected) { EXPECT_EQ(actual, expected); }

TEST(CustomCriterion, CutoffsComeFromTheNormalQuantile) {
  const simulation::Criterion five = simulation::CriterionForPercentile(5);
  ExpectCutoff(five.cutoffs.lowCutoff, -1.6448536269514726);
  ExpectCutoff(five.cutoffs.twoTailedCutoff, 1.9599639845400543);  // -Phi^-1(0.025), to 50 digits
  ExpectCutoff(five.cutoffs.weaknessCutoff, -1.6448536269514726);
  const simulation::Criterion apart = simulation::CriterionForPercentile(9, 2, true, true);
  ExpectCutoff(apart.cutoffs.lowCutoff, -1.3407550336902163);
  ExpectCutoff(apart.cutoffs.twoTailedCutoff, 2.326347874040841);
  ExpectCutoff(apart.cutoffs.weaknessCutoff, -2.053748910631823);
  EXPECT_TRUE(apart.cutoffs.atOrBelow && apart.cutoffs.weaknessesOnly);
  const simulation::Criterion z = simulation::CriterionForZ(-1.5);
  EXPECT_NEAR(z.percentile, 6.680720126885807, 1e-12);
  EXPECT_NEAR(z.cutoffs.twoTailedCutoff, 1.8329635, 1e-5);  // the level's constant, made from 6.68 %
  for (const double bad : {0.0, 50.0, -1.0, 75.0, std::nan("")})
    EXPECT_THROW(simulation::CriterionForPercentile(bad), std::invalid_argument) << bad;
  EXPECT_THROW(simulation::CriterionForPercentile(5, 50.0), std::invalid_argument);
  EXPECT_THROW(simulation::CriterionForZ(0.5), std::invalid_argument);
  EXPECT_THROW(simulation::CriterionForZ(-1, -2.0), std::invalid_argument);
  EXPECT_EQ(simulation::criterionPresets[0].percentile, 2);
}

// One individual's counts under each relation, with scores on the cut-offs.
TEST(CustomCriterion, CountsAtOrBelowAndWeaknessesOnly) {
  const int k = 3;
  const CorrelationMatrix R = [] {
    CorrelationMatrix m{};
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) m(i, j) = i == j ? 1 : 0.5;
    return m;
  }();
  const simulation::PreparedBattery battery = simulation::PrepareBattery(k, R);
  numerics::tVector x;
  x[1] = -1.5;  // exactly the cut-off
  x[2] = 2.5;
  x[3] = -0.25;
  struct Case {
    const char* name;
    Cutoffs cutoffs;
    int low, deviation;
  } cases[] = {
      {"strict, two-tailed", {-1.5, 1.0}, 0, 2},
      {"at or below", {-1.5, 1.0, true}, 1, 2},
      {"weaknesses only", {-1.5, 1.0, false, true, -1.0}, 0, 1},
      {"at or below, weaknesses only", {-1.5, 1.0, true, true, -1.0}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const simulation::TrialCounts counts =
        simulation::CountAbnormal(k, x, battery.deviationSD, battery.differenceSD, c.cutoffs);
    EXPECT_EQ(counts.low, c.low);
    EXPECT_EQ(counts.deviation, c.deviation);
  }
}

// The fast engine against the reference, bit for bit: a pass of mixed
// criteria with rules, unconditioned, given one ability and given a band;
// with the guard bands as run and widened so that every individual takes
// the exact path.
TEST(CustomCriterion, FastEngineMatchesTheReference) {
  const int k = 10;
  const CorrelationMatrix R = tenTests();
  const std::vector<Cutoffs> criteria = {
      simulation::LevelCutoffsOf(5),
      simulation::CriterionForPercentile(9, std::nullopt, true, false).cutoffs,
      simulation::CriterionForPercentile(2, 5.0, false, true).cutoffs,
      simulation::CriterionForPercentile(25, std::nullopt, true, true).cutoffs,
  };
  const std::vector<PassRule> rules = {
      {1, RuleCount::Low, 3}, {2, RuleCount::Deviation, 2}, {0, RuleCount::Difference, 9}};
  const std::optional<AbilityCondition> abilities[] = {std::nullopt, ability(k, 0.5, -1.2, -1.2),
                                                       ability(k, 0.6, 1.0, 1.6)};
  const std::int64_t trials = 30000;
  simulation::CriteriaOutcome unconditioned;  // the first, unconditioned pass's
  for (const auto& condition : abilities) {
    SCOPED_TRACE(condition ? (condition->isBand() ? "a band" : "one ability") : "unconditioned");
    numerics::reseed_uniform_random();
    const simulation::CriteriaOutcome expected =
        simulation::SimulateCriteria(k, R, criteria, rules, condition ? &*condition : nullptr, trials);
    ASSERT_TRUE(expected.completed);
    for (const double guardScale : {1.0, 1e100}) {
      simulation::FastEngineOptions options;
      options.guardScale = guardScale;
      options.threads = 2;
      const simulation::PassDesign design{rules, condition, std::nullopt};
      const simulation::MultiLevelOutcome outcome =
          simulation::SimulateLevelsFast(k, R, criteria, trials, {}, options, numerics::RandomStream(), design);
      ASSERT_TRUE(outcome.completed);
      for (std::size_t c = 0; c < criteria.size(); ++c)
        EXPECT_EQ(outcome.tallies[c], expected.tallies[c]) << "criterion " << c << ", guard scale " << guardScale;
      EXPECT_EQ(outcome.engine.rulesMet, expected.rulesMet) << "guard scale " << guardScale;
      if (!condition) continue;
      // Counted beside the unconditioned battery in one pass: both views
      // the reference's, as two passes give them.
      const simulation::PassDesign beside{rules, std::nullopt, condition};
      const simulation::MultiLevelOutcome both =
          simulation::SimulateLevelsFast(k, R, criteria, trials, {}, options, numerics::RandomStream(), beside);
      ASSERT_TRUE(both.completed);
      ASSERT_EQ(both.engine.givenTallies.size(), criteria.size());
      for (std::size_t c = 0; c < criteria.size(); ++c) {
        EXPECT_EQ(both.engine.givenTallies[c], expected.tallies[c]) << "given, criterion " << c;
        EXPECT_EQ(both.tallies[c], unconditioned.tallies[c]) << "beside, criterion " << c;
      }
      EXPECT_EQ(both.engine.givenRulesMet, expected.rulesMet);
      EXPECT_EQ(both.engine.rulesMet, unconditioned.rulesMet);
    }
    if (!condition) unconditioned = expected;
  }
}

// A criterion equal to a level's cut-offs gives that level's tallies, and
// zero ability correlations give the unconditional tallies, for one ability
// and for a band.
TEST(CustomCriterion, ExactnessContractHolds) {
  const int k = 10;
  simulation::RunRequest request;
  request.k = k;
  request.R = tenTests();
  request.allLevels = true;
  request.trialCount = 50000;
  for (int level = 0; level < simulation::levelCount; ++level) {
    simulation::Criterion criterion;
    criterion.cutoffs = simulation::LevelCutoffsOf(level);
    request.criterion = criterion;
    const simulation::RunResult run = simulation::RunBaseRates(request);
    ASSERT_EQ(run.status, simulation::RunStatus::Completed);
    ASSERT_TRUE(run.criteria);
    EXPECT_EQ(run.criteria->custom.tallies, run.levels[static_cast<std::size_t>(level)].tallies) << "level " << level;
  }

  request.criterion = simulation::CriterionForPercentile(7.5, 3.0, true, true);
  request.rules = {{2, 7.5, RuleCount::Low}, {1, 3, RuleCount::Deviation}};
  for (const AbilityCondition& zero : {ability(k, 0, -1.3, -1.3), ability(k, 0, -2, -1.33)}) {
    AbilityCondition condition = zero;
    condition.correlations = {};
    request.ability = condition;
    const simulation::RunResult run = simulation::RunBaseRates(request);
    ASSERT_EQ(run.status, simulation::RunStatus::Completed);
    const simulation::CriteriaResults& criteria = *run.criteria;
    ASSERT_EQ(criteria.abilityFault, simulation::AbilityFault::None);
    ASSERT_EQ(criteria.conditionalLevels.size(), run.levels.size());
    for (std::size_t n = 0; n < run.levels.size(); ++n)
      EXPECT_EQ(criteria.conditionalLevels[n].tallies, run.levels[n].tallies) << "level " << n;
    EXPECT_EQ(criteria.conditionalCustom.tallies, criteria.custom.tallies);
    EXPECT_EQ(criteria.conditionalRulesMet, criteria.rulesMet);
    EXPECT_GT(criteria.rulesMet, 0);
  }
}

TEST(CustomCriterion, AbilityCorrelationsThatDoNotFitAreRefused) {
  const int k = 10;
  const CorrelationMatrix R = tenTests();
  int test = -1;
  AbilityCondition fits = ability(k, 0.6, 0, 0);
  EXPECT_EQ(simulation::CheckAbilityCondition(k, R, fits, test), simulation::AbilityFault::None);
  // Test 1 correlates 0.95 with the ability but only 0.55 with test 2,
  // which correlates 0.9 with it: R - r r' has a negative pivot.
  AbilityCondition misfit = fits;
  misfit.correlations[1] = 0.95;
  misfit.correlations[2] = 0.9;
  EXPECT_EQ(simulation::CheckAbilityCondition(k, R, misfit, test), simulation::AbilityFault::NotPositiveDefinite);
  EXPECT_EQ(test, 2);
  AbilityCondition outOfRange = fits;
  outOfRange.correlations[4] = 1;
  EXPECT_EQ(simulation::CheckAbilityCondition(k, R, outOfRange, test), simulation::AbilityFault::CorrelationOutOfRange);
  EXPECT_EQ(test, 4);
  AbilityCondition reversed = fits;
  reversed.low = 1;
  reversed.high = 0;
  EXPECT_EQ(simulation::CheckAbilityCondition(k, R, reversed, test), simulation::AbilityFault::BadAbility);

  simulation::RunRequest request;
  request.k = k;
  request.R = R;
  request.trialCount = 1000;
  request.ability = misfit;
  const simulation::RunResult run = simulation::RunBaseRates(request);
  ASSERT_EQ(run.status, simulation::RunStatus::Completed);
  EXPECT_EQ(run.criteria->abilityFault, simulation::AbilityFault::NotPositiveDefinite);
  EXPECT_TRUE(run.criteria->conditionalLevels.empty());
  EXPECT_NE(simulation::DescribeAbilityFault(run.criteria->abilityFault, run.criteria->abilityFaultTest).find("test 2"),
            std::string::npos);
}

// An independent sampler: ability and tests drawn jointly from the (k+1)-
// variate normal (its own Cholesky factor, the standard library's generator),
// an individual kept when its ability lies in the band (or, for one
// ability, the tests drawn from the joint factor with the ability fixed).
struct BruteForce {
  int k;
  CorrelationMatrix R;
  AbilityCondition condition;
  Cutoffs cutoffs;
  std::vector<std::pair<int, double>> rules;  // (at least, below the cut-off), relation as `cutoffs`
  std::int64_t kept = 0;
  std::array<std::int64_t, 21> low{};
  std::int64_t rulesMet = 0;

  void run(std::int64_t wanted) {
    const int n = k + 1;
    std::vector<double> joint(static_cast<std::size_t>(n * n));
    auto at = [&](int i, int j) -> double& { return joint[static_cast<std::size_t>(i * n + j)]; };
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        at(i, j) = i == 0 ? (j == 0 ? 1 : condition.correlations[j]) : (j == 0 ? condition.correlations[i] : R(i, j));
    for (int j = 0; j < n; ++j) {  // in place, lower triangle
      for (int p = 0; p < j; ++p) at(j, j) -= at(j, p) * at(j, p);
      at(j, j) = std::sqrt(at(j, j));
      for (int i = j + 1; i < n; ++i) {
        for (int p = 0; p < j; ++p) at(i, j) -= at(i, p) * at(j, p);
        at(i, j) /= at(j, j);
      }
    }
    std::mt19937_64 random(20261217);
    std::normal_distribution<double> normal;
    std::vector<double> z(static_cast<std::size_t>(n)), x(static_cast<std::size_t>(n));
    while (kept < wanted) {
      for (double& v : z) v = normal(random);
      if (condition.isBand()) {
        if (z[0] < condition.low || z[0] > condition.high) continue;
      } else {
        z[0] = condition.low;  // the joint factor's first column is (1, r)
      }
      for (int i = 0; i < n; ++i) {
        x[static_cast<std::size_t>(i)] = 0;
        for (int j = 0; j <= i; ++j) x[static_cast<std::size_t>(i)] += at(i, j) * z[static_cast<std::size_t>(j)];
      }
      auto below = [&](double cutoff) {
        int count = 0;
        for (int i = 1; i <= k; ++i) {
          const double v = x[static_cast<std::size_t>(i)];
          count += cutoffs.atOrBelow ? v <= cutoff : v < cutoff;
        }
        return count;
      };
      ++kept;
      const int count = below(cutoffs.lowCutoff);
      for (int j = 1; j <= count; ++j) ++low[static_cast<std::size_t>(j)];
      for (const auto& [atLeast, cutoff] : rules)
        if (below(cutoff) >= atLeast) {
          ++rulesMet;
          break;
        }
    }
  }
};

double Se(double p, std::int64_t n) { return std::sqrt(p * (1 - p) / static_cast<double>(n)); }

void ExpectWithinFourSe(std::int64_t a, std::int64_t n, std::int64_t b, std::int64_t m, const std::string& what) {
  const double p = static_cast<double>(a) / static_cast<double>(n);
  const double q = static_cast<double>(b) / static_cast<double>(m);
  const double se = std::hypot(Se(p, n), Se(q, m));
  EXPECT_LE(std::fabs(p - q), 4 * se + 1e-12) << what << ": engine " << p << ", brute force " << q;
}

// The engine's conditional tallies of low scores, and of a rule set, within
// four standard errors of the brute-force sampler's: one ability, a band,
// and at or below; the rule set is "3 or more below P, or 1 or more below
// the 2nd percentile".
TEST(CustomCriterion, ConditionalRatesAgreeWithABruteForceSampler) {
  const int k = 10;
  const std::int64_t trials = 200000;
  struct Case {
    const char* name;
    AbilityCondition condition;
    simulation::Criterion criterion;
  } cases[] = {
      {"index 70 (one ability)", ability(k, 0.55, -2, -2), simulation::CriterionForPercentile(9)},
      {"band 70 to 79", ability(k, 0.55, -2, -21.0 / 15), simulation::CriterionForPercentile(9)},
      {"band 115 to 130, at or below", ability(k, 0.6, 1, 2),
       simulation::CriterionForPercentile(16, std::nullopt, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simulation::RunRequest request;
    request.k = k;
    request.R = tenTests();
    request.includeLevels = false;
    request.criterion = c.criterion;
    request.rules = {{3, c.criterion.percentile, RuleCount::Low}, {1, 2, RuleCount::Low}};
    request.ability = c.condition;
    request.trialCount = trials;
    const simulation::RunResult run = simulation::RunBaseRates(request);
    ASSERT_EQ(run.status, simulation::RunStatus::Completed);
    const simulation::CriteriaResults& criteria = *run.criteria;
    ASSERT_EQ(criteria.abilityFault, simulation::AbilityFault::None);

    BruteForce brute{k,
                     request.R,
                     c.condition,
                     c.criterion.cutoffs,
                     {{3, c.criterion.cutoffs.lowCutoff}, {1, numerics::normal_quantile(0.02)}}};
    brute.run(trials);
    for (int j = 1; j <= k; ++j)
      ExpectWithinFourSe(criteria.conditionalCustom.tallies.low[static_cast<std::size_t>(j)], trials,
                         brute.low[static_cast<std::size_t>(j)], brute.kept, "j = " + std::to_string(j));
    ExpectWithinFourSe(criteria.conditionalRulesMet, trials, brute.rulesMet, brute.kept, "rules");
    EXPECT_GE(criteria.conditionalRulesMet, criteria.conditionalCustom.tallies.low[3]);
  }
}

}  // namespace
