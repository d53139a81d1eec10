// The one road from a request to its outcome: the validator names the field
// of each problem as the front end names it, a matrix the engine refuses
// comes back with its repair as data (offered, taken within the limit, or
// refused beyond it), scores and abilities that cannot hold are refused
// before anything is simulated, and the outcome writes the golden report.
#include "calculation/calculate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "calculation/criteria_text.h"
#include "outputs/outcome_report.h"

namespace {

using simulation::Field;
using simulation::MessageCode;
using simulation::Naming;
using simulation::OutcomeStatus;

// When the text cannot be read, the EXPECT records the reader's message and the matrix is returned
// as it stands, so the test carries on and fails later.
simulation::MatrixText Matrix(const std::string& text) {
  simulation::MatrixText matrix;
  simulation::MatrixTextError error;
  EXPECT_TRUE(simulation::ReadMatrixText(text, matrix, error)) << error.message;
  return matrix;
}

// Reads the whole file in binary, so line ends are compared byte for byte with the report. A file
// that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A lower triangle of four tests, one row per line, with no test names. kRefused is tab-separated
// with a line of names, which its messages quote, as in "(Coding)".
const std::string kBattery4 = "1\n0.62 1\n0.45 0.51 1\n0.30 0.38 0.56 1\n";
// Not positive definite: its nearest valid matrix changes row 2, column 1 by 0.160.
const std::string kRefused = "Vocabulary\tCoding\tMatrices\n1\n0.9\t1\n0.1\t0.9\t1\n";

// A valid four-test request that the cases below change in one field. The extreme-value cases cut
// its 20000 trials to 2000.
simulation::Request Battery4() {
  simulation::Request request;
  request.battery = Matrix(kBattery4);
  request.trials = 20000;
  return request;
}

// The version is set to the "@VERSION@" placeholder, so the golden files hold that text and not a
// real version. The report's lines are joined with "\n" and must equal the level-5 file followed
// by its appendix.
TEST(Calculate, TheGoldenReportComesFromTheOutcome) {
  simulation::Request request;
  request.battery = Matrix(ReadFile(std::string(TESSALINE_TEST_DATA) + "/../cli/data/k3.txt"));
  const simulation::Outcome outcome = simulation::Calculate(request);
  ASSERT_TRUE(outcome.completed());
  std::string report;
  simulation::ReportLayout layout;
  layout.programVersion = "@VERSION@";
  for (const std::string& line : simulation::ReportOf(outcome, layout)) report += line + "\n";
  const std::string golden = std::string(TESSALINE_GOLDEN_DIR) + "/";
  EXPECT_EQ(report, ReadFile(golden + "k3_level5.txt") + ReadFile(golden + "k3_level5_appendix.txt"));
}

// Each problem names its field as the front end names it: the command
// line's option or the JSON request's key.
TEST(Calculate, EveryProblemNamesItsField) {
  // Each `change` breaks one field of a valid Battery4 request, so exactly one problem is
  // expected.
  struct Case {
    const char* name;
    void (*change)(simulation::Request&);
    Field field;
    MessageCode code;
    const char* option;  // the message with Naming::Option
    const char* key;     // with Naming::Key
  };
  // Both texts of each case say the same thing, only with the field named as "--trials" or as
  // "trials", "--at-or-below" or "at_or_below".
  const Case cases[] = {
      {"trials", [](simulation::Request& r) { r.trials = 0; }, Field::Trials, MessageCode::BadValue,
       "--trials must be a whole number from 1 to 1000000000000, not '0'",
       "trials must be a whole number from 1 to 1000000000000, not '0'"},
      {"seeds",
       [](simulation::Request& r) {
         // A first seed of 0 is below its range from 1. The message quotes both seeds as given,
         // '0,3'.
         r.seeds = {0, 3};
       },
       Field::Seeds, MessageCode::BadValue,
       "--seeds must be two whole numbers, the first from 1 to 2147483562 and the second from 1 to 2147483398, "
       "not '0,3'",
       "seeds must be two whole numbers, the first from 1 to 2147483562 and the second from 1 to 2147483398, not "
       "'0,3'"},
      {"at or below alone", [](simulation::Request& r) { r.atOrBelow = true; }, Field::AtOrBelow,
       MessageCode::NeedsField, "--at-or-below needs --cutoff", "at_or_below needs cutoff"},
      {"a z cut-off above 0",
       [](simulation::Request& r) {
         // A z cut-off must lie below 0, so 1.5 is refused.
         r.cutoff = simulation::CutoffChoice{simulation::CutoffChoice::Kind::Z, 1.5, ""};
       },
       Field::Cutoff, MessageCode::BadValue, "--cutoff z:VALUE needs a z cut-off between -30 and 0, not 'z:1.5'",
       "cutoff z:VALUE needs a z cut-off between -30 and 0, not 'z:1.5'"},
      {"a rule of no score",
       [](simulation::Request& r) {
         // A rule needs at least one score, so J = 0 is refused. A Low count is shown with no
         // suffix, as '0:5'.
         r.rules.push_back({0, 5, simulation::RuleCount::Low});
       },
       Field::Rules, MessageCode::BadValue,
       "--rule needs J:P with J a whole number from 1 and P a percentile strictly between 0 and 50, optionally "
       ":deviations or :differences, not '0:5'",
       "rules needs J:P with J a whole number from 1 and P a percentile strictly between 0 and 50, optionally "
       ":deviations or :differences, not '0:5'"},
      {"a limit without the repair",
       [](simulation::Request& r) {
         // limitGiven marks the limit as given. Without repair.take this is a NeedsField problem,
         // not a bad value.
         r.repair.limit = 0.2;
         r.repair.limitGiven = true;
       },
       Field::RepairLimit, MessageCode::NeedsField, "--repair-limit needs --repair: the limit is that of the repair",
       "repair_limit needs repair: the limit is that of the repair"},
      {"an ability without correlations",
       [](simulation::Request& r) {
         // emplace() creates the ability with correlationsGiven left false, which gives the
         // NeedsField refusal.
         r.ability.emplace().value = 85;
         r.ability->scale = simulation::AbilityScale::Index;
       },
       Field::AbilityCorrelations, MessageCode::NeedsField,
       "--ability and --ability-band need --ability-correlations: how the ability measure correlates with each test",
       "ability and ability_band need ability_correlations: how the ability measure correlates with each test"},
      {"too few ability correlations",
       [](simulation::Request& r) {
         r.ability.emplace().value = 85;
         r.ability->scale = simulation::AbilityScale::Index;
         r.ability->correlationsGiven = true;
         // Two correlations where the battery has four tests.
         r.ability->correlations = {0.5, 0.5};
       },
       Field::AbilityCorrelations, MessageCode::BadValue, "expected 4 ability correlations, one per test, not 2",
       "expected 4 ability correlations, one per test, not 2"},
      {"too few scores",
       [](simulation::Request& r) {
         // Two scores where the battery has four tests.
         r.scores.emplace().scores = {"1", "2"};
       },
       Field::Scores, MessageCode::BadValue, "expected 4 scores, one per test, not 2",
       "expected 4 scores, one per test, not 2"},
      {"a test that is not there", [](simulation::Request& r) { r.tests = "1,9"; }, Field::Tests,
       MessageCode::BadTestChoice, "--tests: there is no test '9': the matrix has tests 1 to 4",
       "tests: there is no test '9': the matrix has tests 1 to 4"},
  };
  // Each case is checked twice: by Validate under both namings, then by Calculate, which must
  // refuse before anything is simulated.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simulation::Request request = Battery4();
    c.change(request);
    for (const Naming naming : {Naming::Option, Naming::Key}) {
      const std::vector<simulation::Message> problems = simulation::Validate(request, naming);
      ASSERT_EQ(problems.size(), 1u);
      EXPECT_EQ(problems[0].field, c.field);
      EXPECT_EQ(problems[0].code, c.code);
      EXPECT_EQ(problems[0].text, naming == Naming::Option ? c.option : c.key);
    }
    simulation::CalculationContext context;
    // The outcome's status and its empty levels do not depend on the naming.
    context.naming = Naming::Key;
    const simulation::Outcome outcome = simulation::Calculate(request, context);
    EXPECT_EQ(outcome.status, OutcomeStatus::Refused);
    EXPECT_TRUE(outcome.result.levels.empty()) << "nothing is simulated";
  }
}

