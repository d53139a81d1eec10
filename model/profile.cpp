/*
 * Turns one person's typed scores into z values and counts them against a completed run's battery
 * and criterion. ScoreToZ reads each text, computing z exactly from the decimal digits where it
 * can, and reports a fault otherwise. EvaluateProfile stops at the first fault, or fills a
 * Profile's inputs and hands it to CountProfile. CountProfile prepares the battery from the run's
 * matrix and passes CountAbnormal a recorder that writes the mean, verdicts and pairs into the
 * Profile. It then looks up the three counts in the run's base-rate tables. ProfileUnder recounts
 * the same scores and z under another record.
 */
#include "model/profile.h"

#include <cmath>
#include <stdexcept>

#include "model/criteria.h"
#include "model/prepare.h"
#include "numerics/distrib.h"
#include "numerics/format.h"
#include "numerics/number_text.h"
#include "text/text.h"

namespace simulation {
namespace {

using numerics::extended;
using numerics::format_fixed;
using numerics::format_int;

// Rows follow the enum's order, because scale_facts indexes this array by the enum value.
// Percentile ranks carry mean and sd 0, which ScoreToZ never uses, since it takes its own path for
// them.
constexpr std::array<ScaleFacts, scaleCount> kScales{{
    {ScoreScale::Z, "z", "z scores", 0, 1},
    {ScoreScale::T, "T", "T scores (mean 50, SD 10)", 50, 10},
    {ScoreScale::Index, "index", "index scores (mean 100, SD 15)", 100, 15},
    {ScoreScale::Scaled, "scaled", "scaled scores (mean 10, SD 3)", 10, 3},
    {ScoreScale::Percentile, "percentile", "percentile ranks", 0, 0},
}};

// 10^exponent as a 128-bit integer; the exponent is a decimal's number of places.
constexpr numerics::int128 powerOfTen(int exponent) {
  numerics::int128 power = 1;
  for (int i = 0; i < exponent; ++i) power *= 10;
  return power;
}

std::string Trimmed(std::string_view text) { return std::string(text::Trim(text)); }

}  // namespace

const ScaleFacts& scale_facts(ScoreScale scale) { return kScales[static_cast<std::size_t>(scale)]; }

// An exact, case-sensitive match against each row's option; an unknown name gives nullopt.
std::optional<ScoreScale> ScaleFromOption(std::string_view option) {
  for (const ScaleFacts& facts : kScales)
    if (facts.option == option) return facts.scale;
  return std::nullopt;
}

ScoreScale ScaleOf(const ProfileInput& input, int i) {
  // The conversion to size_t makes i = 0 wrap to a huge index. That case, an i beyond the list,
  // and an entry without a value all fall back to input.scale.
  const auto n = static_cast<std::size_t>(i - 1);
  return n < input.scales.size() && input.scales[n] ? *input.scales[n] : input.scale;
}

ScoreReading ScoreToZ(std::string_view text, ScoreScale scale) {
  ScoreReading reading;
  ScoreNumber number;
  // Each read failure maps to its own fault and returns at once, with z left at 0.
  switch (ReadScoreNumber(text, number)) {
    case numerics::tDecimal_read::ok:
      break;
    case numerics::tDecimal_read::empty:
      reading.fault = ScoreFault::Missing;
      return reading;
    case numerics::tDecimal_read::not_a_number:
      reading.fault = ScoreFault::NotANumber;
      return reading;
    case numerics::tDecimal_read::too_many_digits:
      reading.fault = ScoreFault::TooManyDigits;
      return reading;
  }
  const numerics::tDecimal& decimal = number.decimal;
  // At most 10^18 for the digits and 10^35 for the unit: every term below is
  // inside the quotient's range.
  const numerics::int128 unit = powerOfTen(decimal.scale);
  const numerics::int128 scaled = decimal.negative ? -numerics::int128{decimal.digits} : decimal.digits;
  const ScaleFacts& facts = scale_facts(scale);
  if (scale != ScoreScale::Percentile) {
    // The exact path works out (digits - mean * 10^s) / (sd * 10^s). For T 33.55 that is (3355 -
    // 5000) / 1000 = -1.645; for index 75.325 it is -24675 / 15000, also -1.645.
    reading.z = number.exact ? numerics::nearest_double_of_ratio(scaled - facts.mean * unit, facts.sd * unit)
                             : (number.nearest - facts.mean) / facts.sd;
    // The negated test also refuses NaN and infinities.
    if (!(std::fabs(reading.z) <= maxPlausibleZ)) reading.fault = ScoreFault::Implausible;
    return reading;
  }
  const double rank = number.exact ? numerics::nearest_double_of_ratio(scaled, unit) : number.nearest;
  // The negated test also refuses NaN; 0 and 100 themselves are outside.
  if (!(rank > 0 && rank < 100)) {
    reading.fault = ScoreFault::PercentileOutside;
    return reading;
  }
  extended z = 0;
  try {
    z = numerics::tNormal_distribution(0, 1).quantile(static_cast<extended>(rank) / 100);
  } catch (const numerics::EArgumentError&) {
    z = numerics::unbounded;
  }
  // Within 5e-12 of 0 or 1 the quantile gives the end of the support.
  if (!(numerics::fabs_x(z) < numerics::unbounded)) {
    reading.fault = ScoreFault::PercentileTooClose;
    return reading;
  }
  reading.z = static_cast<double>(z);
  return reading;
}

std::string DescribeScoreFault(ScoreFault fault, std::string_view text, ScoreScale scale) {
  // The trimmed text is quoted once, up front; the Missing message does not use it.
  const std::string quoted = text::QuoteText(Trimmed(text));
  switch (fault) {
    case ScoreFault::None:
      return {};
    case ScoreFault::Missing:
      return "the score is missing";
    case ScoreFault::NotANumber:
      return quoted + " is not a number" +
             (scale == ScoreScale::Percentile ? " (a percentile rank such as 2.5)" : " (such as -1.25 or 85)");
    case ScoreFault::TooManyDigits:
      return quoted + " has too many digits (at most " + format_int(numerics::max_significant_digits) + ", and " +
             format_int(numerics::max_decimals) + " after the decimal separator)";
    case ScoreFault::PercentileOutside:
      return quoted + " is not a percentile rank strictly between 0 and 100 (0 and 100 have no z score)";
    case ScoreFault::PercentileTooClose:
      return quoted + " is too close to 0 or 100: the normal distribution gives it no z score";
    case ScoreFault::Implausible: {
      // The fault carries no z, so the text is read again on the same scale to show the value that
      // was refused.
      const double z = ScoreToZ(text, scale).z;
      return quoted + " is implausible as one of the " + std::string(scale_facts(scale).caption) + ": it gives z = " +
             (std::isfinite(z) ? numerics::format_general(z, 0, 6) : std::string(z < 0 ? "-infinity" : "infinity")) +
             ", beyond " + format_int(static_cast<long long>(maxPlausibleZ)) +
             " either way; the scores may be on another scale";
    }
  }
  // Reached only for a value outside the enumerators.
  return {};
}

std::string DefaultTestName(int i) { return "Test " + format_int(i); }

std::string TestName(const RunRecord& run, const ProfileInput& input, int i) {
  const auto n = static_cast<std::size_t>(i - 1);
  std::string name = n < input.names.size() ? Trimmed(input.names[n]) : std::string();
  // The run's names are used only when the run holds exactly k of them; otherwise they are
  // ignored.
  if (name.empty() && static_cast<int>(run.names.size()) == run.k && n < run.names.size()) name = Trimmed(run.names[n]);
  return name.empty() ? DefaultTestName(i) : name;
}

namespace {

// Counts the person of `result` (its z filled) under the record's criterion
// and takes the base rates of the counts from the record.
void CountProfile(const RunRecord& run, Profile& result) {
  const int k = result.k;
  result.level = run.level;
  result.criterion = run.criterion;
  // The scores, held as the engine holds a simulated individual's.
  numerics::tVector x;
  // Copied into the engine's vector type, so CountAbnormal receives the scores in the same form as
  // a simulated individual's.
  for (int i = 1; i <= k; ++i) x[i] = result.z[i];
  struct Recorder {
    Profile& p;
    void mean(double value) { p.mean = value; }
    void score(int i, bool low) { p.low[static_cast<std::size_t>(i)] = low; }
    void deviation(int i, extended value, bool abnormal) {
      p.deviation[static_cast<std::size_t>(i)] = value;
      p.deviationAbnormal[static_cast<std::size_t>(i)] = abnormal;
    }
    void difference(int i, int j, double value, bool abnormal) { p.pairs.push_back({i, j, value, abnormal}); }
  };
  // A record's own criterion takes precedence over its level.
  const Cutoffs cutoffs = run.criterion ? run.criterion->cutoffs : LevelCutoffsOf(run.level);
  // Worked out afresh from the run's matrix on every call; any exception from PrepareBattery
  // passes through.
  const PreparedBattery battery = PrepareBattery(k, run.R);
  result.counts = CountAbnormal(k, x, battery.deviationSD, battery.differenceSD, cutoffs, Recorder{result});

  // The rate tables are indexed by the count itself. A count of 0 keeps the default of 100.
  if (result.counts.low > 0) result.lowPercent = run.rates.lowScorePercent[static_cast<std::size_t>(result.counts.low)];
  if (result.counts.deviation > 0)
    result.deviationPercent = run.rates.deviationPercent[static_cast<std::size_t>(result.counts.deviation)];
  if (result.counts.difference > 0)
    result.differencePercent = run.rates.differencePercent[static_cast<std::size_t>(result.counts.difference)];
}

}  // namespace

bool EvaluateProfile(const RunRecord& run, const ProfileInput& input, Profile& profile, ProfileError& error) {
  const int k = run.k;
  // All three size checks run before any score is read.
  if (static_cast<int>(input.scores.size()) != k)
    throw std::invalid_argument("a profile needs one score for each of the battery's tests");
  if (!input.names.empty() && static_cast<int>(input.names.size()) != k)
    throw std::invalid_argument("a profile's names must be one for each of the battery's tests");
  if (!input.scales.empty() && static_cast<int>(input.scales.size()) != k)
    throw std::invalid_argument("a profile's scales must be one for each of the battery's tests");

  Profile result;
  result.k = k;
  result.scale = input.scale;
  for (int i = 1; i <= k; ++i) {
    const std::string& text = input.scores[static_cast<std::size_t>(i - 1)];
    const ScoreScale scale = ScaleOf(input, i);
    const ScoreReading reading = ScoreToZ(text, scale);
    // Stops at the first faulty score in test order. `profile` is left as it was, since it is only
    // assigned after counting.
    if (reading.fault != ScoreFault::None) {
      error = {i, reading.fault, Trimmed(text)};
      return false;
    }
    result.z[i] = reading.z;
    result.scales.push_back(scale);
    result.scores.push_back(Trimmed(text));
    result.names.push_back(TestName(run, input, i));
  }

  CountProfile(run, result);
  // Moving the result into `profile` in one assignment means the caller never sees a half-filled
  // Profile.
  profile = std::move(result);
  return true;
}

Profile ProfileUnder(const Profile& profile, const RunRecord& run) {
  if (run.k != profile.k) throw std::invalid_argument("a profile is counted again only on its own battery");
  // A fresh Profile, so pairs starts empty; CountProfile appends to it. Only the inputs are
  // copied, and everything counted comes from `run`.
  Profile result;
  result.k = profile.k;
  result.scale = profile.scale;
  result.scales = profile.scales;
  result.names = profile.names;
  result.scores = profile.scores;
  result.z = profile.z;
  CountProfile(run, result);
  return result;
}

}  // namespace simulation
