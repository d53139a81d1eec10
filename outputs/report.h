#pragma once
// The plain-text report of one run, line by line, as the results window
// shows, saves and prints it: the banner, the reference to the accompanying
// paper, the user's notes, k and the correlation matrix, then for each of
// the analyses A, B and C its heading, the level's notes and one line per j.
//
// Two spacer lines differ in their text: an empty line ("") and a line that
// holds a single blank (" "). Both are part of the report.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calculation/outcome.h"
#include "engine/run.h"
#include "model/battery.h"

namespace simulation {

// The caption of the notes' label on the worksheet.
inline constexpr const char* NotesCaption = "User's Notes:";

// The program's version as this build knows it: "1.2.0" on the release,
// "1.2.0-dev+g0123456789" on another commit (cmake/Version.cmake, which
// generates its definition).
std::string ProgramVersion();

// How the report is laid out where it goes: the notes and the caption they
// are printed under, whether it follows earlier reports, the decimal
// separator of its numbers; and what its appendix says beyond the run: the
// program's version (empty: ProgramVersion()) and the repair of the matrix
// the run used, when it was repaired.
struct ReportLayout {
  std::vector<std::string> notes;  // the lines of the notes field
  std::string notesCaption = NotesCaption;
  bool memoHasLines = false;  // a report is already there: start with the rule line
  char decimalSeparator = '.';
  std::string programVersion;
  std::optional<RepairSummary> repair;
  // For a report that goes into a record (the windows'): the run's date and
  // time as shown after the version line, and a plain sentence of what the
  // 95 % intervals cover. Empty and false, the appendix is the same bytes
  // on every run, as the command line, the page and the library write it.
  std::string runTime;
  bool intervalScope = false;
};

// The plain sentence the appendix adds under its intervals' heading with
// ReportLayout::intervalScope.
inline constexpr const char* IntervalScopeLine =
    "   (the simulation's own error only; not the uncertainty of the correlations or norms)";

// The first line of every appendix: what the golden checks compare up to.
inline constexpr const char* AppendixHeading = " APPENDIX: HOW THESE PERCENTAGES WERE OBTAINED";

// A 95 % Wilson score interval of the percentage of `count` in `trials`, in
// percent, its ends rounded outwards to `decimals` decimals so that the
// printed interval holds the computed one. With a count of 0 the interval is
// [0; upper bound], with every individual counted [lower bound; 100].
// A negative `decimals` leaves the ends unrounded.
struct PercentInterval {
  numerics::extended low = 0;
  numerics::extended high = 0;
};
PercentInterval WilsonInterval(std::int64_t count, std::int64_t trials, int decimals = 4);

// The appendix after one level's report: the program's version, the
// individuals simulated, the seeds' statement, the criterion, the tests'
// names (when the run has them), the repair (when the layout names one), and
// each percentage of the report with its 95 % interval, in one table.
// `criterion` describes a criterion other than the levels (result.level is
// then not read); empty, the level's caption and cut-offs describe it.
std::vector<std::string> AppendixLines(const RunRequest& request, const LevelResult& result, const ReportLayout& layout,
                                       const std::string& criterion = {});

struct ReportInput : ReportLayout {
  int k = 0;
  const CorrelationMatrix* matrix = nullptr;  // rows and columns 1..k
  int level = 5;
  const BaseRates* rates = nullptr;
};

// The report's lines, without line ends.
std::vector<std::string> ReportLines(const ReportInput& input);

// The three analyses of a report: (A) abnormally low scores, (B) abnormally
// large deviations, (C) abnormally large pairwise differences.
enum class Analysis { LowScores, Deviations, Differences };

// The report's line for "j or more" in one analysis, exactly as the report
// prints it: j from 1 to k for A and B, to k(k-1)/2 for C.
std::string ResultLine(Analysis analysis, int j, const BaseRates& rates, char decimalSeparator = '.');

// The report of every level of a completed run, in the run's order, as that
// many runs one after another fill the results window: every report after
// the first opens with the rule line, as does the first when
// `layout.memoHasLines`; each report ends with its appendix (AppendixLines).
std::vector<std::vector<std::string>> RunReports(const RunRequest& request, const RunResult& run,
                                                 const ReportLayout& layout);

}  // namespace simulation
