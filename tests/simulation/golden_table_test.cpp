// Exact expected outputs of whole runs: k = 2, 5, 10 and 20 at levels 0, 5
// and 9, 20,000 trials each, every percentage as the shortest text that reads
// back as the same double. A compiler, flag or library change that moves a
// single bit of any result fails here, line by line.
//
// After a deliberate change of the results (there should never be one), the
// files are written anew by running this suite with
// TESSALINE_WRITE_GOLDEN=1; review the diff before committing it.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/run.h"
#include "formats/matrix_text.h"
#include "numerics/format.h"
#include "numerics/number_text.h"

namespace {

constexpr std::int64_t kTrials = 20000;

std::string shortest(double value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, ec == std::errc() ? end : buffer);
}

// A battery of k tests with a single common factor: r(i, j) = l(i) l(j),
// typed with three decimals as a user types them, so every value has the
// bits the matrix window gives it. Loadings from 0.35 to 0.85 in a fixed
// irregular order.
simulation::CorrelationMatrix Battery(int k) {
  simulation::CorrelationMatrix R;
  const auto loading = [](int i) { return 0.35 + 0.05 * ((i * 7) % 11); };
  for (int i = 1; i <= k; ++i) {
    R(i, i) = 1;
    for (int j = 1; j < i; ++j) {
      const std::string typed = numerics::format_fixed(loading(i) * loading(j), 1, 3);
      R(i, j) = R(j, i) = numerics::scan_typed_number(typed, false).value;
    }
  }
  return R;
}

std::vector<std::string> CsvLines(int k, const simulation::BaseRates& rates) {
  std::vector<std::string> lines{"j,low_percent,deviation_percent,difference_percent"};
  for (int j = 1; j <= simulation::pairCount(k); ++j) {
    std::string line = std::to_string(j) + ",";
    if (j <= k) line += shortest(static_cast<double>(rates.lowScorePercent[j]));
    line += ",";
    if (j <= k) line += shortest(static_cast<double>(rates.deviationPercent[j]));
    line += "," + shortest(rates.differencePercent[j]);
    lines.push_back(line);
  }
  return lines;
}

std::string GoldenPath(int k, int level) {
  return std::string(TESSALINE_GOLDEN_DIR) + "/csv/k" + std::to_string(k) + "_level" + std::to_string(level) + ".csv";
}

TEST(GoldenTable, EveryResultKeepsItsBits) {
  const bool write = std::getenv("TESSALINE_WRITE_GOLDEN") != nullptr;
  for (const int k : {2, 5, 10, 20}) {
    for (const int level : {0, 5, 9}) {
      simulation::RunRequest request;
      request.k = k;
      request.R = Battery(k);
      request.level = level;
      request.trialCount = kTrials;
      const simulation::RunResult run = simulation::RunBaseRates(request);
      ASSERT_EQ(run.status, simulation::RunStatus::Completed) << "k = " << k;
      const std::vector<std::string> actual = CsvLines(k, run.rates);
      const std::string path = GoldenPath(k, level);

      if (write) {
        std::ofstream file(path, std::ios::binary);
        for (const std::string& line : actual) file << line << '\n';
        continue;
      }
      std::ifstream file(path, std::ios::binary);
      ASSERT_TRUE(file) << path << " is missing";
      std::vector<std::string> expected;
      for (std::string line; std::getline(file, line);) expected.push_back(line);
      ASSERT_EQ(actual.size(), expected.size()) << path;
      for (std::size_t n = 0; n < actual.size(); ++n) EXPECT_EQ(actual[n], expected[n]) << path << " line " << n + 1;
    }
  }
}

// The batteries as matrix files (tests/data/golden/), which scripts/check-golden-cli
// runs through a tessaline-cli built for another computer: read as the command
// line reads them, they are these batteries bit for bit.
TEST(GoldenTable, TheBatteriesFilesHoldTheSameBatteries) {
  for (const int k : {2, 5, 10, 20}) {
    const std::string path = std::string(TESSALINE_TEST_DATA) + "/golden/k" + std::to_string(k) + ".txt";
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    simulation::MatrixText matrix;
    simulation::MatrixTextError error;
    ASSERT_TRUE(simulation::ReadMatrixText(file, matrix, error)) << path << ": " << error.message;
    EXPECT_EQ(matrix.k, k);
    EXPECT_TRUE(matrix.R == Battery(k)) << path;
  }
}

}  // namespace
