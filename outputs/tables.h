#pragma once
// A completed outcome as tables for programs: CSV and JSON, with the Monte Carlo
// standard error of every percentage and, when a person's scores were given,
// their profile. Every double is its shortest text that reads back as the
// same double, so the files hold the run's numbers exactly; the bytes written
// are the command line's --format csv, long and json and --profile-csv.
//
// A test's name in a CSV table is cleaned as every output cleans a name
// (text::WithoutControls: no control, well-formed UTF-8) and kept from running
// as a formula in a spreadsheet that opens the file: a name that begins with
// =, +, - or @ (after any blanks) gets a leading apostrophe, unless it reads
// as one plain number ("-12"). The JSON document keeps each name as given,
// as JSON escapes it.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "calculation/outcome.h"
#include "engine/run.h"
#include "model/profile.h"
#include "outputs/report.h"

namespace simulation {

// The version of the JSON document's shape (its "format_version").
inline constexpr int jsonFormatVersion = 2;

// The Monte Carlo standard error of a percentage from `tally` of `trials`
// individuals: 100 sqrt(p (1 - p) / N), p = tally / N.
double StandardError(std::int64_t tally, std::int64_t trials);

// "j,low_percent,...,difference_se" and one row per j = 1..k(k-1)/2 of each
// level run (the A and B cells empty where j > k); with the ten levels,
// "level,percentile,low_cutoff,two_tailed_cutoff" columns first. A run with
// criteria beside its levels (a criterion of the user's own, rules, an
// ability) has a "criterion" column first instead (the level, or "custom"
// after the levels), the given-ability columns when conditioned, and on
// every row the criterion's percentile and cut-offs (at_or_below and
// weaknesses_only TRUE or FALSE), the ability and the rules' percentages.
// After a repair every row ends with the repair's columns: repaired_values,
// largest_change, change_row, change_column; with tests chosen from a
// larger matrix, with theirs: tests (the names) and matrix_tests (their
// numbers), each a list separated by semicolons, a name holding a semicolon
// or a double quote in double quotes (its quotes doubled), so the list
// splits back as a line of CSV separated by semicolons does. One table
// whatever the options, for read.csv and pandas.
void WriteCsv(std::ostream& out, const Outcome& outcome);

// One row of the tidy table: one percentage of the run. The rows are
// built once, here, for --format long and for programs that take them as
// values (the library), so both hold the same numbers.
struct LongRow {
  std::string criterion;                  // "level", "custom" or "rules"
  std::optional<int> level;               // 0..9 for a level's rows
  std::optional<double> percentile;       // the low cut-off's percentile; none for the rules
  std::optional<double> lowCutoff;        // z; none for the rules
  std::optional<double> twoTailedCutoff;  // z; none for the rules
  std::string population;                 // "all", "given_ability", "metric" or "metric_given_ability"
  std::string measure;                    // "low", "deviation", "difference" or "rules"
  std::optional<int> j;                   // j or more; none for the rules
  std::int64_t count = 0;                 // the individuals counted
  double percent = 0;                     // the run's own percentage (the report's and the CSV's)
  double se = 0;                          // its Monte Carlo standard error
  double ciLow = 0, ciHigh = 0;           // the 95 % Wilson interval, in percent, unrounded
  // With a normative sample's size: the 95 % interval that reflects it (the
  // population's rows of the levels and the criterion), in percent.
  std::optional<double> normativeLow, normativeHigh;
};

// Every percentage of a completed run, whatever its levels and criteria: for
// each level, then the user's criterion, the rows of the population and,
// when conditioned, those given the ability (low j = 1..k, deviation j =
// 1..k, difference j = 1..k(k-1)/2); then with rules, the share meeting any
// of them, in the population and given the ability.
std::vector<LongRow> LongRows(const Outcome& outcome);

// LongRows as one tidy table: criterion, level, percentile, low_cutoff,
// two_tailed_cutoff, population, measure, j, count, percent, se, ci_low,
// ci_high; what a row does not have is an empty field.
void WriteLong(std::ostream& out, const Outcome& outcome);

// One row of the person's profile table: a test's ("test": its z, whether
// it is low, its deviation from the person's mean and whether that is
// abnormal) or a pair's ("pair": the standardised difference and whether it
// is abnormal), at one level run.
struct ProfileRow {
  int level = 0;
  std::string row;  // "test" or "pair"
  int test = 0;     // from 1
  std::string name;
  std::optional<int> otherTest;  // a pair's second test
  std::string otherName;
  std::optional<double> z;
  std::optional<bool> low;
  std::optional<double> deviation;
  std::optional<bool> deviationAbnormal;
  std::optional<double> difference;
  std::optional<bool> differenceAbnormal;
};

// The person's profile at each level run, a row per test, then a row per
// pair; none without scores.
std::vector<ProfileRow> ProfileRows(const Outcome& outcome);

// The person's counts and how common each is, as the JSON's "profile" gives
// them: how many scores are abnormally low, how many deviations and
// pairwise differences are abnormally large, and the percentage of the
// population with that many or more (100 for a count of 0); the scale of the
// scores that name none of their own, as the options name it ("T"). Under
// `condition`: "level" at the level run `level`; "criterion" under the
// user's criterion; "ability" among people of the ability, "metric" on the
// scores' own metric, each at the first level run (`level`) or, without a
// level, under the criterion.
struct ProfileSummary {
  std::string condition = "level";
  std::optional<int> level;
  std::string scale;
  int lowCount = 0;
  int deviationCount = 0;
  int differenceCount = 0;
  double lowPercent = 0;
  double deviationPercent = 0;
  double differencePercent = 0;
};

// The counts of `profile` and their base rates, at its level.
ProfileSummary SummaryOf(const Profile& profile);

// The person's profile summed up as the report quotes it: at each level
// run, then under each condition of the run (without a level, the profile
// under the criterion first); none without scores.
std::vector<ProfileSummary> ProfileSummaries(const Outcome& outcome);

// ProfileRows as one table: level, row, test, name, other_test, other_name,
// z, low, deviation, deviation_abnormal, difference, difference_abnormal;
// logical values TRUE or FALSE, what a row does not have an empty field.
void WriteProfileCsv(std::ostream& out, const Outcome& outcome);

// One JSON document of one shape whatever the options:
// {"format_version": 2, "program_version", "tests": [the names, null for a
// test without one], "runs": [one object per level or criterion]}. Each run
// holds the inputs (k, level: null for the user's criterion, low_cutoff,
// two_tailed_cutoff, trials, the seeds the run started from, the matrix used and whether it was repaired,
// "repair": what changed or null), "criterion" (its percentile and
// cut-offs), the percentages, their standard errors, counts and 95 %
// intervals, the chosen tests when chosen (tests, matrix_tests,
// matrix_test_count), with rules "rules", "rules_percent" and "rules_se",
// given an ability "ability", and the profile at that level when there is
// one. Strings are escaped (a byte that is no UTF-8 becomes U+FFFD), every
// double is its shortest round-trip text.
// `programVersion` empty: ProgramVersion().
void WriteJson(std::ostream& out, const Outcome& outcome, const std::string& programVersion = {});

// The same tables as texts, for a front end that hands them on whole.
std::string CsvOf(const Outcome& outcome);
std::string LongOf(const Outcome& outcome);
std::string JsonOf(const Outcome& outcome, const std::string& programVersion = {});
std::string ProfileCsvOf(const Outcome& outcome);

}  // namespace simulation
