#include "engine/run.h"

#include "model/prepare.h"
#include "numerics/distrib.h"

namespace simulation {

RunResult RunBaseRates(const RunRequest& request) {
  std::vector<int> levels;
  if (request.allLevels)
    for (int level = 0; level < levelCount; ++level) levels.push_back(level);
  else
    levels.push_back(request.level);
  std::vector<LevelCutoffs> cutoffs;
  for (const int level : levels) {
    const AbnormalityLevel& criteria = abnormality_level(level);
    cutoffs.push_back({criteria.lowCutoff, criteria.twoTailedCutoff});
  }
  // Every run starts the generator afresh: the same inputs give the same bits.
  // The fast engine takes the seeds as a stream of its own; the program-wide
  // state words are set to them too, as every Compute sets them, and are left
  // there.
  numerics::reseed_uniform_random();

  FastEngineOptions options;
  options.threads = request.threads;
  options.progress = request.progress;
  RunResult result;
  MultiLevelOutcome outcome;
  try {
    outcome = SimulateLevelsFast(request.k, request.R, cutoffs, request.trialCount, request.hooks, options,
                                 numerics::RandomStream());
  } catch (const EInvalidOp&) {
    result.status = RunStatus::InvalidOperation;
    result.repair = RepairCorrelationMatrix(request.k, request.R);
    return result;
  } catch (const numerics::EExtendedRange&) {
    // What the x87 unit would have turned into an infinity or a NaN, which
    // the software extended type refuses: an invalid operation too.
    result.status = RunStatus::InvalidOperation;
    result.repair = RepairCorrelationMatrix(request.k, request.R);
    return result;
  }
  if (!outcome.completed) {
    result.status = RunStatus::NotPositiveDefinite;
    result.cholesky = outcome.cholesky;
    result.repair = RepairCorrelationMatrix(request.k, request.R);
    return result;
  }

  for (std::size_t n = 0; n < levels.size(); ++n) {
    LevelResult& level = result.levels.emplace_back();
    level.level = levels[n];
    level.rates = outcome.rates[n];
    level.tallies = outcome.tallies[n];
    level.record = {request.k, request.R, level.level, request.trialCount, request.names, level.rates};
  }
  result.rates = result.levels.front().rates;
  result.record = result.levels.front().record;
  return result;
}

bool EngineAccepts(int k, const CorrelationMatrix& R) {
  try {
    return PrepareBattery(k, R).cholesky.positive_definite;
  } catch (const EInvalidOp&) {
    return false;
  } catch (const numerics::EExtendedRange&) {
    return false;
  }
}

MatrixRepair RepairCorrelationMatrix(int k, const CorrelationMatrix& R) {
  return numerics::repair_correlation_matrix(
      k, R, [k](const CorrelationMatrix& repaired) { return EngineAccepts(k, repaired); });
}

}  // namespace simulation
