/*
 * Tests the report writer against golden text files and checks the report's shape on rates made up
 * by hand. readGolden and expectSameLines load a file from TESSALINE_GOLDEN_DIR and compare it
 * line by line. threeTests and simulate build the three-test matrix and its simulated base rates,
 * reseeding the uniform generator before each simulation. Later tests fill ReportInput or
 * RunRequest directly. They cover field widths, the notes block, the decimal comma, and the
 * appendix's version, Wilson intervals, test names and repair line.
 */
#include "outputs/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "engine/run.h"
#include "model/criteria.h"
#include "numerics/distrib.h"
#include "numerics/format.h"

namespace {

using simulation::BaseRates;
using simulation::CorrelationMatrix;
using simulation::ReportInput;
using simulation::ReportLines;

// A file that does not open is a non-fatal failure and yields an empty vector, so the comparison
// that follows fails on the line count rather than crashing.
std::vector<std::string> readGolden(const std::string& name) {
  std::ifstream file(std::string(TESSALINE_GOLDEN_DIR) + "/" + name);
  EXPECT_TRUE(file) << name;
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// Line by line, so a failure names the first line that differs.
void expectSameLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
  // Only the shared prefix is compared first; an ASSERT here returns from this helper alone, so
  // the calling test goes on after a mismatch.
  for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i)
    ASSERT_EQ(actual[i], expected[i]) << "first difference at line " << i + 1;
  // Checked after the loop, so a report that is a strict prefix of the golden file, or longer than
  // it, still fails.
  ASSERT_EQ(actual.size(), expected.size());
}

// Indices start at 1; R{} zeroes every cell, and each correlation is written to both halves so the
// matrix stays symmetric with a unit diagonal.
CorrelationMatrix threeTests() {
  CorrelationMatrix R{};
  R(1, 1) = R(2, 2) = R(3, 3) = 1;
  R(2, 1) = R(1, 2) = 0.5;
  R(3, 1) = R(1, 3) = 0.25;
  R(3, 2) = R(2, 3) = -0.1;
  return R;
}

// The level picks both cut-offs through abnormality_level. The rates are returned even when the
// simulation did not complete, after the failure is recorded.
BaseRates simulate(int k, const CorrelationMatrix& R, int level) {
  numerics::reseed_uniform_random();
  const auto& l = simulation::abnormality_level(level);
  const auto outcome = simulation::SimulateBaseRates(k, R, l.lowCutoff, l.twoTailedCutoff);
  EXPECT_TRUE(outcome.completed);
  return outcome.rates;
}

TEST(ReportGolden, FirstAndLaterReportsOfAThreeTestBattery) {
  const CorrelationMatrix R = threeTests();
  const BaseRates level5 = simulate(3, R, 5);
  const BaseRates level7 = simulate(3, R, 7);

  // ReportInput holds pointers to R and to the rates, so both must outlive each ReportLines call
  // below.
  ReportInput input;
  input.k = 3;
  input.matrix = &R;
  input.level = 5;
  input.rates = &level5;
  const auto first = ReportLines(input);
  expectSameLines(first, readGolden("k3_level5.txt"));

  // A later report into a memo that holds lines starts with the rule line.
  input.memoHasLines = true;
  std::vector<std::string> later = ReportLines(input);
  ASSERT_FALSE(later.empty());
  EXPECT_EQ(later.front(), std::string(102, '_'));
  later.erase(later.begin());
  expectSameLines(later, first);

  // Reset, so the level 7 report is compared without the rule line its golden file does not hold.
  input.memoHasLines = false;
  input.level = 7;
  input.rates = &level7;
  input.notes = {"Patient 17, retest after six months", "Second line of notes"};
  expectSameLines(ReportLines(input), readGolden("k3_level7_notes.txt"));
}

// Fixed rates, with no simulation, so every number's printed width is known. For each j, test 1
// gets 100% low scores and the others 0%, and every deviation percentage is 12.3457. Each of the
// pairCount(k) difference percentages is 0.0001, which is 190 of them for k = 20. All indices run
// from 1.
BaseRates syntheticRates(int k) {
  BaseRates rates;
  for (int j = 1; j <= k; ++j) {
    rates.lowScorePercent[j] = j == 1 ? 100 : 0;
    // Computed in extended precision so the value that reaches the formatter is the long double
    // nearest 12.3457.
    rates.deviationPercent[j] = numerics::extended(123457) / 10000;  // the long double 12.3457
  }
  for (int j = 1; j <= simulation::pairCount(k); ++j) rates.differencePercent[j] = 0.0001;
  return rates;
}

