#include "outputs/report.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "model/criteria.h"
#include "numerics/distrib.h"

namespace {

using simulation::BaseRates;
using simulation::CorrelationMatrix;
using simulation::ReportInput;
using simulation::ReportLines;

std::vector<std::string> readGolden(const std::string& name) {
  std::ifstream file(std::string(TESSALINE_GOLDEN_DIR) + "/" + name);
  EXPECT_TRUE(file) << name;
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// Line by line, so a failure names the first line that differs.
void expectSameLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
  for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i)
    ASSERT_EQ(actual[i], expected[i]) << "first difference at line " << i + 1;
  ASSERT_EQ(actual.size(), expected.size());
}

CorrelationMatrix threeTests() {
  CorrelationMatrix R{};
  R(1, 1) = R(2, 2) = R(3, 3) = 1;
  R(2, 1) = R(1, 2) = 0.5;
  R(3, 1) = R(1, 3) = 0.25;
  R(3, 2) = R(2, 3) = -0.1;
  return R;
}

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

  input.memoHasLines = false;
  input.level = 7;
  input.rates = &level7;
  input.notes = {"Patient 17, retest after six months", "Second line of notes"};
  expectSameLines(ReportLines(input), readGolden("k3_level7_notes.txt"));
}

BaseRates syntheticRates(int k) {
  BaseRates rates;
  for (int j = 1; j <= k; ++j) {
    rates.lowScorePercent[j] = j == 1 ? 100 : 0;
    rates.deviationPercent[j] = numerics::extended(123457) / 10000;  // the long double 12.3457
  }
  for (int j = 1; j <= simulation::pairCount(k); ++j) rates.differencePercent[j] = 0.0001;
  return rates;
}

std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& line : lines)
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  return found;
}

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
      if (lines[i].ends_with("%")) {
        EXPECT_EQ(lines[i - 1], " ") << i;
      }
    }
  }
}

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
  auto find = [&](const std::string& text) {
    for (const auto& line : lines)
      if (line.find(text) != std::string::npos) return line;
    return std::string("<missing: ") + text + ">";
  };
  EXPECT_EQ(find(" Number of tests"), " Number of tests in battery =   20");
  EXPECT_EQ(find(" 2: "), " 2: -0.250  1.000 ");
  EXPECT_EQ(find(" 1 or more abnormally low"),
            " Estimated percentage of population with  1 or more abnormally low scores =   100.0000%");
  EXPECT_EQ(find(" 2 or more abnormally low"),
            " Estimated percentage of population with  2 or more abnormally low scores =     0.0000%");
  EXPECT_EQ(find("20 or more abnormally large deviation"),
            " Percentage of individuals with 20 or more abnormally large deviation scores =    12.3457%");
  const std::string j99 = find("99 or more abnormal pairwise");
  const std::string j100 = find("100 or more abnormal pairwise");
  EXPECT_EQ(j99, " Percentage of individuals with 99 or more abnormal pairwise difference scores =     0.0001%");
  EXPECT_EQ(j100, " Percentage of individuals with 100 or more abnormal pairwise difference scores =     0.0001%");
  EXPECT_EQ(find("190 or more").size(), j99.size() + 1);
}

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
    const std::vector<std::string> block(lines.begin() + 9, lines.begin() + static_cast<long>(inputs));
    EXPECT_EQ(block, c.block) << c.notes.size() << " lines of notes";
    EXPECT_EQ(lines[8], "");
  }

  input.notes = {};
  input.decimalSeparator = ',';
  const auto lines = ReportLines(input);
  EXPECT_NE(std::find(lines.begin(), lines.end(), " 3:  0,250 -0,100  1,000 "), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      " Percentage of individuals with  3 or more abnormally large deviation scores =    12,3457%"),
            lines.end());
}

}  // namespace
