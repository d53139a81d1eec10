// The fast engine against the reference engine: every tally of every level,
// and the generator state each leaves, must be the same bits.
#include "engine/fast_engine.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/fast_kernels.h"
#include "model/criteria.h"
#include "numerics/distrib.h"

namespace {

using simulation::BaseRates;
using simulation::CorrelationMatrix;
using simulation::LevelCutoffs;

// Reseeds the shared uniform generator to its start state. Both engines draw from this generator,
// so every run that is compared is preceded by this call.
void seed() { numerics::reseed_uniform_random(); }

// Copies the low and two-tailed cutoffs of every abnormality level into an array indexed from 0,
// in the form both engines take.
std::array<LevelCutoffs, simulation::levelCount> allLevels() {
  std::array<LevelCutoffs, simulation::levelCount> levels;
  for (int level = 0; level < simulation::levelCount; ++level) {
    const auto& l = simulation::abnormality_level(level);
    levels[level] = {l.lowCutoff, l.twoTailedCutoff};
  }
  return levels;
}

// A random correlation matrix of k tests: m common factors with random
// loadings plus a unique part of variance `uniqueness` per test, each row
// scaled to unit length. Its smallest eigenvalue is about uniqueness / (1 +
// uniqueness) when m < k.
CorrelationMatrix randomCorrelations(std::mt19937_64& random, int k, int m, double uniqueness) {
  std::normal_distribution<double> normal;
  // The arrays are indexed from 1, as the matrix is, so they hold max_tests + 1 entries and entry
  // 0 stays unused.
  double loading[numerics::max_tests + 1][numerics::max_tests + 1] = {};
  double norm[numerics::max_tests + 1] = {};
  for (int i = 1; i <= k; ++i) {
    // Each test gets m standard normal loadings, one per common factor.
    for (int f = 1; f <= m; ++f) loading[i][f] = normal(random);
    double sum = 0;
    for (int f = 1; f <= m; ++f) sum += loading[i][f] * loading[i][f];
    // Scale the common part to 1, then add the unique part.
    for (int f = 1; f <= m; ++f) loading[i][f] /= std::sqrt(sum);
    // This is the same for every test, so each off-diagonal value ends up as the dot product of
    // two unit loading vectors divided by 1 + uniqueness. For example, with m = 1 each loading is
    // ±1, so uniqueness 0.5 gives every correlation ±1/1.5 ≈ ±0.667.
    norm[i] = std::sqrt(1 + uniqueness);
  }
  CorrelationMatrix R{};
  for (int i = 1; i <= k; ++i)
    for (int j = 1; j <= k; ++j) {
      // The diagonal is set to exactly 1 rather than computed, so it carries no rounding from the
      // square roots.
      if (i == j) {
        R(i, j) = 1;
        continue;
      }
      double product = 0;
      for (int f = 1; f <= m; ++f) product += loading[i][f] * loading[j][f];
      R(i, j) = product / (norm[i] * norm[j]);
    }
  return R;
}

CorrelationMatrix identity(int k) {
  CorrelationMatrix R{};
  for (int i = 1; i <= k; ++i) R(i, i) = 1;
  return R;
}

CorrelationMatrix equalCorrelations(int k, double r) {
  CorrelationMatrix R{};
  for (int i = 1; i <= k; ++i)
    for (int j = 1; j <= k; ++j) R(i, j) = i == j ? 1 : r;
  return R;
}

// The reference engine leaves its generator state only in the globals numerics::uniform_seed1 and
// uniform_seed2, so a run keeps both words read right after it ends.
struct ReferenceRun {
  simulation::SimulationOutcome outcome;
  std::int32_t word1 = 0, word2 = 0;
};

ReferenceRun reference(int k, const CorrelationMatrix& R, const LevelCutoffs& level, std::int64_t trials) {
  // Every reference run starts from the same state as the fast run. Without the reseed, the
  // reference run for the second level would continue from where the first one stopped, and its
  // tallies would differ.
  seed();
  ReferenceRun run;
  run.outcome = simulation::SimulateBaseRates(k, R, level.lowCutoff, level.twoTailedCutoff, trials);
  run.word1 = numerics::uniform_seed1;
  run.word2 = numerics::uniform_seed2;
  return run;
}

// Runs all given levels in one fast pass from the reseeded state, with no trial hooks. guardScale
// widens the guard bands; the default of 1 leaves them ordinary.
simulation::MultiLevelOutcome fast(int k, const CorrelationMatrix& R, std::span<const LevelCutoffs> levels,
                                   std::int64_t trials, int threads, double guardScale = 1) {
  seed();
  simulation::FastEngineOptions options;
  options.threads = threads;
  options.guardScale = guardScale;
  return simulation::SimulateLevelsFast(k, R, levels, trials, {}, options);
}

// Every percentage as bits, with the place of the first difference.
::testing::AssertionResult sameRates(int k, const BaseRates& expected, const BaseRates& actual) {
  // The rates are indexed from 1 to k. The labels A and B name which of the two per-test
  // percentages differed first.
  for (int j = 1; j <= k; ++j) {
    if (expected.lowScorePercent[j] != actual.lowScorePercent[j])
      return ::testing::AssertionFailure() << "A, j = " << j << ": " << static_cast<double>(expected.lowScorePercent[j])
                                           << " != " << static_cast<double>(actual.lowScorePercent[j]);
    if (expected.deviationPercent[j] != actual.deviationPercent[j])
      return ::testing::AssertionFailure()
             << "B, j = " << j << ": " << static_cast<double>(expected.deviationPercent[j])
             << " != " << static_cast<double>(actual.deviationPercent[j]);
  }
  // The loop runs over all maxPairs difference slots, not only the pairs of k tests, so unused
  // slots must match too.
  for (int j = 1; j <= simulation::maxPairs; ++j)
    if (expected.differencePercent[j] != actual.differencePercent[j])
      return ::testing::AssertionFailure()
             << "C, j = " << j << ": " << expected.differencePercent[j] << " != " << actual.differencePercent[j];
  return ::testing::AssertionSuccess();
}

// The fast engine tallies all ten levels in one pass; each must equal a
// reference run at that level, and the generator must end where the
// reference's does.
void expectSameAsReference(int k, const CorrelationMatrix& R, std::int64_t trials, int threads, double guardScale = 1) {
  const auto levels = allLevels();
  const auto outcome = fast(k, R, levels, trials, threads, guardScale);
  // The fast engine runs once and ends in a single generator state. Each reference run is reseeded
  // and covers one level, so each one must end in that same state.
  const std::int32_t word1 = outcome.engine.end.word1(), word2 = outcome.engine.end.word2();
  for (int level = 0; level < simulation::levelCount; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    const ReferenceRun expected = reference(k, R, levels[level], trials);
    ASSERT_TRUE(expected.outcome.completed);
    ASSERT_TRUE(outcome.completed);
    EXPECT_TRUE(sameRates(k, expected.outcome.rates, outcome.rates[level]));
    EXPECT_EQ(word1, expected.word1);
    EXPECT_EQ(word2, expected.word2);
  }
}

// Covers every battery size from 2 to max_tests, with one factor and with about half as many
// factors as tests.
TEST(FastEngine, EqualsTheReferenceOnRandomMatricesAtEveryLevel) {
  std::mt19937_64 random(20240917);
  const int threadCounts[] = {1, 2, 3, 7};
  int run = 0;
  for (int k = 2; k <= numerics::max_tests; ++k) {
    for (int m : {1, (k + 1) / 2}) {
      std::uniform_real_distribution<double> uniqueness(0.05, 2.0);
      const CorrelationMatrix R = randomCorrelations(random, k, m, uniqueness(random));
      // From 2,000 individuals for the largest batteries to 12,000 for the smallest.
      const std::int64_t trials = 2000 + (numerics::max_tests - k) * 550 + run % 7;
      // The thread count cycles through 1, 2, 3 and 7 as run grows, so several thread splits meet
      // each size.
      const int threads = threadCounts[run % 4];
      SCOPED_TRACE("k = " + std::to_string(k) + ", m = " + std::to_string(m) + ", " + std::to_string(trials) +
                   " trials, " + std::to_string(threads) + " threads");
      expectSameAsReference(k, R, trials, threads);
      ++run;
    }
  }
}

// Checks the single-level entry point, SimulateBaseRatesFast, on roughly 50,000 trials, against
// the reference at one level per battery.
TEST(FastEngine, EqualsTheReferenceAtOneLevelOnLongerRuns) {
  std::mt19937_64 random(77);
  const auto levels = allLevels();
  for (int k : {2, 3, 6, 11, 16, 20}) {
    const CorrelationMatrix R = randomCorrelations(random, k, 3, 0.4);
    // Picks a different level per battery. For example, k = 16 runs level 6 when there are ten
    // levels.
    const int level = k % simulation::levelCount;
    for (int threads : {1, 2, 7}) {
      SCOPED_TRACE("k = " + std::to_string(k) + ", " + std::to_string(threads) + " threads");
      // For example, k = 20 gives 49,960 trials.
      const std::int64_t trials = 50000 - 2 * k;
      const ReferenceRun expected = reference(k, R, levels[level], trials);
      // The reference run just moved the generator, so it is reset before the fast run draws.
      seed();
      simulation::FastEngineOptions options;
      options.threads = threads;
      const auto outcome = simulation::SimulateBaseRatesFast(k, R, levels[level].lowCutoff,
                                                             levels[level].twoTailedCutoff, trials, {}, options);
      ASSERT_TRUE(outcome.completed);
      EXPECT_TRUE(sameRates(k, expected.outcome.rates, outcome.rates));
      // SimulateBaseRatesFast returns no engine end state here, so the globals it leaves behind
      // are compared instead.
      EXPECT_EQ(numerics::uniform_seed1, expected.word1);
      EXPECT_EQ(numerics::uniform_seed2, expected.word2);
    }
  }
}

// Runs the default trial count, once for a battery of twenty equal correlations and once for a
// random battery at level 9.
TEST(FastEngine, EqualsTheReferenceOnFullRuns) {
  const struct {
    const char* name;
    int k;
    CorrelationMatrix R;
    int level;
  } cases[] = {
      {"twenty tests correlated 0.5, default level", 20, equalCorrelations(20, 0.5), simulation::defaultLevel},
      {"ten tests of a random battery, strictest level", 10,
       [] {
         std::mt19937_64 random(5);
         return randomCorrelations(random, 10, 4, 0.3);
       }(),
       9},
  };
  const auto levels = allLevels();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ReferenceRun expected = reference(c.k, c.R, levels[c.level], simulation::defaultTrialCount);
    // Passes a span of one level, so the outcome holds its rates at index 0.
    const auto outcome = fast(c.k, c.R, std::span(&levels[c.level], 1), simulation::defaultTrialCount, 0);
    ASSERT_TRUE(outcome.completed);
    EXPECT_TRUE(sameRates(c.k, expected.outcome.rates, outcome.rates[0]));
    EXPECT_EQ(outcome.engine.end.word1(), expected.word1);
    EXPECT_EQ(outcome.engine.end.word2(), expected.word2);
  }
}