// rfind with position 0 can match only at the start, so this keeps just the lines that begin with
// the prefix.
std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& line : lines)
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  return found;
}

// An identity matrix is enough here, because the rates come from syntheticRates. For k = 2 there
// must be 2 low-score lines, 2 deviation lines and 1 pairwise line. For k = 20 the pairwise lines
// number 20·19/2 = 190.
TEST(ReportShape, ResultLinesPerAnalysisForTwoAndTwentyTests) {
  for (int k : {2, 20}) {
    CorrelationMatrix R{};
    for (int i = 1; i <= k; ++i) R(i, i) = 1;
    const BaseRates rates = syntheticRates(k);
    ReportInput input;
    input.k = k;
    input.matrix = &R;
    input.rates = &rates;
    const auto lines = ReportLines(input);
    const auto low = linesStartingWith(lines, " Estimated percentage of population with");
    std::size_t pairs = 0, deviations = 0;
    for (const auto& line : linesStartingWith(lines, " Percentage of individuals with "))
      (line.find("pairwise") != std::string::npos ? pairs : deviations)++;
    EXPECT_EQ(low.size(), static_cast<std::size_t>(k));
    EXPECT_EQ(deviations, static_cast<std::size_t>(k));
    EXPECT_EQ(pairs, static_cast<std::size_t>(k * (k - 1) / 2));
    // Every result line is preceded by a line holding one blank.
    for (std::size_t i = 1; i < lines.size(); ++i) {
      // The loop starts at 1 so lines[i - 1] exists; a line ending in % at index 0 is not checked.
      if (lines[i].ends_with("%")) {
        EXPECT_EQ(lines[i - 1], " ") << i;
      }
    }
  }
}

// Counts and percentages sit in fixed-width fields that grow only for a value that cannot fit.
// With k = 20, the test count is right-aligned to width 4. Low-score counts are right-aligned to
// width 2. Pair counts above 99 widen their line by one character, while the percentage field
// keeps its width.
TEST(ReportShape, NumberFieldsWidenOnlyWhenTheyMust) {
  const int k = 20;
  CorrelationMatrix R{};
  for (int i = 1; i <= k; ++i) R(i, i) = 1;
  R(2, 1) = R(1, 2) = -0.25;
  const BaseRates rates = syntheticRates(k);
  ReportInput input;
  input.k = k;
  input.matrix = &R;
  input.rates = &rates;
  const auto lines = ReportLines(input);
  // Returns the first line holding the text, or a marker naming the missing text, so a failed
  // EXPECT_EQ shows what was not found.
  auto find = [&](const std::string& text) {
    for (const auto& line : lines)
      if (line.find(text) != std::string::npos) return line;
    return std::string("<missing: ") + text + ">";
  };
  EXPECT_EQ(find(" Number of tests"), " Number of tests in battery =   20");
  // Only the lower triangle is printed: row 2 holds its correlation with test 1 and its diagonal,
  // each in a seven-character field, then a trailing blank.
  EXPECT_EQ(find(" 2: "), " 2: -0.250  1.000 ");
  EXPECT_EQ(find(" 1 or more abnormally low"),
            " Estimated percentage of population with  1 or more abnormally low scores =   100.0000%");
  EXPECT_EQ(find(" 2 or more abnormally low"),
            " Estimated percentage of population with  2 or more abnormally low scores =     0.0000%");
  EXPECT_EQ(find("20 or more abnormally large deviation"),
            " Percentage of individuals with 20 or more abnormally large deviation scores =    12.3457%");
  // The largest pair count is 190, so no 199 line exists, and the first match for "99 or more" is
  // the line for 99.
  const std::string j99 = find("99 or more abnormal pairwise");
  const std::string j100 = find("100 or more abnormal pairwise");
  EXPECT_EQ(j99, " Percentage of individuals with 99 or more abnormal pairwise difference scores =     0.0001%");
  EXPECT_EQ(j100, " Percentage of individuals with 100 or more abnormal pairwise difference scores =     0.0001%");
  // The line for 190 (the last of the 190 pair counts) is exactly one character longer than the
  // line for 99, because only the count field widened.
  EXPECT_EQ(find("190 or more").size(), j99.size() + 1);
}

