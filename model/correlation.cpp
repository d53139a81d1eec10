/*
 * Rounds a correlation to the three kept decimals, accepts only values strictly between -1 and 1
 * that do not round to ±1.000, and compares two matrices below the diagonal at that rounding.
 */
#include "model/correlation.h"

#include <cmath>

#include "numerics/format.h"

namespace simulation {

std::string KeptCorrelationText(double value) { return numerics::format_fixed(value, 1, keptDecimals, '.'); }

bool CorrelationAccepted(double value) {
  // The negated test also refuses NaN.
  if (!(value > -1 && value < 1)) return false;
  const std::string kept = KeptCorrelationText(value);
  return kept != "1.000" && kept != "-1.000";
}

KeptChanges CompareKept(const CorrelationMatrix& before, const CorrelationMatrix& after, int k) {
  KeptChanges changes;
  for (int row = 2; row <= k; ++row)
    for (int column = 1; column < row; ++column) {
      if (KeptCorrelationText(before(row, column)) == KeptCorrelationText(after(row, column))) continue;
      ++changes.count;
      const double change = after(row, column) - before(row, column);
      // Row is 0 until the first differing cell, so that cell is always taken; after that only a
      // strictly larger absolute change replaces it, which keeps the first in row order on a tie.
      if (changes.row == 0 || std::fabs(change) > std::fabs(changes.largest)) {
        changes.largest = change;
        changes.row = row;
        changes.column = column;
      }
    }
  return changes;
}

}  // namespace simulation
