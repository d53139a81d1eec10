// The matrix text reader (simulation::ReadMatrixText) on any text: the
// command line's matrix file and standard input, a file loaded into the
// matrix window, the clipboard.
//
// What it promises:
//   - an accepted matrix has k from 2 to 20, a unit diagonal, values
//     strictly between -1 and 1 off it, is symmetric, and holds nothing
//     outside its k x k block; the tests' names are none or one per test;
//     the note of what was cleaned shows only text, as a message does;
//   - a refusal's message, as the command line prints it, is short, valid
//     UTF-8 and holds no control character, line separator or direction mark
//     (a file cannot recolour the terminal or hide text);
//   - a stream that hands the text over in small pieces reads exactly as the
//     text in one piece.
#include <cmath>
#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>
#include <string_view>

#include "formats/matrix_text.h"
#include "fuzz/check.h"
#include "fuzz/text_checks.h"
#include "numerics/square_matrix.h"

namespace {

void CheckAccepted(const simulation::MatrixText& matrix) {
  const int k = matrix.k;
  FUZZ_CHECK(k >= 2 && k <= numerics::max_tests);
  for (int i = 1; i <= numerics::max_tests; ++i) {
    for (int j = 1; j <= numerics::max_tests; ++j) {
      const double r = matrix.R(i, j);
      if (i > k || j > k) {
        FUZZ_CHECK(r == 0);
      } else if (i == j) {
        FUZZ_CHECK(r == 1);
      } else {
        FUZZ_CHECK(r > -1 && r < 1);
        FUZZ_CHECK(r == matrix.R(j, i));
      }
    }
  }
  FUZZ_CHECK(matrix.names.empty() || static_cast<int>(matrix.names.size()) == k);
}

void CheckRefusal(const simulation::MatrixTextError& error) {
  fuzz::CheckShowsOnlyText(simulation::DescribeMatrixTextError(error, "battery.txt"));
  FUZZ_CHECK(error.line >= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  simulation::MatrixText matrix;
  simulation::MatrixTextError error;
  const bool accepted = simulation::ReadMatrixText(text, matrix, error);
  if (accepted) {
    CheckAccepted(matrix);
    // What was cleaned is shown as a message is.
    if (!matrix.cleaned.empty()) fuzz::CheckShowsOnlyText(matrix.cleaned);
  } else {
    CheckRefusal(error);
  }

  fuzz::PiecewiseText pieces(text);
  std::istream in(&pieces);
  simulation::MatrixText streamed;
  simulation::MatrixTextError streamError;
  FUZZ_CHECK(simulation::ReadMatrixText(in, streamed, streamError) == accepted);
  if (accepted) {
    FUZZ_CHECK(streamed.k == matrix.k && streamed.R == matrix.R && streamed.layout == matrix.layout);
    FUZZ_CHECK(streamed.title == matrix.title && streamed.names == matrix.names);
    FUZZ_CHECK(streamed.cleaned == matrix.cleaned);
  } else {
    FUZZ_CHECK(streamError.fault == error.fault && streamError.line == error.line);
    FUZZ_CHECK(streamError.message == error.message);
  }
  return 0;
}
