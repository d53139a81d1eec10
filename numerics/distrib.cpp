#include "numerics/distrib.h"

#include "numerics/extended_constants.h"
#include "numerics/format.h"
#include "numerics/random_stream.h"

namespace numerics {

std::int32_t uniform_seed1 = uniform_seed1_start;
std::int32_t uniform_seed2 = uniform_seed2_start;

void reseed_uniform_random(std::int32_t seed1, std::int32_t seed2) {
  uniform_seed1 = seed1;
  uniform_seed2 = seed2;
}

extended uniform_random() {
  // The one step of the generator, on the program-wide state words.
  RandomStream stream(uniform_seed1, uniform_seed2);
  const std::int32_t z = stream.next();
  uniform_seed1 = stream.word1();
  uniform_seed2 = stream.word2();
  // The published constant, not 1/2147483563: the results depend on it.
  return RandomStream::uniform(z);
}

std::string resource_text(int /*identifier*/) { return {}; }

bool near_equal(extended a, extended b) { return fabs_x(a - b) < constants::tolerance_5e12; }

bool is_whole_number(extended x) {
  if (fabs_x(x) >= 2147483647) return false;
  // Ties to even under the default rounding mode; NaN stays NaN and fails.
  return near_equal(x, nearbyint_x(x));
}

std::string format_real(extended x, char decimal_separator) {
  if (isnan_x(x)) return "NAN";
  if (isinf_x(x)) return x < 0 ? "-INF" : "INF";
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
    case exceeds_identifier(1):
    case exceeds_identifier(2):
    case exceeds_identifier(3):
      violated = v <= b;
      break;
    case at_least_identifier(1):
    case at_least_identifier(2):
    case at_least_identifier(3):
      violated = v < b;
      break;
    // Written as "the relation fails" so that an undefined value fails too.
    case below_identifier(1):
    case below_identifier(2):
    case below_identifier(3):
      violated = !(v < b);
      break;
    case at_most_identifier:
      violated = !(v <= b);
      break;
    default:
      break;
  }
  if (violated) throw EArgumentError(resource_text(identifier) + format_real(b));
  return true;
}

extended ln_gamma(extended z) {
  extended x = z - 1;
  extended t = x + 5.5;
  t = (x + 0.5) * log_x(t) - t;
  // The series starts from exactly 1.0, so ln_gamma(1) comes out near
  // -4.6e-12 rather than 0: about 1e-10 absolute is all the cdf needs.
  extended ser = 1;
  for (const extended c : constants::lanczos) {
    x = x + 1;
    ser = ser + c / x;
  }
  return t + log_x(constants::sqrt_two_pi * ser);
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
  } while (!(fabs_x(del) < fabs_x(sum) * constants::tolerance_5e12) && !(n > 100));
  return sum * exp_x(a * log_x(x) - x - ln_gamma(a));
}

extended gamma_continued_fraction(extended x, extended a) {
  extended g = 0;
  extended gold = 0;
  extended a0 = 1, a1 = x;
  extended b0 = 0, b1 = 1;
  extended fac = 1;
  try {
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
      // g = 0 has not settled: the x87 quotient would be an infinity or a NaN,
      // which compares false, so both types go on here.
      if (g != 0 && fabs_x((g - gold) / g) < constants::tolerance_5e12) break;
      // Arguments inside its range converge within a few dozen iterations;
      // x = 0, for one, keeps a1 at 0 and would never stop.
      raise_if(n >= iteration_limit, no_convergence_identifier);
    }
  } catch (const EExtendedRange&) {
    // Recurrences that overflow never settle: on the x87 unit they go on as
    // infinities and NaNs until the iteration limit; the software type
    // refuses the overflow itself. Either way the search has not converged.
    raise_if(true, no_convergence_identifier);
  }
  return exp_x(a * log_x(x) - x - ln_gamma(a)) * g;
}

extended incomplete_gamma(extended x, extended a) {
  check_bound(at_least_identifier(1), x, 0);
  raise_if(!(x <= 2147483647), argument_too_large_identifier);
  check_bound(exceeds_identifier(1), a, 0);
  raise_if(!(a <= 2147483647), argument_too_large_identifier);
  if (x >= a + 1) return 1 - gamma_continued_fraction(x, a);
  return gamma_series(x, a);
}

// ---------------------------------------------------------------------------
// tDistribution

bool tDistribution::set_parameters(extended p1, extended p2, extended p3) {
  parameters[1].value = p1;
  parameters[2].value = p2;
  parameters[3].value = p3;
  for (int i = 1; i <= parameter_count && i <= 3; ++i) check_parameter(i);
  support_low = -unbounded;
  support_high = unbounded;
  return true;
}

bool tDistribution::check_parameter(int i) const {
  const tParameter& parameter = parameters[i];
  // An integer-valued parameter's lower limit is exclusive too, so both kinds
  // of parameter mean the same by their limits.
  check_bound(exceeds_identifier(i), parameter.value, parameter.lower_limit);
  check_bound(below_identifier(i), parameter.value, parameter.upper_limit);
  if (parameter.integer_valued) raise_if(!is_whole_number(parameter.value), whole_number_identifier(i));
  return true;
}

