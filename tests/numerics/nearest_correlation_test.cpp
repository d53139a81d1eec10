/*
 * Checks nearest_correlation, smallest_eigenvalue and repair_correlation_matrix on Higham's 3 by 3
 * example and on a rounded 20 by 20 matrix. The helpers build a symmetric matrix from its lower
 * triangle, decide positive definiteness by a Cholesky factorisation of a copy, and measure the
 * Frobenius distance. Matrices are indexed from 1 to n. The repair cases compare an accepted
 * matrix chosen with the smallest margin against the default floor. They check that every repaired
 * cell equals its three-decimal reading and that a smaller margin leaves the rounded matrix
 * indefinite.
 */
#include "numerics/nearest_correlation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "numerics/matrix_handling.h"
#include "numerics/number_text.h"

namespace {

using numerics::CorrelationMatrix;

// A matrix from its lower triangle, row by row without the diagonal.
CorrelationMatrix lower(int n, std::initializer_list<double> values) {
  CorrelationMatrix A;
  auto value = values.begin();
  for (int i = 1; i <= n; ++i) {
    A(i, i) = 1;
    // The list must hold n(n-1)/2 values, read row by row; for n = 3, {1, 0, 1} gives A(2,1) = 1,
    // A(3,1) = 0 and A(3,2) = 1, each mirrored above the diagonal.
    for (int j = 1; j < i; ++j, ++value) A(i, j) = A(j, i) = *value;
  }
  return A;
}

// Only the leading n by n block is copied into F, and the copy is factorised, so R stays as given.
bool factorises(int n, const CorrelationMatrix& R) {
  numerics::tMatrix F;
  numerics::copy_block(R, n, F);
  return numerics::cholesky(n, F).positive_definite;
}

// This is the Frobenius norm over all n^2 cells, so each off-diagonal difference counts twice.
double distance(int n, const CorrelationMatrix& A, const CorrelationMatrix& B) {
  double squares = 0;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) squares += (A(i, j) - B(i, j)) * (A(i, j) - B(i, j));
  return std::sqrt(squares);
}

// The example of Higham (2002): ones on the diagonal, 1, 1 and 0 off it.
const CorrelationMatrix kHigham = lower(3, {1, 0, 1});

// A battery of 20 tests as published matrices often are: two decimals, and
// pairwise-complete estimates that no population can have (tests 1 to 3, 13
// to 16, and 4 with 20). Its figures below were also worked out by a second,
// independent program (Jacobi rotations for the eigenvalues) and agree to
// the digits given.
const CorrelationMatrix kRounded20 = lower(
    20, {
            0.92, 0.88, 0.35, 0.57, 0.60, 0.52, 0.52, 0.50, 0.51, 0.54, 0.61, 0.66, 0.61,  0.55, 0.51, 0.48, 0.53, 0.49,
            0.48, 0.49, 0.50, 0.61, 0.61, 0.69, 0.66, 0.56, 0.68, 0.55, 0.63, 0.60, 0.60,  0.58, 0.59, 0.70, 0.56, 0.72,
            0.52, 0.63, 0.52, 0.56, 0.53, 0.64, 0.56, 0.62, 0.65, 0.27, 0.36, 0.27, 0.28,  0.34, 0.35, 0.26, 0.37, 0.37,
            0.30, 0.45, 0.38, 0.45, 0.40, 0.31, 0.45, 0.33, 0.55, 0.42, 0.38, 0.54, 0.29,  0.25, 0.33, 0.33, 0.24, 0.27,
            0.32, 0.39, 0.38, 0.28, 0.42, 0.58, 0.43, 0.35, 0.37, 0.32, 0.30, 0.41, 0.34,  0.46, 0.41, 0.39, 0.59, 0.74,
            0.57, 0.23, 0.22, 0.25, 0.26, 0.25, 0.22, 0.22, 0.25, 0.25, 0.25, 0.37, 0.52,  0.93, 0.52, 0.36, 0.33, 0.36,
            0.33, 0.27, 0.32, 0.36, 0.35, 0.28, 0.31, 0.54, 0.67, 0.90, 0.65, 0.21, 0.33,  0.34, 0.35, 0.28, 0.22, 0.34,
            0.36, 0.41, 0.39, 0.27, 0.53, 0.64, 0.55, 0.59, 0.49, 0.56, 0.27, 0.36, 0.36,  0.37, 0.25, 0.29, 0.27, 0.40,
            0.38, 0.30, 0.51, 0.68, 0.48, 0.56, 0.41, 0.62, 0.61, 0.32, 0.26, 0.26, 0.31,  0.20, 0.32, 0.33, 0.34, 0.34,
            0.29, 0.49, 0.59, 0.46, 0.51, 0.46, 0.58, 0.48, 0.48, 0.40, 0.33, 0.39, -0.35, 0.37, 0.33, 0.31, 0.49, 0.38,
            0.43, 0.54, 0.65, 0.50, 0.68, 0.46, 0.60, 0.61, 0.54, 0.59,
        });

