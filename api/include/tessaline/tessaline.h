#pragma once
// Tessaline for other programs: the base rates of abnormal scores on a
// battery of correlated tests, estimated by the program's own seeded Monte
// Carlo simulation, behind a header of plain types (double, std::int64_t,
// std::string, std::vector, std::optional) that C++ programs and the R and
// Python packages call.
//
//   ReadBattery(path) or ReadBatteryText(text)  -> Battery (2 to 20 tests)
//   Request {battery, level, criteria, ability, trials, seeds, scores, ...}
//     --Calculate-->  Outcome: Completed      rates(), profiles(), report(), csv(), json(), ...
//                              Refused        errors(): what does not hold, each naming its field
//                              MatrixRefused  the matrix is not positive definite; repair()
//                                             offers the nearest valid correlation matrix
//   Nearest(battery) -> the nearest valid correlation matrix, or that none is needed;
//                       RepairChanges(battery, repair): the correlations it changes
//
// The numbers are tessaline-cli's to the last bit: the same battery,
// criteria, trials and seeds give the same rates and the same output bytes on
// every machine, whatever the number of threads. The texts of an outcome
// (report(), csv(), longTable(), json(), chartSvg(), profileCsv()) are those
// of tessaline-cli's --format report, csv, long, json, --plot FILE.svg and
// --profile-csv.
//
// Threads: every function may be called from several threads at once; each
// calculation owns its random generator and reads no state of the process
// but the environment variable TESSALINE_TARGETS (read once).
//
// Errors: the readers (ReadBattery, ReadBatteryText) and Nearest throw Error
// for input that does not hold. Calculate never throws for bad input: the
// outcome refuses it and says why. Each message has a code and a field named
// as a program names them (below); a program branches on those, never on
// the text.
//
//   code                    field (typical)     what
//   cannot_read_file        battery             the file cannot be opened or read
//   bad_matrix              battery             the text or spreadsheet holds no valid matrix (line())
//   bad_value               any                 a value outside what it may be
//   needs_field             any                 a field needs another that is not given
//   conflict                any                 two fields that do not go together
//   battery_too_large       battery             more than 20 tests and none chosen
//   bad_test_choice         tests               the tests chosen name no test, or too few or many
//   bad_score               scores              a score that gives no z on its scale (test)
//   ability_does_not_fit    ability_correlations no ability can correlate so with these tests
//   not_positive_definite   battery             the matrix cannot be simulated; see repair()
//   repair_beyond_limit     repair_limit        the repair changes a value by more than the limit
//   repair_refused          battery             the repaired matrix cannot be simulated either
//   repair_taken            battery             warning: the run used the repaired matrix
//   repair_large_change     battery             warning: ... which changes values by more than 0.05
//
// Fields: battery, tests, level, cutoff, difference_cutoff, at_or_below,
// weaknesses_only, rules, ability_correlations, ability, ability_band,
// ability_scale, trials, threads, repair, repair_limit, seeds, notes, scores,
// scale: the members of Request below, as the JSON of a request names them.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tessaline/export.h"
#include "tessaline/version.h"

namespace tessaline {

// The program's version, as the report's appendix and the JSON's
// program_version name it: TESSALINE_VERSION_TEXT ("1.2.0") on the release,
// followed by the commit elsewhere ("1.2.0-dev+g0123456789").
TESSALINE_EXPORT std::string Version();

// The version of this interface the library was built with; a program
// compiled against this header expects TESSALINE_API_VERSION.
TESSALINE_EXPORT int ApiVersion();

// A battery of k tests: its correlation matrix and, when the matrix came with
// them, the tests' names.
struct Battery {
  int k = 0;                       // 2 to 20 for a run
  std::vector<double> matrix;      // k * k values, row by row: symmetric, a diagonal of 1
  std::vector<std::string> names;  // k names, or none
  // When the tests were chosen from a larger matrix (ReadBattery's `tests`):
  // their numbers there, from 1, in the battery's order, and how many tests
  // that matrix holds; the outputs name them as tessaline-cli --tests does.
  // Empty and 0 otherwise.
  std::vector<int> matrixTests;
  int matrixTestCount = 0;
};

// A failure of a reader or of Nearest: the message (what()), its code and
// field as the table above names them, and the line of the text at fault
// (from 1; 0 when the fault concerns the whole text or no text).
class TESSALINE_EXPORT Error : public std::runtime_error {
 public:
  Error(std::string code, std::string field, const std::string& message, int line = 0);
  const std::string& code() const noexcept { return code_; }
  const std::string& field() const noexcept { return field_; }
  int line() const noexcept { return line_; }

