/*
 * Turns a calculation's results into the parts of an outcome that front ends show. It gives the
 * snake-case names of message codes, the cells that a matrix repair changed with a summary of the
 * largest change, the text of a failed run, the names of profile conditions, and the sentences on
 * the repair's eigenvalue floor. Every function works only on the values passed in and keeps no
 * state.
 */
#include "calculation/outcome.h"

#include <cmath>

#include "numerics/format.h"
#include "numerics/matrix_handling.h"

namespace simulation {

// A code outside the listed cases gives an empty string.
std::string CodeName(MessageCode code) {
  switch (code) {
    case MessageCode::CannotReadFile:
      return "cannot_read_file";
    case MessageCode::BadMatrix:
      return "bad_matrix";
    case MessageCode::BadValue:
      return "bad_value";
    case MessageCode::NeedsField:
      return "needs_field";
    case MessageCode::Conflict:
      return "conflict";
    case MessageCode::BatteryTooLarge:
      return "battery_too_large";
    case MessageCode::BadTestChoice:
      return "bad_test_choice";
    case MessageCode::BadScore:
      return "bad_score";
    case MessageCode::AbilityDoesNotFit:
      return "ability_does_not_fit";
    case MessageCode::NotPositiveDefinite:
      return "not_positive_definite";
    case MessageCode::RepairBeyondLimit:
      return "repair_beyond_limit";
    case MessageCode::RepairRefused:
      return "repair_refused";
    case MessageCode::RepairTaken:
      return "repair_taken";
    case MessageCode::RepairLargeChange:
      return "repair_large_change";
  }
  return {};
}

std::vector<CellChange> RepairChanges(int k, const CorrelationMatrix& given, const CorrelationMatrix& repaired) {
  std::vector<CellChange> changes;
  // Only the strict lower triangle is walked, with indices from 1 and row by row: for k = 3 the
  // cells are (2,1), (3,1) and (3,2). The comparison is exact, so any change at all is listed.
  for (int i = 2; i <= k; ++i)
    for (int j = 1; j < i; ++j)
      if (repaired(i, j) != given(i, j)) changes.push_back({i, j, given(i, j), repaired(i, j)});
  return changes;
}

RepairSummary SummarizeRepair(int k, const CorrelationMatrix& given, const CorrelationMatrix& repaired) {
  RepairSummary summary;
  for (const CellChange& cell : RepairChanges(k, given, repaired)) {
    ++summary.changed;
    const double change = std::abs(cell.repaired - cell.given);
    // The strict comparison keeps the first cell in row order when two changes tie. With no
    // changes the summary keeps its defaults, and changed stays 0.
    if (change > summary.largestChange) {
      summary.largestChange = change;
      summary.row = cell.row;
      summary.column = cell.column;
      summary.givenValue = cell.given;
      summary.repairedValue = cell.repaired;
    }
  }
  return summary;
}

std::string FailureText(const RunResult& run, char decimalSeparator) {
  // A completed run gives no failure text. A failed Cholesky is described from run.cholesky with
  // the front end's decimal separator.
  switch (run.status) {
    case RunStatus::Completed:
      return {};
    case RunStatus::InvalidOperation:
      return EInvalidOp().what();
    case RunStatus::NotPositiveDefinite:
      return numerics::cholesky_failure_message(run.cholesky, decimalSeparator);
  }
  return {};
}

const char* ConditionName(ProfileCondition::Kind kind) {
  switch (kind) {
    case ProfileCondition::Kind::Criterion:
      return "criterion";
    case ProfileCondition::Kind::Ability:
      return "ability";
    case ProfileCondition::Kind::Metric:
      return "metric";
  }
  return "";
}

std::string RepairFloorText(const RepairSummary& repair, char sep) {
  using numerics::format_fixed;
  using numerics::format_general;
  std::string text = "The repair raised every eigenvalue to " + format_general(repair.floor, 0, 6, sep) +
                     " or more before rounding to three decimals (the repaired matrix's smallest is " +
                     format_fixed(repair.smallestEigenvalue, 0, 4, sep) +
                     "), as the errors of measurement of tests with reliabilities of at most .95 do.";
  // The second sentence is added only when the repair carries a shift comparison. Its percentages
  // use two decimals and the given separator.
  if (const auto& shift = repair.shift)
    text += " Keeping only " + format_general(shift->leastFloor, 0, 6, sep) +
            " (the matrix nearest to the one given), deviations (B) of 1 or more would be " +
            format_fixed(shift->leastDeviation, 0, 2, sep) + " % and differences (C) of 1 or more " +
            format_fixed(shift->leastDifference, 0, 2, sep) + " %, against " +
            format_fixed(shift->deviation, 0, 2, sep) + " % and " + format_fixed(shift->difference, 0, 2, sep) +
            " % here (" + std::to_string(shift->trials) + " individuals each).";
  return text;
}

}  // namespace simulation
