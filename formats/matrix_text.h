#pragma once
// The one reader of every text that holds a correlation matrix: a file given
// to tessaline-cli, a file loaded into the matrix window, the clipboard.
//
// Layouts, for k = 2..20 tests (rows may start with the test's name):
//   lower triangle with its diagonal     k rows; row i holds i numbers, the last one 1
//   lower triangle without its diagonal  rows 2..k; row i holds i - 1 numbers
//   upper triangle with its diagonal     k rows; row i holds k - i + 1 numbers, the first one 1
//   upper triangle without its diagonal  rows 1..k-1; row i holds k - i numbers
//   full square matrix                   k rows of k numbers; r[i][j] and r[j][i] differ by
//                                        at most 0.0005 (the lower triangle's value is kept)
// The first numeric rows decide the layout: a first row of one number is a
// lower triangle (with its diagonal when that number is 1), a longer first
// row is a full matrix when the second row is as long and an upper triangle
// when it is one shorter.
//
// Fields are separated by tabs (what a spreadsheet copies) when the text's
// first lines hold a tab, else by semicolons when they hold one, else by
// blanks and commas. Empty fields are ignored, so a spreadsheet's empty cells
// beside a triangle do no harm. A decimal comma is read where the fields are
// separated by tabs or semicolons; elsewhere a comma separates numbers.
//
// Each number becomes the double the matrix window's cells make of the same
// text (numerics::scan_typed_number); one in exponent notation, which no cell
// can hold, is the nearest double. Diagonal values must be 1; the others lie
// strictly between -1 and 1.
//
// Before the matrix: blank lines, an optional title line, and an optional
// line of column labels (the tests' names: fields that are not numbers, one
// per test). A row may start with its test's name (then every row does).
// Blank lines (nothing but blanks, tabs, commas and semicolons) are ignored
// anywhere; after a full matrix or an upper triangle nothing else may follow.
//
// A table copied from a PDF is read as its reader sees it: a Unicode minus
// (U+2212, or an en dash directly before the digits) is a minus sign; an en
// or em dash alone stands for the diagonal's 1 (and is refused elsewhere);
// non-breaking, thin, narrow and figure spaces are blanks; footnote marks after
// a number ('*', daggers, a section sign, superscript digits, or one letter
// other than e after a decimal number: ".62*", "0.62a") are left out; a
// test's number before its name ("1. Vocabulary") is no part of the name.
// Each such value keeps the bits of the same digits typed into a cell, and
// MatrixText::cleaned says what was read past.
//
// The text is read as a stream, line by line, and reading stops at the first
// fault: memory stays bounded whatever the size of the text. A line longer
// than maxMatrixTextLine is refused unread. A UTF-8 byte-order mark is
// skipped; UTF-16 text is named as such.
#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "model/battery.h"
#include "text/text.h"

namespace simulation {

inline constexpr std::size_t maxMatrixTextLine = 65536;
// The most tests a text may hold when a subset of them is to be simulated.
inline constexpr int maxReadableTests = 60;
// How far the two halves of a full matrix may differ (the lower triangle's
// value is the one kept).
inline constexpr double symmetryTolerance = 0.0005;

enum class MatrixLayout { LowerWithDiagonal, LowerWithoutDiagonal, UpperWithDiagonal, UpperWithoutDiagonal, Full };

struct MatrixText {
  int k = 0;
  CorrelationMatrix R{};           // symmetric, unit diagonal, rows and columns 1..k; all 0 when k > 20
  std::vector<double> all;         // when k > 20 (MatrixTextOptions): the k x k matrix row by row, else empty
  std::string title;               // empty when the text has none
  std::vector<std::string> names;  // the k tests' names when the text labels them, else empty
  MatrixLayout layout = MatrixLayout::LowerWithDiagonal;
  // One line that says what was read past, when the text holds what a table
  // copied from a PDF holds ("cleaned: minus signs read as '-' ('\u2212.32'); ..."),
  // else empty. The front ends show it; a matrix file's reader adds to it
  // what a reader of a spreadsheet says (formats/matrix_file.h).
  std::string cleaned;
};

enum class MatrixTextFault {
  Content,     // a line, or the whole text, is not a valid matrix
  Encoding,    // UTF-16 text
  Unreadable,  // the stream reported a read error
};

struct MatrixTextError {
  MatrixTextFault fault = MatrixTextFault::Content;
  int line = 0;         // the line (from 1) the fault is on; 0 when it concerns the whole text
  std::string message;  // what is wrong and what was expected, without the source's name or line
};

struct MatrixTextOptions {
  // The most tests the text may hold: numerics::max_tests, the most a run
  // simulates, unless a subset is to be chosen (up to maxReadableTests).
  int maxTests = numerics::max_tests;
};

// Reads one matrix from `in`. Returns false and fills `error` at the first
// fault; `matrix` is then unspecified. Throws std::invalid_argument when
// options.maxTests lies outside 2..maxReadableTests.
bool ReadMatrixText(std::istream& in, MatrixText& matrix, MatrixTextError& error, MatrixTextOptions options = {});
bool ReadMatrixText(std::string_view text, MatrixText& matrix, MatrixTextError& error, MatrixTextOptions options = {});

// The rows of a lower triangle known to be one, `layout` with or without
// its diagonal, when they come from a grid of cells rather than from a file
// (a JSON request's cells, a line each): read as ReadMatrixText reads them,
// in that layout alone and without a title or names, so that a first cell
// other than 1 is refused as the diagonal's rather than read as a triangle
// without it. Throws std::invalid_argument when `layout` is no lower
// triangle's, or as ReadMatrixText does.
bool ReadLowerTriangleText(std::string_view text, MatrixLayout layout, MatrixText& matrix, MatrixTextError& error,
                           MatrixTextOptions options = {});

// True when `text` holds more than one field: something separated by a line
// end, a tab, a semicolon or a blank once the blank characters at either end
// are set aside. A single number (a comma in it may be a decimal comma) does
// not; a pasted matrix does.
bool HoldsSeveralNumbers(std::string_view text);

// "source:line: message", "source: message", or "source is UTF-16 text: ...".
std::string DescribeMatrixTextError(const MatrixTextError& error, std::string_view source);

}  // namespace simulation
