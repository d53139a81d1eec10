#pragma once
// Reading a correlation matrix from a text file for the command-line front
// end: the lower triangle row by row, diagonal included, numbers separated by
// blanks, tabs or commas; row i holds exactly i numbers; blank lines are
// ignored; a first line that does not start with a number is a title. Values
// are checked as the matrix entry window checks typed cells: ones on the
// diagonal, other values strictly between -1 and 1.
#include <string>

#include "simulation/engine.h"

namespace cli {

struct MatrixFile {
  std::string title;
  int k = 0;
  simulation::CorrelationMatrix R{};  // symmetric, rows and columns 1..k
};

struct MatrixFileError {
  std::string message;  // names the file and, where it applies, line, row and column
};

// Parses `text` (the file's whole content); `name` is used in messages.
// Returns false and fills `error` when the file is not a valid matrix.
bool ParseMatrixFile(const std::string& text, const std::string& name, MatrixFile& matrix, MatrixFileError& error);

}  // namespace cli
