/*
 * Writes each level's report and its appendix as text lines, plus two pieces other sections reuse:
 * ResultLine, which formats one percentage line, and WilsonInterval, which gives the appendix's 95
 * % intervals. RunReports builds one ReportInput per level from the shared layout, turns it into
 * lines with ReportLines and appends that level's AppendixLines. Every report after the first
 * opens with the rule line. Numbers are written from extended values with the layout's decimal
 * separator, and AddWrapped breaks the appendix's long sentences at the rule's width.
 */
#include "outputs/report.h"

#include <algorithm>

#include "model/criteria.h"
#include "numerics/distrib.h"
#include "numerics/format.h"
#include "text/text.h"

namespace simulation {
namespace {

using numerics::format_fixed;
using numerics::format_int;

const std::string kEmpty;
const std::string kBlank = " ";
// 102 underscores, the same width AddWrapped wraps to.
const std::string kRule(102, '_');
const std::string kHyphens = std::string(30, ' ') + std::string(37, '-');

// The two-sided 95 % quantile of the normal distribution, z_0.975.
constexpr double kZ95 = 1.959963984540054;

// `value` rounded down (up: -floor(-x)) to `decimals` decimals, in extended
// so that every platform prints the same digits.
numerics::extended RoundDown(numerics::extended value, int decimals) {
  numerics::extended scale = 1;
  for (int d = 0; d < decimals; ++d) scale *= 10;
  // Scales, floors and scales back: 12.34567 to 4 decimals gives 12.3456, and RoundUp of the same
  // gives 12.3457.
  return numerics::floor_x(value * scale) / scale;
}
numerics::extended RoundUp(numerics::extended value, int decimals) { return -RoundDown(-value, decimals); }

// "Vocabulary" or "test 3".
std::string NameOf(const std::vector<std::string>& names, int i) {
  const auto n = static_cast<std::size_t>(i - 1);
  if (n < names.size() && !names[n].empty()) return text::WithoutControls(names[n]);
  return "test " + format_int(i);
}

// " (Vocabulary)" when the run names test i, else nothing.
std::string NamedOnly(const std::vector<std::string>& names, int i) {
  const auto n = static_cast<std::size_t>(i - 1);
  return n < names.size() && !names[n].empty() ? " (" + text::WithoutControls(names[n]) + ")" : std::string();
}

// `text` as lines of at most kAppendixWidth characters (the rule line's width) where its words allow,
// broken at blanks, every line after the first indented by `indent` blanks.
constexpr std::size_t kAppendixWidth = 102;
void AddWrapped(std::vector<std::string>& lines, const std::string& text, std::size_t indent) {
  std::string line;
  std::size_t start = 0;
  while (start < text.size()) {
    // Each word is taken with the blank before it, so the line's length grows by exactly what is
    // printed.
    std::size_t end = text.find(' ', start + 1);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);  // with its leading blank
    // Breaks only when the line holds more than blanks, so a word wider than the line goes onto
    // the indented line anyway instead of leaving a line of blanks behind.
    if (!line.empty() && line.size() + word.size() > kAppendixWidth &&
        line.find_first_not_of(' ') != std::string::npos) {
      lines.push_back(line);
      // The word that moves loses its leading blank and starts after the indent.
      line = std::string(indent, ' ') + word.substr(word.front() == ' ' ? 1 : 0);
    } else {
      line += word;
    }
    start = end;
  }
  if (!line.empty()) lines.push_back(line);
}

}  // namespace

