#pragma once
// The one rule for a correlation value, whatever road it takes into a run:
// typed into a cell ("Continue"), saved ("Save Matrix..."), pasted, loaded,
// read by tessaline-cli, or kept in the state file.
//
// A correlation between two different tests is accepted when it lies strictly
// between -1 and 1 and still does once rounded to the three decimals the state
// file keeps: 0.9996, kept as 1.000, is refused everywhere, so that a matrix
// that was accepted once is accepted again after a restart, and no report
// prints 1.000 off the diagonal.
#include <string>

#include "model/battery.h"

namespace simulation {

// The decimals a correlation keeps in the state file and shows in a cell.
inline constexpr int keptDecimals = 3;

// `value` with keptDecimals decimals and a full stop: "0.620", "-0.100".
std::string KeptCorrelationText(double value);

// True for an off-diagonal correlation that every road accepts (see above).
bool CorrelationAccepted(double value);

// What a repair changed in a battery of k tests, compared as the values are
// kept (three decimals): how many correlations below the diagonal differ,
// the largest difference (after minus before, as doubles) and where, at
// row > column; the first in row order on a tie. count 0 when none differs.
struct KeptChanges {
  int count = 0;
  double largest = 0;
  int row = 0, column = 0;
};
KeptChanges CompareKept(const CorrelationMatrix& before, const CorrelationMatrix& after, int k);

}  // namespace simulation
