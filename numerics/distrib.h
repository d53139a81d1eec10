#pragma once
// distrib: the program's only source of pseudo-random numbers, the argument
// checks and special functions of the numerical library, and the family of
// distribution objects built on them.
//
//   uniform_seed1, uniform_seed2 --uniform_random()--> u in (0, 1)
//   tNormal_distribution::random_deviate(): ratio of uniforms on pairs (u, v)
//   check_bound / raise_if --> EArgumentError (message from the string resources)
//   ln_gamma, incomplete_gamma --> the normal distribution's cdf
//
// The simulation draws normal deviates only. The rest of the family (density,
// cdf, quantile, the argument checks and special functions behind them) is
// called by no window yet; its tests hold it to its contract.
//
// The generator is L'Ecuyer's combined multiplicative congruential generator
// (two moduli near 2^31) with Schrage's decomposition, so every intermediate
// value fits a 32-bit signed integer. Its state is the two public words below;
// every run restarts it through reseed_uniform_random, which is what makes
// two runs with the same inputs give the same bits.
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "numerics/extended.h"

namespace numerics {

// The seeds: the state at start-up and at the start of every run.
inline constexpr std::int32_t uniform_seed1_start = 897183450;
inline constexpr std::int32_t uniform_seed2_start = 1841323562;

// Generator state, 1 <= uniform_seed1 <= 2147483562, 1 <= uniform_seed2 <= 2147483398.
extern std::int32_t uniform_seed1;
extern std::int32_t uniform_seed2;

// The one way the generator is restarted: sets uniform_seed1, then
// uniform_seed2. Without arguments, to the seeds, as every run does; tests
// pass other valid states.
void reseed_uniform_random(std::int32_t seed1 = uniform_seed1_start, std::int32_t seed2 = uniform_seed2_start);

// Advances both state words once and returns a value in the open interval
// (0, 1): never 0 and never 1, so callers may divide by it or take its log.
extended uniform_random();

// One attempt of the ratio-of-uniforms draw on the pair (u, v), 0 < u < 1:
// x := (2v - 1) * ratio_bound / u, and true when x is accepted. The squeezes
// bracket -4 ln u, so they only spare logarithms; their relations (<=, >=, >)
// are part of the sequence of accepted values. random_deviate and the fast
// engine's exact path both decide every attempt here, so they cannot differ.
inline bool ratio_of_uniforms_attempt(extended u, extended v, extended ratio_bound, extended& x) {
  x = (2 * v - 1) * ratio_bound / u;
  const extended xx = x * x;
  if (xx <= 2 * u * u + (6 - 8 * u)) return true;
  if (xx >= 2 / u - 2 * u) return false;
  return !(xx > -4 * log_x(u));
}

// ---------------------------------------------------------------------------
// Argument checks

// Raised for an argument or parameter outside its domain. Nothing in the
// library catches it: the operation whose argument failed does not complete.
class EArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Message identifiers of the string resources. In check_bound the identifier
// also chooses the relation that must hold between a value v and its bound b.
// The relations come in groups of four, one group per parameter i = 1..3 of
// a distribution; the first group also serves plain function arguments.
constexpr int exceeds_identifier(int i) { return 1297 + 4 * i; }       // v > b: 1301, 1305, 1309
constexpr int at_least_identifier(int i) { return 1298 + 4 * i; }      // v >= b: 1302, 1306, 1310
constexpr int below_identifier(int i) { return 1299 + 4 * i; }         // v < b: 1303, 1307, 1311
constexpr int whole_number_identifier(int i) { return 1300 + 4 * i; }  // raise_if only: 1304, 1308, 1312
inline constexpr int at_most_identifier = 1315;                        // v <= b
// raise_if only: an argument beyond 2147483647, a search that does not
// converge (the gap between its two neighbours), no variance.
inline constexpr int argument_too_large_identifier = 1361;
inline constexpr int no_convergence_identifier = 1362;
inline constexpr int no_variance_identifier = 1363;

// The most iterations an unbounded search may take before it gives up with
// EArgumentError; far beyond what any converging search needs.
inline constexpr int iteration_limit = 10000;

// The text of string resource `identifier`. The program ships no texts, so
// this is empty for every identifier; it is the one place to add them.
std::string resource_text(int identifier);

// |a - b| < 5e-12 (absolute, strict).
bool near_equal(extended a, extended b);

// False for |x| >= 2147483647; otherwise x is within 5e-12 of the nearest
// integer (ties to even).
bool is_whole_number(extended x);

// x with the pattern "0.############": at least one integer digit, at most
// twelve decimals (rounded), trailing zeros and a bare separator dropped, no
// grouping, no exponent. The separator is passed in; no locale is read.
std::string format_real(extended x, char decimal_separator = '.');

// Raises EArgumentError with the text of `identifier` when `condition`
// holds; otherwise returns true.
bool raise_if(bool condition, int identifier);

// Tests the relation that `identifier` selects between v and b:
//   exceeds_identifier(i)   v > b   (raised when v <= b)
//   at_least_identifier(i)  v >= b  (raised when v < b)
//   below_identifier(i)     v < b   (raised unless v < b holds, so also for NaN)
//   at_most_identifier      v <= b  (raised unless v <= b holds)
//   any other               nothing
// On a violation raises EArgumentError whose message is the identifier's text
// followed by format_real(b): the bound, not the value. Otherwise true.
bool check_bound(int identifier, extended v, extended b);

// ---------------------------------------------------------------------------
// Special functions

// ln Gamma(z) for z > 0: Lanczos, gamma = 5, six terms; about 1e-10 absolute.
extended ln_gamma(extended z);

// P(a, x) by its power series, for x < a + 1. Gives up silently after 100
// terms beyond the first.
extended gamma_series(extended x, extended a);

// Q(a, x) = 1 - P(a, x) by Legendre's continued fraction, for x >= a + 1.
// Raises EArgumentError (no_convergence_identifier) after 10,000 iterations
// without convergence, which only arguments outside that range reach.
extended gamma_continued_fraction(extended x, extended a);

// Regularised lower incomplete gamma P(a, x); note x first, then the shape a.
// Requires 0 <= x <= 2147483647 and 0 < a <= 2147483647.
extended incomplete_gamma(extended x, extended a);

// ---------------------------------------------------------------------------
// Distributions

// Stands for infinity throughout the family: as a parameter limit, as an end
// of the support and as an end of an interval (negated for minus infinity).
inline constexpr extended unbounded = 2147483647;

// One parameter: its value and the open interval it must lie in.
struct tParameter {
  extended value = 0;
  bool integer_valued = false;  // the value must also be a whole number
  extended lower_limit = 0;     // the value must exceed it
  extended upper_limit = 0;     // the value must stay below it
};

// parameters[1..3], numbered like the arguments of set_parameters.
struct tParameters {
  tParameter element[3] = {};

