#pragma once
// One run of the calculation, the same for the windows and the command line:
//
//   RunRequest (k, R, level, trials, report layout, the tests' names)
//     -> reseed the generator -> the level's cut-offs -> the engine
//     -> RunResult: Completed (rates, report lines, the run's record),
//                   NotPositiveDefinite (where the factorisation failed),
//                   InvalidOperation (a negative deviation variance);
//                   both failures carry the nearest valid correlation matrix
//                   (MatrixRepair), which the front ends offer instead.
//
// Nothing here shows anything: the windows turn a failure into a message box
// and the report lines into the results memo, the command line into an exit
// status and its output formats.
#include <cstdint>
#include <string>
#include <vector>

#include "numerics/nearest_correlation.h"
#include "simulation/criteria.h"
#include "simulation/engine.h"
#include "simulation/report.h"

namespace simulation {

struct RunRequest {
  int k = 0;                 // 2..20
  CorrelationMatrix R;       // rows and columns 1..k; the lower triangle counts
  int level = defaultLevel;  // 0..9
  std::int64_t trialCount = defaultTrialCount;
  TrialHooks hooks;     // around the trials (the windows' busy cursor)
  ReportLayout layout;  // for the report lines
  // The k tests' names when the matrix came with them, else empty; kept in
  // the run's record for a profile.
  std::vector<std::string> names;
};

// What a completed run leaves for the profile of one person and for the
// chart: the battery, the level and the base rates.
struct RunRecord {
  int k = 0;
  CorrelationMatrix R;
  int level = defaultLevel;
  std::int64_t trialCount = defaultTrialCount;
  std::vector<std::string> names;  // as in the request
  BaseRates rates;
};

enum class RunStatus { Completed, NotPositiveDefinite, InvalidOperation };

// The nearest valid correlation matrix to one the engine refused: rounded to
// three decimals as the matrix cells show values, and accepted by the
// engine's own preparation (EngineAccepts); with the refused matrix's
// smallest eigenvalue and the largest change.
using MatrixRepair = numerics::tCorrelation_repair;

struct RunResult {
  RunStatus status = RunStatus::Completed;
  // NotPositiveDefinite: where the factorisation failed.
  numerics::tCholesky_status cholesky;
  // The failure's text as users see it, numbers with the layout's decimal
  // separator; empty when completed.
  std::string failureText;
  // NotPositiveDefinite and InvalidOperation: how far from valid the matrix
  // is (repair.smallest_eigenvalue) and the matrix offered instead.
  MatrixRepair repair;
  // Completed: the percentages, the report's lines and the run's record.
  BaseRates rates;
  std::vector<std::string> reportLines;
  RunRecord record;
};

// True when the engine's preparation takes R: no deviation variance below
// zero and a complete factorisation.
bool EngineAccepts(int k, const CorrelationMatrix& R);

// The nearest valid correlation matrix to R (lower triangle read) that the
// engine accepts once rounded to three decimals.
MatrixRepair RepairCorrelationMatrix(int k, const CorrelationMatrix& R);

// Runs the simulation for `request` from the generator's seeds. Throws
// std::out_of_range for a level outside 0..9, std::invalid_argument for k
// outside 2..20 or a trial count below 1.
RunResult RunBaseRates(const RunRequest& request);

}  // namespace simulation
