#include "model/prepare.h"

namespace simulation {

using numerics::extended;

PreparedBattery PrepareBattery(int k, const CorrelationMatrix& R) {
  if (k < 2 || k > numerics::max_tests) throw std::invalid_argument("the number of tests must be 2 to 20");
  PreparedBattery battery;
  battery.k = k;
  numerics::tMatrix& F = battery.L;
  numerics::copy_block(R, k, F);
  numerics::mirror_lower_triangle(k, F);

  // Sums are worked in extended and rounded to a double after every
  // addition, as the variables holding them are doubles.
  double sumAll = 0;
  double rowSum[numerics::max_tests + 1] = {};
  for (int i = 1; i <= k; ++i)
    for (int j = 1; j <= k; ++j) {
      sumAll = static_cast<double>(sumAll + F(i, j));
      rowSum[i] = static_cast<double>(rowSum[i] + F(i, j));
      battery.differenceSD(i, j) = static_cast<double>(numerics::sqrt_x(2 - 2 * F(i, j)));
    }
  sumAll = static_cast<double>(static_cast<extended>(sumAll) / (k * k));
  for (int i = 1; i <= k; ++i) {
    rowSum[i] = static_cast<double>(static_cast<extended>(rowSum[i]) / k);
    // Var(x[i] - mean) = 1 - 2 * (mean correlation of test i) + (mean of R).
    const extended variance = (1 + static_cast<extended>(sumAll)) - 2 * static_cast<extended>(rowSum[i]);
    if (variance < 0) throw EInvalidOp();
    battery.deviationSD[i] = static_cast<double>(numerics::sqrt_x(variance));
  }

  battery.cholesky = numerics::cholesky(k, F);
  return battery;
}

}  // namespace simulation