// Higham's matrix has smallest eigenvalue 1 - sqrt(2), about -0.414; its nearest correlation
// matrix has 0.7607 and 0.1573 off the diagonal, exact ones on it and exact symmetry.
TEST(NearestCorrelation, HighamsExample) {
  const numerics::tNearest_correlation nearest = numerics::nearest_correlation(3, kHigham);
  ASSERT_TRUE(nearest.converged);
  EXPECT_NEAR(nearest.X(2, 1), 0.7607, 5e-5);
  EXPECT_NEAR(nearest.X(3, 1), 0.1573, 5e-5);
  EXPECT_NEAR(nearest.X(3, 2), 0.7607, 5e-5);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(nearest.X(i, i), 1.0);
  EXPECT_EQ(nearest.X(1, 2), nearest.X(2, 1));
  EXPECT_NEAR(numerics::smallest_eigenvalue(3, nearest.X), 0, 1e-9);
  EXPECT_NEAR(numerics::smallest_eigenvalue(3, kHigham), 1 - std::sqrt(2.0), 1e-12);
}

// A positive definite input must come back within 1e-12 of itself.
TEST(NearestCorrelation, AValidMatrixIsItsOwnNearest) {
  const CorrelationMatrix valid = lower(3, {0.5, 0.25, -0.1});
  const numerics::tNearest_correlation nearest = numerics::nearest_correlation(3, valid);
  EXPECT_TRUE(nearest.converged);
  EXPECT_LT(distance(3, nearest.X, valid), 1e-12);
}

// The given matrix is indefinite at -0.286628, and the nearest matrix lies 0.515832 away with
// smallest eigenvalue 0.
TEST(NearestCorrelation, RoundedTwentyTestMatrix) {
  EXPECT_NEAR(numerics::smallest_eigenvalue(20, kRounded20), -0.286628, 1e-6);
  const numerics::tNearest_correlation nearest = numerics::nearest_correlation(20, kRounded20);
  ASSERT_TRUE(nearest.converged);
  EXPECT_NEAR(distance(20, nearest.X, kRounded20), 0.515832, 1e-6);
  EXPECT_NEAR(numerics::smallest_eigenvalue(20, nearest.X), 0, 1e-9);
}

