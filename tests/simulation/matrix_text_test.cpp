/*
 * Reads correlation matrices from text and checks each result: every layout, separator and decimal
 * mark, titles and test names, tables copied from a PDF, and refusals with their line and full
 * message. The accepts, cleans and refuses helpers fill one Case table. A loop reads each case and
 * treats k == 0 as a refusal; for an accepted case it compares each off-diagonal value bit for bit
 * with cellValue's reading of the expected text. Further tests check UTF-16 refusal, endless and
 * failing streams, 20 million blank lines, the fixed lower-triangle reader, the one-cell check,
 * message quoting, and a writer whose output must read back as the same matrix.
 */
#include "formats/matrix_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/matrix_writer.h"
#include "numerics/number_text.h"

namespace {

using simulation::MatrixLayout;
using simulation::MatrixText;
using simulation::MatrixTextError;
using simulation::MatrixTextFault;
using simulation::ReadMatrixText;

// The lower triangle of an identity-diagonal matrix of k tests whose value
// for tests i > j is 0.ij (0.21, 0.31, 0.32, ...), written in `layout` with
// `separator` between numbers and `decimal` as the decimal separator.
std::string battery(int k, MatrixLayout layout, const std::string& separator = " ", char decimal = '.') {
  // Makes the text of cell (i, j): "1" on the diagonal, otherwise a 0, the decimal mark, then the
  // last digits of the larger and the smaller index. For example, (3, 1) and (1, 3) both give
  // "0.31", and (12, 3) gives "0.23".
  auto value = [&](int i, int j) {
    if (i == j) return std::string("1");
    // Ordering the two indexes makes the upper and lower cells identical, so the full square is
    // exactly symmetric.
    const int a = std::max(i, j), b = std::min(i, j);
    std::string text = "0" + std::string(1, decimal) + std::to_string(a % 10) + std::to_string(b % 10);
    return text;
  };
  std::string text;
  for (int i = 1; i <= k; ++i) {
    std::vector<std::string> row;
    switch (layout) {
      case MatrixLayout::LowerWithDiagonal:
        for (int j = 1; j <= i; ++j) row.push_back(value(i, j));
        break;
      case MatrixLayout::LowerWithoutDiagonal:
        for (int j = 1; j < i; ++j) row.push_back(value(i, j));
        break;
      case MatrixLayout::UpperWithDiagonal:
        for (int j = i; j <= k; ++j) row.push_back(value(i, j));
        break;
      case MatrixLayout::UpperWithoutDiagonal:
        for (int j = i + 1; j <= k; ++j) row.push_back(value(i, j));
        break;
      case MatrixLayout::Full:
        for (int j = 1; j <= k; ++j) row.push_back(value(i, j));
        break;
    }
    // The first row of a lower triangle without its diagonal holds no cell, and neither does the
    // last row of an upper triangle without its diagonal. Such rows are skipped, not written as
    // empty lines.
    if (row.empty()) continue;
    // The separator goes only between numbers, never before the first one or after the last.
    for (std::size_t n = 0; n < row.size(); ++n) text += (n ? separator : "") + row[n];
    text += "\n";
  }
  return text;
}

// The same battery's lower triangle as texts, row by row without the diagonal.
std::vector<std::string> batteryLower(int k) {
  // Lists the expected texts in the same order the check loop walks the lower triangle: row i from
  // 2, column j below i. It always uses a point, so a battery written with decimal commas must
  // read to the same bits as the text with a point.
  std::vector<std::string> lower;
  for (int i = 2; i <= k; ++i)
    for (int j = 1; j < i; ++j) lower.push_back("0." + std::to_string(i % 10) + std::to_string(j % 10));
  return lower;
}

// One table row: either an accepted text with what must be read from it, or a refused text with
// its line and message. A k of 0 marks a refusal.
struct Case {
  const char* name;
  std::string text;
  // Accepted: k, the lower triangle row by row without the diagonal (as
  // texts, each compared bit for bit with the cells' reading of it), names,
  // title, layout.
  int k = 0;
  std::vector<std::string> lower;
  std::vector<std::string> names;
  std::string title;
  MatrixLayout layout = MatrixLayout::LowerWithDiagonal;
  std::string cleaned;  // the note of what was read past, empty for a clean text
  // Refused: the line (0 for the whole text) and the whole message.
  int line = 0;
  std::string message;
};

// Builds an accepted case with a k of at least 2 and no cleaning note.
Case accepts(const char* name, std::string text, int k, std::vector<std::string> lower, MatrixLayout layout,
             std::vector<std::string> names = {}, std::string title = {}) {
  Case c;
  c.name = name;
  c.text = std::move(text);
  c.k = k;
  c.lower = std::move(lower);
  c.layout = layout;
  c.names = std::move(names);
  c.title = std::move(title);
  return c;
}

// Accepted after reading past what a table copied from a PDF holds.
Case cleans(const char* name, std::string text, int k, std::vector<std::string> lower, MatrixLayout layout,
            std::vector<std::string> names, std::string title, std::string cleaned) {
  // Same as accepts, plus the exact note of what was read past.
  Case c = accepts(name, std::move(text), k, std::move(lower), layout, std::move(names), std::move(title));
  c.cleaned = std::move(cleaned);
  return c;
}

// Leaves k at 0, which the check loop takes as a refusal.
Case refuses(const char* name, std::string text, int line, std::string message) {
  Case c;
  c.name = name;
  c.text = std::move(text);
  c.line = line;
  c.message = std::move(message);
  return c;
}

// What a cell makes of a text; exponent notation is the nearest double.
double cellValue(const std::string& text) {
  // Exponent notation is read as the nearest double. Every other text goes through
  // scan_typed_number, the reading the cells give.
  if (text.find_first_of("eE") != std::string::npos) {
    double value = 0;
    numerics::read_nearest_double(text, value);
    return value;
  }
  return numerics::scan_typed_number(text, true).value;
}

// Every refusal about the size of the battery ends with this text.
const std::string kExpected =
    "expected the lower triangle (with or without its diagonal), the upper triangle or the full square of a "
    "correlation matrix of 2 to 20 tests";

// An identity matrix as a lower triangle with its diagonal. With k = 21 the reader gets through 20
// rows and then refuses row 21.
std::string lowerTriangle(int k) {
  std::string text;
  for (int i = 1; i <= k; ++i) {
    for (int j = 1; j < i; ++j) text += "0 ";
    text += "1\n";
  }
  return text;
}

TEST(MatrixText, ReadsEveryLayoutAndRefusesWithAMessage) {
  using L = MatrixLayout;
  // The lower triangle shared by most three-test cases, as texts.
  const std::vector<std::string> three = {"0.21", "0.31", "0.32"};
  const std::vector<std::string> names3 = {"Vocabulary", "Digit Span", "Coding"};
  // Accepted cases come first, then refused ones, grouped by the comments inside the table.
  const Case cases[] = {
      // Layouts and separators.
      accepts("lower triangle with its diagonal", battery(4, L::LowerWithDiagonal), 4, batteryLower(4), L::LowerWithDiagonal),
      accepts("lower triangle without its diagonal", battery(4, L::LowerWithoutDiagonal), 4, batteryLower(4),
              L::LowerWithoutDiagonal),
      accepts("upper triangle with its diagonal", battery(4, L::UpperWithDiagonal), 4, batteryLower(4), L::UpperWithDiagonal),
      accepts("upper triangle without its diagonal", battery(4, L::UpperWithoutDiagonal), 4, batteryLower(4),
              L::UpperWithoutDiagonal),
      accepts("full matrix", battery(4, L::Full), 4, batteryLower(4), L::Full),
      accepts("full matrix, commas", battery(4, L::Full, ","), 4, batteryLower(4), L::Full),
      accepts("full matrix, commas and blanks", battery(4, L::Full, ", "), 4, batteryLower(4), L::Full),
      accepts("lower triangle, tabs", battery(4, L::LowerWithDiagonal, "\t"), 4, batteryLower(4), L::LowerWithDiagonal),
      accepts("upper triangle, semicolons", battery(4, L::UpperWithDiagonal, ";"), 4, batteryLower(4), L::UpperWithDiagonal),
      accepts("full matrix, tabs, decimal commas", battery(4, L::Full, "\t", ','), 4, batteryLower(4), L::Full),
      accepts("full matrix, semicolons, decimal commas", battery(4, L::Full, "; ", ','), 4, batteryLower(4), L::Full),
      accepts("20 tests, lower triangle", battery(20, L::LowerWithDiagonal), 20, batteryLower(20), L::LowerWithDiagonal),
      accepts("20 tests, upper triangle without its diagonal", battery(20, L::UpperWithoutDiagonal), 20, batteryLower(20),
              L::UpperWithoutDiagonal),
      accepts("2 tests, one number", "0.21\n", 2, {"0.21"}, L::LowerWithoutDiagonal),
      accepts("blanks, tabs and commas mixed line by line", "1\n0.21,1\n0.31\t0.32   1\n", 3, three, L::LowerWithDiagonal),
      accepts("a decimal comma on a row of one number in a text of tabs", "1,000\n0,21\t1,000\n", 2, {"0.21"},
              L::LowerWithDiagonal),
      accepts("a spreadsheet's empty cells beside a lower triangle", "1\t\t\n0.21\t1\t\n0.31\t0.32\t1\n", 3, three,
              L::LowerWithDiagonal),
      accepts("a spreadsheet's empty cells before an upper triangle", "1\t0.21\t0.31\n\t1\t0.32\n\t\t1\n", 3, three,
              L::UpperWithDiagonal),
      accepts("symmetric within 0.0005: the lower triangle's value is kept", "1 0.2105 0.31\n0.21 1 0.3195\n0.31 0.32 1\n",
              3, three, L::Full),
      accepts("leading point, plus sign, minus sign", "1\n.21 1\n+0.31 -0.32 1\n", 3, {"0.21", "0.31", "-0.32"},
              L::LowerWithDiagonal),
      // Each value is the cells' digit-by-digit reading: 0.052 differs from
      // the nearest double in the last bit. Exponent notation is the nearest double.
      accepts("the cells' reading of 0.052; the nearest double of 5.2e-2", "1\n0.052 1\n5.2e-2 -1e-400 1\n", 3,
              {"0.052", "5.2e-2", "-1e-400"}, L::LowerWithDiagonal),
      accepts("0.99999999999999999999 on the diagonal is 1", "1\n0.21 0.99999999999999999999\n", 2, {"0.21"},
              L::LowerWithDiagonal),
      // Title, blank lines, line ends, byte-order mark.
      accepts("title and blank lines, CR LF", "  Four tests of memory\r\n\r\n1\r\n\r\n0.21 1\r\n0.31 0.32 1\r\n\r\n", 3,
              three, L::LowerWithDiagonal, {}, "Four tests of memory"),
      accepts("a title of as many words as tests stays a title", "Memory and speed\n1\n0.21 1\n0.31 0.32 1\n", 3, three,
              L::LowerWithDiagonal, {}, "Memory and speed"),
      accepts("a title that holds a number", "Table 3\n1\n0.21 1\n0.31 0.32 1\n", 3, three, L::LowerWithDiagonal, {},
              "Table 3"),
      accepts("CR line ends and a UTF-8 byte-order mark", "\xEF\xBB\xBF" "1\r0.21 1\r0.31 0.32 1", 3, three,
              L::LowerWithDiagonal),
      accepts("lines of blanks, commas and semicolons are blank", "1\n \t\n0.21 1\n,,,\n;;\n0.31 0.32 1\n", 3, three,
              L::LowerWithDiagonal),
      // Names.
      accepts("a spreadsheet's copy: tabs, labels, decimal commas",
              "\tVocabulary\tDigit Span\tCoding\nVocabulary\t1\t\t\nDigit Span\t0,21\t1\t\nCoding\t0,31\t0,32\t1\n", 3,
              three, L::LowerWithDiagonal, names3),
      accepts("CSV with quoted labels, full matrix",
              "\"\",\"Vocabulary\",\"Digit Span\",\"Coding\"\n\"Vocabulary\",1,0.21,0.31\n\"Digit Span\",0.21,1,0.32\n"
              "\"Coding\",0.31,0.32,1\n",
              3, three, L::Full, names3),
      accepts("CSV with quoted labels that hold commas, semicolons and doubled quotes",
              "\"\",Vocabulary,\"Digit Span, forward\",\"Trails \"\"B\"\"\"\nVocabulary,1,0.21,0.31\n"
              "\"Digit Span, forward\",0.21,1,0.32\n\"Trails \"\"B\"\"\",0.31,0.32,1\n",
              3, three, L::Full, {"Vocabulary", "Digit Span, forward", "Trails \"B\""}),
      accepts("a semicolon in a quoted label leaves commas separating numbers",
              "Vocabulary,1\n\"Digit Span; backward\",0.21,1\nCoding,0.31,0.32,1\n", 3, three, L::LowerWithDiagonal,
              {"Vocabulary", "Digit Span; backward", "Coding"}),
      accepts("column labels by semicolons, upper triangle", "Vocabulary;Digit Span;Coding\n1;0,21;0,31\n1;0,32\n1\n", 3,
              three, L::UpperWithDiagonal, names3),
      accepts("a title, then column labels by blanks", "Three tests\nVoc DS Cod\n1\n0.21 1\n0.31 0.32 1\n", 3, three,
              L::LowerWithDiagonal, {"Voc", "DS", "Cod"}, "Three tests"),
      accepts("row and column labels by blanks, full matrix", "     V1   V2   V3\nV1 1.00 0.21 0.31\nV2 0.21 1.00 0.32\n"
              "V3 0.31 0.32 1.00\n", 3, three, L::Full, {"V1", "V2", "V3"}),
      accepts("row labels of several words", "Vocabulary 1\nDigit Span 0.21 1\nCoding 0.31 0.32 1\n", 3, three,
              L::LowerWithDiagonal, names3),
      accepts("a title before named rows", "Table 3\nVocabulary 1\nDigit Span 0.21 1\nCoding 0.31 0.32 1\n", 3, three,
              L::LowerWithDiagonal, names3, "Table 3"),
      accepts("lower triangle without its diagonal: the first test's name alone",
              "Vocabulary\nDigit Span\t0,21\nCoding\t0,31\t0,32\n", 3, three, L::LowerWithoutDiagonal, names3),
      accepts("upper triangle without its diagonal: the last test's name alone",
              "Vocabulary\t0.21\t0.31\nDigit Span\t0.32\nCoding\n", 3, three, L::UpperWithoutDiagonal, names3),
      accepts("lower triangle without its diagonal: labels of the first k - 1 columns",
              "V1\tV2\n0.21\n0.31\t0.32\n", 3, three, L::LowerWithoutDiagonal),
      // A table copied from a PDF: each artefact is read where its meaning
      // is unambiguous, the value keeps the bits of the same digits typed
      // into a cell, and the note names what was read past.
      cleans("Unicode minus, em dash on the diagonal, footnote marks, leading points among others",
             "1\n.21* 1\n\u2212.31 0.32\u2020 \u2014\n", 3, {"0.21", "-.31", "0.32"}, L::LowerWithDiagonal, {}, {},
             "cleaned: minus signs read as '-' ('\u2212.31'); dashes on the diagonal read as 1 ('\u2014'); footnote "
             "marks after numbers left out ('.21*')"),
      cleans("numbered names, non-breaking and thin spaces, a letter and a superscript as footnote marks",
             "Table 2. Intercorrelations\n1. Vocabulary\u00A0\u2013\n2. Digit\u00A0Span .62a \u2013\n"
             "3. Coding\u2009.45 .51\u00B9\u202F\u2013\n",
             3, {".62", ".45", ".51"}, L::LowerWithDiagonal, names3, "Table 2. Intercorrelations",
             "cleaned: dashes on the diagonal read as 1 ('\u2013'); non-breaking and thin spaces read as blanks "
             "(U+00A0); footnote marks after numbers left out ('.62a'); numbers before the tests' names left out "
             "('1.')"),
      cleans("numbered column and row labels by tabs, full matrix, an en dash as a minus",
             "\t1. Vocabulary\t2. Digit Span\t3) Coding\n1. Vocabulary\t\u2014\t.21\t\u2013.31\n"
             "2. Digit Span\t.21\t\u2014\t.32**\n3) Coding\t\u2013.31\t.32\t\u2014\n",
             3, {".21", "-.31", ".32"}, L::Full, names3, {},
             "cleaned: minus signs read as '-' ('\u2013.31'); dashes on the diagonal read as 1 ('\u2014'); footnote "
             "marks after numbers left out ('.32**'); numbers before the tests' names left out ('1.')"),
      cleans("an upper triangle whose diagonal is dashes", "\u2014 .21 .31\n\u2014 .32\n\u2014\n", 3, {".21", ".31", ".32"},
             L::UpperWithDiagonal, {}, {}, "cleaned: dashes on the diagonal read as 1 ('\u2014')"),
      cleans("decimal commas with a figure space and a section sign", "1\n0,21\u2007;1\n0,31\u00A7;0,32;1\n", 3, three,
             L::LowerWithDiagonal, {}, {},
             "cleaned: non-breaking and thin spaces read as blanks (U+2007); footnote marks after numbers left out "
             "('0,31\u00A7')"),
      refuses("a quote that is never closed is an ordinary character", "1\n\"0.21,1\n", 2,
              "row 2, column 1: '\"0.21' is not a number"),
      refuses("a dash off the diagonal", "1\n\u2014 1\n", 2,
              "row 2, column 1: '\u2014' stands for the diagonal's 1, but this cell is off the diagonal; expected a "
              "value strictly between -1 and 1"),
      refuses("a letter after a whole number is no footnote mark", "1\n0.21 1\n0.31 2b 1\n", 3,
              "row 3, column 2: '2b' is not a number"),
      refuses("e after a decimal number is an exponent cut short", "1\n0.21e 1\n", 2,
              "row 2, column 1: '0.21e' is not a number"),
      refuses("two letters after a number", "1\n0.21ab 1\n", 2, "row 2, column 1: '0.21ab' is not a number"),
      refuses("a mark before the number", "1\n*0.21 1\n", 2, "row 2, column 1: '*0.21' is not a number"),
      refuses("an em dash before the digits", "1\n\u2014.21 1\n", 2, "row 2, column 1: '\u2014.21' is not a number"),
      refuses("a dash as a minus with a mark that rounds to 1", "1\n\u22121.000* 1\n", 2,
              "row 2, column 1: '\u22121.000*' is not strictly between -1 and 1"),

      // The size of the battery.
      refuses("empty text", "", 0, "no matrix rows found; " + kExpected),
      refuses("blank lines only", "\n \n\t\r\n", 0, "no matrix rows found; " + kExpected),
      refuses("a title only", "Correlations\n", 0, "no matrix rows found; " + kExpected),
      refuses("one test", "1\n", 0, "a battery needs at least 2 tests, the text holds 1 row; " + kExpected),
      refuses("21 tests, lower triangle", lowerTriangle(21), 21, "row 21: at most 20 tests can be simulated"),
      refuses("21 tests, full matrix", [] {
                std::string row = "1";
                for (int j = 2; j <= 21; ++j) row += " 0";
                return row + "\n" + row + "\n";
              }(), 1,
              "row 1 holds 21 numbers: at most 20 tests can be simulated"),
      refuses("21 tests, upper triangle without its diagonal", battery(21, L::UpperWithoutDiagonal), 1,
              "the upper triangle without its diagonal of 21 tests: at most 20 tests can be simulated"),
      // Ragged rows.
      refuses("lower triangle, short row", "1\n0.21 1\n0.31 1\n", 3,
              "row 3 holds 2 numbers; row 3 of the lower triangle with its diagonal must hold exactly 3"),
      refuses("lower triangle, long row", "1\n0.21 1 0.5\n", 2,
              "row 2 holds 3 numbers; row 2 of the lower triangle with its diagonal must hold exactly 2"),
      refuses("lower triangle without its diagonal, long row", "0.21\n0.31 0.32 0.4\n", 2,
              "row 3 holds 3 numbers; row 3 of the lower triangle without its diagonal must hold exactly 2"),
      refuses("full matrix, short row", "1 0.21 0.31\n0.21 1 0.32\n0.31 0.32\n", 3,
              "row 3 holds 2 numbers; row 3 of the full 3 x 3 matrix must hold exactly 3"),
      refuses("upper triangle, long row", "1 0.21 0.31\n1 0.32\n1 0.4\n", 3,
              "row 3 holds 2 numbers; row 3 of the upper triangle with its diagonal must hold exactly 1"),
      refuses("second row neither full nor upper", "1 0.21 0.31 0.41\n1 0.32\n", 2,
              "row 2 holds 2 numbers; after a first row of 4 numbers expected 4 (a full matrix) or 3 (an upper triangle)"),
      refuses("a single row of several numbers", "1 0.21 0.31\n", 1,
              "the matrix has a single row of 3 numbers; expected 3 rows of a full matrix, or the rows of an upper "
              "triangle"),
      refuses("full matrix ends early", "1 0.21 0.31\n0.21 1 0.32\n", 0,
              "the text ends after row 2; the full 3 x 3 matrix has 3 rows"),
      refuses("text after a full matrix", "1 0.21\n0.21 1\nNote: N = 200\n", 3,
              "the matrix ended at line 2 (the full 2 x 2 matrix); expected nothing after it"),
      refuses("a decimal comma where commas separate numbers", "1\n0,21 1\n", 2,
              "row 2 holds 3 numbers; row 2 of the lower triangle with its diagonal must hold exactly 2 (commas "
              "separate numbers here: write decimals with a point, or separate the numbers by tabs or semicolons)"),
      // Asymmetric full matrices.
      refuses("asymmetric full matrix", "1 0.21 0.31\n0.21 1 0.32\n0.3 0.32 1\n", 3,
              "row 3, column 1 holds '0.3' but row 1, column 3 holds '0.31': a full matrix must be symmetric (the two "
              "may differ by at most 0.0005)"),
      refuses("asymmetric by just over 0.0005", "1 0.2106\n0.21 1\n", 2,
              "row 2, column 1 holds '0.21' but row 1, column 2 holds '0.2106': a full matrix must be symmetric (the "
              "two may differ by at most 0.0005)"),
      // Values.
      refuses("diagonal not 1", "1\n0.21 0.9\n", 2, "row 2, column 2: the diagonal value must be 1, not '0.9'"),
      refuses("diagonal of a full matrix not 1", "0.9 0.21\n0.21 1\n", 1, "row 1, column 1: the diagonal value must be 1, not '0.9'"),
      refuses("1 off the diagonal", "1\n1.000 1\n", 2, "row 2, column 1: '1.000' is not strictly between -1 and 1"),
      refuses("-1 off the diagonal", "1\n0.21 1\n-1 0.32 1\n", 3, "row 3, column 1: '-1' is not strictly between -1 and 1"),
      refuses("1.5 off the diagonal", "1\n1.5 1\n", 2, "row 2, column 1: '1.5' is not strictly between -1 and 1"),
      // One rule on every road: a value the state file keeps as 1.000 is refused as a cell refuses it.
      refuses("kept as 1.000", "1\n0.9996 1\n", 2,
              "row 2, column 1: '0.9996' is kept as 1.000 with three decimals; values off the diagonal must stay "
              "strictly between -1 and 1 (0.999 at most)"),
      refuses("kept as -1.000 in a full matrix", "1 -0.9998\n-0.9998 1\n", 1,
              "row 1, column 2: '-0.9998' is kept as -1.000 with three decimals; values off the diagonal must stay "
              "strictly between -1 and 1 (0.999 at most)"),
      refuses("rounds to 1", "1\n0.99999999999999999999 1\n", 2,
              "row 2, column 1: '0.99999999999999999999' rounds to 1; values off the diagonal must lie strictly "
              "between -1 and 1"),
      refuses("rounds to -1", "1\n-0.99999999999999999999 1\n", 2,
              "row 2, column 1: '-0.99999999999999999999' rounds to -1; values off the diagonal must lie strictly "
              "between -1 and 1"),
      refuses("exponent notation that rounds to 1", "1\n9.99999999999999999e-1 1\n", 2,
              "row 2, column 1: '9.99999999999999999e-1' rounds to 1; values off the diagonal must lie strictly "
              "between -1 and 1"),
      refuses("exponent notation that is 1", "1\n0.1e1 1\n", 2, "row 2, column 1: '0.1e1' is not strictly between -1 and 1"),
      refuses("not a number", "1\n0.21 1\n0.31 0..32 1\n", 3, "row 3, column 2: '0..32' is not a number"),
      refuses("nan", "1\n0.21 1\nnan 0.32 1\n", 3, "row 3, column 1: 'nan' is not a number"),
      refuses("out of range", "1\n1e400 1\n", 2, "row 2, column 1: '1e400' is out of range"),
      refuses("words after a lower triangle", "1\n0.21 1\nend of file\n", 3, "row 3, column 1: 'end' is not a number"),
      refuses("a row without its name among named rows", "Vocabulary 1\nDigit Span 0.21 1\n0.31 0.32 1\n", 3,
              "the row '0.31 0.32 1' starts with a number; expected the name of its test first, as in the rows above"),
      refuses("column labels of the wrong count after a title", "Battery\nA B\n1\n0.21 1\n0.31 0.32 1\n", 2,
              "the line holds 2 names; expected 3, one for each test"),
      // What a message quotes is short and shows control bytes.
      refuses("escape sequence shown escaped", "1\n\x1b[31m0.21 1\n", 2, "row 2, column 1: '\\x1b[31m0.21' is not a number"),
      refuses("NUL byte shown escaped", std::string("1\n0.2\0" "1 1\n", 10), 2, "row 2, column 1: '0.2\\01' is not a number"),
      refuses("a long word quoted to 40 characters", "1\n" + std::string(5000, 'x') + " 1\n", 2,
              "row 2, column 1: '" + std::string(40, 'x') + "...' is not a number"),
      refuses("a line longer than 65536 characters", "1\n" + std::string(70000, '7') + "\n", 2,
              "the line is longer than 65536 characters; expected a row of at most 20 numbers"),
  };
  // For each case, refusals are checked for fault kind, line and the whole message; accepted texts
  // are checked for size, layout, names, title, cleaning note and every value.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MatrixText matrix;
    MatrixTextError error;
    const bool read = ReadMatrixText(c.text, matrix, error);
    // Every case in the table is a content fault, not an encoding or read fault.
    if (c.k == 0) {
      EXPECT_FALSE(read);
      EXPECT_EQ(error.fault, MatrixTextFault::Content);
      EXPECT_EQ(error.line, c.line);
      EXPECT_EQ(error.message, c.message);
      continue;
    }
    // If an accepted text is refused, the test stops here and prints the reader's line and
    // message.
    ASSERT_TRUE(read) << error.line << ": " << error.message;
    EXPECT_EQ(matrix.k, c.k);
    EXPECT_EQ(matrix.layout, c.layout);
    EXPECT_EQ(matrix.names, c.names);
    EXPECT_EQ(matrix.title, c.title);
    EXPECT_EQ(matrix.cleaned, c.cleaned);
    // Walks the expected texts one by one as the loops below visit each cell below the diagonal.
    auto value = c.lower.begin();
    for (int i = 1; i <= c.k; ++i) {
      // The diagonal must be exactly 1, including where it was written as a dash or as
      // 0.99999999999999999999.
      EXPECT_EQ(matrix.R(i, i), 1.0) << "diagonal " << i;
      for (int j = 1; j < i; ++j, ++value) {
        const double expected = cellValue(*value);
        // Compares bytes rather than using ==, so that values == calls equal, such as 0 and -0,
        // still count as different.
        EXPECT_EQ(std::memcmp(&matrix.R(i, j), &expected, sizeof expected), 0) << i << "," << j << " " << *value;
        // The reader must mirror each lower value into the upper triangle, whatever layout it
        // read.
        EXPECT_EQ(matrix.R(i, j), matrix.R(j, i)) << i << "," << j;
      }
    }
  }
  // The row of 0.052 shows the cells' reading: the nearest double differs.
  EXPECT_NE(cellValue("0.052"), cellValue("5.2e-2"));
}