// An ability given with correlations for Battery4's tests.
simulation::AbilityRequest& GivenAbility(simulation::Request& request) {
  // Returns a reference, so each case can set its own value, band or scale. The four correlations
  // of 0.5 are valid for Battery4, which leaves the value or band as the only thing tested.
  simulation::AbilityRequest& ability = request.ability.emplace();
  ability.correlationsGiven = true;
  ability.correlations = {0.5, 0.5, 0.5, 0.5};
  return ability;
}

// Values at the ends of their ranges and just beyond them, on every road to a
// quantile, a logarithm or the engine's plan: the request runs, or it is
// refused naming its field; nothing throws.
TEST(Calculate, ExtremeValuesRunOrAreRefusedNamingTheirField) {
  using simulation::CutoffChoice;
  using simulation::Request;
  using simulation::RuleCount;
  using Kind = CutoffChoice::Kind;
  // `field` keeps its default only in the cases that run, where it is never checked.
  struct Case {
    const char* name;
    void (*change)(Request&);
    const char* refusal;  // with Naming::Option; nothing when the request runs
    Field field = Field::Request;
  };
  const Case cases[] = {
      {"the smallest percentile",
       [](Request& r) {
         // 1e-195 is the smallest percentile allowed, which the refusal below calls a cut-off 30
         // standard deviations from the mean.
         r.cutoff = CutoffChoice{Kind::Percentile, 1e-195, ""};
       },
       nullptr},
      {"a percentile just below 50",
       [](Request& r) {
         // The largest double below 50 is accepted, because the range runs "to below 50".
         r.cutoff = CutoffChoice{Kind::Percentile, std::nextafter(50.0, 0.0), ""};
       },
       nullptr},
      {"a percentile below the smallest",
       [](Request& r) {
         // Just under 1e-195, so it is refused.
         r.cutoff = CutoffChoice{Kind::Percentile, 9.9e-196, ""};
       },
       "--cutoff must be a percentile from 1e-195 (a cut-off 30 standard deviations from the mean) to below 50, not "
       "'9.9e-196'",
       Field::Cutoff},
      {"the smallest double as a percentile",
       [](Request& r) {
         // The smallest positive double, a subnormal, must be refused rather than reach the
         // quantile.
         r.cutoff = CutoffChoice{Kind::Percentile, 5e-324, "5e-324"};
       },
       "--cutoff must be a percentile from 1e-195 (a cut-off 30 standard deviations from the mean) to below 50, not "
       "'5e-324'",
       Field::Cutoff},
      {"a z next to 0",
       [](Request& r) {
         // The smallest step below 0 is accepted. Together with the -30 case this makes the z
         // range open at both ends.
         r.cutoff = CutoffChoice{Kind::Z, -1e-300, ""};
       },
       nullptr},
      {"a z next to -30",
       [](Request& r) {
         r.cutoff = CutoffChoice{Kind::Z, std::nextafter(-30.0, 0.0), ""};
       },
       nullptr},
      {"a z of -30",
       [](Request& r) {
         // Exactly -30 is refused, while the double just above it is accepted.
         r.cutoff = CutoffChoice{Kind::Z, -30, ""};
       },
       "--cutoff z:VALUE needs a z cut-off between -30 and 0, not 'z:-30'", Field::Cutoff},
      {"the smallest two-tailed z",
       [](Request& r) {
         r.cutoff = CutoffChoice{Kind::Percentile, 9, ""};
         // The difference cut-off is a two-tailed z above 0. 1e-15 is the smallest accepted.
         r.differenceCutoff = CutoffChoice{Kind::Z, 1e-15, ""};
       },
       nullptr},
      {"a two-tailed z next to 30",
       [](Request& r) {
         r.cutoff = CutoffChoice{Kind::Z, -2, ""};
         r.differenceCutoff = CutoffChoice{Kind::Z, std::nextafter(30.0, 0.0), ""};
       },
       nullptr},
      {"a two-tailed z whose share rounds to 100 %",
       [](Request& r) {
         r.cutoff = CutoffChoice{Kind::Percentile, 9, ""};
         // 1e-17 is below the 1e-15 floor, so it is refused naming the difference cut-off.
         r.differenceCutoff = CutoffChoice{Kind::Z, 1e-17, "z:1e-17"};
       },
       "--difference-cutoff z:VALUE needs a z cut-off from 1e-15 to below 30, not 'z:1e-17'", Field::DifferenceCutoff},
      {"the smallest difference percentile beside a z",
       [](Request& r) {
         r.cutoff = CutoffChoice{Kind::Z, -2, ""};
         r.differenceCutoff = CutoffChoice{Kind::Percentile, 1e-195, ""};
         r.weaknessesOnly = true;
       },
       nullptr},
      {"a difference percentile beyond 30 standard deviations beside a z",
       [](Request& r) {
         r.cutoff = CutoffChoice{Kind::Z, -2, ""};
         // 1e-300 is far below the 1e-195 floor.
         r.differenceCutoff = CutoffChoice{Kind::Percentile, 1e-300, ""};
       },
       "--difference-cutoff must be a percentile from 1e-195 (a cut-off 30 standard deviations from the mean) to "
       "below 50, not '1e-300'",
       Field::DifferenceCutoff},
      {"a rule at the smallest percentile",
       [](Request& r) {
         r.rules.push_back({1, 1e-195, RuleCount::Deviation});
       },
       nullptr},
      {"a rule below it",
       [](Request& r) {
         r.rules.push_back({1, 5e-324, RuleCount::Deviation});
       },
       "--rule '1:5e-324:deviations' needs a percentile from 1e-195 (a cut-off 30 standard deviations from the mean) "
       "to below 50",
       Field::Rules},
      {"every score, deviation and difference",
       [](Request& r) {
         // Each J at its maximum for four tests: 4 low scores, 4 deviations and 4 × 3 / 2 = 6
         // pairwise differences.
         r.rules = {{4, 5, RuleCount::Low}, {4, 5, RuleCount::Deviation}, {6, 5, RuleCount::Difference}};
       },
       nullptr},
      {"more low scores than tests",
       [](Request& r) {
         // One more than the 4 scores.
         r.rules.push_back({5, 5, RuleCount::Low});
       },
       "--rule '5:5' cannot be met: the battery of 4 tests has 4 scores, so J must be from 1 to 4", Field::Rules},
      {"more deviations than tests",
       [](Request& r) {
         // One more than the 4 deviations.
         r.rules.push_back({5, 2.5, RuleCount::Deviation});
       },
       "--rule '5:2.5:deviations' cannot be met: the battery of 4 tests has 4 deviations, so J must be from 1 to 4",
       Field::Rules},
      {"more differences than pairs",
       [](Request& r) {
         // One more than the 6 differences.
         r.rules.push_back({7, 5, RuleCount::Difference});
       },
       "--rule '7:5:differences' cannot be met: the battery of 4 tests has 6 pairwise differences, so J must be from 1 "
       "to 6",
       Field::Rules},
      {"the ten levels and six rules: sixteen cut-offs",
       [](Request& r) {
         r.levels = simulation::LevelChoice::All;
         // Ten levels plus six different rule percentiles make 16 cut-offs, exactly the most one
         // run counts.
         for (const double p : {1.5, 3.0, 4.0, 7.0, 8.0, 11.0}) r.rules.push_back({1, p, RuleCount::Low});
       },
       nullptr},
      {"the ten levels, a criterion and six rules",
       [](Request& r) {
         r.levels = simulation::LevelChoice::All;
         r.cutoff = CutoffChoice{Kind::Percentile, 9, ""};
         // The criterion's 9 adds a seventeenth percentile: 10 + 1 + 6 = 17.
         for (const double p : {1.5, 3.0, 4.0, 7.0, 8.0, 11.0}) r.rules.push_back({1, p, RuleCount::Low});
       },
       "--rule: the ten levels, --cutoff and the rules' percentiles make 17 criteria, and one run counts at most 16; "
       "give the rules fewer different percentiles, or --level one level",
       Field::Rules},
      {"a rule at the criterion's own percentile counts once",
       [](Request& r) {
         r.levels = simulation::LevelChoice::All;
         r.cutoff = CutoffChoice{Kind::Percentile, 9, ""};
         // The rule at 9 shares the criterion's percentile, so it gives 10 + 1 + 5 = 16 and the
         // request runs.
         for (const double p : {9.0, 3.0, 4.0, 7.0, 8.0, 11.0}) r.rules.push_back({1, p, RuleCount::Low});
       },
       nullptr},
      {"an ability 10 standard deviations out", [](Request& r) { GivenAbility(r).value = -10; }, nullptr},
      {"an ability beyond", [](Request& r) { GivenAbility(r).value = -60; },
       "--ability '-60' lies more than 10 standard deviations from the mean on the z scale, which allows -10 to 10",
       Field::Ability},
      {"a band of index scores read as z", [](Request& r) { GivenAbility(r).band = std::pair(70.0, 79.0); },
       "--ability-band '70:79' lies more than 10 standard deviations from the mean on the z scale, which allows -10 "
       "to 10; as index scores (mean 100, SD 15), give --ability-scale index",
       Field::AbilityBand},
      {"a band of index scores on their scale",
       [](Request& r) {
         // The same 70 to 79 band that the z scale refuses fits on the index scale.
         simulation::AbilityRequest& a = GivenAbility(r);
         a.band = std::pair(70.0, 79.0);
         a.scale = simulation::AbilityScale::Index;
       },
       nullptr},
      {"an index score beyond",
       [](Request& r) {
         simulation::AbilityRequest& a = GivenAbility(r);
         // The index scale allows 100 ± 10 × 15, so -50 to 250, and 251 is just beyond it.
         a.value = 251;
         a.scale = simulation::AbilityScale::Index;
       },
       "--ability '251' lies more than 10 standard deviations from the mean on the index scale, which allows -50 to "
       "250",
       Field::Ability},
      {"a huge band", [](Request& r) { GivenAbility(r).band = std::pair(-1e308, 1e308); },
       "--ability-band '-1e+308:1e+308' lies more than 10 standard deviations from the mean on the z scale, which "
       "allows -10 to 10",
       Field::AbilityBand},
      {"a band narrower than a double near the mean", [](Request& r) { GivenAbility(r).band = std::pair(0.0, 1e-300); },
       nullptr},
      {"a band at the far end", [](Request& r) { GivenAbility(r).band = std::pair(-10.0, std::nextafter(-10.0, 0.0)); },
       nullptr},
      {"an ability of nothing", [](Request& r) { r.ability.emplace(); },
       "an ability needs --ability-correlations and --ability A or --ability-band LO:HI", Field::Ability},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request request = Battery4();
    // ASSERT_NO_THROW turns any exception into a failure of the case; the outcome is checked only
    // when nothing was thrown.
    request.trials = 2000;
    c.change(request);
    simulation::Outcome outcome;
    ASSERT_NO_THROW(outcome = simulation::Calculate(request));
    // A case with no refusal must complete. On failure, its first error's text is shown.
    if (!c.refusal) {
      EXPECT_TRUE(outcome.completed()) << (outcome.errors.empty() ? "" : outcome.errors[0].text);
      continue;
    }
    EXPECT_EQ(outcome.status, OutcomeStatus::Refused);
    ASSERT_EQ(outcome.errors.size(), 1u);
    EXPECT_EQ(outcome.errors[0].text, c.refusal);
    EXPECT_EQ(outcome.errors[0].field, c.field);
    // A refusal of a field must not be attributed to the battery.
    EXPECT_EQ(outcome.errors[0].subject, simulation::Subject::None) << "the field is named, not the battery";
  }
}

