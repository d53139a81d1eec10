#include "numerics/distrib.h"

#include <cmath>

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
