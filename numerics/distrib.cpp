#include "numerics/distrib.h"

#include <cmath>

#include "numerics/format.h"

namespace numerics {

std::int32_t uniform_seed1 = uniform_seed1_start;
std::int32_t uniform_seed2 = uniform_seed2_start;

extended uniform_random() {
  // Schrage: m = a*q + r with r < q keeps a*(s mod q) and r*(s div q) below 2^31.
  std::int32_t k = uniform_seed1 / 53668;  // 2147483563 = 53668 * 40014 + 12211
  uniform_seed1 = 40014 * (uniform_seed1 - k * 53668) - k * 12211;
  if (uniform_seed1 < 0) uniform_seed1 += 2147483563;

  k = uniform_seed2 / 52774;  // 2147483399 = 52774 * 40692 + 3791
  uniform_seed2 = 40692 * (uniform_seed2 - k * 52774) - k * 3791;
  if (uniform_seed2 < 0) uniform_seed2 += 2147483399;

  std::int32_t z = uniform_seed1 - uniform_seed2;
  // The wrap is by the first modulus minus one, so z stays in 1..2147483562.
  if (z < 1) z += 2147483562;
  // The published constant, not 1/2147483563: the results depend on it.
  return static_cast<extended>(z) * 4.656613e-10L;
}

std::string resource_text(int /*identifier*/) { return {}; }

bool near_equal(extended a, extended b) { return std::fabs(a - b) < 5e-12L; }

bool is_whole_number(extended x) {
  if (std::fabs(x) >= 2147483647) return false;
  // Ties to even under the default rounding mode; NaN stays NaN and fails.
  return near_equal(x, std::nearbyint(x));
}

std::string format_real(extended x, char decimal_separator) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
  std::string text = format_fixed(x, 0, 12, decimal_separator);
  const auto separator = text.find(decimal_separator);
  if (separator != std::string::npos) {
    auto end = text.find_last_not_of('0');
    if (end == separator) --end;
    text.erase(end + 1);
  }
  // A tiny negative value rounds to zero: no sign on it.
  if (text == "-0") text = "0";
  return text;
}

bool raise_if(bool condition, int identifier) {
  if (condition) throw EArgumentError(resource_text(identifier));
  return true;
}

bool check_bound(int identifier, extended v, extended b) {
  bool violated = false;
  switch (identifier) {
    case 1301:
    case 1305:
    case 1309:
      violated = v <= b;
      break;
    case 1302:
    case 1306:
    case 1310:
      violated = v < b;
      break;
    // Written as "the relation fails" so that an undefined value fails too.
    case 1303:
    case 1307:
    case 1311:
      violated = !(v < b);
      break;
    case 1315:
      violated = !(v <= b);
      break;
    default:
      break;
  }
  if (violated) throw EArgumentError(resource_text(identifier) + format_real(b));
  return true;
}

extended ln_gamma(extended z) {
  static constexpr extended coefficient[6] = {76.18009172947146L,     -86.50532032941677L,
                                              24.01409824083091L,     -1.231739572450155L,
                                              0.1208650973866179e-2L, -0.5395239384953e-5L};
  extended x = z - 1;
  extended t = x + 5.5L;
  t = (x + 0.5L) * std::log(t) - t;
  // The series starts from exactly 1.0, so ln_gamma(1) comes out near
  // -4.6e-12 rather than 0: about 1e-10 absolute is all the cdf needs.
  extended ser = 1.0L;
  for (const extended c : coefficient) {
    x = x + 1;
    ser = ser + c / x;
  }
  return t + std::log(2.5066282746310005L * ser);
}

extended gamma_series(extended x, extended a) {
  if (near_equal(0, x)) return 0;
  extended ap = a;
  extended del = 1 / a;
  extended sum = del;
  int n = 1;
  do {
    ap = ap + 1;
    del = del * x / ap;
    sum = sum + del;
    n = n + 1;
  } while (!(std::fabs(del) < std::fabs(sum) * 5e-12L) && !(n > 100));
  return sum * std::exp(a * std::log(x) - x - ln_gamma(a));
}

extended gamma_continued_fraction(extended x, extended a) {
  extended g = 0;
  extended gold = 0;
  extended a0 = 1, a1 = x;
  extended b0 = 0, b1 = 1;
  extended fac = 1;
  for (int n = 1;; ++n) {
    const extended an = n;
    const extended ana = an - a;
    a0 = (a1 + a0 * ana) * fac;
    b0 = (b1 + b0 * ana) * fac;
    const extended anf = an * fac;
    a1 = x * a0 + anf * a1;
    b1 = x * b0 + anf * b1;
    // Renormalise so that the recurrences stay in range.
    if (a1 != 0) {
      gold = g;
      fac = 1 / a1;
      g = b1 * fac;
    }
    if (std::fabs((g - gold) / g) < 5e-12L) break;
    // Arguments inside its range converge within a few dozen iterations;
    // x = 0, for one, keeps a1 at 0 and would never stop.
    raise_if(n >= iteration_limit, no_convergence_identifier);
  }
  return std::exp(a * std::log(x) - x - ln_gamma(a)) * g;
}

extended incomplete_gamma(extended x, extended a) {
  check_bound(1302, x, 0);
  raise_if(!(x <= 2147483647), argument_too_large_identifier);
  check_bound(1301, a, 0);
  raise_if(!(a <= 2147483647), argument_too_large_identifier);
  if (x >= a + 1) return 1 - gamma_continued_fraction(x, a);
  return gamma_series(x, a);
}

tNormal_distribution::tNormal_distribution(extended mean, extended variance) {
  mu = mean;
  sigma_squared = variance;
  sigma = std::sqrt(variance);
  ratio_bound = std::sqrt(2.0L / std::exp(1.0L));
}

extended tNormal_distribution::random_deviate() {
  extended x;
  for (;;) {
    const extended u = uniform_random();
    const extended v = uniform_random();
    x = (2 * v - 1) * ratio_bound / u;
    const extended xx = x * x;
    // The squeezes bracket -4 ln u, so they only spare logarithms; their
    // relations (<=, >=, >) are part of the sequence of accepted values.
    if (xx <= 2 * u * u + (6 - 8 * u)) break;
    if (xx >= 2 / u - 2 * u) continue;
    if (xx > -4 * std::log(u)) continue;
    break;
  }
  return sigma * x + mu;
}

}  // namespace numerics