// The repair policy: a refused matrix comes with the nearest valid one as
// data; taken within the limit, the run uses it and warns of its changes;
// beyond the limit it is refused with the limit that would let it through.
TEST(Calculate, ARefusedMatrixIsOfferedTakenOrRefusedWithItsRepair) {
  simulation::Request request;
  request.battery = Matrix(kRefused);
  request.trials = 2000;

  // With no repair asked for, the matrix is refused. The nearest valid matrix still comes back as
  // data, with its largest change at row 2, column 1.
  const simulation::Outcome offered = simulation::Calculate(request);
  EXPECT_EQ(offered.status, OutcomeStatus::MatrixRefused);
  ASSERT_EQ(offered.errors.size(), 1u);
  EXPECT_EQ(offered.errors[0].code, MessageCode::NotPositiveDefinite);
  EXPECT_EQ(offered.errors[0].subject, simulation::Subject::Battery);
  EXPECT_NE(offered.errors[0].text.find("or give --repair to use the nearest valid correlation matrix.\n  Detail: "),
            std::string::npos);
  EXPECT_TRUE(offered.repair.found);
  EXPECT_EQ(offered.repair.change_row, 2);
  EXPECT_EQ(offered.repair.change_column, 1);

  // Taking the repair under the default limit of 0.1 is refused, because the change of 0.160 is
  // larger. The message names the limit that would let it through.
  request.repair.take = true;
  const simulation::Outcome beyond = simulation::Calculate(request);
  EXPECT_EQ(beyond.status, OutcomeStatus::MatrixRefused);
  ASSERT_EQ(beyond.errors.size(), 1u);
  EXPECT_EQ(beyond.errors[0].code, MessageCode::RepairBeyondLimit);
  EXPECT_NE(beyond.errors[0].text.find("changes row 2 (Coding), column 1 (Vocabulary) by 0.160, more than the repair "
                                       "limit of 0.1"),
            std::string::npos);
  EXPECT_NE(beyond.errors[0].text.find("give --repair-limit 0.160 (at most 2)"), std::string::npos);

  // Raising the limit to the quoted 0.160 lets the repair through.
  request.repair.limit = 0.160;
  const simulation::Outcome taken = simulation::Calculate(request);
  ASSERT_TRUE(taken.completed());
  ASSERT_TRUE(taken.repaired);
  // All three off-diagonal cells of the 3 × 3 matrix change. The run uses the repaired value,
  // while given() still shows the 0.9 that was entered.
  EXPECT_EQ(taken.repaired->changed, 3);
  EXPECT_EQ(taken.run.R(2, 1), taken.repair.R(2, 1));
  EXPECT_EQ(taken.given(2, 1), 0.9);
  // Two warnings: one that the repair was taken, and one listing the large changes, such as cell
  // (3,1) from 0.1 to 0.203.
  ASSERT_EQ(taken.warnings.size(), 2u);
  EXPECT_EQ(taken.warnings[0].code, MessageCode::RepairTaken);
  EXPECT_EQ(taken.warnings[1].code, MessageCode::RepairLargeChange);
  EXPECT_NE(taken.warnings[1].text.find("  row 3 (Matrices), column 1 (Vocabulary): 0.1 -> 0.203"), std::string::npos);
}