// Three UTF-16 texts: one with the little-endian byte-order mark, one with the big-endian mark,
// and one with no mark whose every second byte is zero.
TEST(MatrixText, Utf16TextIsNamedAsSuch) {
  // The length is given explicitly because the text holds zero bytes, and a plain string literal
  // would end at the first of them.
  const std::string withMark = std::string(
      "\xFF\xFE"
      "1\0\n\0",
      6);
  const std::string bigEndian = std::string(
      "\xFE\xFF\0"
      "1\0\n",
      6);
  const std::string unmarked = std::string(
      "1\0\n\0"
      "0\0.\0"
      "5\0 \0"
      "1\0\n\0",
      16);
  for (const std::string& text : {withMark, bigEndian, unmarked}) {
    MatrixText matrix;
    MatrixTextError error;
    EXPECT_FALSE(ReadMatrixText(text, matrix, error));
    EXPECT_EQ(error.fault, MatrixTextFault::Encoding);
    // The file name passed in opens the message.
    EXPECT_EQ(simulation::DescribeMatrixTextError(error, "battery.txt"),
              "battery.txt is UTF-16 text: save it as UTF-8 or plain text");
  }
}

// An endless stream of one line repeated (or one endless line), counting the
// characters handed out: a reader that stops at the first fault takes little.
class EndlessText : public std::streambuf {
 public:
  // Fills the 4096-byte chunk with as many whole copies of the line as fit. For example, "1\n"
  // fits 2048 times and "1 0\n0 1\n" fits 512 times.
  explicit EndlessText(std::string line) : line_(std::move(line)) {
    for (std::size_t n = 0; n + line_.size() <= sizeof chunk_; n += line_.size()) line_.copy(chunk_ + n, line_.size());
    // Only whole copies are served, so each refill starts on a line boundary and the stream reads
    // as one unbroken repetition.
    size_ = sizeof chunk_ / line_.size() * line_.size();
  }
  // The number of characters handed to the reader so far.
  std::size_t served() const { return served_; }

