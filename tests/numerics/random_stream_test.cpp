/*
 * Checks RandomStream against the global generator in distrib.h: stepping must reproduce
 * uniform_random's values and seeds, jumped(n) must land where n single steps land and must
 * compose, and power_mod must equal repeated multiply_mod.
 */
#include "numerics/random_stream.h"

#include <gtest/gtest.h>

#include "numerics/distrib.h"

namespace {

using numerics::RandomStream;

TEST(RandomStream, StepsAsUniformRandomDoes) {
  // Resetting the global seeds makes the comparison independent of earlier calls to
  // uniform_random.
  numerics::reseed_uniform_random();
  RandomStream stream;
  for (int i = 0; i < 100000; ++i) {
    const numerics::extended u = numerics::uniform_random();
    ASSERT_EQ(RandomStream::uniform(stream.next()), u) << i;
    // After every step both words must equal the global seeds, not only the uniforms.
    ASSERT_EQ(stream.word1(), numerics::uniform_seed1) << i;
    ASSERT_EQ(stream.word2(), numerics::uniform_seed2) << i;
  }
}

TEST(RandomStream, JumpReachesTheStateOfAsManySteps) {
  const struct {
    const char* name;
    RandomStream from;
    std::uint64_t steps;
  } cases[] = {
      {"no step", RandomStream(), 0},
      {"one step", RandomStream(), 1},
      {"a block of vector lanes", RandomStream(), 256},
      {"an odd count", RandomStream(123456789, 987654321), 100003},
      {"from the largest words", RandomStream(2147483562, 2147483398), 77777},
  };
  for (const auto& c : cases) {
    // A copy stepped one at a time gives the reference state for each jump.
    RandomStream stepped = c.from;
    for (std::uint64_t i = 0; i < c.steps; ++i) stepped.next();
    EXPECT_EQ(c.from.jumped(c.steps), stepped) << c.name;
  }
}

TEST(RandomStream, JumpsCompose) {
  // Each component's period divides m - 1, so a jump of m1 - 1 steps returns
  // the first word to where it was.
  const RandomStream start;
  const std::uint64_t far = 54321987654ULL;  // past 2^32
  EXPECT_EQ(start.jumped(far).jumped(12345), start.jumped(far + 12345));
  EXPECT_EQ(start.jumped(2147483562).word1(), start.word1());
  EXPECT_EQ(start.jumped(2147483398).word2(), start.word2());
  // A one-step jump must change the state, so the equalities above do not hold merely because
  // jumps do nothing.
  EXPECT_NE(start.jumped(1), start);
}

TEST(RandomStream, PowerModMatchesRepeatedMultiplication) {
  std::int32_t power = 1;
  for (std::uint64_t n = 0; n < 300; ++n) {
    // At n = 0 power_mod must give 1.
    ASSERT_EQ(numerics::power_mod(40014, n, 2147483563), power) << n;
    power = numerics::multiply_mod(power, 40014, 2147483563);
  }
}

}  // namespace