// A repair taken before the request (the windows offer it, the user takes
// it in the matrix window, then runs it) is counted from the
// matrix given, and the report's appendix says so; a battery that is the
// given matrix again is no repair.
TEST(Calculate, ARepairTakenBeforeTheRequestIsCountedFromTheMatrixGiven) {
  simulation::Request request;
  request.battery = Matrix(kRefused);
  request.trials = 2000;
  const simulation::Outcome offered = simulation::Calculate(request);
  ASSERT_TRUE(offered.repair.found);

  // A copy whose battery is already the repaired matrix, with repairedFrom naming the matrix
  // given. repair.take stays false, so Calculate repairs nothing itself and only compares the two.
  simulation::Request taken = request;
  taken.repairedFrom = request.battery.R;
  taken.battery.R = offered.repair.R;
  const simulation::Outcome outcome = simulation::Calculate(taken);
  ASSERT_TRUE(outcome.completed());
  EXPECT_TRUE(outcome.warnings.empty()) << "the repair was taken before, not here";
  EXPECT_EQ(outcome.run.R(2, 1), offered.repair.R(2, 1));
  ASSERT_TRUE(outcome.repaired);
  EXPECT_EQ(outcome.repaired->changed, 3);
  EXPECT_EQ(outcome.repaired->row, 2);
  EXPECT_EQ(outcome.repaired->column, 1);
  EXPECT_EQ(outcome.repaired->givenValue, 0.9);
  EXPECT_EQ(outcome.repaired->repairedValue, offered.repair.R(2, 1));
  std::string report;
  for (const std::string& line : simulation::ReportOf(outcome)) report += line + "\n";
  EXPECT_NE(report.find(" Matrix: repaired to the nearest valid correlation matrix"), std::string::npos) << report;
  EXPECT_NE(report.find("the largest by 0.160 at row 2 (Coding), column 1 (Vocabulary): 0.900 -> "), std::string::npos)
      << report;

  // repairedFrom equal to the battery itself means nothing changed, so no repair is reported.
  simulation::Request unchanged = Battery4();
  unchanged.repairedFrom = unchanged.battery.R;
  const simulation::Outcome same = simulation::Calculate(unchanged);
  ASSERT_TRUE(same.completed());
  EXPECT_FALSE(same.repaired);
}

