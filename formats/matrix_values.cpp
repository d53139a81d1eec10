/*
 * Checks a correlation matrix given as k and k * k numbers against the rules a full square matrix
 * text is held to, and builds a MatrixText from it. The count, the value count and the names are
 * checked first; then every cell is visited in row order and reading stops at the first fault.
 * Each lower-triangle value is written to both halves, into R when k is at most
 * numerics::max_tests and into `all` otherwise. The result is built in a local and moved into
 * `matrix` only on success.
 */
#include "formats/matrix_values.h"

#include <cmath>
#include <stdexcept>

#include "model/correlation.h"
#include "numerics/format.h"

namespace simulation {
namespace {

std::string Cell(int row, int column) { return "row " + std::to_string(row) + ", column " + std::to_string(column); }

// A value as a message quotes it: its shortest text that reads back as it.
std::string Shown(double value) { return text::QuoteText(numerics::format_shortest(value)); }

// Always returns false, so each check can end with `return Fail(...)`; the line is 0 because
// numbers given directly have no lines.
bool Fail(MatrixTextError& error, std::string message) {
  error.fault = MatrixTextFault::Content;
  error.line = 0;
  error.message = std::move(message);
  return false;
}

}  // namespace

bool ReadMatrixValues(int k, const std::vector<double>& values, const std::vector<std::string>& names,
                      MatrixText& matrix, MatrixTextError& error, MatrixTextOptions options) {
  if (options.maxTests < 2 || options.maxTests > maxReadableTests)
    throw std::invalid_argument("ReadMatrixValues: maxTests must lie from 2 to " + std::to_string(maxReadableTests));
  if (k < 2 || k > options.maxTests)
    return Fail(error,
                "the matrix holds " + std::to_string(k) + " tests; expected 2 to " + std::to_string(options.maxTests));
  // Computed in std::size_t so it compares directly with values.size(); with k at most 60 it is at
  // most 3600.
  const auto cells = static_cast<std::size_t>(k) * static_cast<std::size_t>(k);
  if (values.size() != cells)
    return Fail(error, "expected " + std::to_string(k) + " x " + std::to_string(k) + " = " + std::to_string(cells) +
                           " values, row by row, not " + std::to_string(values.size()));
  if (!names.empty() && names.size() != static_cast<std::size_t>(k))
    return Fail(error, "expected " + std::to_string(k) + " names, one for each test, or none, not " +
                           std::to_string(names.size()));
  // A name of nothing but blanks counts as empty.
  for (std::size_t n = 0; n < names.size(); ++n)
    if (text::Trim(names[n]).empty())
      return Fail(error, "test " + std::to_string(n + 1) + " has no name; name every test or none");

  MatrixText result;
  result.k = k;
  result.layout = MatrixLayout::Full;
  result.names = names;
  // Starting at 1.0 leaves the diagonal already set; the loop overwrites only off-diagonal cells.
  if (k > numerics::max_tests) result.all.assign(cells, 1.0);
  // One-based row-major index: for k = 3, at(2, 1) is values[3].
  const auto at = [&](int i, int j) { return values[static_cast<std::size_t>((i - 1) * k + (j - 1))]; };
  for (int i = 1; i <= k; ++i)
    for (int j = 1; j <= k; ++j) {
      const double value = at(i, j);
      if (i == j) {
        if (value != 1) return Fail(error, Cell(i, j) + ": the diagonal value must be 1, not " + Shown(value));
        continue;
      }
      // Written negated so that NaN, for which both comparisons are false, is refused too.
      if (!(value > -1 && value < 1))
        return Fail(error, Cell(i, j) + ": " + Shown(value) + " is not strictly between -1 and 1");
      if (!CorrelationAccepted(value))
        return Fail(error, Cell(i, j) + ": " + Shown(value) + " is kept as " + KeptCorrelationText(value) +
                               " with three decimals; values off the diagonal must stay strictly between -1 and 1"
                               " (0.999 at most)");
      // An upper cell gets only the range checks here; it is compared with its mirror when the
      // later row reaches the lower cell.
      if (j > i) continue;
      // The lower triangle's value is the one kept, its mirror checked against it.
      if (std::fabs(value - at(j, i)) > symmetryTolerance + 1e-12)
        return Fail(error, Cell(i, j) + " holds " + Shown(value) + " but " + Cell(j, i) + " holds " + Shown(at(j, i)) +
                               ": a full matrix must be symmetric (the two may differ by at most 0.0005)");
      if (k <= numerics::max_tests) {
        result.R(i, j) = value;
        result.R(j, i) = value;
      } else {
        result.all[static_cast<std::size_t>((i - 1) * k + (j - 1))] = value;
        result.all[static_cast<std::size_t>((j - 1) * k + (i - 1))] = value;
      }
    }
  // The loop skips diagonal cells, so R's diagonal is set here.
  if (k <= numerics::max_tests)
    for (int i = 1; i <= k; ++i) result.R(i, i) = 1;
  matrix = std::move(result);
  return true;
}

}  // namespace simulation
