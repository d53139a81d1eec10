// Base rates on the scores' own metric and rules within domains: the fast
// engine against the reference engine bit for bit (the reference being the
// definition: each test's x made its whole score, read back as a person's
// score is, and counted as a person is), against exact bivariate normal
// integrals for two tests, and against an independent sampler.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/fast_engine.h"
#include "engine/reference_engine.h"
#include "model/criteria.h"
#include "model/metric.h"
#include "model/prepare.h"
#include "numerics/distrib.h"
#include "numerics/normal_quantile.h"

namespace {

using simulation::CorrelationMatrix;
using simulation::Cutoffs;
using simulation::MetricScales;
using simulation::PassRule;
using simulation::RuleCount;
using simulation::ScoreScale;
using simulation::TestSet;

// Two factors of five tests each, loadings .6 to .8, the factors correlated
// .5: a battery of two cognitive domains.
CorrelationMatrix TwoDomains() {
  const double loading[] = {0.6, 0.65, 0.7, 0.75, 0.8, 0.8, 0.75, 0.7, 0.65, 0.6};
  CorrelationMatrix R;
  for (int i = 1; i <= 10; ++i) {
    R(i, i) = 1;
    for (int j = 1; j < i; ++j) {
      const bool same = (i <= 5) == (j <= 5);
      R(i, j) = R(j, i) = std::round(loading[i - 1] * loading[j - 1] * (same ? 1 : 0.5) * 1000) / 1000;
    }
  }
  return R;
}

constexpr TestSet kFirstDomain = 0b11111;
constexpr TestSet kSecondDomain = 0b1111100000;

simulation::AbilityCondition Ability(int k, double r, double low, double high) {
  simulation::AbilityCondition condition;
  for (int i = 1; i <= k; ++i) condition.correlations[static_cast<std::size_t>(i)] = r;
  condition.low = low;
  condition.high = high;
  return condition;
}

MetricScales Mixed() {
  MetricScales scales = simulation::UniformMetric(ScoreScale::Scaled);
  scales[2] = ScoreScale::T;
  scales[5] = ScoreScale::Index;
  scales[7] = ScoreScale::Z;           // kept continuous
  scales[9] = ScoreScale::Percentile;  // kept continuous
  return scales;
}

// The fast engine gives the reference's tallies and rules, on the metric and
// within domains, unconditioned and beside an ability, with the guard bands
// as run and so wide that every individual takes the exact path.
TEST(Metric, FastEngineMatchesTheReferenceOnTheMetricAndWithinDomains) {
  const int k = 10;
  const CorrelationMatrix R = TwoDomains();
  const std::vector<Cutoffs> criteria = {simulation::LevelCutoffsOf(5), simulation::CriterionForPercentile(16).cutoffs,
                                         simulation::CriterionForPercentile(9, std::nullopt, true, true).cutoffs};
  struct Case {
    const char* name;
    std::optional<MetricScales> metric;
    std::vector<PassRule> rules;
    std::optional<simulation::AbilityCondition> ability;
  };
  const std::vector<PassRule> domainRules = {{1, RuleCount::Low, 2, {kFirstDomain, kSecondDomain}},
                                             {0, RuleCount::Difference, 3, {kSecondDomain}},
                                             {2, RuleCount::Deviation, 4, {}}};
  const Case cases[] = {
      {"scaled scores", simulation::UniformMetric(ScoreScale::Scaled), {{1, RuleCount::Low, 3, {}}}, std::nullopt},
      {"T scores", simulation::UniformMetric(ScoreScale::T), {}, std::nullopt},
      {"index scores beside an ability band",
       simulation::UniformMetric(ScoreScale::Index),
       {{0, RuleCount::Low, 2, {}}},
       Ability(k, 0.5, -2, -21.0 / 15)},
      {"mixed scales", Mixed(), {}, std::nullopt},
      {"rules within domains", std::nullopt, domainRules, std::nullopt},
      {"rules within domains beside one ability", std::nullopt, domainRules, Ability(k, 0.45, -1, -1)},
      {"mixed scales with rules within domains", Mixed(), domainRules, std::nullopt},
  };
  const std::int64_t trials = 8000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    numerics::reseed_uniform_random();
    const simulation::CriteriaOutcome expected =
        simulation::SimulateCriteria(k, R, criteria, c.rules, nullptr, trials, c.metric ? &*c.metric : nullptr);
    std::optional<simulation::CriteriaOutcome> given;
    if (c.ability) {
      numerics::reseed_uniform_random();
      given =
          simulation::SimulateCriteria(k, R, criteria, c.rules, &*c.ability, trials, c.metric ? &*c.metric : nullptr);
    }
    for (const double guardScale : {1.0, 1e100}) {
      SCOPED_TRACE("guard scale " + std::to_string(guardScale));
      simulation::FastEngineOptions options;
      options.guardScale = guardScale;
      options.threads = 2;
      simulation::PassDesign design;
      design.rules = c.rules;
      design.alsoGiven = c.ability;
      design.metric = c.metric;
      const simulation::MultiLevelOutcome outcome =
          simulation::SimulateLevelsFast(k, R, criteria, trials, {}, options, numerics::RandomStream(), design);
      ASSERT_TRUE(outcome.completed);
      for (std::size_t n = 0; n < criteria.size(); ++n) {
        EXPECT_EQ(outcome.tallies[n], expected.tallies[n]) << "criterion " << n;
        if (c.metric) {
          EXPECT_EQ(outcome.engine.metricTallies[n], expected.metricTallies[n]) << "metric, " << n;
        }
        if (given) {
          EXPECT_EQ(outcome.engine.givenTallies[n], given->tallies[n]) << "given, " << n;
          if (c.metric) {
            EXPECT_EQ(outcome.engine.metricGivenTallies[n], given->metricTallies[n]) << "metric given, " << n;
          }
        }
      }
      EXPECT_EQ(outcome.engine.rulesMet, expected.rulesMet);
      if (c.metric) {
        EXPECT_EQ(outcome.engine.metricRulesMet, expected.metricRulesMet);
      }
      if (given) {
        EXPECT_EQ(outcome.engine.givenRulesMet, given->rulesMet);
        if (c.metric) {
          EXPECT_EQ(outcome.engine.metricGivenRulesMet, given->metricRulesMet);
        }
      }
    }
  }
}

