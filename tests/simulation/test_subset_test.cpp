/*
 * Checks that one battery's correlation matrix reads to exactly the same values from every source:
 * typed text, a CSV, a table copied from a PDF, spreadsheets, and a choice of tests from a larger
 * battery. It also checks that a choice of tests is refused, with an exact message, when it names
 * no test, too few tests or too many. The read and readFile helpers wrap the text and file
 * readers, and each fails the test with the reader's own error. Reading more than twenty tests
 * needs the larger maxReadableTests limit, which the choice of a subset relies on.
 */
#include "formats/test_subset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "formats/matrix_file.h"
#include "formats/matrix_text.h"

namespace {

using simulation::MatrixText;
using simulation::MatrixTextError;
using simulation::ReadMatrixText;

// Reads the fixture in binary mode so that every byte, such as non-breaking spaces or CR line
// ends, reaches the reader unchanged; a file that cannot be opened gives an empty string here, not
// an error.
std::string fixture(const std::string& name) {
  std::ifstream file(std::string(TESSALINE_TEST_DATA) + "/batteries/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// maxTests defaults to the simulation limit; a larger limit lets a battery be read so that tests
// can then be chosen from it. The matrix is returned even when reading fails, once the expectation
// has recorded the failure with the reader's line and message.
MatrixText read(const std::string& text, int maxTests = numerics::max_tests) {
  MatrixText matrix;
  MatrixTextError error;
  EXPECT_TRUE(ReadMatrixText(text, matrix, error, {maxTests})) << error.line << ": " << error.message;
  return matrix;
}

// Passes the file's bytes and its name together with the readable limit, so a 25-test sheet fits;
// an empty sheet leaves the choice to the reader, which the notes below record as the active or
// the first visible sheet.
MatrixText readFile(const std::string& name, const std::string& sheet = "") {
  MatrixText matrix;
  MatrixTextError error;
  simulation::MatrixFileOptions options;
  options.maxTests = simulation::maxReadableTests;
  options.sheet = sheet;
  EXPECT_TRUE(simulation::ReadMatrixFile(fixture(name), name, matrix, error, options))
      << simulation::DescribeMatrixTextError(error, name);
  return matrix;
}

// The battery of ten tests (tests/data/batteries, made by make_fixtures.py)
// read from every form it comes in: each gives the typed matrix's bits.
TEST(MatrixSources, TheSameTenTestsGiveTheSameBitsFromEverySource) {
  // The typed battery is the reference: every other source must match its R bit for bit.
  const MatrixText typed = read(fixture("battery10.txt"));
  ASSERT_EQ(typed.k, 10);
  const std::vector<std::string> names = {"Vocabulary",          "Similarities",  "Block Design", "Matrix Reasoning",
                                          "Digit Span, forward", "Arithmetic",    "Coding",       "Symbol Search",
                                          "Logical Memory I",    "Trail Making B"};
  // The PDF copy names the fifth test without ', forward', so its expected names differ from the
  // others only at index 4.
  std::vector<std::string> pdfNames = names;
  pdfNames[4] = "Digit Span";

  MatrixText chosenFrom25;
  {
    // Twenty-five tests exceed the simulation limit, so the larger readable limit is passed.
    const MatrixText all = read(fixture("battery25.txt"), simulation::maxReadableTests);
    ASSERT_EQ(all.k, 25);
    std::vector<int> tests;
    std::string error;
    // The choice mixes exact names, a name in other letter case ('block design' gives 5), a quoted
    // name holding a comma and a bare number ('25' gives 25); the expected list shows the 1-based
    // number each resolves to.
    ASSERT_TRUE(
        simulation::ReadTestChoice("Vocabulary,Similarities,block design,Matrix Reasoning,\"Digit Span, "
                                   "forward\",Arithmetic,Coding,Symbol Search,Logical Memory I,25",
                                   all, tests, error))
        << error;
    EXPECT_EQ(tests, (std::vector<int>{1, 2, 5, 6, 10, 11, 13, 14, 16, 25}));
    chosenFrom25 = simulation::SelectTests(all, tests);
    // The chosen matrix keeps the 25-test matrix's title unchanged.
    EXPECT_EQ(chosenFrom25.title, "Intercorrelations of the 25 tests");
  }
  // cleaned holds the reader's note of what it changed in the text; it is empty when nothing was
  // changed.
  struct Source {
    const char* name;
    MatrixText matrix;
    std::vector<std::string> names;
    std::string cleaned;
  };
  std::vector<Source> sources = {
      {"CSV with quoted names", read(fixture("battery10-quoted.csv")), names, ""},
      {"a PDF's table copied as text", read(fixture("battery10-pdf.txt")), pdfNames,
       "cleaned: minus signs read as '-' ('\u2212.57'); dashes on the diagonal read as 1 ('\u2014'); non-breaking and "
       "thin spaces read as blanks (U+00A0); footnote marks after numbers left out ('.62*'); numbers before the "
       "tests' names left out ('1.')"},
      {"ten tests chosen from 25 by name and number", chosenFrom25, names, ""},
  };
  // Spreadsheet sources are added only where the build can read them, so the rest of the test
  // still runs without that support.
  if (simulation::SpreadsheetsReadable()) {
    // An .xlsx of shared and inline strings, a number held as text and one
    // given by a formula; an .ods of the full square after an empty column.
    sources.push_back({"an .xlsx workbook", readFile("battery10.xlsx"), names,
                       "read sheet 'Ten subtests', the active one of its 2 sheets; formulas read as the values the "
                       "spreadsheet saved with them (1 cell, C6)"});
    sources.push_back({"an .ods document", readFile("battery10.ods"), names,
                       "read sheet 'Ten subtests', the first visible one of its 2 sheets"});
    // Naming the sheet overrides the reader's default pick, as the 'as named' note expects.
    MatrixText all = readFile("battery10.xlsx", "All 25");
    std::vector<int> tests;
    std::string error;
    // Numbers alone pick the same ten tests as the mixed choice above.
    ASSERT_TRUE(simulation::ReadTestChoice("1,2,5,6,10,11,13,14,16,25", all, tests, error)) << error;
    sources.push_back({"ten tests chosen from the .xlsx's 25", simulation::SelectTests(all, tests), names,
                       "read sheet 'All 25' as named, one of its 2 sheets"});
    // The battery on the active sheet, after a hidden sheet of another matrix.
    sources.push_back({"an .xlsx workbook whose first sheet is hidden", readFile("battery10-hidden-first.xlsx"), names,
                       "read sheet 'Ten subtests', the active one of its 4 sheets"});
    sources.push_back({"an .ods document whose first table is hidden", readFile("battery10-hidden-first.ods"), names,
                       "read sheet 'Ten subtests', the active one of its 3 sheets"});
  }
  // Each source must give k, names and cleaning note as listed, and its R must equal the typed one
  // byte for byte, so any rounding in a reader fails here.
  for (const auto& source : sources) {
    SCOPED_TRACE(source.name);
    ASSERT_EQ(source.matrix.k, 10);
    EXPECT_EQ(source.matrix.names, source.names);
    EXPECT_EQ(source.matrix.cleaned, source.cleaned);
    EXPECT_EQ(std::memcmp(&source.matrix.R, &typed.R, sizeof typed.R), 0);
  }
}

// Each refusal must return false and set the exact message; for an unknown name, the message lists
// the matrix's first four names, then an ellipsis and the range of test numbers.
TEST(TestChoice, RefusesWhatNamesNoTestOrTooFewOrTooMany) {
  const MatrixText named = read(fixture("battery25.txt"), simulation::maxReadableTests);
  const MatrixText unnamed = read(fixture("battery10.txt"));
  // 'Coding' is tests 1 and 3 here, so that name alone cannot choose a test.
  const MatrixText twice = read("\tCoding\tSymbol\tCoding\nCoding\t1\nSymbol\t0.5\t1\nCoding\t0.2\t0.3\t1\n");
  std::string twentyOne;
  // Builds '1,2,...,21', one test more than the 20 that can be simulated.
  for (int i = 1; i <= 21; ++i) twentyOne += (i > 1 ? "," : "") + std::to_string(i);
  const struct {
    const char* name;
    const MatrixText& matrix;
    std::string choice;
    std::string message;
  } cases[] = {
      {"an unknown name", named, "Vocabulary,Vocab",
       "no test is named 'Vocab'; the matrix's tests are 'Vocabulary', 'Similarities', 'Information', "
       "'Comprehension', ... (or give their numbers, 1 to 25)"},
      {"a number beyond the matrix", named, "1,26", "there is no test '26': the matrix has tests 1 to 25"},
      {"test 0", named, "0,1", "there is no test '0': the matrix has tests 1 to 25"},
      {"a test twice, by name and number", named, "Vocabulary,2,1", "test 1 ('Vocabulary') is chosen twice"},
      {"one test", named, "Coding", "choose at least 2 tests, not 1"},
      {"nothing but commas", named, ",, ,", "choose at least 2 tests, not 0"},
      {"21 tests", named, twentyOne, "21 tests are chosen; at most 20 can be simulated"},
      {"a name where the matrix names none", unnamed, "1,Coding",
       "'Coding' is not a test's number, and the matrix names no tests; choose tests by number, 1 to 10"},
      {"a name with a comma, unquoted", named, "Vocabulary,Digit Span,forward",
       "no test is named 'Digit Span'; the matrix's tests are 'Vocabulary', 'Similarities', 'Information', "
       "'Comprehension', ... (or give their numbers, 1 to 25)"},
      {"a name two tests share", twice, "Symbol,Coding",
       "'Coding' names 2 tests (1 and 3); choose the one meant by its number"},
      {"a name two tests share, in other letter case", twice, "coding,Symbol",
       "'coding' names 2 tests (1 and 3); choose the one meant by its number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> tests;
    std::string error;
    EXPECT_FALSE(simulation::ReadTestChoice(c.choice, c.matrix, tests, error));
    EXPECT_EQ(error, c.message);
  }

  // Letter case counts only where it tells two tests apart.
  MatrixText twoCases = read("\tcoding\tCoding\tSymbol\ncoding\t1\nCoding\t0.5\t1\nSymbol\t0.2\t0.3\t1\n");
  std::vector<int> tests;
  std::string error;
  // With both 'coding' and 'Coding' present, the exact case picks test 2; 'symbol' still finds
  // 'Symbol' because only one test has that name when case is ignored.
  EXPECT_TRUE(simulation::ReadTestChoice("Coding,symbol", twoCases, tests, error)) << error;
  EXPECT_EQ(tests, (std::vector<int>{2, 3}));
  // 'CODING' matches neither name exactly and both names when case is ignored, so it is refused.
  EXPECT_FALSE(simulation::ReadTestChoice("CODING,symbol", twoCases, tests, error));
  EXPECT_EQ(error, "'CODING' names 2 tests when letter case is set aside; write it as the matrix does");
  // Numbers choose tests that share a name.
  EXPECT_TRUE(simulation::ReadTestChoice("3,Symbol,1", twice, tests, error)) << error;
  EXPECT_EQ(tests, (std::vector<int>{3, 2, 1}));
}

TEST(TestChoice, MoreThanTwentyTestsAreReadOnlyWhenASubsetIsToBeChosen) {
  const std::string text = fixture("battery25.txt");
  MatrixText matrix;
  MatrixTextError error;
  EXPECT_FALSE(ReadMatrixText(text, matrix, error));
  EXPECT_EQ(error.line, 22);
  EXPECT_EQ(error.message, "row 21: at most 20 tests can be simulated");

  // The identity of n tests as a lower triangle.
  const auto identity = [](int n) {
    // Row i holds i-1 zeros and then a 1, so ones appear only on the diagonal.
    std::string lower;
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j < i; ++j) lower += "0 ";
      lower += "1\n";
    }
    return lower;
  };
  EXPECT_FALSE(ReadMatrixText(identity(61), matrix, error, {simulation::maxReadableTests}));
  EXPECT_EQ(error.line, 61);
  EXPECT_EQ(error.message, "row 61: at most 60 tests can be read, of which 20 can be simulated");
  ASSERT_TRUE(ReadMatrixText(identity(60), matrix, error, {simulation::maxReadableTests})) << error.message;
  EXPECT_EQ(matrix.k, 60);
  // MatrixValue is 1-based: (60,60) is the last diagonal one and (60,1) an off-diagonal zero.
  EXPECT_EQ(simulation::MatrixValue(matrix, 60, 60), 1.0);
  EXPECT_EQ(simulation::MatrixValue(matrix, 60, 1), 0.0);
}

}  // namespace
