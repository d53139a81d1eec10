// The one run that both front ends call, on the fast engine.
#include "simulation/run.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "numerics/distrib.h"
#include "simulation/fast_engine.h"

namespace {

simulation::RunRequest battery() {
  simulation::RunRequest request;
  request.k = 5;
  const double lower[] = {0.62, 0.45, 0.51, 0.30, 0.38, 0.56, 0.22, 0.41, 0.33, 0.48};
  int n = 0;
  for (int i = 1; i <= 5; ++i) {
    request.R(i, i) = 1;
    for (int j = 1; j < i; ++j) request.R(i, j) = request.R(j, i) = lower[n++];
  }
  request.trialCount = 20000;
  return request;
}

bool sameRates(const simulation::BaseRates& a, const simulation::BaseRates& b) {
  return a.lowScorePercent == b.lowScorePercent && a.deviationPercent == b.deviationPercent &&
         a.differencePercent == b.differencePercent;
}

TEST(Run, AllLevelsEqualTenSeparateRuns) {
  simulation::RunRequest request = battery();
  request.allLevels = true;
  const simulation::RunResult all = simulation::RunBaseRates(request);
  ASSERT_EQ(all.status, simulation::RunStatus::Completed);
  ASSERT_EQ(all.levels.size(), 10u);
  request.allLevels = false;
  for (int level = 0; level < 10; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    request.level = level;
    const simulation::RunResult one = simulation::RunBaseRates(request);
    ASSERT_EQ(one.levels.size(), 1u);
    const simulation::LevelResult& mine = all.levels[level];
    EXPECT_EQ(mine.level, level);
    EXPECT_TRUE(sameRates(mine.rates, one.rates));
    EXPECT_EQ(mine.tallies, one.levels[0].tallies);
    EXPECT_TRUE(sameRates(mine.rates, simulation::Percentages(request.k, mine.tallies, request.trialCount)));
    // After the first, each report follows another: the rule line opens it.
    std::vector<std::string> expected = one.reportLines;
    if (level > 0) expected.insert(expected.begin(), std::string(102, '_'));
    EXPECT_EQ(mine.reportLines, expected);
  }
  EXPECT_TRUE(sameRates(all.rates, all.levels[0].rates));
}

// The run's engine gives the reference engine's numbers, and leaves the
// generator where the reference leaves it.
TEST(Run, GivesTheReferenceEnginesResults) {
  simulation::RunRequest request = battery();
  request.level = 8;
  for (int threads : {0, 1, 3}) {
    request.threads = threads;
    const simulation::RunResult run = simulation::RunBaseRates(request);
    const std::int32_t word1 = numerics::uniform_seed1, word2 = numerics::uniform_seed2;
    numerics::reseed_uniform_random();
    const auto& level = simulation::abnormality_level(8);
    const simulation::SimulationOutcome reference =
        simulation::SimulateBaseRates(request.k, request.R, level.lowCutoff, level.twoTailedCutoff, request.trialCount);
    EXPECT_TRUE(sameRates(run.rates, reference.rates)) << threads << " threads";
    EXPECT_EQ(word1, numerics::uniform_seed1);
    EXPECT_EQ(word2, numerics::uniform_seed2);
  }
}

TEST(Run, RefusesOutOfRangeRequests) {
  const struct {
    const char* name;
    int threads;
    std::int64_t trials;
  } cases[] = {
      {"negative threads", -1, 1000},
      {"too many threads", simulation::maxThreads + 1, 1000},
      {"no trials", 0, 0},
      {"too many trials", 0, simulation::maxTrialCount + 1},
  };
  for (const auto& c : cases) {
    simulation::RunRequest request = battery();
    request.threads = c.threads;
    request.trialCount = c.trials;
    EXPECT_THROW(simulation::RunBaseRates(request), std::invalid_argument) << c.name;
  }
}

}  // namespace
