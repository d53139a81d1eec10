#pragma once
// One run of the calculation, the same for the windows and the command line:
//
//   RunRequest (k, R, level, trials, report layout)
//     -> reseed the generator -> the level's cut-offs -> the engine
//     -> RunResult: Completed (rates and report lines),
//                   NotPositiveDefinite (where the factorisation failed),
//                   InvalidOperation (a negative deviation variance).
//
// Nothing here shows anything: the windows turn a failure into a message box
// and the report lines into the results memo, the command line into an exit
// status and its output formats.
#include <cstdint>
#include <string>
#include <vector>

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
};

enum class RunStatus { Completed, NotPositiveDefinite, InvalidOperation };

struct RunResult {
  RunStatus status = RunStatus::Completed;
  // NotPositiveDefinite: where the factorisation failed.
  numerics::tCholesky_status cholesky;
  // The failure's text as users see it, numbers with the layout's decimal
  // separator; empty when completed.
  std::string failureText;
  // Completed: the percentages and the report's lines.
  BaseRates rates;
  std::vector<std::string> reportLines;
};

// Runs the simulation for `request` from the generator's seeds. Throws
// std::out_of_range for a level outside 0..9, std::invalid_argument for k
// outside 2..20 or a trial count below 1.
RunResult RunBaseRates(const RunRequest& request);

}  // namespace simulation
