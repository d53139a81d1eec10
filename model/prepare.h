#pragma once
// A battery made ready for simulation: R mirrored, the standard deviations of
// every deviation and pairwise difference, and the Cholesky factor.
#include "model/battery.h"

namespace simulation {

// Mirrors R's lower triangle, works out both tables of standard deviations
// (sums worked in extended and rounded to a double after every addition, as
// the variables holding them are doubles) and factorises. Throws EInvalidOp
// at the first negative deviation variance, before the factorisation; a
// failed factorisation is reported in `cholesky`. Throws
// std::invalid_argument for k outside 2..20.
PreparedBattery PrepareBattery(int k, const CorrelationMatrix& R);

}  // namespace simulation