TEST(CorrelationRepair, RoundedToThreeDecimalsAndAcceptedWithTheSmallestMargin) {
  // The expected results of one repair: the input's smallest eigenvalue, the margin accepted, the
  // distance and smallest eigenvalue after repair, and the largest single change with its cell.
  struct Case {
    const char* name;
    int n;
    CorrelationMatrix given;
    double smallestEigenvalue;
    double floor;  // the margin needed
    double distance;
    double repairedSmallestEigenvalue;
    double largestChange;
    int row, column;
  };
  const Case cases[] = {
      {"Higham's example", 3, kHigham, 1 - std::sqrt(2.0), 0.0005, 0.528865, 0.000835, 0.240, 2, 1},
      {"rounded 20-test matrix", 20, kRounded20, -0.286628, 0.0002, 0.517279, 0.000492, 0.186, 20, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The repair accepts a candidate only when factorises succeeds on it; least_eigenvalue_floor
    // asks for the smallest margin that works.
    const numerics::tCorrelation_repair repair = numerics::repair_correlation_matrix(
        c.n, c.given, [&](const CorrelationMatrix& R) { return factorises(c.n, R); }, numerics::least_eigenvalue_floor);
    ASSERT_TRUE(repair.found);
    EXPECT_NEAR(repair.smallest_eigenvalue, c.smallestEigenvalue, 1e-6);
    // By default the repair keeps the eigenvalues of a battery of real tests.
    const numerics::tCorrelation_repair usual = numerics::repair_correlation_matrix(
        c.n, c.given, [&](const CorrelationMatrix& R) { return factorises(c.n, R); });
    ASSERT_TRUE(usual.found);
    EXPECT_EQ(usual.eigenvalue_floor, numerics::repair_eigenvalue_floor);
    // Rounding each cell by at most 0.0005 can move an eigenvalue by at most n times 0.0005, so
    // the default floor minus that bound is the least the repaired matrix can keep.
    EXPECT_GT(usual.repaired_smallest_eigenvalue, numerics::repair_eigenvalue_floor - c.n * 0.0005);
    // A larger floor keeps the matrix further from the input, so the default repair changes more.
    EXPECT_GT(usual.distance, repair.distance);
    EXPECT_EQ(repair.eigenvalue_floor, c.floor);
    EXPECT_NEAR(repair.distance, c.distance, 1e-6);
    EXPECT_NEAR(repair.repaired_smallest_eigenvalue, c.repairedSmallestEigenvalue, 1e-6);
    EXPECT_NEAR(repair.largest_change, c.largestChange, 1e-12);
    EXPECT_EQ(repair.change_row, c.row);
    EXPECT_EQ(repair.change_column, c.column);
    EXPECT_TRUE(factorises(c.n, repair.R));
    // The reported distance must be the Frobenius distance of the returned R from the input.
    EXPECT_NEAR(distance(c.n, repair.R, c.given), repair.distance, 1e-12);
    for (int i = 1; i <= c.n; ++i) {
      EXPECT_EQ(repair.R(i, i), 1.0);
      for (int j = 1; j < i; ++j) {
        EXPECT_EQ(repair.R(i, j), repair.R(j, i));
        // Each off-diagonal cell must already equal its own three-decimal reading.
        EXPECT_EQ(repair.R(i, j), numerics::cell_rounded(repair.R(i, j))) << "three decimals at " << i << "," << j;
      }
    }
  }

  // The smaller margin was not enough: rounding its matrix to three
  // decimals leaves it indefinite.
  const numerics::tNearest_correlation tooClose = numerics::nearest_correlation(20, kRounded20, 0.0001);
  // The nearest matrix at margin 0.0001, rounded cell by cell, is indefinite; that is why 0.0002
  // is the margin expected for this matrix.
  CorrelationMatrix rounded = tooClose.X;
  for (int i = 1; i <= 20; ++i)
    for (int j = 1; j <= 20; ++j) rounded(i, j) = numerics::cell_rounded(tooClose.X(i, j));
  EXPECT_LT(numerics::smallest_eigenvalue(20, rounded), 0);
}

TEST(CorrelationRepair, NothingAcceptedIsReportedAsNotFound) {
  const numerics::tCorrelation_repair repair =
      numerics::repair_correlation_matrix(3, kHigham, [](const CorrelationMatrix&) { return false; });
  EXPECT_FALSE(repair.found);
  EXPECT_NEAR(repair.smallest_eigenvalue, 1 - std::sqrt(2.0), 1e-12);
}

TEST(CorrelationRepair, ValuesAreRoundedAsTheCellsShowThem) {
  // The value is the cells' reading of the text they show.
  const struct {
    double value;
    const char* shown;
  } cases[] = {{0.76069, "0.761"}, {0.15729, "0.157"}, {-0.1235001, "-0.124"}, {0.9994, "0.999"}, {-0.0004, "0.000"}};
  for (const auto& c : cases) {
    const double rounded = numerics::cell_rounded(c.value);
    EXPECT_EQ(rounded, numerics::scan_typed_number(c.shown, false).value) << c.value;
    EXPECT_FALSE(rounded == 0 && std::signbit(rounded)) << "no negative zero for " << c.value;
  }
}

}  // namespace
