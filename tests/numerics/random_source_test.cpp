/*
 * Checks the global uniform generator, its reseeding and its seed variables, and the normal
 * deviates drawn from it. The generator state is shared by every test, so each test reseeds before
 * drawing. Each uniform is exactly the combined integer state times uniform_scale, and the normal
 * deviates are replayed from the same uniforms.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "numerics/distrib.h"
#include "numerics/random_stream.h"

namespace {

using namespace numerics;

void seed() { reseed_uniform_random(); }

TEST(UniformRandom, FirstValuesAfterSeeding) {
  seed();
  const double expected[] = {0.5218831019, 0.1752744006, 0.1156913916, 0.2175726829, 0.9635766914};
  // The combined integer states behind the first five uniforms; each uniform must equal its state
  // times uniform_scale exactly.
  const std::int32_t combined[] = {1120735397, 376398899, 248445365, 467233766, 2069265132};
  for (int i = 0; i < 5; ++i) {
    const extended u = uniform_random();
    if (i == 0) {
      // The seed values after the first draw.
      EXPECT_EQ(uniform_seed1, 415845629);
      EXPECT_EQ(uniform_seed2, 1442593794);
    }
    // The value is exactly the combined state times the published constant.
    EXPECT_EQ(u, static_cast<extended>(combined[i]) * numerics::uniform_scale) << i;
    EXPECT_NEAR(static_cast<double>(u), expected[i], 5e-11) << i;
  }
}

TEST(UniformRandom, ReseedingRestartsTheSequence) {
  seed();
  extended first[100];
  for (auto& u : first) u = uniform_random();
  seed();
  for (const auto& u : first) EXPECT_EQ(uniform_random(), u);
}

TEST(UniformRandom, DifferencesBelowOneWrapByTheFirstModulusMinusOne) {
  // Successors 40014 and 40692: a negative difference.
  reseed_uniform_random(1, 1);
  // 40014 - 40692 is -678, and adding 2147483562 gives 2147482884.
  EXPECT_EQ(uniform_random(), static_cast<extended>(40014 - 40692 + 2147483562) * numerics::uniform_scale);

  // Both successors 40014 * 40692: z is 0 before the correction, so the
  // result is the largest value the generator can return.
  reseed_uniform_random(40692, 40014);
  const extended largest = uniform_random();
  EXPECT_EQ(uniform_seed1, uniform_seed2);
  EXPECT_EQ(largest, 2147483562 * numerics::uniform_scale);
  // 2147483562 times uniform_scale is about 0.9999999872, which stays below 1.
  EXPECT_NEAR(static_cast<double>(largest), 0.9999999872, 1e-10);
}

TEST(UniformRandom, StaysInsideTheOpenInterval) {
  seed();
  for (int i = 0; i < 200000; ++i) {
    const extended u = uniform_random();
    // Across 200000 draws no value may reach 0 or 1.
    ASSERT_GT(u, 0);
    ASSERT_LT(u, 1);
  }
}

TEST(NormalDistribution, ConstructionSetsTheDrawFields) {
  const tNormal_distribution normal(0, 1);
  EXPECT_EQ(normal.mu, 0);
  EXPECT_EQ(normal.sigma_squared, 1);
  EXPECT_EQ(normal.sigma, 1);
  // The ratio bound is sqrt(2/e), about 0.8577638850.
  EXPECT_NEAR(static_cast<double>(normal.ratio_bound), 0.8577638850, 1e-10);
}

TEST(NormalDistribution, FirstDeviatesAfterSeeding) {
  const double expected[] = {-1.0674340313, -1.1479177399, -1.0376897801, -1.5909945313, -0.4194866399};
  seed();
  tNormal_distribution normal(0, 1);
  const extended first = normal.random_deviate();
  // The first deviate is accepted at its first attempt: two uniforms consumed.
  EXPECT_EQ(uniform_seed1, [] {
    seed();
    uniform_random();
    uniform_random();
    return uniform_seed1;
  }());
  // After a reseed the same deviate must come back bit for bit.
  seed();
  EXPECT_EQ(normal.random_deviate(), first);
  EXPECT_NEAR(static_cast<double>(first), expected[0], 5e-11);
  for (int i = 1; i < 5; ++i) EXPECT_NEAR(static_cast<double>(normal.random_deviate()), expected[i], 5e-11) << i;

  // (10, 4): the same uniforms give 10 + 2 * the deviates above.
  seed();
  // A variance of 4 gives sigma 2, so each deviate is 10 plus twice the standard one.
  tNormal_distribution shifted(10, 4);
  for (double e : expected) EXPECT_NEAR(static_cast<double>(shifted.random_deviate()), 10 + 2 * e, 1e-10);
}

TEST(NormalDistribution, MomentsOfManyDeviates) {
  seed();
  tNormal_distribution normal(0, 1);
  const int n = 400000;
  extended sum = 0, squares = 0;
  for (int i = 0; i < n; ++i) {
    const extended x = normal.random_deviate();
    sum += x;
    squares += x * x;
  }
  // Four standard errors: the mean of n standard normals has deviation sqrt(1/n), and the mean of
  // their squares has sqrt(2/n), since x^2 has variance 2.
  EXPECT_NEAR(static_cast<double>(sum / n), 0.0, 4 * std::sqrt(1.0 / n));
  EXPECT_NEAR(static_cast<double>(squares / n), 1.0, 4 * std::sqrt(2.0 / n));
}

}  // namespace
