#pragma once
// Base rates for people of a given ability: the tests' scores given an
// ability measure a, which correlates r[i] with test i (all standard normal
// in the population), are normal with mean r a and covariance R - r r'.
//
//   r, R --CheckAbilityCorrelations--> refused unless |r[i]| < 1 and R - r r'
//                                      is positive definite
//   r, R --PrepareConditionedBattery--> the battery whose factor is that of
//                                      R - r r'; its standard deviations stay
//                                      those of R, as the criteria are the
//                                      population's
//   individual g --AbilityOf--> a: the ability itself, or for a band a draw
//                                      from the normal truncated to it
//
// The ability of individual g is a function of g alone (a counter-based
// hash, not the generator of the tests' deviates), so that the deviates are
// those of the unconditional run, whatever the band and the number of
// threads, and zero correlations give the unconditional tallies exactly.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "model/battery.h"
#include "numerics/normal_quantile.h"

namespace simulation {

// Ability scales: z, or index scores (mean 100, SD 15).
enum class AbilityScale { Z, Index };

struct AbilityCondition {
  // Correlation of the ability measure with test i, from 1 (entry 0 unused).
  std::array<double, numerics::max_tests + 1> correlations{};
  // The ability in z, or the band [low, high]; low == high for one ability.
  double low = 0;
  double high = 0;
  // The scale the ability was given on; the report writes it back so.
  AbilityScale scale = AbilityScale::Z;
  // A band of whole index scores LO:HI, taken as the continuous band
  // [LO - 0.5, HI + 0.5] of the scores that round to them.
  bool wholeScores = false;

  bool isBand() const { return high > low; }
};

// The farthest from the mean, in standard deviations, an ability or a band's
// end may lie: beyond it the scale is more likely wrong than the ability.
inline constexpr double maxAbilityZ = 10;

// z of a value on `scale`, and back.
inline double AbilityZ(double value, AbilityScale scale) {
  return scale == AbilityScale::Index ? (value - 100) / 15 : value;
}
inline double AbilityOnScale(double z, AbilityScale scale) { return scale == AbilityScale::Index ? 100 + 15 * z : z; }

enum class AbilityFault { None, CorrelationOutOfRange, NotPositiveDefinite, BadAbility };

// Checks the condition for a battery of k tests with correlation matrix R
// (lower triangle read): every |r[i]| < 1, R - r r' positive definite, and a
// finite ability (a band with low < high, or a point). On a fault sets
// `test` to the test concerned (0 where none is) and returns it.
AbilityFault CheckAbilityCondition(int k, const CorrelationMatrix& R, const AbilityCondition& condition, int& test);

// The message for a fault, naming the test where there is one.
std::string DescribeAbilityFault(AbilityFault fault, int test);

// PrepareBattery(k, R) with the factor and its status replaced by those of
// R - r r'. Throws as PrepareBattery does.
PreparedBattery PrepareConditionedBattery(int k, const CorrelationMatrix& R, const AbilityCondition& condition);

// Draws abilities: the point itself, or for a band [lo, hi] the inverse of
// the normal distribution function at Phi(lo) + u (Phi(hi) - Phi(lo)), u
// uniform from the individual's number; a band above the mean is drawn as
// the mirror of its image below, where Phi keeps its digits. The inverse is
// read from a table of 2048 cubic Hermite pieces (values and slopes from the
// inverse itself), each checked at its midpoint, where a Hermite cubic's
// error t^2 (1 - t)^2 h^4 f''''/24 peaks, to agree with it within 1e-10
// (one log_x for each check: the table is built once a run); a piece that
// does not, near an end of a wide band, is
// worked out directly. The draw is a function of the individual's number
// alone, the same bits on every engine and thread.
class AbilitySampler {
 public:
  explicit AbilitySampler(const AbilityCondition& condition);

  double operator()(std::int64_t individual) const {
    if (!band_) return low_;
    const double u = Uniform(individual);
    const double scaled = u * kPieces;
    const auto piece = static_cast<std::size_t>(scaled);
    double a;
    if (direct_[piece]) {
      a = Direct(u);
    } else {
      const double t = scaled - static_cast<double>(piece);
      const double* q = &table_[2 * piece];  // value and slope at the piece's ends
      const double t2 = t * t;
      const double t3 = t2 * t;
      a = (2 * t3 - 3 * t2 + 1) * q[0] + (t3 - 2 * t2 + t) * q[1] + (-2 * t3 + 3 * t2) * q[2] + (t3 - t2) * q[3];
    }
    a = a < lowerZ_ ? lowerZ_ : a > upperZ_ ? upperZ_ : a;
    return mirrored_ ? -a : a;
  }

  // A uniform number in (0, 1) from the individual's number: SplitMix64's
  // finaliser of (g + 1) times its increment, 53 bits, plus half a step.
  static double Uniform(std::int64_t individual) {
    std::uint64_t z = (static_cast<std::uint64_t>(individual) + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return (static_cast<double>(z >> 11) + 0.5) * 0x1p-53;
  }

  // The largest |ability| drawn.
  double largest() const { return std::fmax(std::fabs(lowerZ_), std::fabs(upperZ_)); }

 private:
  static constexpr std::size_t kPieces = 2048;

  // The inverse at u, unclamped and unmirrored.
  double Direct(double u) const { return numerics::normal_quantile_sampler(pLow_ + u * width_); }

  bool band_ = false;
  bool mirrored_ = false;
  double low_ = 0;
  double lowerZ_ = 0, upperZ_ = 0;  // the band, mirrored when above the mean
  double pLow_ = 0, width_ = 0;
  // Value and slope (per piece) at each of the kPieces + 1 knots.
  std::vector<double> table_;
  std::vector<bool> direct_;
};

}  // namespace simulation
