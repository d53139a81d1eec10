/*
 * Factorises a symmetric matrix in place into its lower Cholesky factor, writes a failed
 * factorisation as window text, and multiplies a matrix by a vector, all on the leading n x n
 * block with indices from 1. cholesky reads only the diagonal and lower triangle, and the zeros it
 * leaves above the diagonal let matrix_times_vector, which sums over every column, form L x.
 */
#include "numerics/matrix_handling.h"

#include "numerics/extended_constants.h"
#include "numerics/format.h"

namespace numerics {

void mirror_lower_triangle(int n, tMatrix& A) {
  for (int i = 1; i < n; ++i)
    for (int j = i + 1; j <= n; ++j) A(i, j) = A(j, i);
}

tCholesky_status cholesky(int n, tMatrix& A) {
  constexpr extended threshold = constants::pivot_threshold;
  // The first pivot is tested before its square root; on failure A is left unchanged and the
  // status carries message 1.
  if (A(1, 1) < threshold) return {false, 1, A(1, 1), 1};
  A(1, 1) = sqrt_x(A(1, 1));
  for (int j = 2; j <= n; ++j) A(j, 1) = A(j, 1) / A(1, 1);

  for (int i = 2; i <= n; ++i) {
    extended sum = A(i, i);
    for (int m = 1; m < i; ++m) sum = sum - A(i, m) * A(i, m);
    // Testing before sqrt_x keeps a negative or near-zero sum from reaching the root and the
    // divisions by A(i, i) that follow.
    if (sum < threshold) return {false, 2, sum, i};
    A(i, i) = sqrt_x(sum);
    for (int j = i + 1; j <= n; ++j) {
      sum = A(j, i);
      for (int m = 1; m < i; ++m) sum = sum - A(i, m) * A(j, m);
      A(j, i) = sum / A(i, i);
    }
  }

  // Without these zeros, matrix_times_vector would also add in the upper triangle's original
  // entries.
  for (int r = 1; r <= n; ++r)
    for (int c = r + 1; c <= n; ++c) A(r, c) = 0;
  return {};
}

std::string cholesky_failure_message(const tCholesky_status& status, char decimal_separator) {
  if (status.positive_definite) return {};
  if (status.message == 1) return "Not pos def 1st : sum=  " + format_fixed(status.sum, 2, 3, decimal_separator) + " ";
  // Both integer fields name the failing diagonal element.
  return "Not pos def 2nd : sum=  " + format_fixed(status.sum, 2, 9, decimal_separator) +
         "  i= " + format_int(status.index, 2) + "  j=  " + format_int(status.index, 2);
}

void matrix_times_vector(const tMatrix& A, int n, const tVector& x, tVector& y) {
  for (int r = 1; r <= n; ++r) {
    extended sum = 0;
    for (int c = 1; c <= n; ++c) sum += A(r, c) * x[c];
    y[r] = sum;
  }
}

}  // namespace numerics
