#pragma once
// What one calculation answers, whichever front end asked it:
//
//   Outcome: Completed     the numbers of every level and criterion (with
//                          their tallies, from which outputs/ works out the
//                          standard errors and intervals), the matrix used,
//                          the repair taken, the profile at each level
//            Refused       the request does not hold (a value out of range,
//                          a score that gives no z, an ability that does not
//                          fit the battery): the errors say which field
//            MatrixRefused the engine refuses the matrix (not positive
//                          definite): the errors say so and `repair` offers
//                          the nearest valid correlation matrix, as data
//
// Errors and warnings are values with a code, the field they concern and a
// message in plain words; a front end shows the message, or branches on the
// code, and never matches its text. Every output (the report, the CSV and
// JSON tables, the chart, the profile's table) is written from an outcome
// by outputs/.
#include <optional>
#include <string>
#include <vector>

#include "calculation/request.h"
#include "engine/run.h"
#include "formats/test_subset.h"
#include "model/profile.h"

namespace simulation {

enum class MessageCode {
  // The battery's source, as a reader of files and texts words it.
  CannotReadFile,  // the file cannot be opened or read
  BadMatrix,       // the text or spreadsheet holds no valid matrix
  // The request.
  BadValue,           // a field's value is outside what it may be
  NeedsField,         // a field needs another that is not given
  Conflict,           // two fields that do not go together
  BatteryTooLarge,    // more tests than a run simulates, and none chosen
  BadTestChoice,      // the tests chosen name no test, or too few or too many
  BadScore,           // a score that gives no z on its scale
  AbilityDoesNotFit,  // no ability can correlate so with these tests
  // The matrix.
  NotPositiveDefinite,  // refused, and no repair taken (or none found)
  RepairBeyondLimit,    // the repair changes a value by more than the limit
  RepairRefused,        // the repaired matrix is refused too
  // Warnings: the run goes on.
  RepairTaken,        // the run uses the nearest valid correlation matrix
  RepairLargeChange,  // ... which changes some values by more than 0.05
};

// What a message is about beyond its field: a front end names the source
// of the battery, the scores or the ability correlations in front of it.
enum class Subject { None, Battery, Scores, AbilityCorrelations };

struct Message {
  MessageCode code = MessageCode::BadValue;
  Field field = Field::Battery;
  Subject subject = Subject::None;
  std::string text;  // plain words; may hold further lines ("\n  Detail: ...")
  int test = 0;      // the test concerned (1..k), 0 when none is
  int line = 0;      // the line of the subject's source (from 1), 0 when none
};

// A stable name of a code, for programs ("not_positive_definite").
std::string CodeName(MessageCode code);

// How much the deviations (B) and differences (C) of j = 1 or more, at the
// first level or the criterion, move when a repair keeps only the least
// floor (the matrix nearest to the one given): a short second run of both
// matrices from the same seeds.
struct RepairShift {
  double leastFloor = 0;
  std::int64_t trials = 0;
  double deviation = 0, leastDeviation = 0;    // percent
  double difference = 0, leastDifference = 0;  // percent
};

// What a repair did to the matrix the user gave: how many correlations
// below the diagonal changed, the largest change and where (row > column).
struct RepairSummary {
  int changed = 0;
  double largestChange = 0;
  int row = 0;
  int column = 0;
  double givenValue = 0;     // the value given at (row, column)
  double repairedValue = 0;  // the value used there
  // A repair taken in this calculation: the smallest eigenvalue the repair
  // kept at least, and the repaired matrix's smallest eigenvalue (0 when
  // unknown: a repair taken before).
  double floor = 0;
  double smallestEigenvalue = 0;
  // How much the deviations (B) and differences (C) move at the least floor
  // (RepairShift). None when both floors give one matrix.
  std::optional<RepairShift> shift;
};

// One correlation below the diagonal that a repair changes: where (row >
// column, from 1), the value given and the value used.
struct CellChange {
  int row = 0;
  int column = 0;
  double given = 0;
  double repaired = 0;
};

// Every correlation below the diagonal that differs between `given` and
// `repaired` (rows and columns 1..k), in row order: the cells a repair
// changes, as SummarizeRepair counts them.
std::vector<CellChange> RepairChanges(int k, const CorrelationMatrix& given, const CorrelationMatrix& repaired);

// What a repair's floor did, for the repair's message and the appendix:
// "The repair kept every eigenvalue at 0.05 or more (...); keeping only
// 0.0001 ..., deviations (B) of 1 or more would be ... against ... here".
std::string RepairFloorText(const RepairSummary& repair, char decimalSeparator = '.');

// The changes from `given` to `repaired` (rows and columns 1..k).
RepairSummary SummarizeRepair(int k, const CorrelationMatrix& given, const CorrelationMatrix& repaired);

// The text of a failed run as users know it ("Not pos def ...", "Invalid
// floating point operation"), numbers with `decimalSeparator`; empty for a
// completed run.
std::string FailureText(const RunResult& run, char decimalSeparator = '.');

// The person's profile quoted under one condition of the run beyond the
// population at the first level: under the user's own criterion, among
// people of the ability given, or on the scores' own metric.
struct ProfileCondition {
  enum class Kind { Criterion, Ability, Metric };
  Kind kind = Kind::Criterion;
  RunRecord record;  // the battery, the criterion and the rates quoted
  Profile profile;   // the person counted under record's criterion, its rates quoted
};

// The stable name of a condition's kind ("criterion", "ability", "metric").
const char* ConditionName(ProfileCondition::Kind kind);

enum class OutcomeStatus { Completed, Refused, MatrixRefused };

struct Outcome {
  OutcomeStatus status = OutcomeStatus::Refused;
  std::vector<Message> errors;
  std::vector<Message> warnings;

  // What was simulated (Completed), or would have been: the battery of k
  // tests with the matrix used (the repaired one after a repair), its
  // names, the levels, the criterion, rules and ability as the engine takes
  // them, the trials and the seeds.
  RunRequest run;
  // Completed: the numbers. MatrixRefused: the engine's failure
  // (result.status, result.cholesky).
  RunResult result;
  // The matrix as given (before any repair).
  CorrelationMatrix given;
  // MatrixRefused: the offer (repair.found: whether there is one). After a
  // repair was taken: what the run used.
  MatrixRepair repair;
  // Completed after a repair, taken here or before (Request::repairedFrom):
  // what it changed from the matrix the user gave.
  std::optional<RepairSummary> repaired;
  std::optional<ChosenTests> chosen;  // the tests chosen from a larger matrix
  std::vector<std::string> notes;
  Seeds seeds;
  LevelChoice levels = LevelChoice::One;
  // Completed with scores: the person's profile at each level run.
  std::vector<Profile> profiles;
  // The battery's domains as the rules count within them: each name and its
  // tests.
  std::vector<std::pair<std::string, TestSet>> domains;
  // The run also counted on the scores' own metric because the person's
  // scores are whole numbers on whole-number scales (no metric was asked
  // for): the profile quotes that metric's base rates.
  bool metricFromScores = false;
  // Completed with scores: the first profile under each condition in
  // effect. Without a level, the profile (profiles.front()) is the one under
  // the user's criterion, and so is the record of the condition Criterion.
  std::vector<ProfileCondition> profileConditions;

  bool completed() const { return status == OutcomeStatus::Completed; }
};

}  // namespace simulation