PercentInterval WilsonInterval(std::int64_t count, std::int64_t trials, int decimals) {
  using numerics::extended;
  // Wilson's score interval: the p whose score test at the 5 % level does
  // not reject count / trials. Unlike p +/- 1.96 SE it is never [0; 0] and
  // never leaves [0; 1]. Worked out in extended with sqrt_x alone, so the
  // printed ends are the same bits on every platform.
  const extended n = static_cast<extended>(trials);
  const extended x = static_cast<extended>(count);
  const extended z = kZ95;
  const extended z2 = z * z;
  const extended denominator = n + z2;
  const extended centre = (x + z2 / 2) / denominator;
  // For count 0 of 100, centre and half are both about 1.85 %, so the interval is [0; about 3.70].
  const extended half = z / denominator * numerics::sqrt_x(x * (n - x) / n + z2 / 4);
  extended low = (centre - half) * 100;
  extended high = (centre + half) * 100;
  // A negative decimals value skips rounding; otherwise the low end rounds down and the high end
  // rounds up, so the printed interval never narrows.
  if (decimals >= 0) {
    low = RoundDown(low, decimals);
    high = RoundUp(high, decimals);
  }
  PercentInterval interval;
  // Count 0 pins the low end at exactly 0, and count == trials pins the high end at 100. Every
  // other end is clamped to [0; 100].
  interval.low = count == 0 ? extended(0) : std::max(extended(0), low);
  interval.high = count == trials ? extended(100) : std::min(extended(100), high);
  return interval;
}

std::vector<std::string> AppendixLines(const RunRequest& request, const LevelResult& result, const ReportLayout& layout,
                                       const std::string& criterion) {
  const char sep = layout.decimalSeparator;
  const int k = request.k;
  const int P = pairCount(k);
  // N is the Wilson denominator for every cell of the table.
  const std::int64_t N = request.trialCount;
  std::vector<std::string> lines;
  auto add = [&lines](std::string line) { lines.push_back(std::move(line)); };

  add(AppendixHeading);
  // The layout's version when it has one, otherwise the program's own.
  add(" Program: Tessaline " + (layout.programVersion.empty() ? ProgramVersion() : layout.programVersion));
  if (!layout.runTime.empty()) add(" Run: " + layout.runTime);
  // Each indent equals the width of its label (" Simulated individuals: " is 24 characters, "
  // Seeds: " 8), so continuation lines start under the text.
  AddWrapped(lines,
             " Simulated individuals: " + std::to_string(N) +
                 ", drawn from the multivariate normal distribution of these correlations",
             24);
  if (request.seeds.standard())
    AddWrapped(lines,
               " Seeds: every run starts the random generator from the same seeds (" +
                   std::to_string(numerics::uniform_seed1_start) + ", " +
                   std::to_string(numerics::uniform_seed2_start) + "), so the same inputs give the same percentages",
               8);
  else
    AddWrapped(lines,
               " Seeds: this run starts the random generator from the seeds given (" +
                   std::to_string(request.seeds.first) + ", " + std::to_string(request.seeds.second) +
                   ") instead of the standard ones (" + std::to_string(numerics::uniform_seed1_start) + ", " +
                   std::to_string(numerics::uniform_seed2_start) +
                   "), so the same inputs and seeds give the same percentages",
               8);
  // An empty criterion means a level run, so the level's own cut-offs are described instead, with
  // three decimals.
  std::string described = criterion;
  if (described.empty()) {
    const AbnormalityLevel& level = abnormality_level(result.level);
    described = "level " + std::to_string(result.level) + ", " + std::string(text::Trim(level.caption)) +
                ": a score is low below z = " + format_fixed(level.lowCutoff, 0, 3, sep) +
                "; a deviation or a pairwise difference is abnormal beyond z = " +
                format_fixed(level.twoTailedCutoff, 0, 3, sep) + " either way";
  }
  AddWrapped(lines, " Criterion: " + described, 12);
  // The tests line appears only when the run names its tests.
  if (!request.names.empty()) {
    std::string tests = " Tests:";
    for (int i = 1; i <= k; ++i) tests += (i > 1 ? ", " : " ") + std::to_string(i) + " " + NameOf(request.names, i);
    AddWrapped(lines, tests, 8);
  }
  if (layout.repair) {
    const RepairSummary& r = *layout.repair;
    AddWrapped(lines,
               " Matrix: repaired to the nearest valid correlation matrix, rounded to three decimals; " +
                   std::to_string(r.changed) + (r.changed == 1 ? " value" : " values") + " changed, the largest by " +
                   format_fixed(r.largestChange, 0, 3, sep) + " at row " + std::to_string(r.row) +
                   NamedOnly(request.names, r.row) + ", column " + std::to_string(r.column) +
                   NamedOnly(request.names, r.column) + ": " + format_fixed(r.givenValue, 0, 3, sep) + " -> " +
                   format_fixed(r.repairedValue, 0, 3, sep),
               9);
    // The repair's floor gets its own line only when it is above zero.
    if (r.floor > 0) AddWrapped(lines, std::string(9, ' ') + RepairFloorText(r, sep), 9);
  }
  add(" Each percentage with its 95% interval (Wilson score; a count of 0 gives an upper bound):");
  if (layout.intervalScope) add(IntervalScopeLine);
  add("    j   low scores                     deviations                     differences");
  auto cell = [&](numerics::extended percent, std::int64_t count) {
    const PercentInterval interval = WilsonInterval(count, N);
    std::string text = format_fixed(percent, 8, 4, sep) + " [" + format_fixed(interval.low, 0, 4, sep) + "; " +
                       format_fixed(interval.high, 0, 4, sep) + "]";
    // Each cell is padded to 31 columns, the spacing of the heading; a longer cell still gets one
    // blank after it.
    return text + std::string(text.size() < 31 ? 31 - text.size() : 1, ' ');
  };
  // Rows run from 1 to P. Low scores and deviations exist only up to k, so rows past k leave those
  // two cells blank.
  for (int j = 1; j <= P; ++j) {
    const auto n = static_cast<std::size_t>(j);
    std::string line = " " + format_int(j, 4) + "  ";
    line += j <= k ? cell(result.rates.lowScorePercent[n], result.tallies.low[n]) : std::string(31, ' ');
    line += j <= k ? cell(result.rates.deviationPercent[n], result.tallies.deviation[n]) : std::string(31, ' ');
    // differencePercent is cast to extended before it is formatted with the other two columns.
    line += cell(static_cast<numerics::extended>(result.rates.differencePercent[n]), result.tallies.difference[n]);
    while (line.back() == ' ') line.pop_back();
    add(std::move(line));
  }
  add("");
  return lines;
}