bool tDistribution::in_support(extended x) const { return support_low <= x && x <= support_high; }

extended tDistribution::density(extended /*x*/) const { return 0; }

extended tDistribution::point_probability(extended /*x*/) const { return 0; }

extended tDistribution::cdf(extended x) const {
  if (x < support_low) return 0;
  if (x < support_high) return interval_probability(support_low, x);
  return 1;
}

extended tDistribution::interval_probability(extended a, extended b) const {
  if (a < support_low) a = support_low;
  if (b > support_high) b = support_high;
  extended r;
  if (!(b < unbounded))
    r = 1 - cdf(a) + point_probability(a);
  else if (a <= -unbounded)
    r = cdf(b);
  else
    r = cdf(b) - cdf(a) + point_probability(a);
  // Rounding, or an interval with a > b, can leave the difference outside [0, 1].
  if (r < 0) r = 0;
  if (r > 1) r = 1;
  return r;
}

bool tDistribution::has_mean() const { return true; }

bool tDistribution::has_variance() const { return true; }

extended tDistribution::std_deviation() const {
  raise_if(!has_variance(), no_variance_identifier);
  return sqrt_x(variance());
}

extended tDistribution::random_deviate() { return quantile(uniform_random()); }

// ---------------------------------------------------------------------------
// tContinuous_distribution

namespace {

// One more step of a search; raises once it has taken iteration_limit steps.
void count_step(int& steps) { raise_if(++steps >= iteration_limit, no_convergence_identifier); }

}  // namespace

extended tContinuous_distribution::quantile(extended p) const {
  check_bound(at_least_identifier(1), p, 0);
  if (near_equal(0, p)) return support_low;
  check_bound(at_most_identifier, p, 1);
  if (near_equal(1, p)) return support_high;

  // Bracket: start from the mean, two standard deviations either side.
  extended lo = support_low;
  extended hi = support_high;
  extended x = has_mean() ? mean() : (lo + hi) / 2;
  const extended g = has_variance() ? 2 * std_deviation() : 8;
  if (hi > x + g) hi = x + g;
  if (lo < x - g) lo = x - g;

  // Widen eightfold until the bracket holds p.
  int steps = 0;
  while (p > cdf(hi)) {
    lo = hi;
    hi = x + 8 * (hi - x);
    if (hi > support_high) hi = support_high;
    count_step(steps);
  }
  // Only when the upward search left the bracket as it was.
  if (near_equal(hi - lo, 2 * g)) {
    steps = 0;
    while (p < cdf(lo)) {
      hi = lo;
      lo = x + 8 * (lo - x);
      if (lo < support_low) lo = support_low;
      count_step(steps);
    }
  }

  // Newton steps where they stay well inside the bracket, bisection elsewhere.
  x = (lo + hi) / 2;
  steps = 0;
  for (;;) {
    const extended f = cdf(x) - p;
    const extended d = density(x);
    const extended x_old = x;
    if (f <= 0) lo = x;
    if (f >= 0) hi = x;
    if (fabs_x(2 * f) < (hi - lo) * d)
      x = x - f / d;
    else
      x = (lo + hi) / 2;
    if (fabs_x(x - x_old) < constants::tolerance_5e12) break;
    count_step(steps);
  }
  return x;
}

// ---------------------------------------------------------------------------
// tNormal_distribution

tNormal_distribution::tNormal_distribution(extended mean, extended variance) {
  parameter_count = 2;
  parameters[1] = {mean, false, -unbounded, unbounded};
  parameters[2] = {variance, false, 0, unbounded};
  set_parameters(mean, variance, 0);
}

bool tNormal_distribution::set_parameters(extended p1, extended p2, extended p3) {
  const bool result = tContinuous_distribution::set_parameters(p1, p2, p3);
  mu = p1;
  sigma_squared = p2;
  sigma = sqrt_x(p2);
  log_density_offset = -(log_x(constants::two_pi) + log_x(p2)) / 2;
  ratio_bound = constants::ratio_bound;
  return result;
}

extended tNormal_distribution::density(extended x) const {
  if (!in_support(x)) return 0;
  return exp_x(log_density_offset - (x - mu) * (x - mu) / (sigma_squared * 2));
}

extended tNormal_distribution::cdf(extended x) const {
  const extended z = (x - mu) / sigma;
  if (!in_support(x)) return tContinuous_distribution::cdf(x);
  // P(1/2, z^2/2) = erf(|z| / sqrt 2), the probability of (-|z|, |z|).
  const extended P = incomplete_gamma(z * z * 0.5, 0.5);
  if (z >= 0) return 0.5 * P + 0.5;
  return 0.5 - 0.5 * P;
}

extended tNormal_distribution::mean() const { return mu; }

extended tNormal_distribution::variance() const { return sigma_squared; }

extended tNormal_distribution::random_deviate() {
  extended x;
  for (;;) {
    // u is always drawn first.
    const extended u = uniform_random();
    const extended v = uniform_random();
    if (ratio_of_uniforms_attempt(u, v, ratio_bound, x)) break;
  }
  return sigma * x + mu;
}

}  // namespace numerics