// Case one: no notes gives no block. Case two: the first note follows " User's Notes: ", which is
// 15 characters. Case three: each later note is indented by 15 blanks, an empty note leaves the
// blanks alone, and any notes end with a one-blank line.
TEST(ReportShape, NotesBlockAndDecimalComma) {
  CorrelationMatrix R = threeTests();
  const BaseRates rates = syntheticRates(3);
  ReportInput input;
  input.k = 3;
  input.matrix = &R;
  input.rates = &rates;

  struct Case {
    std::vector<std::string> notes;
    std::vector<std::string> block;  // the lines between the empty line of the reference and " INPUTS:"
  };
  const Case cases[] = {
      {{}, {}},
      {{"single"}, {" User's Notes: single", " "}},
      {{"one", "two", ""}, {" User's Notes: one", std::string(15, ' ') + "two", std::string(15, ' '), " "}},
  };
  for (const auto& c : cases) {
    input.notes = c.notes;
    const auto lines = ReportLines(input);
    std::size_t inputs = 0;
    while (inputs < lines.size() && lines[inputs] != " INPUTS:") ++inputs;
    ASSERT_LT(inputs, lines.size());
    // The block is taken from index 9 up to " INPUTS:", with index 8 checked to be the empty line
    // that precedes it.
    const std::vector<std::string> block(lines.begin() + 9, lines.begin() + static_cast<long>(inputs));
    EXPECT_EQ(block, c.block) << c.notes.size() << " lines of notes";
    EXPECT_EQ(lines[8], "");
  }

  input.notes = {};
  // Only the separator changes: matrix cells and percentages keep their widths and print a comma,
  // as in 0,250 and 12,3457.
  input.decimalSeparator = ',';
  const auto lines = ReportLines(input);
  EXPECT_NE(std::find(lines.begin(), lines.end(), " 3:  0,250 -0,100  1,000 "), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      " Percentage of individuals with  3 or more abnormally large deviation scores =    12,3457%"),
            lines.end());
}

// The golden appendix with this build's version in place of @VERSION@.
std::vector<std::string> goldenAppendix(const std::string& name) {
  // Only the first @VERSION@ in a line is replaced; 9 is the length of that marker.
  std::vector<std::string> lines = readGolden(name);
  for (std::string& line : lines)
    if (const auto at = line.find("@VERSION@"); at != std::string::npos)
      line.replace(at, 9, simulation::ProgramVersion());
  return lines;
}

// Holds only k, the matrix and the level; the other RunRequest fields keep their defaults unless a
// test sets them.
simulation::RunRequest threeTestRun(int level) {
  simulation::RunRequest request;
  request.k = 3;
  request.R = threeTests();
  request.level = level;
  return request;
}

// The appendix follows the report's lines, which stay those of the golden
// report; its numbers are the golden appendix's on every platform.
TEST(ReportAppendix, FollowsTheGoldenReportOfEachLevel) {
  struct Case {
    int level;
    std::vector<std::string> notes;
    const char* report;
    const char* appendix;
  };
  const Case cases[] = {
      {5, {}, "k3_level5.txt", "k3_level5_appendix.txt"},
      {7,
       {"Patient 17, retest after six months", "Second line of notes"},
       "k3_level7_notes.txt",
       "k3_level7_appendix.txt"},
  };
  for (const Case& c : cases) {
    // Names the golden file in any failure inside this iteration.
    SCOPED_TRACE(c.report);
    const simulation::RunRequest request = threeTestRun(c.level);
    const simulation::RunResult run = simulation::RunBaseRates(request);
    simulation::ReportLayout layout;
    layout.notes = c.notes;
    // The expected text is the golden report followed by the golden appendix with this build's
    // version. RunReports gives one report per entry, and the first is compared.
    std::vector<std::string> expected = readGolden(c.report);
    for (std::string& line : goldenAppendix(c.appendix)) expected.push_back(line);
    expectSameLines(simulation::RunReports(request, run, layout).front(), expected);
  }
}