std::string ResultLine(Analysis analysis, int j, const BaseRates& rates, char decimalSeparator) {
  // From j = 100 on the "%2d" field grows and pushes the rest of the line
  // to the right.
  const std::string number = format_int(j, 2);
  switch (analysis) {
    case Analysis::LowScores:
      return " Estimated percentage of population with " + number +
             " or more abnormally low scores = " + format_fixed(rates.lowScorePercent[j], 10, 4, decimalSeparator) +
             "%";
    case Analysis::Deviations:
      return " Percentage of individuals with " + number + " or more abnormally large deviation scores = " +
             format_fixed(rates.deviationPercent[j], 10, 4, decimalSeparator) + "%";
    case Analysis::Differences:
      return " Percentage of individuals with " + number + " or more abnormal pairwise difference scores = " +
             format_fixed(static_cast<numerics::extended>(rates.differencePercent[j]), 10, 4, decimalSeparator) + "%";
  }
  // Reached only by a value outside the three analyses.
  return {};
}

std::vector<std::string> ReportLines(const ReportInput& in) {
  const AbnormalityLevel& level = abnormality_level(in.level);
  const CorrelationMatrix& R = *in.matrix;
  const BaseRates& rates = *in.rates;
  const char sep = in.decimalSeparator;
  const int P = pairCount(in.k);

  std::vector<std::string> lines;
  auto add = [&lines](std::string line) { lines.push_back(std::move(line)); };
  auto addEmpty = [&](int count) {
    for (int i = 0; i < count; ++i) add(kEmpty);
  };

  // A report that follows earlier ones opens with the rule line.
  if (in.memoHasLines) add(kRule);
  addEmpty(1);
  add("Tessaline.EXE: Expected percentage of population with j or more abnormal scores and score");
  add(std::string(20, ' ') + "differences on k tests");
  addEmpty(1);
  add(" THIS PROGRAM IMPLEMENTS METHODS DEVELOPED IN THE FOLLOWING PAPER:");
  // A neutral reference: the paper that goes with the program is named in
  // its documentation, not here.
  add(" Authors and year: see the accompanying paper distributed with this program.");
  add(" Title: Base rates of abnormal scores, deviations and pairwise differences on test batteries.");
  add(" Journal, volume and pages: as given in the accompanying paper.");
  addEmpty(1);

  if (!in.notes.empty()) {
    // The first note follows the caption on the same line; later notes are indented 15 blanks.
    add(" " + in.notesCaption + " " + in.notes.front());
    for (std::size_t i = 1; i < in.notes.size(); ++i) add(std::string(15, ' ') + in.notes[i]);
    add(kBlank);
  }

  add(" INPUTS:");
  addEmpty(1);
  add(" Number of tests in battery = " + format_int(in.k, 4));
  addEmpty(1);
  add(" Correlation matrix:");
  for (int i = 1; i <= in.k; ++i) {
    std::string row = " " + format_int(i) + ": ";
    // The lower triangle with the diagonal: row i holds R(i, 1) to R(i, i), each 6 wide with 3
    // decimals.
    for (int j = 1; j <= i; ++j) row += format_fixed(R(i, j), 6, 3, sep) + " ";
    add(std::move(row));
  }
  addEmpty(3);
  add(" OUTPUTS:");
  addEmpty(2);

  add(" RESULTS (A):  ANALYSIS OF NUMBER OF ABNORMALLY LOW SCORES");
  add(std::string(level.noteA));
  addEmpty(1);
  // Each result line stands after a line holding one blank.
  auto addResults = [&](Analysis analysis, int count) {
    for (int j = 1; j <= count; ++j) {
      add(kBlank);
      add(ResultLine(analysis, j, rates, sep));
    }
    addEmpty(1);
  };
  addResults(Analysis::LowScores, in.k);
  add(kHyphens);
  addEmpty(2);

  add(" RESULTS (B):  ANALYSIS OF NUMBER OF ABNORMALLY LARGE DEVIATION SCORES, i.e, DEVIATIONS FROM");
  add("               INDIVIDUALS' MEAN SCORES)");
  add(std::string(noteBFirst));
  add(std::string(level.noteBSecond));
  add(std::string(noteBThird));
  addEmpty(1);
  addResults(Analysis::Deviations, in.k);
  add(kHyphens);
  addEmpty(3);

  add(" RESULTS (C):  ANALYSIS OF NUMBER OF ABNORMALLY LARGE PAIRWISE DIFFERENCES");
  add(std::string(level.noteCFirst));
  add(std::string(level.noteCSecond));
  addEmpty(1);
  // Differences run to P, not k.
  addResults(Analysis::Differences, P);
  return lines;
}

std::vector<std::vector<std::string>> RunReports(const RunRequest& request, const RunResult& run,
                                                 const ReportLayout& layout) {
  std::vector<std::vector<std::string>> reports;
  for (std::size_t n = 0; n < run.levels.size(); ++n) {
    ReportInput report;
    // ReportInput derives from ReportLayout, so this copies the whole layout in one step; the
    // fields set below are per level.
    static_cast<ReportLayout&>(report) = layout;
    // Only reports after the first start with the rule.
    if (n > 0) report.memoHasLines = true;
    report.k = request.k;
    report.matrix = &request.R;
    report.level = run.levels[n].level;
    report.rates = &run.levels[n].rates;
    std::vector<std::string> lines = ReportLines(report);
    // Called without criterion text, so the appendix describes the level's cut-offs.
    for (std::string& line : AppendixLines(request, run.levels[n], layout)) lines.push_back(std::move(line));
    reports.push_back(std::move(lines));
  }
  return reports;
}

}  // namespace simulation