// Nearly singular matrices: L has tiny pivots and the scores large
// cancellations; smallest eigenvalues from about 1e-6 down to 1e-9, all of
// which still factor.
TEST(FastEngine, EqualsTheReferenceOnNearlySingularMatrices) {
  std::mt19937_64 random(1234);
  const struct {
    int k;
    int m;
    double uniqueness;
  } cases[] = {{3, 1, 1e-6}, {5, 2, 1e-7}, {8, 3, 1e-8}, {12, 4, 1e-9}, {20, 5, 1e-8}, {20, 19, 1e-6}};
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("k = " + std::to_string(c.k) + ", uniqueness " + std::to_string(c.uniqueness));
    const CorrelationMatrix R = randomCorrelations(random, c.k, c.m, c.uniqueness);
    // Each case runs 4000 trials, and the thread count cycles through 1, 2 and 3.
    expectSameAsReference(c.k, R, 4000, 1 + run++ % 3);
  }
}

// Covers edge batteries: independent tests, and strong positive and negative equal correlations.
TEST(FastEngine, EqualsTheReferenceOnSpecialBatteries) {
  const struct {
    const char* name;
    int k;
    CorrelationMatrix R;
  } cases[] = {
      {"two independent tests", 2, identity(2)},
      {"two tests correlated 0.99", 2, equalCorrelations(2, 0.99)},
      {"two tests correlated -0.95", 2, equalCorrelations(2, -0.95)},
      {"twenty independent tests", 20, identity(20)},
      {"seven tests correlated 0.9", 7, equalCorrelations(7, 0.9)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectSameAsReference(c.k, c.R, 6000, 2);
  }
}

// The guard bands so wide that every attempt and every individual takes the
// exact path: the path that decides correctness, yet almost never runs.
TEST(FastEngine, ExactPathAloneEqualsTheReference) {
  std::mt19937_64 random(99);
  const auto levels = allLevels();
  for (int k : {2, 5, 13, 20}) {
    SCOPED_TRACE("k = " + std::to_string(k));
    const CorrelationMatrix R = randomCorrelations(random, k, 2, 0.5);
    const std::int64_t trials = 1500;
    // A guardScale of 1e100 widens the bands so far that every individual goes down the exact
    // path. The thread count 1 + k % 3 gives 3, 3, 2 and 3 for k = 2, 5, 13 and 20.
    expectSameAsReference(k, R, trials, 1 + k % 3, 1e100);
    const auto outcome = fast(k, R, levels, trials, 2, 1e100);
    // Every individual is counted exactly. There must be at least one exact decision per test of
    // each individual, so for k = 5 the attempts reach at least 7500.
    EXPECT_EQ(outcome.engine.individualsCountedExactly, trials);
    EXPECT_GE(outcome.engine.attemptsDecidedExactly, trials * k);
  }
  // With the ordinary bands almost nothing goes that way.
  const auto outcome = fast(20, equalCorrelations(20, 0.5), levels, 20000, 2);
  EXPECT_LT(outcome.engine.individualsCountedExactly, 20);
  EXPECT_LT(outcome.engine.attemptsDecidedExactly, 20);
}

// Every instruction set this machine runs, the baseline that any x86-64 has
// (Highway's static target, one lane of plain C++) included, gives the same
// tallies.
TEST(FastEngine, SameTalliesOnEveryInstructionSet) {
  std::mt19937_64 random(31);
  const int k = 17;
  const CorrelationMatrix R = randomCorrelations(random, k, 3, 0.2);
  const auto levels = allLevels();
  const std::int64_t trials = 7001;
  // These tallies come from whatever target the dispatch picks unrestricted, and every limited run
  // must match them.
  const auto expected = fast(k, R, levels, trials, 2);
  ASSERT_TRUE(expected.completed);

  std::vector<std::string> tried;
  for (std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
    // Limits dispatch to this one target, so the engine's kernels run on it alone.
    hwy::SetSupportedTargetsForTest(target);
    const auto outcome = fast(k, R, levels, trials, 2);
    const std::string name = hwy::TargetName(target);
    EXPECT_EQ(outcome.engine.target, name);
    for (int level = 0; level < simulation::levelCount; ++level)
      EXPECT_EQ(outcome.tallies[level], expected.tallies[level]) << name << ", level " << level;
    tried.push_back(name);
  }
  // Passing 0 lifts the limit, so later tests dispatch as usual.
  hwy::SetSupportedTargetsForTest(0);
  EXPECT_NE(std::find(tried.begin(), tried.end(), std::string(hwy::TargetName(HWY_STATIC_TARGET))), tried.end())
      << "the baseline was not among the targets tried";
  // At least two targets must have been compared, or the test would compare a target only with
  // itself.
  EXPECT_GE(tried.size(), 2u);
}

// TESSALINE_TARGETS's names: each instruction set this machine runs by its
// name (any case), a list lets the dispatch choose the widest of it, and a
// name it cannot run is refused, listing those it can.
TEST(FastEngine, TargetLimitsByName) {
  // These are the targets this build generated and this machine runs.
  const std::vector<std::int64_t> available = hwy::SupportedAndGeneratedTargets();
  for (const std::int64_t target : available) {
    const std::string name = simulation::fast::TargetOptionName(target);
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Each target is tried by its own name, in upper case, and with surrounding blanks.
    for (const std::string& value : {name, upper, " " + name + " "}) {
      // An empty string means the value was accepted.
      EXPECT_EQ(simulation::fast::LimitTargets(value), "") << value;
      EXPECT_EQ(std::string(simulation::fast::KernelTarget()), hwy::TargetName(target)) << value;
    }
  }
  // available is ordered from the widest.
  EXPECT_EQ(simulation::fast::LimitTargets("scalar," + simulation::fast::TargetOptionName(available.front())), "");
  EXPECT_EQ(std::string(simulation::fast::KernelTarget()), hwy::TargetName(available.front()));
  // Clears the limit before the refused values, so the check after them sees that a refusal leaves
  // no limit behind.
  hwy::SetSupportedTargetsForTest(0);

  // The values are an unknown name, an empty value, a trailing comma, a blank instead of a comma,
  // and a name this machine cannot run. Each must be refused with the same three-part message.
  for (const char* value : {"avx9", "", "sse4,", "avx2 sse4", "neon"}) {
    const std::string problem = simulation::fast::LimitTargets(value);
    EXPECT_EQ(problem.rfind("TESSALINE_TARGETS: '", 0), 0u) << value << ": " << problem;
    EXPECT_NE(problem.find("expected one or more of "), std::string::npos) << problem;
    EXPECT_NE(problem.find("scalar"), std::string::npos) << problem;
  }
  const std::string unlimited = simulation::fast::KernelTarget();
  EXPECT_EQ(unlimited, hwy::TargetName(available.front())) << "a refused value sets no limit";
}

// Runs 200,000 trials on two threads and records every progress call.
TEST(FastEngine, ReportsProgressUpToTheTotal) {
  std::vector<std::int64_t> done;
  simulation::FastEngineOptions options;
  options.threads = 2;
  // Every call must carry the same total. The counts are gathered to check their order and their
  // last value.
  options.progress = [&](std::int64_t count, std::int64_t total) {
    EXPECT_EQ(total, 200000);
    done.push_back(count);
  };
  seed();
  const auto level = allLevels()[5];
  simulation::SimulateLevelsFast(4, equalCorrelations(4, 0.3), std::span(&level, 1), 200000, {}, options);
  ASSERT_GE(done.size(), 2u);
  EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
  EXPECT_EQ(done.back(), 200000);
}

TEST(FastEngine, FailsAsTheReferenceDoes) {
  const auto levels = allLevels();
  int hookCalls = 0;
  // Two hooks share one counter, so a count of 0 shows that neither hook ran, and later counts
  // show how many calls were made in all.
  const simulation::TrialHooks hooks{[&] { ++hookCalls; }, [&] { ++hookCalls; }};

  // A negative deviation variance: the reference's invalid operation, before any draw.
  CorrelationMatrix invalid = identity(3);
  // Only the lower triangle is set; the upper triangle keeps identity's zeros.
  invalid(2, 1) = invalid(3, 1) = 0.9;
  invalid(3, 2) = -0.9;
  seed();
  EXPECT_THROW(simulation::SimulateLevelsFast(3, invalid, levels, 1000, hooks), simulation::EInvalidOp);

  // Not positive definite: no trials, no draw.
  seed();
  // Four tests correlated -0.4 are not positive definite: 1 + 3(-0.4) = -0.2. Three such tests
  // still give 1 + 2(-0.4) = 0.2, so the factorisation fails at the fourth pivot, which is why the
  // index is 4.
  const auto outcome = simulation::SimulateLevelsFast(4, equalCorrelations(4, -0.4), levels, 1000, hooks);
  EXPECT_FALSE(outcome.completed);
  EXPECT_EQ(outcome.cholesky.index, 4);
  EXPECT_EQ(hookCalls, 0);
  // The generator is still at its start, so the failed factorisation drew nothing.
  EXPECT_EQ(numerics::uniform_seed1, numerics::uniform_seed1_start);

  // Refused arguments: one test, 21 tests, zero trials, no levels, and below it a guardScale under
  // 1.
  EXPECT_THROW(simulation::SimulateLevelsFast(1, identity(1), levels, 10), std::invalid_argument);
  // A 20-test matrix is passed, but k = 21 alone is enough to be refused.
  EXPECT_THROW(simulation::SimulateLevelsFast(21, identity(20), levels, 10), std::invalid_argument);
  EXPECT_THROW(simulation::SimulateLevelsFast(2, identity(2), levels, 0), std::invalid_argument);
  EXPECT_THROW(simulation::SimulateLevelsFast(2, identity(2), std::span<const LevelCutoffs>(), 10),
               std::invalid_argument);
  simulation::FastEngineOptions narrower;
  narrower.guardScale = 0.5;
  EXPECT_THROW(simulation::SimulateLevelsFast(2, identity(2), levels, 10, {}, narrower), std::invalid_argument);

  seed();
  // Ten trials of three independent tests complete, and the counter reaches 2 from this run alone,
  // since the runs above left it at 0.
  const auto completed = simulation::SimulateLevelsFast(3, identity(3), levels, 10, hooks);
  EXPECT_TRUE(completed.completed);
  EXPECT_EQ(hookCalls, 2);
}

}  // namespace
