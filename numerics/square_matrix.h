#pragma once
// The program's one square-matrix type, and its one limit on the number of
// tests.
//
// Every matrix is indexed from 1, the first index being the row: m(row,
// column). A matrix is a plain value (copyable, comparable, zero-filled on
// construction) sized for the largest case, so nothing in the simulation
// allocates; only the leading n x n block of an order-N matrix is in use.
//
//   numerics::tMatrix              extended, the factorisation and the engine
//   CorrelationMatrix              doubles, a correlation matrix as entered
//   Metrics_Papers::EntryMatrix    doubles, the matrix window's 50 x 50 block
#include <algorithm>

namespace numerics {

// The most tests a battery may have; every fixed-size array of the
// simulation is sized for it.
inline constexpr int max_tests = 20;

template <class T, int N>
struct tSquare_matrix {
  static constexpr int order = N;
  T element[N][N] = {};

  T& operator()(int row, int column) { return element[row - 1][column - 1]; }
  const T& operator()(int row, int column) const { return element[row - 1][column - 1]; }

  bool operator==(const tSquare_matrix&) const = default;
};

// The leading n x n block of `from`, element by element converted to the
// element type of `to` (a widening from double to extended is exact); the
// rest of `to` is left as it is.
template <class To, int M, class From, int N>
void copy_block(const tSquare_matrix<From, N>& from, int n, tSquare_matrix<To, M>& to) {
  const int size = std::min({n, M, N});
  for (int row = 1; row <= size; ++row)
    for (int column = 1; column <= size; ++column) to(row, column) = static_cast<To>(from(row, column));
}

// A correlation matrix as entered and kept: doubles, (row, column) from 1.
// The program's one name for it (the core uses it as
// simulation::CorrelationMatrix).
using CorrelationMatrix = tSquare_matrix<double, max_tests>;

}  // namespace numerics
