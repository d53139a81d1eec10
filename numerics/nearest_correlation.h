#pragma once
// The nearest correlation matrix, for a matrix of correlations that is not
// positive definite (pairwise-complete or rounded published matrices often
// are not).
//
// Method: N. J. Higham, "Computing the nearest correlation matrix - a problem
// from finance", IMA Journal of Numerical Analysis 22 (2002) 329-343:
// alternating projections onto the symmetric matrices whose eigenvalues are
// at least a floor (the eigenvalues below it raised to it) and onto the
// matrices with unit diagonal, with Dykstra's correction applied to the
// first projection, so that the iteration converges to the nearest matrix in
// the Frobenius norm and not merely to some matrix in both sets. The eigen
// decompositions are Eigen's SelfAdjointEigenSolver.
//
// The repair offered to users then rounds that matrix to three decimals, as
// the matrix window's cells show values, and raises the floor until the
// rounded matrix is accepted by the caller's check (the engine's own
// preparation), so that what the user sees is exactly what runs.
#include <functional>

#include "numerics/square_matrix.h"

namespace numerics {

// The smallest eigenvalue of the symmetric n x n matrix whose lower triangle
// and diagonal are those of A.
double smallest_eigenvalue(int n, const CorrelationMatrix& A);

struct tNearest_correlation {
  CorrelationMatrix X;  // symmetric, unit diagonal
  int iterations = 0;
  bool converged = false;
};

// The matrix nearest to A (lower triangle read, diagonal taken as 1) in the
// Frobenius norm among the symmetric matrices with unit diagonal whose
// eigenvalues are at least `floor` (0: positive semidefinite). Stops when
// successive iterates and the two projections agree to `tolerance`
// (relative, Frobenius norm).
tNearest_correlation nearest_correlation(int n, const CorrelationMatrix& A, double floor = 0, double tolerance = 1e-12,
                                         int max_iterations = 100000);

// A value as a matrix cell shows it and reads it back: "%5.3f", then the
// cells' digit-by-digit scan (zero without a sign).
double cell_rounded(double value);

struct tCorrelation_repair {
  // False when no floor up to the largest tried gave an accepted matrix.
  bool found = false;
  CorrelationMatrix R;                      // three decimals, symmetric, unit diagonal
  double smallest_eigenvalue = 0;           // of the matrix given
  double repaired_smallest_eigenvalue = 0;  // of R
  double eigenvalue_floor = 0;              // the margin the rounded matrix needed
  // The largest |R(i, j) - A(i, j)| below the diagonal, the first in row
  // order when several are as large; its row is greater than its column.
  double largest_change = 0;
  int change_row = 0;
  int change_column = 0;
  double distance = 0;  // Frobenius norm of R - A over the whole square
};

// The smallest eigenvalue a repaired matrix keeps by default. A battery's
// correlation matrix is that of the true scores plus the tests' errors of
// measurement, which are uncorrelated: each test's error variance, 1 minus
// its reliability, adds at least the smallest of them to every eigenvalue.
// Tests with reliabilities of at most .95 thus give a matrix whose
// eigenvalues are all at least 0.05; a repaired matrix nearer to singular
// describes no battery of real tests, and conditioning it on an ability
// fails for any plausible correlations.
inline constexpr double repair_eigenvalue_floor = 0.05;
// The smallest floor tried: the repair nearest to the matrix given.
inline constexpr double least_eigenvalue_floor = 0.0001;

// The nearest correlation matrix to A (lower triangle read), rounded to
// three decimals, with the smallest eigenvalue floor from `first_floor`
// upwards through 0.0001, 0.0002, 0.0005, 0.001, ... 0.1 whose rounded
// matrix `accepted` approves and whose values off the diagonal lie strictly
// between -1 and 1.
tCorrelation_repair repair_correlation_matrix(int n, const CorrelationMatrix& A,
                                              const std::function<bool(const CorrelationMatrix&)>& accepted,
                                              double first_floor = repair_eigenvalue_floor);

}  // namespace numerics