 private:
  std::string code_;
  std::string field_;
  int line_ = 0;
};

// Reads the matrix file at `path` as tessaline-cli reads its MATRIX_FILE: a
// text in any layout the program reads (a lower or upper triangle with or
// without its diagonal, or the full square; an optional title line and the
// tests' names; a table copied from a PDF), or, where this build reads them,
// a spreadsheet (.xlsx, .ods: its first sheet, or `sheet`), told apart by
// content. Up to 60 tests are read. `tests` chooses the battery's tests,
// each by its name or its number ("3"), in the order given: 2 to 20 of them;
// without it the matrix must hold 2 to 20 tests.
// Throws Error: cannot_read_file (a missing or unreadable file, a folder, a
// file larger than 64 MiB), bad_matrix (the message names the file, the line
// and the cell), bad_test_choice (field tests), battery_too_large, bad_value.
TESSALINE_EXPORT Battery ReadBattery(const std::string& path, const std::vector<std::string>& tests = {},
                                     const std::string& sheet = {});

// The same from a text, as the program reads a pasted matrix; messages name
// the line ("line 3: row 3, column 2: ...").
TESSALINE_EXPORT Battery ReadBatteryText(const std::string& text, const std::vector<std::string>& tests = {});

// The ability the base rates are also given for: how the ability measure
// correlates with each test (k values, in the battery's order) and the
// ability itself, one value or an inclusive band [low, high], on `scale`
// ("z" or "index": mean 100, SD 15).
struct Ability {
  std::vector<double> correlations;
  std::optional<double> value;
  std::optional<std::pair<double, double>> band;
  std::string scale = "z";
};

// One person's scores on the battery, for their profile: k scores as typed
// ("38", "1.5e1"), on `scale` ("z", "T", "index", "scaled" or "percentile")
// unless `scales` gives a score its own (k entries, an empty one taking
// `scale`), and the tests' names for the profile (k, or none: the battery's).
struct Scores {
  std::vector<std::string> scores;
  std::string scale = "z";
  std::vector<std::string> scales;
  std::vector<std::string> names;
};

// A domain of the battery (--domain): its name and its tests, by name or by
// number in the battery ("Coding", "7").
struct Domain {
  std::string name;
  std::vector<std::string> tests;
};

// The normative sample the matrix was estimated from (--normative-n,
// --norms-from-sample): adds to each base rate of the levels and the
// criterion a 95 % interval that reflects the matrix's sampling uncertainty.
struct Normative {
  std::int64_t n = 0;            // its people: above k + 1
  bool normsFromSample = false;  // the tests' means and SDs were normed on the same people
};

// What one calculation asks. The criteria are texts in tessaline-cli's
// grammar, each member its option's:
//   cutoff            "9" (a percentile, 0 < P < 50), "z:-1.5", "exceptionally-low",
//                     "below-average" or "low-average"        (--cutoff)
//   differenceCutoff  "7" or "z:2.5"                          (--difference-cutoff)
//   rules             "2:5", "3:9:low", "2:5:deviations", "1:2:differences",
//                     each optionally followed by ":any-domain" or
//                     ":domain=NAME" (within one of `domains`)  (--rule)
//   metric            "z", "T", "index" or "scaled"            (--metric)
struct Request {
  Battery battery;
  // The level of abnormality, 0 to 9 (--level); none to report only the
  // criterion of `cutoff` or the rules. allLevels: the ten, from one pass.
  std::optional<int> level = 5;
  bool allLevels = false;
  // A criterion of the user's own, counted beside the levels in the same pass.
  std::optional<std::string> cutoff;
  std::optional<std::string> differenceCutoff;
  bool atOrBelow = false;
  bool weaknessesOnly = false;
  std::vector<std::string> rules;  // at most 8
  std::optional<Ability> ability;
  std::vector<Domain> domains;  // for rules within a domain
  // Beside the base rates, the same individuals counted on the scores' own
  // metric (whole scores); with scores, whole scores on whole-number scales
  // are counted so without it.
  std::optional<std::string> metric;
  std::optional<Normative> normative;
  std::int64_t trials = 1000000;  // 1 to 10^12
  int threads = 0;                // 0: every core; at most 64; the numbers do not depend on it
  // A matrix the engine refuses (not positive definite) is run as the
  // nearest valid correlation matrix when `repair` is set and no correlation
  // changes by more than `repairLimit` (above 0, at most 2); without `repair`
  // the outcome offers that matrix (Outcome::repair).
  bool repair = false;
  double repairLimit = 0.1;
  // The random generator's two seeds: 1 to 2147483562 and 1 to 2147483398.
  std::pair<std::int32_t, std::int32_t> seeds = {897183450, 1841323562};
  std::vector<std::string> notes;  // the report's notes, a line each
  std::optional<Scores> scores;
};

// A message of an outcome: its code and field (see above), what it is about
// beyond its field ("battery", "scores", "ability_correlations" or ""), the
// text in plain words (it may hold further lines), the test it concerns
// (from 1, 0 for none) and the line of the scores (from 1, 0 for none).
struct Message {
  std::string code;
  std::string field;
  std::string subject;
  std::string text;
  int test = 0;
  int line = 0;
};

// One percentage of a run: a row of tessaline-cli --format long.
struct Rate {
  std::string criterion;                  // "level", "custom" (the cutoff's criterion) or "rules"
  std::optional<int> level;               // 0..9 for a level's rows
  std::optional<double> percentile;       // the low cut-off's percentile; none for the rules
  std::optional<double> lowCutoff;        // the one-tailed cut-off, a z; none for the rules
  std::optional<double> twoTailedCutoff;  // the two-tailed cut-off, a z; none for the rules
  std::string population;                 // "all", "given_ability", "metric" or "metric_given_ability"
  std::string measure;                    // "low", "deviation", "difference" or "rules"
  std::optional<int> j;                   // j or more; none for the rules
  std::int64_t count = 0;                 // the simulated individuals counted
  double percent = 0;                     // the percentage of the population
  double se = 0;                          // its Monte Carlo standard error
  double ciLow = 0;                       // its 95 % Wilson interval, in percent
  double ciHigh = 0;
  // With Request::normative, the population's rows of the levels and the
  // criterion: the 95 % interval that reflects the normative sample's size.
  std::optional<double> normativeLow;
  std::optional<double> normativeHigh;
};

// One row of the person's profile: a row of tessaline-cli --profile-csv.
// A "test" row has z, low, deviation and deviationAbnormal; a "pair" row
// has otherTest, otherName, difference and differenceAbnormal.
struct ProfileRow {
  int level = 0;
  std::string row;  // "test" or "pair"
  int test = 0;     // from 1
  std::string name;
  std::optional<int> otherTest;
  std::string otherName;
  std::optional<double> z;
  std::optional<bool> low;
  std::optional<double> deviation;
  std::optional<bool> deviationAbnormal;
  std::optional<double> difference;
  std::optional<bool> differenceAbnormal;
};

// The nearest valid correlation matrix to one the engine refuses: rounded to
// three decimals and accepted by the engine (found), with the smallest
// eigenvalue of the matrix given and of the repaired one, how many
// correlations below the diagonal it changes, the largest change and where
// (row > column, from 1), and the repaired matrix (k * k, row by row).
// When none is found, only the smallest eigenvalue is told.
struct Repair {
  bool found = false;
  double smallestEigenvalue = 0;
  double repairedSmallestEigenvalue = 0;
  int changed = 0;
  double largestChange = 0;
  int row = 0;
  int column = 0;
  std::vector<double> matrix;
};

// The person's counts and how common each is, as the report quotes them:
// the "profile" of a run of tessaline-cli --format json. How many scores are
// abnormally low, how many deviations and pairwise differences abnormally
// large, and the percentage of the population with that many or more (100
// for a count of 0); the scale of the scores that name none of their own.
// `condition`: "level", at the level run `level`; "criterion", under the
// criterion of `cutoff`; "ability", among people of the ability, and
// "metric", on the scores' own metric, each at the first level run
// (`level`) or, without a level, under the criterion.
struct ProfileSummary {
  std::string condition;
  std::optional<int> level;
  std::string scale;  // "z", "T", "index", "scaled" or "percentile"
  int lowCount = 0;
  int deviationCount = 0;
  int differenceCount = 0;
  double lowPercent = 0;
  double deviationPercent = 0;
  double differencePercent = 0;
};

enum class Status { Completed, Refused, MatrixRefused };

class Outcome;
using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

// Runs `request`. Never throws for bad input: an outcome that is not
// completed says why in errors(). `progress`, when given, is called now and
// then during the trials with the individuals done and the total, on one of
// the engine's threads, never two calls at once; an exception it throws
// ends its calls, not the calculation. Throws only std::bad_alloc and the
// like.
TESSALINE_EXPORT Outcome Calculate(const Request& request, Progress progress = {});

// What a calculation answered. Immutable; copies share one state, so an
// outcome is cheap to copy and may be read from several threads at once.
class TESSALINE_EXPORT Outcome {
 public:
  Status status() const;
  bool completed() const { return status() == Status::Completed; }

