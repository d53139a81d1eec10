#pragma once
// The one writer of a matrix text: the labelled lower triangle that
// ReadMatrixText reads back as it was written, for "Save Matrix...", the
// page's matrix download and the library.
//
//       \tVocabulary\tDigit Span\tCoding
//   Vocabulary\t1
//   Digit Span\t0.62\t1
//   Coding\t0.45\t0.51\t1
//
// Without names, the bare lower triangle with blanks ("0.62 1"). Lines end in
// CR LF.
#include <functional>
#include <string>
#include <vector>

#include "model/battery.h"

namespace simulation {

// The lower triangle, diagonal included, row by row: `cells(r, c)` gives the
// text of row r, column c (c <= r). With the tests' names (a line of them,
// then each row's name first) when `names` holds k names the reader gives
// back as they are (none blank, none that reads as a number); a name holding
// a tab, a line end or a double quote is written as CSV quotes it.
std::string LowerTriangleText(int k, const std::vector<std::string>& names,
                              const std::function<std::string(int r, int c)>& cells);

// The same of R's values with three decimals, as the matrix cells show them.
std::string LowerTriangleText(int k, const std::vector<std::string>& names, const CorrelationMatrix& R);

}  // namespace simulation
