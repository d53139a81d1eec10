#include "numerics/nearest_correlation.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>

#include "numerics/format.h"
#include "numerics/number_text.h"

namespace numerics {
namespace {

// At most 20 x 20, held without heap allocation.
using Matrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, 0, max_tests, max_tests>;

// The symmetric matrix of A's lower triangle, its diagonal set to 1.
Matrix unit_symmetric(int n, const CorrelationMatrix& A) {
  Matrix M(n, n);
  for (int i = 0; i < n; ++i) {
    M(i, i) = 1;
    for (int j = 0; j < i; ++j) M(i, j) = M(j, i) = A(i + 1, j + 1);
  }
  return M;
}

// The nearest (Frobenius) symmetric matrix with every eigenvalue at least
// `floor`: the eigenvalues below it are raised to it.
Matrix eigenvalues_raised(const Matrix& M, double floor) {
  const Eigen::SelfAdjointEigenSolver<Matrix> solver(M);
  const auto values = solver.eigenvalues().cwiseMax(floor);
  const Matrix& V = solver.eigenvectors();
  Matrix X = V * values.asDiagonal() * V.transpose();
  // The product is symmetric up to rounding; keep it exactly so.
  return (X + X.transpose()) / 2;
}

// The repair's floors, from a small margin upwards. With a floor of 0.1 and
// rounding errors of at most 0.0005 per element, the rounded matrix's
// smallest eigenvalue stays above 0.1 - 20 * 0.0005 = 0.09 (Weyl).
constexpr double kFloors[] = {0.0001, 0.0002, 0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1};

}  // namespace

double smallest_eigenvalue(int n, const CorrelationMatrix& A) {
  Matrix M(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) M(i, j) = M(j, i) = A(i + 1, j + 1);
  return Eigen::SelfAdjointEigenSolver<Matrix>(M, Eigen::EigenvaluesOnly).eigenvalues()(0);
}

tNearest_correlation nearest_correlation(int n, const CorrelationMatrix& A, double floor, double tolerance,
                                         int max_iterations) {
  tNearest_correlation result;
  Matrix Y = unit_symmetric(n, A);
  Matrix X = Y;
  Matrix correction = Matrix::Zero(n, n);  // Dykstra's: what the last projection onto the floor removed
  for (int iteration = 1; iteration <= max_iterations; ++iteration) {
    const Matrix previousX = X;
    const Matrix previousY = Y;
    const Matrix R = Y - correction;
    X = eigenvalues_raised(R, floor);
    correction = X - R;
    Y = X;
    Y.diagonal().setOnes();
    result.iterations = iteration;
    const double changeX = (X - previousX).norm() / X.norm();
    const double changeY = (Y - previousY).norm() / Y.norm();
    const double gap = (Y - X).norm() / Y.norm();
    if (iteration > 1 && std::max({changeX, changeY, gap}) <= tolerance) {
      result.converged = true;
      break;
    }
  }
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) result.X(i, j) = i == j ? 1.0 : Y(std::max(i, j) - 1, std::min(i, j) - 1);
  return result;
}

double cell_rounded(double value) {
  const double rounded = scan_typed_number(format_fixed(value, 5, 3, '.'), false).value;
  return rounded == 0 ? 0.0 : rounded;
}

tCorrelation_repair repair_correlation_matrix(int n, const CorrelationMatrix& A,
                                              const std::function<bool(const CorrelationMatrix&)>& accepted,
                                              double first_floor) {
  tCorrelation_repair repair;
  CorrelationMatrix given;
  for (int i = 1; i <= n; ++i) {
    given(i, i) = 1;
    for (int j = 1; j < i; ++j) given(i, j) = given(j, i) = A(i, j);
  }
  repair.smallest_eigenvalue = smallest_eigenvalue(n, given);

  for (const double floor : kFloors) {
    if (floor < first_floor) continue;
    const tNearest_correlation nearest = nearest_correlation(n, given, floor);
    CorrelationMatrix R;
    bool inRange = true;
    for (int i = 1; i <= n; ++i) {
      R(i, i) = 1;
      for (int j = 1; j < i; ++j) {
        R(i, j) = R(j, i) = cell_rounded(nearest.X(i, j));
        inRange = inRange && R(i, j) > -1 && R(i, j) < 1;
      }
    }
    if (!inRange || !accepted(R)) continue;

    repair.found = true;
    repair.R = R;
    repair.eigenvalue_floor = floor;
    repair.repaired_smallest_eigenvalue = smallest_eigenvalue(n, R);
    double squares = 0;
    for (int i = 2; i <= n; ++i)
      for (int j = 1; j < i; ++j) {
        const double change = std::fabs(R(i, j) - given(i, j));
        squares += 2 * change * change;
        if (change > repair.largest_change) {
          repair.largest_change = change;
          repair.change_row = i;
          repair.change_column = j;
        }
      }
    repair.distance = std::sqrt(squares);
    return repair;
  }
  return repair;
}

}  // namespace numerics
