#pragma once
// The tests of a battery chosen from a larger matrix, by name or by number
// ("Vocabulary,Similarities", "1,3,5"): a labelled file of a whole test
// manual's intercorrelations gives the battery one person took. The command
// line's --tests reads its choice here, and so may a window.
#include <string>
#include <string_view>
#include <vector>

#include "formats/matrix_text.h"

namespace simulation {

// The tests a run simulates when they were chosen from a larger matrix.
struct ChosenTests {
  int of = 0;                      // the tests the matrix holds
  std::vector<int> tests;          // their numbers in the matrix, in the order chosen
  std::vector<std::string> names;  // their names, or empty when the matrix has none
};

// The value of row i, column j (1..matrix.k) of a matrix read with any
// number of tests.
double MatrixValue(const MatrixText& matrix, int i, int j);

// The tests `choice` names, as their numbers (1..matrix.k) in the order
// given. `choice` is a list separated by commas; a name that holds a comma
// is written in double quotes, as CSV writes it. Each item is a test's
// number or its name as the matrix gives it (letter case aside when that
// leaves one test). Returns false with a message, quoting little of what
// was given, when an item names no test, names one twice or names several
// (a name the matrix gives to more than one test: their numbers choose
// them), when the matrix names no tests and an item is a name, or when
// fewer than 2 or more than numerics::max_tests tests are chosen.
bool ReadTestChoice(std::string_view choice, const MatrixText& matrix, std::vector<int>& tests, std::string& error);

// The battery of the chosen tests, in their order: their correlations
// (the same bits), their names when the matrix has names; the title and
// the note of what was cleaned are kept. `tests` holds 2 to
// numerics::max_tests distinct numbers from 1 to matrix.k, else
// std::invalid_argument is thrown.
MatrixText SelectTests(const MatrixText& matrix, const std::vector<int>& tests);

}  // namespace simulation
