#pragma once
// A correlation matrix a program gives as numbers (through the library)
// rather than as a text: held to the rules a full square matrix text is held
// to (formats/matrix_text.h), with the same words for the cell at fault.
//
//   k            2 to maxTests tests
//   values       k * k, row by row; a diagonal of 1; every other value
//                accepted by CorrelationAccepted (model/correlation.h); the
//                two halves within symmetryTolerance of each other, the
//                lower triangle's value kept
//   names        k names, none empty, or none at all
#include <string>
#include <vector>

#include "formats/matrix_text.h"

namespace simulation {

// Fills `matrix` (layout Full, no title) from the values; false with
// `error` (line 0, fault Content) naming the first fault in row order.
// Throws std::invalid_argument when maxTests lies outside
// 2..maxReadableTests.
bool ReadMatrixValues(int k, const std::vector<double>& values, const std::vector<std::string>& names,
                      MatrixText& matrix, MatrixTextError& error, MatrixTextOptions options = {});

}  // namespace simulation
