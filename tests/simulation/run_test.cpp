#include "simulation/run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "numerics/nearest_correlation.h"
#include "simulation/matrix_text.h"

namespace {

using simulation::CorrelationMatrix;
using simulation::RunStatus;

simulation::MatrixText read(const std::string& text) {
  simulation::MatrixText matrix;
  simulation::MatrixTextError error;
  EXPECT_TRUE(simulation::ReadMatrixText(text, matrix, error)) << error.message;
  return matrix;
}

std::string rounded20() {
  std::ifstream file(std::string(TESSALINE_TEST_DATA) + "/rounded20.txt", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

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
    const simulation::RunResult refused = simulation::RunBaseRates(request);
    EXPECT_EQ(refused.status, c.status);
    EXPECT_FALSE(simulation::EngineAccepts(matrix.k, matrix.R));
    const simulation::MatrixRepair& repair = refused.repair;
    ASSERT_TRUE(repair.found);
    EXPECT_EQ(repair.smallest_eigenvalue, numerics::smallest_eigenvalue(matrix.k, matrix.R));
    EXPECT_LT(repair.smallest_eigenvalue, 0);
    EXPECT_GT(repair.repaired_smallest_eigenvalue, 0);
    EXPECT_TRUE(simulation::EngineAccepts(matrix.k, repair.R));

    // The repaired matrix runs, and the report shows it.
    request.R = repair.R;
    const simulation::RunResult repaired = simulation::RunBaseRates(request);
    EXPECT_EQ(repaired.status, RunStatus::Completed) << repaired.failureText;
    EXPECT_FALSE(repaired.reportLines.empty());
    EXPECT_FALSE(repaired.repair.found) << "a completed run offers nothing";
  }
}

TEST(Run, TheRepairOfTheRoundedBatteryIsTheNumericsRepair) {
  // The engine's check and the factorisation alone agree on this battery:
  // the same margin, the same change.
  const simulation::MatrixText matrix = read(rounded20());
  const simulation::MatrixRepair repair = simulation::RepairCorrelationMatrix(matrix.k, matrix.R);
  ASSERT_TRUE(repair.found);
  EXPECT_EQ(repair.eigenvalue_floor, 0.0002);
  EXPECT_NEAR(repair.distance, 0.517279, 1e-6);
  EXPECT_NEAR(repair.largest_change, 0.186, 1e-12);
  EXPECT_EQ(repair.change_row, 20);
  EXPECT_EQ(repair.change_column, 4);
}

}  // namespace
