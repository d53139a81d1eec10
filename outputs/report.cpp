#include "outputs/report.h"

#include "model/criteria.h"
#include "numerics/format.h"

namespace simulation {
namespace {

using numerics::format_fixed;
using numerics::format_int;

const std::string kEmpty;
const std::string kBlank = " ";
const std::string kRule(102, '_');
const std::string kHyphens = std::string(30, ' ') + std::string(37, '-');

}  // namespace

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
  addResults(Analysis::Differences, P);
  return lines;
}

std::vector<std::vector<std::string>> RunReports(const RunRequest& request, const RunResult& run,
                                                 const ReportLayout& layout) {
  std::vector<std::vector<std::string>> reports;
  for (std::size_t n = 0; n < run.levels.size(); ++n) {
    ReportInput report;
    static_cast<ReportLayout&>(report) = layout;
    if (n > 0) report.memoHasLines = true;
    report.k = request.k;
    report.matrix = &request.R;
    report.level = run.levels[n].level;
    report.rates = &run.levels[n].rates;
    reports.push_back(ReportLines(report));
  }
  return reports;
}

std::string FailureText(const RunResult& run, char decimalSeparator) {
  switch (run.status) {
    case RunStatus::Completed:
      return {};
    case RunStatus::InvalidOperation:
      return EInvalidOp().what();
    case RunStatus::NotPositiveDefinite:
      return numerics::cholesky_failure_message(run.cholesky, decimalSeparator);
  }
  return {};
}

}  // namespace simulation
