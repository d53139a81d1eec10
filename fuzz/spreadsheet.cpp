// The matrix file reader (simulation::ReadMatrixFile) on any bytes, which a
// zip signature sends to the spreadsheet reader: the command line's matrix
// file and standard input, a file loaded into the matrix window.
//
// What it promises, on hostile archives too (zip bombs, huge shared-string
// tables, deep XML, entity expansion, missing sheets, formulas, truncated
// and damaged archives):
//   - it returns, within the reader's limits of what it inflates and keeps
//     (here far smaller limits than the front ends', the same comparisons);
//   - an accepted matrix has k from 2 to 20, a unit diagonal, values
//     strictly between -1 and 1 off it, is symmetric, and holds nothing
//     outside its k x k block; the tests' names are none or one per test;
//   - a refusal's message, and the note of what was cleaned, show only text;
//   - the bytes streamed read exactly as the bytes in one piece.
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

#include "formats/matrix_file.h"
#include "fuzz/check.h"
#include "fuzz/text_checks.h"
#include "numerics/square_matrix.h"

namespace {

// Limits far below the front ends' (the same code compares against them), so
// that a bomb is refused in milliseconds and the fuzzer spends its time on
// the archives' and the XML's structure.
simulation::MatrixFileOptions FuzzOptions() {
  simulation::MatrixFileOptions options;
  options.limits.archiveBytes = 1 << 20;
  options.limits.entryBytes = 1 << 20;
  options.limits.totalBytes = 3 << 19;
  options.limits.sharedStrings = 10000;
  options.limits.cells = 5000;
  options.limits.sheetText = 1 << 20;
  return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static const simulation::MatrixFileOptions options = FuzzOptions();

  simulation::MatrixText matrix;
  simulation::MatrixTextError error;
  const bool accepted = simulation::ReadMatrixFile(bytes, "battery.xlsx", matrix, error, options);
  if (accepted) {
    const int k = matrix.k;
    FUZZ_CHECK(k >= 2 && k <= numerics::max_tests);
    for (int i = 1; i <= numerics::max_tests; ++i)
      for (int j = 1; j <= numerics::max_tests; ++j) {
        const double r = matrix.R(i, j);
        if (i > k || j > k)
          FUZZ_CHECK(r == 0);
        else if (i == j)
          FUZZ_CHECK(r == 1);
        else
          FUZZ_CHECK(r > -1 && r < 1 && r == matrix.R(j, i));
      }
    FUZZ_CHECK(matrix.names.empty() || static_cast<int>(matrix.names.size()) == k);
    if (!matrix.cleaned.empty()) fuzz::CheckShowsOnlyText(matrix.cleaned);
  } else {
    fuzz::CheckShowsOnlyText(simulation::DescribeMatrixTextError(error, "battery.xlsx"));
    FUZZ_CHECK(error.line >= 0);
  }

  fuzz::PiecewiseText pieces(bytes);
  std::istream in(&pieces);
  simulation::MatrixText streamed;
  simulation::MatrixTextError streamError;
  FUZZ_CHECK(simulation::ReadMatrixFile(in, "battery.xlsx", streamed, streamError, options) == accepted);
  if (accepted) {
    FUZZ_CHECK(streamed.k == matrix.k && streamed.R == matrix.R && streamed.names == matrix.names);
    FUZZ_CHECK(streamed.cleaned == matrix.cleaned);
  } else {
    FUZZ_CHECK(streamError.line == error.line && streamError.message == error.message);
  }
  return 0;
}
