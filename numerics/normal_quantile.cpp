#include "numerics/normal_quantile.h"

#include <cmath>
#include <stdexcept>

#include "numerics/extended.h"
#include "numerics/extended_constants.h"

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
  // The logarithm is the project's own, so the start (and every sampled
  // value) is the same on every platform.
  r = std::sqrt(-static_cast<double>(log_x(extended(r))));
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

// Phi(x) for x <= 0 in extended, from the project's own exp_x, so its bits
// are the same on every platform and with either extended type. Near the
// mean the series Phi(x) = 1/2 + phi(x) (x + x^3/3 + x^5/(3 5) + ...) loses
// at most log2(1/2 / Phi(-2)) < 5 of its 64 bits; beyond x = -2 the
// continued fraction of Mills' ratio, Phi(x) = phi(x) / (a + 1/(a + 2/(a +
// 3/(a + ...)))) with a = -x, evaluated from its 300th term, keeps full
// precision (its truncation error is below e^-(2 a sqrt 300) < 2^-90).
extended LowerTail(extended x) {
  const extended density = exp_x(-(x * x) / 2) / sqrt_x(constants::two_pi);
  if (x >= extended(-2)) {
    const extended x2 = x * x;
    extended term = x;
    extended sum = x;
    for (int n = 1; n < 200; ++n) {
      term = term * x2 / extended(2 * n + 1);
      sum = sum + term;
      if (fabs_x(term) < fabs_x(sum) * extended_from_parts(false, -70, 0x8000000000000000ULL)) break;
    }
    return extended(0.5) + density * sum;
  }
  const extended a = -x;
  extended fraction = a;
  for (int n = 300; n >= 1; --n) fraction = a + extended(n) / fraction;
  return density / fraction;
}

}  // namespace

double normal_cdf(double x) {
  if (!(x <= 0) && !(x > 0)) return x;  // NaN
  if (x < -40) return 0;
  if (x > 40) return 1;
  if (x <= 0) return static_cast<double>(LowerTail(extended(x)));
  return static_cast<double>(extended(1) - LowerTail(-extended(x)));
}

double normal_quantile(double p) {
  if (!(p > 0 && p < 1)) throw std::domain_error("the normal quantile needs a probability strictly between 0 and 1");
  // Newton steps on Phi(x) - q in extended for the lower tail share
  // q = min(p, 1 - p) (1 - p is exact for p >= 1/2), where Phi keeps its
  // relative precision: each step squares the relative error of AS 241's
  // 1e-16, far below a double's half ulp after two.
  const bool upper = p > 0.5;
  const extended target = upper ? extended(1) - extended(p) : extended(p);
  extended x = extended(As241(static_cast<double>(target)));
  for (int step = 0; step < 3; ++step) {
    const extended density = exp_x(-(x * x) / 2) / sqrt_x(constants::two_pi);
    x = x - (LowerTail(x) - target) / density;
  }
  return static_cast<double>(upper ? -x : x);
}

double normal_quantile_sampler(double p) { return As241(p); }

}  // namespace numerics