 protected:
  // Each refill serves the same chunk again from its start, so the stream never reaches its end.
  int_type underflow() override {
    setg(chunk_, chunk_, chunk_ + size_);
    served_ += size_;
    return traits_type::to_int_type(chunk_[0]);
  }

 private:
  std::string line_;
  // Holds the repeated line.
  char chunk_[4096];
  std::size_t size_ = 0;
  std::size_t served_ = 0;
};

TEST(MatrixText, ReadingStopsAtTheFirstFaultOfAnEndlessText) {
  struct Endless {
    const char* name;
    std::string line;
    int faultLine;
    std::string message;
  };
  const Endless cases[] = {
      {"lines of 1", "1\n", 2,
       "row 2 holds 1 number; row 2 of the lower triangle with its diagonal must hold exactly 2"},
      {"one endless line", "7", 1, "the line is longer than 65536 characters; expected a row of at most 20 numbers"},
      {"one endless line of blanks", " ", 1,
       "the line is longer than 65536 characters; expected a row of at most 20 numbers"},
      {"rows of a full matrix, then more", "1 0\n0 1\n", 3,
       "the matrix ended at line 2 (the full 2 x 2 matrix); expected nothing after it"},
  };
  for (const Endless& c : cases) {
    SCOPED_TRACE(c.name);
    EndlessText text(c.line);
    std::istream in(&text);
    MatrixText matrix;
    MatrixTextError error;
    EXPECT_FALSE(ReadMatrixText(in, matrix, error));
    EXPECT_EQ(error.line, c.faultLine);
    EXPECT_EQ(error.message, c.message);
    // The bound of 1 << 20 is 1,048,576 characters, which is 256 refills of the chunk.
    EXPECT_LT(text.served(), 1u << 20);  // a few chunks, not the stream
  }
}