// Each end rounded outwards: the printed interval holds Wilson's.
TEST(ReportAppendix, WilsonIntervalsRoundOutwardsAndBoundACountOfZero) {
  struct Case {
    std::int64_t count, trials;
    const char* low;
    const char* high;
  };
  const Case cases[] = {
      {0, 1000, "0.0000", "0.3827"},      // an upper bound, never [0; 0]
      {0, 1, "0.0000", "79.3451"},        // one individual
      {154, 1000, "13.2956", "17.7692"},  // the "15.4000%" of 1,000 trials
      {1, 1000000, "0.0000", "0.0006"},   // the lower end rounds down to 0
      {500000, 1000000, "49.9020", "50.0980"},
      {1000, 1000, "99.6173", "100.0000"},  // every individual: a lower bound
  };
  for (const Case& c : cases) {
    // Both ends are percentages, printed here to four decimals. For 154 of 1,000 trials, the point
    // value 15.4 lies between 13.2956 and 17.7692.
    const simulation::PercentInterval i = simulation::WilsonInterval(c.count, c.trials);
    EXPECT_EQ(numerics::format_fixed(i.low, 0, 4), c.low) << c.count << " of " << c.trials;
    EXPECT_EQ(numerics::format_fixed(i.high, 0, 4), c.high) << c.count << " of " << c.trials;
  }
}

// The tests' names and a repair reach the appendix; the report before it
// does not change.
TEST(ReportAppendix, NamesTheTestsAndTheRepair) {
  // Fewer trials than the default, since only the appendix's text is checked.
  simulation::RunRequest request = threeTestRun(5);
  request.trialCount = 2000;
  request.names = {"Vocabulary", "Digit Span", "Coding"};
  const simulation::RunResult run = simulation::RunBaseRates(request);
  // The given matrix differs from the one the run used only at (3,1). Its repair summary records
  // one changed value, with the largest change being 0.900 − 0.250 = 0.650.
  CorrelationMatrix given = request.R;
  given(3, 1) = given(1, 3) = 0.9;
  simulation::ReportLayout layout;
  layout.programVersion = "9.9";
  layout.repair = simulation::SummarizeRepair(3, given, request.R);
  EXPECT_EQ(layout.repair->changed, 1);
  const std::vector<std::string> lines = simulation::RunReports(request, run, layout).front();
  // A report with an empty layout serves as reference: everything before AppendixHeading must be
  // identical, so the version, names and repair change only the appendix.
  std::vector<std::string> plain = simulation::RunReports(request, run, {}).front();
  const auto heading = std::find(lines.begin(), lines.end(), simulation::AppendixHeading);
  ASSERT_NE(heading, lines.end());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), heading),
            std::vector<std::string>(plain.begin(),
                                     std::find(plain.begin(), plain.end(), std::string(simulation::AppendixHeading))));
  EXPECT_EQ(linesStartingWith(lines, " Program:"), std::vector<std::string>{" Program: Tessaline 9.9"});
  EXPECT_EQ(linesStartingWith(lines, " Tests:"),
            std::vector<std::string>{" Tests: 1 Vocabulary, 2 Digit Span, 3 Coding"});
  const auto matrix =
      std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with(" Matrix:"); });
  ASSERT_NE(matrix, lines.end());
  // One statement, wrapped: its second line is indented under the first's text.
  ASSERT_NE(matrix + 1, lines.end());
  // The wrapped second line is indented 9 characters, the width of " Matrix: ". Dropping those and
  // joining with one blank rebuilds the single sentence.
  EXPECT_EQ(*matrix + " " + (matrix + 1)->substr(9),
            " Matrix: repaired to the nearest valid correlation matrix, rounded to three decimals; 1 value changed,"
            " the largest by 0.650 at row 3 (Coding), column 1 (Vocabulary): 0.900 -> 0.250");
  // Without a repair, or without names, the line is not written.
  EXPECT_TRUE(linesStartingWith(plain, " Matrix:").empty());
  // The same run is reused; only the names differ, which removes the Tests line and drops the
  // names from the repair's position.
  simulation::RunRequest unnamed = request;
  unnamed.names.clear();
  EXPECT_TRUE(linesStartingWith(simulation::RunReports(unnamed, run, {}).front(), " Tests:").empty());
  // Without names the repair's place is its row and column alone.
  const std::vector<std::string> unnamedLines = simulation::RunReports(unnamed, run, layout).front();
  const auto unnamedMatrix = std::find_if(unnamedLines.begin(), unnamedLines.end(),
                                          [](const std::string& l) { return l.starts_with(" Matrix:"); });
  ASSERT_NE(unnamedMatrix, unnamedLines.end());
  ASSERT_NE(unnamedMatrix + 1, unnamedLines.end());
  EXPECT_EQ(*unnamedMatrix + " " + (unnamedMatrix + 1)->substr(9),
            " Matrix: repaired to the nearest valid correlation matrix, rounded to three decimals; 1 value changed,"
            " the largest by 0.650 at row 3, column 1: 0.900 -> 0.250");
}

}  // namespace
