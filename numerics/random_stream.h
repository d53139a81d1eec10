#pragma once
// random_stream: the generator of uniform_random as a value. A RandomStream
// holds the two state words of L'Ecuyer's combined multiplicative congruential
// generator (Communications of the ACM 31(6), 1988), steps exactly as
// uniform_random does, compares by its state, and jumps ahead any number of
// steps at the cost of two modular exponentiations.
//
//   RandomStream s;            // the start-up seeds
//   s.next()                   // z in 1..2147483562, the value behind one uniform
//   s.jump(n)                  // the state that n calls of next() reach
//   RandomStream::uniform(z)   // z * 4.656613e-10 in extended, as uniform_random
//
// Jumping ahead: each component is s := a s mod m, so n steps are
// s := (a^n mod m) s mod m (Knuth, TAOCP vol. 2, 3.2.1.2 and 3.6; L'Ecuyer and
// Cote, ACM TOMS 17(1), 1991, split streams of this generator the same way).
// a^n mod m is formed by repeated squaring; every product of two residues
// below 2^31 fits in 64 bits, so the arithmetic is exact.
#include <cstdint>

#include "numerics/extended_constants.h"

namespace numerics {

// One multiplicative congruential component: s := multiplier * s mod modulus.
struct tCongruential {
  std::int32_t multiplier;
  std::int32_t modulus;

  // One step for 1 <= s < modulus, by Schrage's decomposition: with
  // modulus = multiplier * q + r and r < q, a * (s mod q) and r * (s div q)
  // both stay below 2^31, so the step is exact in 32-bit integers.
  constexpr std::int32_t step(std::int32_t s) const {
    const std::int32_t q = modulus / multiplier;
    const std::int32_t r = modulus % multiplier;
    const std::int32_t k = s / q;
    s = multiplier * (s - k * q) - k * r;
    return s < 0 ? s + modulus : s;
  }
};

inline constexpr tCongruential first_component{40014, 2147483563};
inline constexpr tCongruential second_component{40692, 2147483399};

// The uniform value of a combined word: z converted exactly and multiplied in
// extended by the published constant (not by 1 / 2147483563).
inline constexpr extended uniform_scale = constants::uniform_scale;

// (a * b) mod m for 0 <= a, b < m < 2^31.
constexpr std::int32_t multiply_mod(std::int32_t a, std::int32_t b, std::int32_t m) {
  return static_cast<std::int32_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b) %
                                   static_cast<std::uint64_t>(m));
}

// a^n mod m for 0 < a < m < 2^31, by repeated squaring.
constexpr std::int32_t power_mod(std::int32_t a, std::uint64_t n, std::int32_t m) {
  std::int32_t result = 1;
  std::int32_t square = a;
  while (n != 0) {
    if (n & 1) result = multiply_mod(result, square, m);
    square = multiply_mod(square, square, m);
    n >>= 1;
  }
  return result;
}

class RandomStream {
 public:
  // The seeds that start-up and every Compute set.
  RandomStream();
  // Any state inside the invariants: 1 <= word1 <= 2147483562,
  // 1 <= word2 <= 2147483398.
  RandomStream(std::int32_t word1, std::int32_t word2);

  std::int32_t word1() const { return word1_; }
  std::int32_t word2() const { return word2_; }

  // Advances both words once, the first before the second, and returns the
  // combined word z, 1 <= z <= 2147483562: the same steps as uniform_random.
  std::int32_t next() {
    word1_ = first_component.step(word1_);
    word2_ = second_component.step(word2_);
    // The wrap is by the first modulus minus one, so z stays in 1..2147483562.
    std::int32_t z = word1_ - word2_;
    if (z < 1) z += first_component.modulus - 1;
    return z;
  }

  // The state after `steps` calls of next().
  void jump(std::uint64_t steps);
  RandomStream jumped(std::uint64_t steps) const {
    RandomStream copy = *this;
    copy.jump(steps);
    return copy;
  }

  static extended uniform(std::int32_t z) { return static_cast<extended>(z) * uniform_scale; }

  friend bool operator==(const RandomStream&, const RandomStream&) = default;

 private:
  std::int32_t word1_;
  std::int32_t word2_;
};

}  // namespace numerics