TEST(MatrixText, ManyBlankLinesAreSkippedOnTheWay) {
  std::string text(20'000'000, '\n');
  text += "1\n0.21 1\n";
  MatrixText matrix;
  MatrixTextError error;
  ASSERT_TRUE(ReadMatrixText(text, matrix, error)) << error.message;
  EXPECT_EQ(matrix.k, 2);

  // A fault after them names its line.
  text += "0.31 x 1\n";
  EXPECT_FALSE(ReadMatrixText(text, matrix, error));
  EXPECT_EQ(error.line, 20'000'003);
}

// A stream whose source fails after its first characters.
class FailingText : public std::streambuf {
 protected:
  // The first refill serves "1\n0.5 ", six characters; the second throws. The istream catches the
  // throw and sets badbit, so the reader must tell this apart from an ordinary end of text.
  int_type underflow() override {
    if (done_) throw std::runtime_error("read error");
    done_ = true;
    setg(text_, text_, text_ + 6);
    return traits_type::to_int_type(text_[0]);
  }

 private:
  // Seven bytes, including the closing zero, of which only the first six are served.
  char text_[7] = "1\n0.5 ";
  bool done_ = false;
};

TEST(MatrixText, AReadErrorIsNotTheEndOfTheText) {
  FailingText failing;
  std::istream in(&failing);
  MatrixText matrix;
  MatrixTextError error;
  EXPECT_FALSE(ReadMatrixText(in, matrix, error));
  EXPECT_EQ(error.fault, MatrixTextFault::Unreadable);
  // A read failure gets its own message, not a content message about a short matrix.
  EXPECT_EQ(simulation::DescribeMatrixTextError(error, "battery.txt"), "battery.txt: could not be read");
}

