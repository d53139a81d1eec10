#pragma once
// The profile of one person on the battery of a completed run: which of
// their k scores are abnormally low, which deviate abnormally from their own
// mean, which pairs of scores differ abnormally, the three counts, and from
// the run's base rates how common each count, or more, is in the population.
//
//   score texts + scale --ScoreToZ--> z (doubles)
//   z + the run's battery and level --CountAbnormal--> values, verdicts, counts
//   counts + the run's rates --> the percentages the report's lines give
//   Profile --ProfileReportLines (outputs/profile_report.h)--> the report section
//
// A profile is counted by CountAbnormal (simulation/trial.h), the routine
// that counts every simulated individual in both engines, with the standard
// deviations of PrepareBattery: a simulated individual's scores given as a
// profile are counted exactly as the engines counted them.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/battery.h"
#include "model/score_number.h"
#include "model/trial.h"

namespace simulation {

// The scales scores are given on. Every scale but percentile ranks is
// z = (score - mean) / sd; a percentile rank p (0 < p < 100) is the normal
// quantile of p / 100.
enum class ScoreScale { Z, T, Index, Scaled, Percentile };
inline constexpr int scaleCount = 5;

struct ScaleFacts {
  ScoreScale scale;
  std::string_view option;   // the command line's name: z, T, index, scaled, percentile
  std::string_view caption;  // for people: "T scores (mean 50, SD 10)"
  int mean;                  // 0 for percentile ranks
  int sd;                    // 0 for percentile ranks
};

const ScaleFacts& scale_facts(ScoreScale scale);
// The scale whose option name is `option`, exactly as spelled above.
std::optional<ScoreScale> ScaleFromOption(std::string_view option);

enum class ScoreFault {
  None,
  Missing,             // nothing but blanks
  NotANumber,          // not a decimal number
  TooManyDigits,       // beyond numerics::max_significant_digits or max_decimals
  PercentileOutside,   // a percentile rank of 0 or 100, or outside them
  PercentileTooClose,  // so close to 0 or 100 that the quantile gives no z
  Implausible,         // a z beyond maxPlausibleZ either way: a score on another scale
};

// The largest |z| a score may give. A z of 38 is a T score read as z, not a
// person: beyond this bound a score is refused rather than misread.
inline constexpr double maxPlausibleZ = 10;

struct ScoreReading {
  ScoreFault fault = ScoreFault::None;
  double z = 0;
};

// The z of one score as typed. On the scales with a mean and an SD, z is the
// double nearest to (score - mean) / sd worked out exactly from the decimal
// typed: the same score expressed on two scales gives the same z (T 33.55,
// index 75.325, z -1.645). A percentile rank p is read as the nearest double
// and z is numerics::tNormal_distribution(0, 1).quantile(p / 100), rounded to
// a double. A z beyond maxPlausibleZ either way is refused as Implausible.
ScoreReading ScoreToZ(std::string_view text, ScoreScale scale);

// What is wrong with `text` on `scale`, for a message that names the field
// in front of it: "the score is missing", "'7a' is not a number".
std::string DescribeScoreFault(ScoreFault fault, std::string_view text, ScoreScale scale);

struct ProfileInput {
  ScoreScale scale = ScoreScale::Z;  // the scale of every score that names none of its own
  std::vector<std::string> scores;   // the k scores as typed
  // The k tests' names; empty (or an empty name) falls back to the run's
  // names, then to "Test 1".."Test k".
  std::vector<std::string> names;
  // Each test's own scale ("Digit Span  8  scaled"); empty, or an entry
  // without a value, for `scale`.
  std::vector<std::optional<ScoreScale>> scales;
};

// The scale of test i's score (1..k): its own, else the input's.
ScoreScale ScaleOf(const ProfileInput& input, int i);

// The name a test without one goes by: "Test 3".
std::string DefaultTestName(int i);

// The name of test i (1..k) in a profile of `input` on `run`: the input's
// name, else the run's, else DefaultTestName(i).
std::string TestName(const RunRecord& run, const ProfileInput& input, int i);

struct ProfileError {
  int test = 0;  // 1..k
  ScoreFault fault = ScoreFault::None;
  std::string text;  // the score as typed
};

struct ProfilePair {
  int i = 0, j = 0;  // i < j
  double value = 0;  // (z_i - z_j) / sqrt(2 - 2 r_ij), as compared
  bool abnormal = false;
};

struct Profile {
  int k = 0;
  int level = defaultLevel;
  std::optional<Criterion> criterion;  // the record's criterion, when it is not the level
  ScoreScale scale = ScoreScale::Z;    // the scale of the scores that name none
  std::vector<ScoreScale> scales;      // k scales, each score's
  std::vector<std::string> names;      // k names, none empty
  std::vector<std::string> scores;     // k scores as typed, blanks around them removed
  // From 1, like the tests; entry 0 unused.
  std::array<double, numerics::max_tests + 1> z{};
  std::array<bool, numerics::max_tests + 1> low{};
  std::array<numerics::extended, numerics::max_tests + 1> deviation{};  // (z - mean) / sd_i, as compared
  std::array<bool, numerics::max_tests + 1> deviationAbnormal{};
  double mean = 0;                 // the mean z, as the engine works it out
  std::vector<ProfilePair> pairs;  // all k(k-1)/2, in the order (1,2), (1,3), ..., (k-1,k)
  TrialCounts counts;
  // The base rate of each count or more (percent), from the run; 100 for a
  // count of 0, which every individual reaches.
  numerics::extended lowPercent = 100;
  numerics::extended deviationPercent = 100;
  double differencePercent = 100;
};

// The profile of the scores in `input` on the battery and level of `run`.
// Returns false at the first score that gives no z, with `error` telling
// which and why; `profile` is then unspecified. Throws std::invalid_argument
// when `input` does not hold run.k scores, or k names when it holds names,
// or k scales when it holds scales.
bool EvaluateProfile(const RunRecord& run, const ProfileInput& input, Profile& profile, ProfileError& error);

// The same person (the scores and z of `profile`) counted under the
// criterion and rates of another record of the same battery, such as the
// user's own criterion beside the level. Throws std::invalid_argument when
// the record's battery is of another size.
Profile ProfileUnder(const Profile& profile, const RunRecord& run);

}  // namespace simulation
