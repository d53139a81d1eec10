#pragma once
// distrib: the program's only source of pseudo-random numbers, and the
// normal distribution object that turns them into normal deviates.
//
//   uniform_seed1, uniform_seed2 --uniform_random()--> u in (0, 1)
//   tNormal_distribution::random_deviate(): ratio of uniforms on pairs (u, v)
//
// The generator is L'Ecuyer's combined multiplicative congruential generator
// (two moduli near 2^31) with Schrage's decomposition, so every intermediate
// value fits a 32-bit signed integer. Its state is the two public words below;
// the caller reseeds by plain assignment before every run, which is what makes
// two runs with the same inputs give the same bits.
#include <cstdint>

#include "numerics/extended.h"

namespace numerics {

// Seeds set at start-up and again by every Compute, always in this order.
inline constexpr std::int32_t uniform_seed1_start = 897183450;
inline constexpr std::int32_t uniform_seed2_start = 1841323562;

// Generator state, 1 <= uniform_seed1 <= 2147483562, 1 <= uniform_seed2 <= 2147483398.
extern std::int32_t uniform_seed1;
extern std::int32_t uniform_seed2;

// Advances both state words once and returns a value in the open interval
// (0, 1): never 0 and never 1, so callers may divide by it or take its log.
extended uniform_random();

// The normal distribution with mean `mu` and variance `sigma_squared`.
class tNormal_distribution {
 public:
  tNormal_distribution(extended mean, extended variance);

  // One normal deviate (Kinderman and Monahan's ratio of uniforms with
  // quadratic squeezes). Every attempt consumes exactly two uniform values;
  // nothing carries over between calls.
  extended random_deviate();

  extended mu = 0;
  extended sigma_squared = 0;
  extended sigma = 0;
  extended ratio_bound = 0;  // sqrt(2/e), the scale of the ratio-of-uniforms draw
};

}  // namespace numerics