TEST(MatrixText, SeveralNumbersAreAMatrixOneIsACell) {
  const struct {
    const char* text;
    bool several;
  } cases[] = {
      {"0.5", false},     {"  0,52\r\n", false}, {"-0.3\t", false}, {"", false},          {"0.5 0.3", true},
      {"1\n0.5 1", true}, {"0.5\t0.3", true},    {"0,5;0,3", true}, {"Vocab\t1\n", true},
  };
  // One number with surrounding blanks, tabs or a line end counts as a single cell, and so does
  // empty text. Two fields on one line, or two lines, count as several.
  for (const auto& c : cases) EXPECT_EQ(simulation::HoldsSeveralNumbers(c.text), c.several) << c.text;
}

// Rows known to be a lower triangle (a grid's cells) are read in that layout
// alone: a first row off the diagonal's 1 is refused as the diagonal's, and
// a word is no title.
TEST(MatrixText, AKnownLowerTriangleIsReadInThatLayoutAlone) {
  const struct {
    const char* name;
    const char* text;
    MatrixLayout layout;
    int k;  // 0: refused with `message` on line `line`
    const char* message;
    int line;
  } cases[] = {
      {"with its diagonal", "1\t\n0,5\t1\t\n", MatrixLayout::LowerWithDiagonal, 2, "", 0},
      {"without it, the first row empty", "\t\n0.5\t\n0.2\t0.1\t\n", MatrixLayout::LowerWithoutDiagonal, 3, "", 0},
      {"a first row of 0.5 is no row 2", "0.5\t\n0.2\t1\t\n", MatrixLayout::LowerWithDiagonal, 0,
       "row 1, column 1: the diagonal value must be 1, not '0.5'", 1},
      {"a word is no title", "Vocabulary\t\n0.2\t1\t\n", MatrixLayout::LowerWithDiagonal, 0,
       "row 1, column 1: 'Vocabulary' is not a number", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MatrixText matrix;
    MatrixTextError error;
    // Returns true exactly for the cases with a k above 0. On failure the message is printed.
    ASSERT_EQ(simulation::ReadLowerTriangleText(c.text, c.layout, matrix, error), c.k > 0) << error.message;
    if (c.k > 0) {
      EXPECT_EQ(matrix.k, c.k);
      EXPECT_EQ(matrix.layout, c.layout);
      // Both accepted texts place 0.5 at row 2, column 1: one with a decimal comma beside tabs,
      // the other after an empty first row.
      EXPECT_EQ(matrix.R(2, 1), 0.5);
    } else {
      EXPECT_EQ(error.message, c.message);
      EXPECT_EQ(error.line, c.line);
    }
  }
  MatrixText matrix;
  MatrixTextError error;
  // An upper-triangle layout is refused as a bad argument by throwing, not reported as a fault in
  // the text.
  EXPECT_THROW(simulation::ReadLowerTriangleText("1 0.5\n1\n", MatrixLayout::UpperWithDiagonal, matrix, error),
               std::invalid_argument);
}

TEST(MatrixText, QuotedTextIsShortAndShowsControls) {
  const struct {
    const char* name;
    std::string text;
    std::string quoted;
  } cases[] = {
      {"plain", "0.5x", "'0.5x'"},
      {"control bytes", std::string("a\tb\r\n\0\x1b\x7f", 8), "'a\\tb\\r\\n\\0\\x1b\\x7f'"},
      {"UTF-8 kept", "Wechsler–Test", "'Wechsler–Test'"},
      {"C1 control and direction override escaped",
       "a\xC2\x9B"
       "b\xE2\x80\xAE"
       "c",
       "'a\\u009bb\\u202ec'"},
      {"malformed UTF-8 as bytes", "a\xC3(\xFF", "'a\\xc3(\\xff'"},
      {"40 characters, then an ellipsis", std::string(41, 'y'), "'" + std::string(40, 'y') + "...'"},
      {"exactly 40 characters", std::string(40, 'y'), "'" + std::string(40, 'y') + "'"},
  };
  // Each case's name is printed when its quoting differs.
  for (const auto& c : cases) EXPECT_EQ(simulation::text::QuoteText(c.text), c.quoted) << c.name;
}

}  // namespace