  // Why the request was refused (Refused, MatrixRefused): at least one.
  std::vector<Message> errors() const;
  // What the run went on despite (repair_taken, repair_large_change).
  std::vector<Message> warnings() const;

  // Completed: every percentage of the run, in tessaline-cli --format long's
  // order. Empty otherwise.
  std::vector<Rate> rates() const;
  // The battery simulated: after a repair, the repaired matrix; for a
  // matrix refused, the matrix given. k = 0 when the request was refused
  // before its battery was taken.
  Battery battery() const;
  // When the engine refused the matrix given: the nearest valid correlation
  // matrix, offered (MatrixRefused) or taken (Completed, with
  // Request::repair). None when the matrix ran as given.
  std::optional<Repair> repair() const;
  // Completed with scores: the person's profile at each level run.
  std::vector<ProfileRow> profiles() const;
  // Completed with scores: the person's counts and their base rates at each
  // level run, then under each condition of the run.
  std::vector<ProfileSummary> profileSummaries() const;
  // The individuals and the seeds asked for.
  std::int64_t trials() const;
  std::pair<std::int32_t, std::int32_t> seeds() const;
  // The program's version the outputs name.
  std::string version() const;

  // Completed: the outputs as tessaline-cli writes them; empty otherwise.
  std::string report() const;      // --format report: every report with its appendix
  std::string csv() const;         // --format csv
  std::string longTable() const;   // --format long
  std::string json() const;        // --format json
  std::string chartSvg() const;    // --plot FILE.svg: the chart of the first level; empty without levels
  std::string profileCsv() const;  // --profile-csv: the header alone without scores
  // Completed with scores: the profile's sections of report(), as the report
  // holds them (at each level run, then under the run's conditions); empty
  // otherwise.
  std::string profileReport() const;