// Scores that give no z and an ability that does not fit the battery are
// refused before a trial is run, naming the test concerned.
TEST(Calculate, ScoresAndAbilitiesThatCannotHoldAreRefusedFirst) {
  simulation::Request scores = Battery4();
  // Raw scores with the default scale give no plausible z. The refusal names test 1 and the input
  // line taken from `lines`.
  scores.scores.emplace().scores = {"38", "31", "62", "45"};
  scores.scores->lines = {1, 2, 3, 4};
  const simulation::Outcome implausible = simulation::Calculate(scores);
  ASSERT_EQ(implausible.errors.size(), 1u);
  EXPECT_EQ(implausible.errors[0].code, MessageCode::BadScore);
  EXPECT_EQ(implausible.errors[0].test, 1);
  EXPECT_EQ(implausible.errors[0].line, 1);
  EXPECT_NE(implausible.errors[0].text.find("give their scale with --scale z, T, index, scaled or percentile"),
            std::string::npos);
  // On the T scale (mean 50, SD 10) the scores are usable; 31 gives z = -1.9. One score counts as
  // low.
  scores.scores->scale = simulation::ScoreScale::T;
  const simulation::Outcome profiled = simulation::Calculate(scores);
  ASSERT_TRUE(profiled.completed());
  ASSERT_EQ(profiled.profiles.size(), 1u);
  EXPECT_EQ(profiled.profiles[0].counts.low, 1);

  simulation::Request ability = Battery4();
  // With 0.95 to both tests 1 and 2, a valid matrix needs their correlation to be at least 0.95² -
  // (1 - 0.95²) = 0.805. The battery gives 0.62, so the ability is refused before any trial.
  ability.ability.emplace().value = -1;
  ability.ability->correlationsGiven = true;
  ability.ability->correlations = {0.95, 0.95, 0.95, 0.2};
  const simulation::Outcome misfit = simulation::Calculate(ability);
  EXPECT_EQ(misfit.status, OutcomeStatus::Refused);
  ASSERT_EQ(misfit.errors.size(), 1u);
  EXPECT_EQ(misfit.errors[0].code, MessageCode::AbilityDoesNotFit);
  EXPECT_TRUE(misfit.result.levels.empty());
}