// The one writer: what it writes reads back as the same matrix, with the
// names where the reader gives them back as they are.
TEST(MatrixWriter, WhatItWritesReadsBackAsItWas) {
  simulation::CorrelationMatrix R;
  // The three lower values of a three-test battery, mirrored into the upper triangle below.
  const double lower[] = {0.62, 0.45, 0.51};
  R(1, 1) = R(2, 2) = R(3, 3) = 1;
  R(2, 1) = R(1, 2) = lower[0];
  R(3, 1) = R(1, 3) = lower[1];
  R(3, 2) = R(2, 3) = lower[2];
  struct Case {
    const char* name;
    std::vector<std::string> names;
    // Cases marked false must read back with no names: a name that reads as a number, and a blank
    // name.
    bool named;  // written with them
  };
  const Case cases[] = {
      {"no names", {}, false},
      {"plain names", {"Vocabulary", "Digit Span", "Coding"}, true},
      {"a name with a tab and quotes", {"Vocabulary", "Digit\tSpan \"fwd\"", "Coding"}, true},
      {"a name that reads as a number", {"Vocabulary", "12", "Coding"}, false},
      {"a blank name", {"Vocabulary", "", "Coding"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = simulation::LowerTriangleText(3, c.names, R);
    simulation::MatrixText back;
    simulation::MatrixTextError error;
    // A writer's text that the reader refuses stops this case, printing both the message and the
    // text.
    ASSERT_TRUE(simulation::ReadMatrixText(text, back, error)) << error.message << "\n" << text;
    EXPECT_EQ(back.k, 3);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) EXPECT_EQ(back.R(i, j), R(i, j));
    EXPECT_EQ(back.names, c.named ? c.names : std::vector<std::string>{});
  }
  // The exact text for no names: three decimals, CR LF line ends, and the lower triangle with its
  // diagonal.
  EXPECT_EQ(simulation::LowerTriangleText(3, {}, R), "1.000\r\n0.620 1.000\r\n0.450 0.510 1.000\r\n");
}