// The whole score of x: the nearest whole number, a half up, within 1 to 19
// for scaled scores; its z is the person's.
TEST(Metric, WholeScoresAreTheNearestWithinTheirRange) {
  struct Case {
    double x;
    ScoreScale scale;
    long score;
  };
  const Case cases[] = {
      {-1.5, ScoreScale::Scaled, 6},                                       // 5.5 rounds up
      {-1.5000001, ScoreScale::Scaled, 5}, {-4, ScoreScale::Scaled, 1},    // -2 is kept at 1
      {4.5, ScoreScale::Scaled, 19},       {-1.645, ScoreScale::T, 34},    // 33.55
      {-1.655, ScoreScale::T, 33},         {-2.3, ScoreScale::Index, 66},  // 65.5 rounds up
      {-6, ScoreScale::Index, 10},                                         // index scores are not bounded
  };
  for (const Case& c : cases) {
    EXPECT_EQ(simulation::ReportedScore(c.x, c.scale), c.score) << c.x;
    const simulation::ScoreReading reading = simulation::ScoreToZ(std::to_string(c.score), c.scale);
    EXPECT_EQ(simulation::ReportedZ(c.score, c.scale), reading.z) << "the person's z of " << c.score;
  }
}

// Phi, and the probability of the rectangle (a1, b1] x (a2, b2] under the
// standard bivariate normal of correlation r, by Gauss-Legendre quadrature
// of the one-dimensional integral of phi(x) [Phi((b2 - r x) / s) - Phi((a2 -
// r x) / s)] over (a1, b1], s = sqrt(1 - r^2), on pieces a tenth wide.
double Phi(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

double Rectangle(double a1, double b1, double a2, double b2, double r) {
  a1 = std::max(a1, -12.0);
  b1 = std::min(b1, 12.0);
  if (a1 >= b1) return 0;
  static const double node[] = {-0.9739065285171717, -0.8650633666889845, -0.6794095682990244, -0.4333953941292472,
                                -0.1488743389816312, 0.1488743389816312,  0.4333953941292472,  0.6794095682990244,
                                0.8650633666889845,  0.9739065285171717};
  static const double weight[] = {0.0666713443086881, 0.1494513491505806, 0.2190863625159820, 0.2692667193099963,
                                  0.2955242247147529, 0.2955242247147529, 0.2692667193099963, 0.2190863625159820,
                                  0.1494513491505806, 0.0666713443086881};
  const double s = std::sqrt(1 - r * r);
  const int pieces = static_cast<int>(std::ceil((b1 - a1) / 0.1));
  const double h = (b1 - a1) / pieces;
  double sum = 0;
  for (int p = 0; p < pieces; ++p) {
    const double mid = a1 + (p + 0.5) * h;
    for (int n = 0; n < 10; ++n) {
      const double x = mid + 0.5 * h * node[n];
      const double density = std::exp(-0.5 * x * x) / std::sqrt(2 * M_PI);
      sum += 0.5 * h * weight[n] * density * (Phi((b2 - r * x) / s) - Phi((a2 - r * x) / s));
    }
  }
  return sum;
}

void ExpectWithinFourSe(std::int64_t count, std::int64_t trials, double p, const std::string& what) {
  const double observed = static_cast<double>(count) / static_cast<double>(trials);
  const double se = std::sqrt(p * (1 - p) / static_cast<double>(trials));
  EXPECT_LE(std::fabs(observed - p), 4 * se + 1e-9) << what << ": engine " << observed << ", exact " << p;
}

// For two tests the base rates on whole scores are exact sums over the cells
// of their scores: each cell's probability a rectangle of the bivariate
// normal, its counts those of a person with those two scores.
TEST(Metric, TwoTestsOnWholeScoresAgreeWithExactIntegrals) {
  const std::int64_t trials = 400000;
  for (const ScoreScale scale : {ScoreScale::Scaled, ScoreScale::T}) {
    for (const double r : {0.35, 0.7}) {
      SCOPED_TRACE(std::string(simulation::scale_facts(scale).option) + ", r = " + std::to_string(r));
      CorrelationMatrix R;
      R(1, 1) = R(2, 2) = 1;
      R(1, 2) = R(2, 1) = r;
      const simulation::PreparedBattery battery = simulation::PrepareBattery(2, R);
      const Cutoffs cutoffs = simulation::LevelCutoffsOf(5);
      const simulation::ScaleFacts& facts = simulation::scale_facts(scale);
      // The scores a test can report, and the interval of x each covers.
      const long lowest = scale == ScoreScale::Scaled ? 1 : facts.mean - 8 * facts.sd;
      const long highest = scale == ScoreScale::Scaled ? 19 : facts.mean + 8 * facts.sd;
      auto from = [&](long s) { return s == lowest ? -HUGE_VAL : (s - 0.5 - facts.mean) / facts.sd; };
      auto to = [&](long s) { return s == highest ? HUGE_VAL : (s + 0.5 - facts.mean) / facts.sd; };
      double low[3] = {}, deviation[3] = {}, difference[2] = {};
      for (long s1 = lowest; s1 <= highest; ++s1)
        for (long s2 = lowest; s2 <= highest; ++s2) {
          const double p = Rectangle(from(s1), to(s1), from(s2), to(s2), r);
          numerics::tVector z;
          z[1] = simulation::ReportedZ(s1, scale);
          z[2] = simulation::ReportedZ(s2, scale);
          const simulation::TrialCounts counts =
              simulation::CountAbnormal(2, z, battery.deviationSD, battery.differenceSD, cutoffs);
          for (int j = 1; j <= counts.low; ++j) low[j] += p;
          for (int j = 1; j <= counts.deviation; ++j) deviation[j] += p;
          for (int j = 1; j <= counts.difference; ++j) difference[j] += p;
        }
      simulation::PassDesign design;
      design.metric = simulation::UniformMetric(scale);
      const std::vector<Cutoffs> levels = {cutoffs};
      const simulation::MultiLevelOutcome outcome =
          simulation::SimulateLevelsFast(2, R, levels, trials, {}, {}, numerics::RandomStream(), design);
      const simulation::Tallies& tallies = outcome.engine.metricTallies.front();
      for (int j = 1; j <= 2; ++j) {
        ExpectWithinFourSe(tallies.low[static_cast<std::size_t>(j)], trials, low[j], "low, j = " + std::to_string(j));
        ExpectWithinFourSe(tallies.deviation[static_cast<std::size_t>(j)], trials, deviation[j],
                           "deviation, j = " + std::to_string(j));
      }
      ExpectWithinFourSe(tallies.difference[1], trials, difference[1], "difference");
    }
  }
}

// An independent sampler (the standard library's generator and normal
// deviates, its own Cholesky factor, scores rounded in double): whole scaled
// scores counted below the cut-off, and two or more low scores within one
// domain, within four standard errors of the engine's.
TEST(Metric, AgreesWithAnIndependentSamplerOnTenTests) {
  const int k = 10;
  const CorrelationMatrix R = TwoDomains();
  const std::int64_t trials = 200000;
  const Cutoffs level = simulation::LevelCutoffsOf(5);
  const Cutoffs belowOneSd = simulation::CriterionForZ(-1).cutoffs;
  simulation::PassDesign design;
  design.metric = simulation::UniformMetric(ScoreScale::Scaled);
  design.rules = {{1, RuleCount::Low, 2, {kFirstDomain, kSecondDomain}}};
  const std::vector<Cutoffs> levels = {level, belowOneSd};
  const simulation::MultiLevelOutcome outcome =
      simulation::SimulateLevelsFast(k, R, levels, trials, {}, {}, numerics::RandomStream(), design);

  double L[10][10] = {};
  for (int i = 0; i < k; ++i)
    for (int j = 0; j <= i; ++j) {
      double v = R(i + 1, j + 1);
      for (int p = 0; p < j; ++p) v -= L[i][p] * L[j][p];
      L[i][j] = i == j ? std::sqrt(v) : v / L[j][j];
    }
  std::mt19937_64 random(20261217);
  std::normal_distribution<double> normal;
  std::int64_t low[11] = {}, withinDomain = 0, metricWithinDomain = 0;
  for (std::int64_t t = 0; t < trials; ++t) {
    double z[10], x[10];
    for (double& v : z) v = normal(random);
    int count = 0, first = 0, second = 0, firstWhole = 0, secondWhole = 0;
    for (int i = 0; i < k; ++i) {
      x[i] = 0;
      for (int j = 0; j <= i; ++j) x[i] += L[i][j] * z[j];
      const double whole = std::clamp(std::floor(10 + 3 * x[i] + 0.5), 1.0, 19.0);
      if ((whole - 10) / 3 < level.lowCutoff) ++count;
      const bool lowX = x[i] < -1;
      const bool lowWhole = (whole - 10) / 3 < -1;
      (i < 5 ? first : second) += lowX;
      (i < 5 ? firstWhole : secondWhole) += lowWhole;
    }
    for (int j = 1; j <= count; ++j) ++low[j];
    withinDomain += first >= 2 || second >= 2;
    metricWithinDomain += firstWhole >= 2 || secondWhole >= 2;
  }
  const simulation::Tallies& metric = outcome.engine.metricTallies.front();
  auto within = [&](std::int64_t a, std::int64_t b, const std::string& what) {
    const double p = static_cast<double>(a) / trials, q = static_cast<double>(b) / trials;
    const double se = std::sqrt((p * (1 - p) + q * (1 - q)) / trials);
    EXPECT_LE(std::fabs(p - q), 4 * se + 1e-12) << what << ": engine " << p << ", sampler " << q;
  };
  for (int j = 1; j <= 4; ++j) within(metric.low[static_cast<std::size_t>(j)], low[j], "low, j = " + std::to_string(j));
  within(outcome.engine.rulesMet, withinDomain, "two or more below -1 within a domain");
  within(outcome.engine.metricRulesMet, metricWithinDomain, "the same on whole scores");
}

}  // namespace
