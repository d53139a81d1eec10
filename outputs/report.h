#pragma once
// The plain-text report of one run, line by line, as the results window
// shows, saves and prints it: the banner, the reference to the accompanying
// paper, the user's notes, k and the correlation matrix, then for each of
// the analyses A, B and C its heading, the level's notes and one line per j.
//
// Two spacer lines differ in their text: an empty line ("") and a line that
// holds a single blank (" "). Both are part of the report.
#include <string>
#include <vector>

#include "engine/run.h"
#include "model/battery.h"

namespace simulation {

// The caption of the notes' label on the worksheet.
inline constexpr const char* NotesCaption = "User's Notes:";

// How the report is laid out where it goes: the notes and the caption they
// are printed under, whether it follows earlier reports, the decimal
// separator of its numbers.
struct ReportLayout {
  std::vector<std::string> notes;  // the lines of the notes field
  std::string notesCaption = NotesCaption;
  bool memoHasLines = false;  // a report is already there: start with the rule line
  char decimalSeparator = '.';
};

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
// `layout.memoHasLines`.
std::vector<std::vector<std::string>> RunReports(const RunRequest& request, const RunResult& run,
                                                 const ReportLayout& layout);

// The text of a failed run as users know it ("Not pos def ...", "Invalid
// floating point operation"), numbers with `decimalSeparator`; empty for a
// completed run.
std::string FailureText(const RunResult& run, char decimalSeparator = '.');

}  // namespace simulation
