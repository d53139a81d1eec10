// The one run that both front ends call, on the fast engine.
#include "engine/run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/fast_engine.h"
#include "formats/matrix_text.h"
#include "model/correlation.h"
#include "numerics/distrib.h"
#include "numerics/nearest_correlation.h"
#include "outputs/report.h"

namespace {

using simulation::CorrelationMatrix;
using simulation::RunStatus;

// Parses `text` into a matrix; a parse failure is recorded with the parser's message but does not
// stop the test, so the caller still gets whatever the reader left in the matrix, and its own
// checks fail after it.
simulation::MatrixText read(const std::string& text) {
  simulation::MatrixText matrix;
  simulation::MatrixTextError error;
  EXPECT_TRUE(simulation::ReadMatrixText(text, matrix, error)) << error.message;
  return matrix;
}

// Reads the fixture whole, byte for byte; a file that cannot be opened gives an empty string,
// which read() then reports as a failed parse.
std::string rounded20() {
  std::ifstream file(std::string(TESSALINE_TEST_DATA) + "/rounded20.txt", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Each case is refused with its own status. The repair it carries reaches a positive smallest
// eigenvalue and passes the engine's check, so a run on the repaired matrix completes.
TEST(Run, AMatrixTheEngineRefusesComesWithItsRepair) {
  const struct {
    const char* name;
    std::string text;
    RunStatus status;
  } cases[] = {
      {"a negative deviation variance", "1\n0.9 1\n0.9 -0.9 1\n", RunStatus::InvalidOperation},
      {"a failed factorisation", "1\n-0.4 1\n-0.4 -0.4 1\n-0.4 -0.4 -0.4 1\n", RunStatus::NotPositiveDefinite},
      {"a rounded 20-test battery", rounded20(), RunStatus::NotPositiveDefinite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const simulation::MatrixText matrix = read(c.text);
    simulation::RunRequest request;
    request.k = matrix.k;
    request.R = matrix.R;
    request.trialCount = 2000;
    // A refused run returns its repair inside the result, so a caller needs no second call to get
    // one.
    const simulation::RunResult refused = simulation::RunBaseRates(request);
    EXPECT_EQ(refused.status, c.status);
    EXPECT_FALSE(simulation::EngineAccepts(matrix.k, matrix.R));
    const simulation::MatrixRepair& repair = refused.repair;
    ASSERT_TRUE(repair.found);
    // Compared exactly, so the repair must report the very value numerics::smallest_eigenvalue
    // gives for the same k and R, not a close one.
    EXPECT_EQ(repair.smallest_eigenvalue, numerics::smallest_eigenvalue(matrix.k, matrix.R));
    EXPECT_LT(repair.smallest_eigenvalue, 0);
    EXPECT_GT(repair.repaired_smallest_eigenvalue, 0);
    EXPECT_TRUE(simulation::EngineAccepts(matrix.k, repair.R));

    // The repaired matrix runs, and the report shows it.
    request.R = repair.R;
    const simulation::RunResult repaired = simulation::RunBaseRates(request);
    // On failure, FailureText puts the run's own account of the fault into the test's message.
    EXPECT_EQ(repaired.status, RunStatus::Completed) << simulation::FailureText(repaired);
    // RunReports gives one vector of lines per level; with no options, the first level's lines
    // must not be empty.
    EXPECT_FALSE(simulation::RunReports(request, repaired, {}).front().empty());
    EXPECT_FALSE(repaired.repair.found) << "a completed run offers nothing";
  }
}

TEST(Run, TheRepairOfTheRoundedBatteryIsTheNumericsRepair) {
  // The engine's check and the factorisation alone agree on this battery:
  // the same margin, the same change.
  const simulation::MatrixText matrix = read(rounded20());
  const simulation::MatrixRepair repair =
      simulation::RepairCorrelationMatrix(matrix.k, matrix.R, numerics::least_eigenvalue_floor);
  ASSERT_TRUE(repair.found);
  // Compared exactly, so numerics::least_eigenvalue_floor passes through to the repair as 0.0002.
  EXPECT_EQ(repair.eigenvalue_floor, 0.0002);
  EXPECT_NEAR(repair.distance, 0.517279, 1e-6);
  EXPECT_NEAR(repair.largest_change, 0.186, 1e-12);
  EXPECT_EQ(repair.change_row, 20);
  EXPECT_EQ(repair.change_column, 4);
}

// Five tests whose ten correlations fill the lower triangle row by row and are mirrored above it.
// Indices run from 1: for i = 3 the loop writes lower[1] = 0.45 at (3,1) and lower[2] = 0.51 at
// (3,2), and n ends at 10.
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

// Exact equality of the three percentages, so two results agree only when their tallies give the
// very same doubles; other BaseRates members are not compared.
bool sameRates(const simulation::BaseRates& a, const simulation::BaseRates& b) {
  return a.lowScorePercent == b.lowScorePercent && a.deviationPercent == b.deviationPercent &&
         a.differencePercent == b.differencePercent;
}

// One all-levels run must match ten single-level runs of the same request, level by level, in
// rates, tallies and report lines.
TEST(Run, AllLevelsEqualTenSeparateRuns) {
  simulation::RunRequest request = battery();
  request.allLevels = true;
  const simulation::RunResult all = simulation::RunBaseRates(request);
  ASSERT_EQ(all.status, simulation::RunStatus::Completed);
  ASSERT_EQ(all.levels.size(), 10u);
  const auto reports = simulation::RunReports(request, all, {});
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
    // Rates are recomputed from the tallies and the trial count alone, so a level's rates carry
    // nothing its tallies do not.
    EXPECT_TRUE(sameRates(mine.rates, simulation::Percentages(request.k, mine.tallies, request.trialCount)));
    // After the first, each report follows another: the rule line opens it.
    std::vector<std::string> expected = simulation::RunReports(request, one, {}).front();
    // The all-levels report puts a rule of 102 underscores before each level's lines except the
    // first. A single run's report has no such rule, so it is added here before comparing.
    if (level > 0) expected.insert(expected.begin(), std::string(102, '_'));
    EXPECT_EQ(reports[level], expected);
  }
  // The top-level rates of an all-levels run are level 0's.
  EXPECT_TRUE(sameRates(all.rates, all.levels[0].rates));
}

// The run's engine gives the reference engine's numbers, on a generator of
// its own: the program-wide words, which the reference engine steps, are
// neither read nor changed by the run.
TEST(Run, GivesTheReferenceEnginesResults) {
  simulation::RunRequest request = battery();
  request.level = 8;
  // The thread count, 0 included, must not change the numbers.
  for (int threads : {0, 1, 3}) {
    request.threads = threads;
    // Known words go into the program-wide generator; the two checks after the run show that the
    // run left them as they were.
    numerics::reseed_uniform_random(12345, 678);
    const simulation::RunResult run = simulation::RunBaseRates(request);
    EXPECT_EQ(numerics::uniform_seed1, 12345);
    EXPECT_EQ(numerics::uniform_seed2, 678);
    // The reference engine then starts from the generator's default seeds, which a run given no
    // seeds must match.
    numerics::reseed_uniform_random();
    const auto& level = simulation::abnormality_level(8);
    const simulation::SimulationOutcome reference =
        simulation::SimulateBaseRates(request.k, request.R, level.lowCutoff, level.twoTailedCutoff, request.trialCount);
    EXPECT_TRUE(sameRates(run.rates, reference.rates)) << threads << " threads";
  }
}

// Other seeds give other individuals, drawn as the reference engine draws
// them from those seeds; seeds outside their ranges are a broken contract.
TEST(Run, StartsFromTheSeedsItIsGiven) {
  simulation::RunRequest request = battery();
  request.seeds = {20260101, 5};
  const simulation::RunResult run = simulation::RunBaseRates(request);
  numerics::reseed_uniform_random(20260101, 5);
  const auto& level = simulation::abnormality_level(request.level);
  const simulation::SimulationOutcome reference =
      simulation::SimulateBaseRates(request.k, request.R, level.lowCutoff, level.twoTailedCutoff, request.trialCount);
  EXPECT_TRUE(sameRates(run.rates, reference.rates));
  // The default seeds give other rates, so the seeds in the request are really used.
  EXPECT_FALSE(sameRates(run.rates, simulation::RunBaseRates(battery()).rates));
  // A first seed of 0 and a second seed past maxSecondSeed each throw invalid_argument.
  for (const simulation::Seeds seeds : {simulation::Seeds{0, 5}, simulation::Seeds{1, simulation::maxSecondSeed + 1}}) {
    request.seeds = seeds;
    EXPECT_THROW(simulation::RunBaseRates(request), std::invalid_argument);
  }
}

// Two runs at once on two threads of one process, each on several threads
// of its own, give each one's numbers alone (the test-tsan stage runs this
// under ThreadSanitizer).
TEST(Run, TwoRunsAtOnceGiveEachOnesNumbersAlone) {
  simulation::RunRequest first = battery();
  first.allLevels = true;
  first.threads = 2;
  simulation::RunRequest second = battery();
  // The second request differs from the first in k, seeds, level count and a custom criterion at
  // percentile 9. Any state shared between the two runs would therefore change one result or the
  // other.
  second.k = 4;
  second.seeds = {7, 11};
  second.threads = 2;
  second.criterion = simulation::CriterionForPercentile(9);
  const simulation::RunResult aloneFirst = simulation::RunBaseRates(first);
  const simulation::RunResult aloneSecond = simulation::RunBaseRates(second);
  // Three rounds give the two runs several interleavings to collide in.
  for (int round = 0; round < 3; ++round) {
    simulation::RunResult togetherFirst, togetherSecond;
    // The other thread writes togetherSecond; join() comes before any check reads it.
    std::thread other([&] { togetherSecond = simulation::RunBaseRates(second); });
    togetherFirst = simulation::RunBaseRates(first);
    other.join();
    ASSERT_EQ(togetherFirst.levels.size(), aloneFirst.levels.size());
    for (std::size_t n = 0; n < aloneFirst.levels.size(); ++n)
      EXPECT_EQ(togetherFirst.levels[n].tallies, aloneFirst.levels[n].tallies) << "level " << n;
    EXPECT_EQ(togetherSecond.levels.front().tallies, aloneSecond.levels.front().tallies);
    EXPECT_EQ(togetherSecond.criteria->custom.tallies, aloneSecond.criteria->custom.tallies);
  }
}

// Thread counts below 0 or above maxThreads, and trial counts of 0 or above maxTrialCount, throw
// invalid_argument. The "no trials" case is refused for its trials alone, since the reference test
// runs with 0 threads.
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

// What a repair changed, as the matrix window says it: values compared as
// kept (three decimals), the largest by size with its sign, the first in row
// order on a tie, only below the diagonal.
TEST(Run, RepairChangesAreCountedAsKept) {
  struct Case {
    const char* name;
    std::vector<std::tuple<int, int, double>> after;  // (row, column, value) differing from `before`
    int count;
    double largest;
    int row, column;
  };
  // Differences are taken against `before`. "one change" is 0.25 - 0.4 = -0.15 at (3,2). In the
  // largest case the changes are +0.1, -0.3 and +0.05, so -0.3 at (3,1) wins by size. In the tie,
  // -0.1 at (2,1) and +0.1 at (3,1) are equal in size, and (2,1) comes first. Kept to three
  // decimals, 0.5004 equals 0.5. With no change, count, largest, row and column are all 0.
  const Case cases[] = {
      {"nothing changed", {}, 0, 0, 0, 0},
      {"below three decimals is no change", {{3, 1, 0.5004}}, 0, 0, 0, 0},
      {"one change", {{3, 2, 0.25}}, 1, 0.25 - 0.4, 3, 2},
      {"the largest by size, sign kept", {{2, 1, 0.7}, {3, 1, 0.2}, {3, 2, 0.45}}, 3, 0.2 - 0.5, 3, 1},
      {"a tie keeps the first in row order", {{2, 1, 0.5}, {3, 1, 0.6}}, 2, 0.5 - 0.6, 2, 1},
  };
  simulation::CorrelationMatrix before{};
  for (int i = 1; i <= 3; ++i) before(i, i) = 1;
  before(2, 1) = before(1, 2) = 0.6;
  before(3, 1) = before(1, 3) = 0.5;
  before(3, 2) = before(2, 3) = 0.4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simulation::CorrelationMatrix after = before;
    // Each change is written to both halves, so the matrix stays symmetric.
    for (const auto& [row, column, value] : c.after) after(row, column) = after(column, row) = value;
    const simulation::KeptChanges changes = simulation::CompareKept(before, after, 3);
    EXPECT_EQ(changes.count, c.count);
    EXPECT_EQ(changes.largest, c.largest);
    EXPECT_EQ(changes.row, c.row);
    EXPECT_EQ(changes.column, c.column);
  }
}

}  // namespace
