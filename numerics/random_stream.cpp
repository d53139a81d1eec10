/*
 * Jumps either word n steps by one multiplication by (a^n mod m), so jump(n) matches n calls of
 * next().
 */
#include "numerics/random_stream.h"

#include "numerics/distrib.h"

namespace numerics {

RandomStream::RandomStream() : RandomStream(uniform_seed1_start, uniform_seed2_start) {}

RandomStream::RandomStream(std::int32_t word1, std::int32_t word2) : word1_(word1), word2_(word2) {}

void RandomStream::jump(std::uint64_t steps) {
  // For steps == 0, power_mod returns 1 and the state stays as it is.
  word1_ = multiply_mod(power_mod(first_component.multiplier, steps, first_component.modulus), word1_,
                        first_component.modulus);
  // The second word uses its own multiplier and modulus, independent of the first.
  word2_ = multiply_mod(power_mod(second_component.multiplier, steps, second_component.modulus), word2_,
                        second_component.modulus);
}

}  // namespace numerics
