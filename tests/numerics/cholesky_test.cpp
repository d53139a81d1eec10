/*
 * Checks the in-place Cholesky factorisation of a 1-based tMatrix. On success the lower triangle
 * is overwritten with the factor L, and L times its transpose gives the input. On failure a
 * tCholesky_status reports the failing pivot by message number, index and sum, and
 * cholesky_failure_message formats it with a chosen decimal separator. mirror_lower_triangle and
 * matrix_times_vector are tested too; the failure test uses the mirror to put the input into the
 * upper triangle before factoring.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "numerics/extended_constants.h"
#include "numerics/matrix_handling.h"

namespace {

using namespace numerics;

// Writes the k-th listed row into A(k, 1), A(k, 2), … starting at k = 1, so only the entries
// listed are set; callers list row k with k entries, giving the lower triangle and diagonal.
tMatrix lower(std::initializer_list<std::initializer_list<double>> rows) {
  tMatrix A;
  int i = 1;
  for (const auto& row : rows) {
    int j = 1;
    for (double v : row) A(i, j++) = v;
    ++i;
  }
  return A;
}

TEST(Cholesky, KnownFactors) {
  struct Case {
    const char* name;
    tMatrix input;
    int n;
    std::vector<std::vector<double>> factor;
  };
  // Expected factors worked by hand: for n=2, L(2,2) = sqrt(1 - 0.5^2) = 0.8660254038. For n=3,
  // L(3,2) = (0.4 - 0.3·0.5)/0.8660254038 = 0.2886751346 and L(3,3) = sqrt(1 - 0.09 - 0.0833…) =
  // 0.9092121131. The zeros above the diagonal mean cholesky must clear the 99s written below.
  const Case cases[] = {
      {"identity", lower({{1}, {0, 1}, {0, 0, 1}}), 3, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {"n=2, r=0.5", lower({{1}, {0.5, 1}}), 2, {{1, 0}, {0.5, 0.8660254038}}},
      {"n=3",
       lower({{1}, {0.5, 1}, {0.3, 0.4, 1}}),
       3,
       {{1, 0, 0}, {0.5, 0.8660254038, 0}, {0.3, 0.2886751346, 0.9092121131}}},
  };
  for (const auto& c : cases) {
    tMatrix A = c.input;
    // Rubbish above the diagonal must neither be read nor survive.
    for (int r = 1; r <= c.n; ++r)
      for (int col = r + 1; col <= c.n; ++col) A(r, col) = 99;
    const tCholesky_status status = cholesky(c.n, A);
    EXPECT_TRUE(status.positive_definite) << c.name;
    // A successful status formats to an empty message.
    EXPECT_EQ(cholesky_failure_message(status), "") << c.name;
    for (int r = 1; r <= c.n; ++r)
      for (int col = 1; col <= c.n; ++col)
        EXPECT_NEAR(static_cast<double>(A(r, col)), c.factor[r - 1][col - 1], 5e-11)
            << c.name << " " << r << "," << col;
  }
}

TEST(Cholesky, FactorTimesItsTransposeGivesTheInput) {
  tMatrix A = lower({{1}, {0.5, 1}, {0.3, 0.4, 1}, {-0.2, 0.1, 0.25, 1}});
  const tMatrix R = A;
  ASSERT_TRUE(cholesky(4, A).positive_definite);
  // Rebuilds each lower entry of L·Lᵀ by summing over all four columns, which is the product only
  // if the upper triangle of A came back zero.
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= i; ++j) {
      extended s = 0;
      for (int m = 1; m <= 4; ++m) s += A(i, m) * A(j, m);
      EXPECT_NEAR(static_cast<double>(s), static_cast<double>(R(i, j)), 1e-15);
    }
}

struct FailureCase {
  const char* name;
  tMatrix input;
  int n;
  char separator;
  int message;
  int index;
  const char* text;
};

TEST(Cholesky, FailingPivotsAreReportedWithTheirMessage) {
  // Pivot 2 of "r = 1" is 1 - 1 = 0. In the third-pivot cases L(2,2) = sqrt(0.19) and L(3,2) =
  // -1.71/sqrt(0.19), so pivot 3 is 1 - 0.81 - 2.9241/0.19 = -15.2. The first pivot uses message 1
  // and later ones message 2. The last case fails on the positive pivot 5e-13, under the 1e-12
  // threshold, and its text is not checked.
  const FailureCase cases[] = {
      {"r = 1", lower({{1}, {1.0, 1}}), 2, '.', 2, 2, "Not pos def 2nd : sum=  0.000000000  i=  2  j=   2"},
      {"third pivot -15.2", lower({{1}, {0.9, 1}, {0.9, -0.9, 1}}), 3, '.', 2, 3,
       "Not pos def 2nd : sum=  -15.200000000  i=  3  j=   3"},
      {"comma separator", lower({{1}, {0.9, 1}, {0.9, -0.9, 1}}), 3, ',', 2, 3,
       "Not pos def 2nd : sum=  -15,200000000  i=  3  j=   3"},
      {"first pivot 0", lower({{0}, {0.5, 1}}), 2, '.', 1, 1, "Not pos def 1st : sum=  0.000 "},
      {"positive but below 1e-12", lower({{1}, {0.5, 0.25 + 5e-13}}), 2, '.', 2, 2, nullptr},
  };
  for (const auto& c : cases) {
    tMatrix A = c.input;
    const tCholesky_status status = cholesky(c.n, A);
    EXPECT_FALSE(status.positive_definite) << c.name;
    EXPECT_EQ(status.message, c.message) << c.name;
    EXPECT_EQ(status.index, c.index) << c.name;
    if (c.text) {
      EXPECT_EQ(cholesky_failure_message(status, c.separator), c.text) << c.name;
    }
  }
}

TEST(Cholesky, AFailureLeavesThePartlyFactoredMatrix) {
  tMatrix A = lower({{1}, {0.9, 1}, {0.9, -0.9, 1}});
  // Copies the lower triangle upward first, so the upper triangle holds the input entries that the
  // assertions below expect to find untouched.
  mirror_lower_triangle(3, A);
  const tCholesky_status status = cholesky(3, A);
  ASSERT_FALSE(status.positive_definite);
  EXPECT_NEAR(static_cast<double>(status.sum), -15.2, 1e-12);
  // Columns 1 and 2 hold the factor; the upper triangle still holds the input.
  EXPECT_EQ(A(1, 1), 1);
  // The second pivot, sqrt(1 - 0.81), was already stored before the third one failed.
  EXPECT_NEAR(static_cast<double>(A(2, 2)), std::sqrt(1 - 0.81), 1e-15);
  EXPECT_EQ(A(1, 2), static_cast<extended>(0.9));
  EXPECT_EQ(A(2, 3), static_cast<extended>(-0.9));
}

TEST(Cholesky, PivotOfExactlyTheThresholdPasses) {
  tMatrix A;
  // A pivot equal to the threshold is accepted, so only pivots strictly below it fail.
  A(1, 1) = constants::pivot_threshold;  // the long double 1e-12
  EXPECT_TRUE(cholesky(1, A).positive_definite);
}

TEST(MatrixHandling, MirrorAndProduct) {
  tMatrix A = lower({{2}, {3, 4}, {5, 6, 7}});
  // The -1s make it visible that the mirror overwrites the upper entries with the lower ones.
  A(1, 2) = A(1, 3) = A(2, 3) = -1;
  mirror_lower_triangle(3, A);
  EXPECT_EQ(A(1, 2), 3);
  EXPECT_EQ(A(1, 3), 5);
  EXPECT_EQ(A(2, 3), 6);
  EXPECT_EQ(A(3, 1), 5);

  tVector x, y;
  x[1] = 1;
  x[2] = 2;
  x[3] = 3;
  y[4] = 42;  // beyond n: untouched
  // Only y[1..3] are written; y[1] = 2·1 + 3·2 + 5·3 = 23 uses the mirrored first row (2, 3, 5).
  matrix_times_vector(A, 3, x, y);
  EXPECT_EQ(y[1], 2 + 6 + 15);
  EXPECT_EQ(y[2], 3 + 8 + 18);
  EXPECT_EQ(y[3], 5 + 12 + 21);
  EXPECT_EQ(y[4], 42);
}

}  // namespace