// The criterion's grammar, read once for every front end.
TEST(Calculate, TheCriteriaAreReadByOneGrammar) {
  simulation::CutoffChoice cutoff;
  // The named preset "low-average" reads as the percentile 25.
  EXPECT_EQ(simulation::ReadCutoff("low-average", Naming::Key, cutoff), "");
  EXPECT_EQ(cutoff.kind, simulation::CutoffChoice::Kind::Preset);
  EXPECT_EQ(cutoff.value, 25);
  EXPECT_EQ(simulation::ReadCutoff("z:-1.5", Naming::Key, cutoff), "");
  EXPECT_EQ(cutoff.kind, simulation::CutoffChoice::Kind::Z);
  // The bound is strict, so 50 is refused. An empty result means the text was read.
  EXPECT_EQ(simulation::ReadCutoff("50", Naming::Key, cutoff),
            "cutoff must be a percentile strictly between 0 and 50, z:VALUE (below 0), exceptionally-low, "
            "below-average or low-average, not '50'");
  simulation::Rule rule;
  // J:P:count, here at least 3 differences at the 9th percentile.
  EXPECT_EQ(simulation::ReadRule("3:9:differences", Naming::Option, rule), "");
  EXPECT_EQ(rule.atLeast, 3);
  EXPECT_EQ(rule.count, simulation::RuleCount::Difference);
  std::vector<double> r;
  // Commas, spaces, semicolons and newlines all separate, and a leading dot is accepted.
  EXPECT_EQ(simulation::ReadAbilityCorrelations(".5, .4;.3\n.2", 4, r), "");
  EXPECT_EQ(r, (std::vector<double>{0.5, 0.4, 0.3, 0.2}));
  // A correlation of 1 is refused because the range is strict. The test is numbered from 1.
  EXPECT_EQ(simulation::ReadAbilityCorrelations(".5,1,.3,.2", 4, r),
            "the ability correlation of test 2 must be a number strictly between -1 and 1, not '1'");

  // A percentile and a z of the same tail give the same criterion.
  simulation::Request percentile = Battery4();
  percentile.cutoff = simulation::CutoffChoice{simulation::CutoffChoice::Kind::Percentile, 9, ""};
  // A percentile of 9 in a request must give the same cut-offs as CriterionForPercentile(9).
  const simulation::Criterion criterion = simulation::CriterionOf(percentile);
  EXPECT_EQ(criterion.cutoffs, simulation::CriterionForPercentile(9).cutoffs);
}

}  // namespace
