#pragma once
// matrix_handling: fixed-size square matrices of extended reals and the three
// routines the simulation needs to turn a correlation matrix R into its lower
// Cholesky factor L (R = L L') and to form x = L z once per trial.
//
// Indices run from 1, the first being the row; only the leading n x n block
// (n <= 20) is ever read or written.
#include <string>

#include "numerics/extended.h"
#include "numerics/square_matrix.h"

namespace numerics {

// Row by row, as the trial loop walks it.
using tMatrix = tSquare_matrix<extended, max_tests>;

struct tVector {
  extended element[max_tests] = {};

  extended& operator[](int i) { return element[i - 1]; }
  const extended& operator[](int i) const { return element[i - 1]; }
};

// A[i, j] := A[j, i] for every 1 <= i < j <= n.
void mirror_lower_triangle(int n, tMatrix& A);

// What `cholesky` found. A failing pivot leaves A partly factored; the caller
// decides what to show (cholesky_failure_message) and what to do next.
struct tCholesky_status {
  bool positive_definite = true;
  int message = 0;   // 1: the first pivot A[1,1]; 2: the pivot of row `index` >= 2
  extended sum = 0;  // the value that failed the test
  int index = 0;     // the failing diagonal element
};

// Factorises the leading n x n block in place, reading the diagonal and the
// lower triangle only. On success A holds L with zeros above the diagonal. A
// pivot sum below 1e-12 (absolute, strict) stops it at once.
tCholesky_status cholesky(int n, tMatrix& A);

// The text a window shows for a failed factorisation, numbers written with
// `decimal_separator`. Empty for a successful one.
std::string cholesky_failure_message(const tCholesky_status& status, char decimal_separator = '.');

// y[r] := sum over c = 1..n, ascending, of A[r, c] * x[c]. y[n+1..20] untouched.
void matrix_times_vector(const tMatrix& A, int n, const tVector& x, tVector& y);

}  // namespace numerics
