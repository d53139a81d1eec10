/*
 * Conditions a battery on an ability measure: given the ability, the tests' covariance is R - r
 * r', which ConditionalCovariance builds in extended precision and Cholesky factors.
 * CheckAbilityCondition refuses bad correlations, a bad ability, or a covariance that is not
 * positive definite. PrepareConditionedBattery keeps PrepareBattery's standard deviations and
 * swaps in the conditional factor. AbilitySampler's constructor fills the band's table of quantile
 * values and slopes, then marks the pieces whose midpoint cubic strays from the direct quantile.
 */
#include "model/ability.h"

#include "model/prepare.h"
#include "numerics/extended.h"
#include "numerics/extended_constants.h"

namespace simulation {
namespace {

// R - r r' (mirrored), rows and columns 1..k.
numerics::tMatrix ConditionalCovariance(int k, const CorrelationMatrix& R, const AbilityCondition& condition) {
  numerics::tMatrix C;
  const auto& r = condition.correlations;
  // Only the lower triangle of R (j <= i) is read; each value is mirrored so C is symmetric over
  // 1..k.
  for (int i = 1; i <= k; ++i)
    for (int j = 1; j <= i; ++j) {
      const numerics::extended value =
          static_cast<numerics::extended>(R(i, j)) - static_cast<numerics::extended>(r[i]) * r[j];
      C(i, j) = value;
      C(j, i) = value;
    }
  return C;
}

}  // namespace

AbilityFault CheckAbilityCondition(int k, const CorrelationMatrix& R, const AbilityCondition& condition, int& test) {
  test = 0;
  for (int i = 1; i <= k; ++i)
    if (!(std::fabs(condition.correlations[i]) < 1)) {
      test = i;
      return AbilityFault::CorrelationOutOfRange;
    }
  if (!std::isfinite(condition.low) || !std::isfinite(condition.high) || condition.high < condition.low ||
      std::fabs(condition.low) > 30 || std::fabs(condition.high) > 30)
    return AbilityFault::BadAbility;
  numerics::tMatrix C = ConditionalCovariance(k, R, condition);
  const numerics::tCholesky_status status = numerics::cholesky(k, C);
  if (!status.positive_definite) {
    // When the factorisation reports no index, test 1 is named so the message always cites a test.
    test = status.index > 0 ? status.index : 1;
    return AbilityFault::NotPositiveDefinite;
  }
  return AbilityFault::None;
}

std::string DescribeAbilityFault(AbilityFault fault, int test) {
  switch (fault) {
    case AbilityFault::None:
      return {};
    case AbilityFault::CorrelationOutOfRange:
      return "the ability correlation of test " + std::to_string(test) + " must lie strictly between -1 and 1";
    case AbilityFault::NotPositiveDefinite:
      // In words first, with what to do; the algebra after.
      return "these ability correlations do not fit the battery: no ability can correlate so with tests that "
             "correlate as the matrix says; check them against their source (detail: R - r r' is not positive "
             "definite at test " +
             std::to_string(test) + ")";
    case AbilityFault::BadAbility:
      return "the ability must be a number, and a band must run from its lower to its higher end";
  }
  return {};
}

PreparedBattery PrepareConditionedBattery(int k, const CorrelationMatrix& R, const AbilityCondition& condition) {
  PreparedBattery battery = PrepareBattery(k, R);
  // If R itself fails, R's factor and status are returned unchanged and the conditional covariance
  // is never factored.
  if (!battery.cholesky.positive_definite) return battery;
  battery.L = ConditionalCovariance(k, R, condition);
  battery.cholesky = numerics::cholesky(k, battery.L);
  return battery;
}

AbilitySampler::AbilitySampler(const AbilityCondition& condition) {
  band_ = condition.isBand();
  low_ = condition.low;
  if (!band_) return;
  // Example: band [1, 3] gives 1 + 3 > 0, so lowerZ_ = -3 and upperZ_ = -1; draws fall below the
  // mean and operator() negates them.
  mirrored_ = condition.low + condition.high > 0;
  lowerZ_ = mirrored_ ? -condition.high : condition.low;
  upperZ_ = mirrored_ ? -condition.low : condition.high;
  pLow_ = numerics::normal_cdf(lowerZ_);
  width_ = numerics::normal_cdf(upperZ_) - pLow_;

  // dQ/du = width / phi(Q), per piece of u: times 1 / kPieces; phi through
  // exp_x, so the table is the same on every platform.
  table_.assign(2 * (kPieces + 1), 0.0);
  for (std::size_t i = 0; i <= kPieces; ++i) {
    const double u = static_cast<double>(i) / kPieces;
    // The end knots take the band's ends exactly rather than quantiles at the extremes of [0, 1].
    const double q = i == 0 ? lowerZ_ : i == kPieces ? upperZ_ : Direct(u);
    const numerics::extended qx = q;
    const double density =
        static_cast<double>(numerics::exp_x(-(qx * qx) / 2) / numerics::sqrt_x(numerics::constants::two_pi));
    table_[2 * i] = q;
    // The slope is taken per piece because t runs 0..1 across one piece; a density that underflows
    // to zero gives slope 0, not infinity.
    table_[2 * i + 1] = density > 0 ? width_ / density / kPieces : 0;
  }
  direct_.assign(kPieces, false);
  for (std::size_t i = 0; i < kPieces; ++i) {
    const double* q = &table_[2 * i];
    // At t = 1/2 the cubic is (q0 + q2) / 2 + (q1 - q3) / 8.
    const double cubic = (q[0] + q[2]) / 2 + (q[1] - q[3]) / 8;
    const double exact = Direct((static_cast<double>(i) + 0.5) / kPieces);
    // The negated test also marks a piece direct when the cubic or the exact value is NaN.
    if (!(std::fabs(cubic - exact) <= 1e-10)) direct_[i] = true;
  }
}

}  // namespace simulation
