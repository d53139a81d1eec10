/*
 * Runs one base-rate simulation for a request and turns its outcome into a RunResult. The result
 * carries one of two failure statuses with their texts, or the rates and the report lines.
 */
#include "simulation/run.h"

#include "numerics/distrib.h"

namespace simulation {

RunResult RunBaseRates(const RunRequest& request) {
  const AbnormalityLevel& criteria = abnormality_level(request.level);
  // Every run starts the generator afresh: the same inputs give the same bits.
  numerics::reseed_uniform_random();

  RunResult result;
  SimulationOutcome outcome;
  try {
    // An EInvalidOp becomes the InvalidOperation status. An incomplete outcome becomes
    // NotPositiveDefinite, with the Cholesky details and their message.
    outcome = SimulateBaseRates(request.k, request.R, criteria.lowCutoff, criteria.twoTailedCutoff, request.trialCount,
                                request.hooks);
  } catch (const EInvalidOp& invalid) {
    result.status = RunStatus::InvalidOperation;
    result.failureText = invalid.what();
    return result;
  }
  if (!outcome.completed) {
    result.status = RunStatus::NotPositiveDefinite;
    result.cholesky = outcome.cholesky;
    result.failureText = numerics::cholesky_failure_message(outcome.cholesky, request.layout.decimalSeparator);
    return result;
  }

  result.rates = outcome.rates;
  ReportInput report;
  // Only the ReportLayout part of report is copied from the request's layout.
  static_cast<ReportLayout&>(report) = request.layout;
  report.k = request.k;
  report.matrix = &request.R;
  report.level = request.level;
  // report points into request and result, so ReportLines must run while both are alive and before
  // result is returned.
  report.rates = &result.rates;
  result.reportLines = ReportLines(report);
  return result;
}

}  // namespace simulation
