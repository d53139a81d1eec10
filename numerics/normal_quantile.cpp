#include "numerics/normal_quantile.h"

#include <cmath>
#include <stdexcept>

#include "numerics/extended.h"

namespace numerics {
namespace {

// Wichura (1988), algorithm AS 241 (PPND16): rational approximations of
// Phi^-1 with a relative error of about 1e-16, for the central region
// |p - 1/2| <= 0.425 and two tail regions in r = sqrt(-ln min(p, 1 - p)).
double As241(double p) {
  const double q = p - 0.5;
  if (std::fabs(q) <= 0.425) {
    const double r = 0.180625 - q * q;
    return q *
           (((((((2509.0809287301226727 * r + 33430.575583588128105) * r + 67265.770927008700853) * r +
                45921.953931549871457) *
                   r +
               13731.693765509461125) *
                  r +
              1971.5909503065514427) *
                 r +
             133.14166789178437745) *
                r +
            3.387132872796366608) /
           (((((((5226.495278852545925 * r + 28729.085735721942674) * r + 39307.89580009271061) * r +
                21213.794301586595867) *
                   r +
               5394.1960214247511077) *
                  r +
              687.1870074920579083) *
                 r +
             42.313330701600911252) *
                r +
            1.0);
  }
  double r = q < 0 ? p : 1 - p;
  r = std::sqrt(-std::log(r));
  double value;
  if (r <= 5) {
    r -= 1.6;
    value = (((((((7.7454501427834140764e-4 * r + 0.0227238449892691845833) * r + 0.24178072517745061177) * r +
                 1.27045825245236838258) *
                    r +
                3.64784832476320460504) *
                   r +
               5.7694972214606914055) *
                  r +
              4.6303378461565452959) *
                 r +
             1.42343711074968357734) /
            (((((((1.05075007164441684324e-9 * r + 5.475938084995344946e-4) * r + 0.0151986665636164571966) * r +
                 0.14810397642748007459) *
                    r +
                0.68976733498510000455) *
                   r +
               1.6763848301838038494) *
                  r +
              2.05319162663775882187) *
                 r +
             1.0);
  } else {
    r -= 5;
    value = (((((((2.01033439929228813265e-7 * r + 2.71155556874348757815e-5) * r + 0.0012426609473880784386) * r +
                 0.026532189526576123093) *
                    r +
                0.29656057182850489123) *
                   r +
               1.7848265399172913358) *
                  r +
              5.4637849111641143699) *
                 r +
             6.6579046435011037772) /
            (((((((2.04426310338993978564e-15 * r + 1.4215117583164458887e-7) * r + 1.8463183175100546818e-5) * r +
                 7.868691311456132591e-4) *
                    r +
                0.0148753612908506148525) *
                   r +
               0.13692988092273580531) *
                  r +
              0.59983220655588793769) *
                 r +
             1.0);
  }
  return q < 0 ? -value : value;
}

// The refinement works in the x87 format where the build has it; with the
// software extended type it works in double, with the platform's erfc, so a
// criterion's cut-off may differ there in its last bit.
#ifdef TESSALINE_HARDWARE_EXTENDED
using refined = long double;
#else
using refined = double;
#endif
constexpr refined kSqrtHalf = static_cast<refined>(0.707106781186547524400844362104849039L);
constexpr refined kSqrtTwoPi = static_cast<refined>(2.50662827463100050241576528481104525L);

}  // namespace

double normal_cdf(double x) { return static_cast<double>(std::erfc(-static_cast<refined>(x) * kSqrtHalf) / 2); }

double normal_quantile(double p) {
  if (!(p > 0 && p < 1)) throw std::domain_error("the normal quantile needs a probability strictly between 0 and 1");
  // Newton steps on Phi(x) - q in extended for the lower tail share
  // q = min(p, 1 - p) (1 - p is exact for p >= 1/2), where Phi keeps its
  // relative precision: each step squares the relative error of AS 241's
  // 1e-16, far below a double's half ulp after two.
  const bool upper = p > 0.5;
  const refined target = upper ? 1 - static_cast<refined>(p) : static_cast<refined>(p);
  refined x = As241(static_cast<double>(target));
  for (int step = 0; step < 3; ++step) {
    const refined lower = std::erfc(-x * kSqrtHalf) / 2;  // Phi(x)
    const refined density = std::exp(-x * x / 2) / kSqrtTwoPi;
    if (!(density > 0)) break;
    x -= (lower - target) / density;
  }
  return static_cast<double>(upper ? -x : x);
}

double normal_quantile_sampler(double p) { return As241(p); }

}  // namespace numerics