  tParameter& operator[](int i) { return element[i - 1]; }
  const tParameter& operator[](int i) const { return element[i - 1]; }
};

// The root of the family: up to three validated parameters, the support, and
// generic operations. cdf and interval_probability are defined through each
// other, so a concrete class must override at least one of them.
class tDistribution {
 public:
  virtual ~tDistribution() = default;

  // Stores all three values, validates the first parameter_count of them
  // (the first failure raises EArgumentError), then opens the support to
  // (-unbounded, unbounded). Returns true.
  virtual bool set_parameters(extended p1, extended p2, extended p3);
  // support_low <= x <= support_high.
  virtual bool in_support(extended x) const;
  virtual extended density(extended x) const;            // 0
  virtual extended point_probability(extended x) const;  // 0
  // 0 below the support, interval_probability(support_low, x) inside it, 1
  // from support_high on.
  virtual extended cdf(extended x) const;
  // Probability of the closed interval [a, b], through cdf, limited to
  // [0, 1]; so 0 when a > b.
  virtual extended interval_probability(extended a, extended b) const;
  virtual extended quantile(extended p) const = 0;
  virtual bool has_mean() const;      // true
  virtual bool has_variance() const;  // true
  virtual extended mean() const = 0;
  virtual extended variance() const = 0;
  // sqrt(variance()); raises EArgumentError (no_variance_identifier) when
  // there is no variance.
  virtual extended std_deviation() const;
  // Inversion: quantile of one uniform value.
  virtual extended random_deviate();

  // Validates parameters[i], 1 <= i <= 3: a real-valued value must lie
  // strictly between its limits; an integer-valued one too, and must be a
  // whole number. Message identifiers exceeds_identifier(i) (lower limit),
  // below_identifier(i) (upper limit), whole_number_identifier(i). Returns true.
  bool check_parameter(int i) const;

  std::uint8_t parameter_count = 0;  // 0..3, the parameters that are validated
  tParameters parameters;
  extended support_low = 0;
  extended support_high = 0;

 protected:
  tDistribution() = default;
  tDistribution(const tDistribution&) = default;
  tDistribution& operator=(const tDistribution&) = default;
};

// A distribution with a density: adds the quantile by a bracketing search
// with safeguarded Newton steps.
class tContinuous_distribution : public tDistribution {
 public:
  // Requires 0 <= p <= 1 (EArgumentError with message 0 or 1 otherwise);
  // within 5e-12 of 0 or 1 gives the end of the support. A search that has
  // not settled after iteration_limit steps of any of its loops raises
  // EArgumentError (no_convergence_identifier).
  extended quantile(extended p) const override;
};

// The normal distribution with mean `mu` and variance `sigma_squared`.
// Final, so that a call of random_deviate on it is a direct call: it is the
// simulation's innermost loop.
class tNormal_distribution final : public tContinuous_distribution {
 public:
  // Requires -unbounded < mean < unbounded and 0 < variance < unbounded;
  // otherwise raises EArgumentError whose message is the violated limit.
  tNormal_distribution(extended mean, extended variance);

  // Validates as the base does, then sets the fields below; a failed
  // validation leaves them as they were.
  bool set_parameters(extended p1, extended p2, extended p3) override;
  extended density(extended x) const override;
  // Through incomplete_gamma(z * z / 2, 1/2). Raises EArgumentError (empty
  // message) more than about 65536 standard deviations from the mean.
  extended cdf(extended x) const override;
  extended mean() const override;
  extended variance() const override;

  // One normal deviate (Kinderman and Monahan's ratio of uniforms with
  // quadratic squeezes). Every attempt consumes exactly two uniform values;
  // nothing carries over between calls.
  extended random_deviate() override;

  extended mu = 0;
  extended sigma_squared = 0;
  extended sigma = 0;
  extended log_density_offset = 0;  // -(ln(2 pi) + ln sigma_squared) / 2
  extended ratio_bound = 0;         // sqrt(2/e), the scale of the ratio-of-uniforms draw
};

}  // namespace numerics