  struct State;

 private:
  explicit Outcome(std::shared_ptr<const State> state) : state_(std::move(state)) {}
  std::shared_ptr<const State> state_;
  friend Outcome Calculate(const Request& request, Progress progress);
};

// The repair the program offers for the battery's matrix: whether the
// engine refuses it as it is (needed), and then the nearest valid
// correlation matrix (repair) and the battery with it in place of the given
// matrix, the names kept. When none is needed or none is found, `battery`
// is the battery given.
struct NearestCorrelation {
  bool needed = false;
  Repair repair;
  Battery battery;
};

// Throws Error (bad_value, field battery) for a battery that does not hold.
TESSALINE_EXPORT NearestCorrelation Nearest(const Battery& battery);

// A correlation below the diagonal that a repair changes: where (row >
// column, from 1), the value given and the value used.
struct Change {
  int row = 0;
  int column = 0;
  double given = 0;
  double repaired = 0;
};

// The correlations `repair` changes in the matrix of `given`, the battery
// it was found for, in row order: the cells Repair::changed counts. Empty
// when no repair was found. Throws Error (bad_value, field battery) for a
// battery that does not hold or a repair of another size.
TESSALINE_EXPORT std::vector<Change> RepairChanges(const Battery& given, const Repair& repair);

}  // namespace tessaline
