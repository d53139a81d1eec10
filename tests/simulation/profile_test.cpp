// The profile of one person: scores on every scale to z, the verdicts on the
// thresholds (strict), a 20-test profile against a plain recount, and the
// section that quotes the report's own lines.
#include "model/profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "engine/run.h"
#include "formats/scores_text.h"
#include "model/criteria.h"
#include "outputs/profile_report.h"
#include "outputs/report.h"

namespace {

using simulation::CorrelationMatrix;
using simulation::EvaluateProfile;
using simulation::Profile;
using simulation::ProfileError;
using simulation::ProfileInput;
using simulation::RunRecord;
using simulation::ScoreFault;
using simulation::ScoreScale;
using simulation::ScoreToZ;

// A battery of k tests with every correlation r (r = 0.5 makes every
// standard deviation of a k = 2 battery exact: deviations 0.5, difference 1).
RunRecord Battery(int k, double r, int level) {
  // Every correlation is r and the diagonal 1, so any r in (-1/(k-1), 1) gives a positive definite
  // battery; with k = 2 and r = 0.5 the deviation SD is sqrt(1 - 2*0.75 + 0.75) = 0.5 and the
  // difference SD sqrt(2 - 2*0.5) = 1.
  RunRecord run;
  run.k = k;
  run.level = level;
  for (int i = 1; i <= k; ++i)
    for (int j = 1; j <= k; ++j) run.R(i, j) = i == j ? 1.0 : r;
  // Distinct rates, so that a quoted line shows which j it is.
  for (int j = 1; j <= k; ++j) {
    // Rates fall with j, so a quoted line shows which count it was read at: with k = 3, "3 or more
    // low scores" reads 50/3 = 16.6667%, as ACountOfNoneSaysSo expects.
    run.rates.lowScorePercent[j] = numerics::extended(50) / j;
    run.rates.deviationPercent[j] = numerics::extended(40) / j;
  }
  // One difference rate for each of the pairCount(k) pairs, indexed from 1 like the other rates;
  // index 0 is never set here.
  for (int j = 1; j <= simulation::pairCount(k); ++j) run.rates.differencePercent[j] = 30.0 / j;
  return run;
}

// A refused score fails the calling test without stopping it. The message names the 1-based test
// and the fault text, and the profile is returned anyway so later checks still report.
Profile Evaluate(const RunRecord& run, ScoreScale scale, std::vector<std::string> scores) {
  ProfileInput input;
  input.scale = scale;
  input.scores = std::move(scores);
  Profile profile;
  ProfileError error;
  EXPECT_TRUE(EvaluateProfile(run, input, profile, error))
      << "test " << error.test << ": " << simulation::DescribeScoreFault(error.fault, error.text, scale);
  return profile;
}

// std::to_chars with no format writes the shortest text that reads back as the same double, so a
// Z-scale score made from a cut-off gives exactly that cut-off's z again.
std::string Text(double value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

// ---------------------------------------------------------------- scales

TEST(ProfileScales, TheSameScoreOnEveryScaleGivesTheSameZ) {
  // One z written on each scale: T = 50 + 10z, Index = 100 + 15z, Scaled = 10 + 3z; z = -1 gives T
  // 40, Index 85, Scaled 7.
  struct Case {
    const char* name;
    double z;
    const char* zText;
    const char* t;  // null where no T score of 15 digits is exactly that z
    const char* index;
    const char* scaled;
  };
  const Case cases[] = {
      {"one SD below", -1.0, "-1", "40", "85", "7"},
      {"at the level-5 cut-off", -1.644854, "-1.644854", "33.55146", "75.32719", "5.065438"},
      {"two thirds above", 2.0 / 3, "0.6666666666666666", nullptr, "110", "12"},
      {"with a decimal comma", -1.5, "-1,5", "35,0", "77,5", "5,5"},
      {"the mean", 0.0, "0", "50", "100", "10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Exact equality: T 33.55146 must give the very double that "-1.644854" gives, which plain
    // double arithmetic (33.55146 - 50) / 10 need not produce.
    EXPECT_EQ(ScoreToZ(c.zText, ScoreScale::Z).z, c.z);
    EXPECT_EQ(ScoreToZ(c.index, ScoreScale::Index).z, c.z);
    EXPECT_EQ(ScoreToZ(c.scaled, ScoreScale::Scaled).z, c.z);
    if (c.t) {
      EXPECT_EQ(ScoreToZ(c.t, ScoreScale::T).z, c.z);
    }
  }
}

// Percentile 50 must map to exactly 0, and 5 and 95 to z scores that are exact negatives of each
// other; the other ranks are checked to 1e-9 against known normal quantiles.
TEST(ProfileScales, PercentileRanksGoThroughTheNormalQuantile) {
  EXPECT_EQ(ScoreToZ("50", ScoreScale::Percentile).z, 0.0);
  EXPECT_NEAR(ScoreToZ("15.865525393145705", ScoreScale::Percentile).z, -1.0, 1e-9);
  EXPECT_NEAR(ScoreToZ("5", ScoreScale::Percentile).z, -1.6448536269514722, 1e-9);
  EXPECT_NEAR(ScoreToZ("97,5", ScoreScale::Percentile).z, 1.959963984540054, 1e-9);
  EXPECT_EQ(ScoreToZ("5", ScoreScale::Percentile).z, -ScoreToZ("95", ScoreScale::Percentile).z);
}

// Exponents are read as in a matrix text, each with its exact decimal value
// where it has one; the bound of 10 either way is inclusive.
TEST(ProfileScales, ExponentsAndTheBoundOfAPlausibleZ) {
  // Index 1e2 is the mean, so z 0; T 150 gives (150 - 50) / 10 = 10 and Scaled -20 gives (-20 -
  // 10) / 3 = -10, both accepted because the bound of 10 is inclusive.
  const struct {
    const char* text;
    ScoreScale scale;
    double z;
  } cases[] = {
      {"1e1", ScoreScale::Z, 10},          {"-1E1", ScoreScale::Z, -10},
      {"1e2", ScoreScale::Index, 0},       {"3.355e1", ScoreScale::T, ScoreToZ("33.55", ScoreScale::T).z},
      {"-1645e-3", ScoreScale::Z, -1.645}, {"7,5e+0", ScoreScale::Scaled, ScoreToZ("7.5", ScoreScale::Scaled).z},
      {"1e-40", ScoreScale::Z, 1e-40},     {"5e-1", ScoreScale::Percentile, ScoreToZ("0.5", ScoreScale::Percentile).z},
      {"150", ScoreScale::T, 10},          {"-20", ScoreScale::Scaled, -10},
  };
  // Each text must read with no fault and give exactly the z of its plain decimal spelling.
  for (const auto& c : cases) {
    const simulation::ScoreReading reading = ScoreToZ(c.text, c.scale);
    EXPECT_EQ(reading.fault, ScoreFault::None) << c.text;
    EXPECT_EQ(reading.z, c.z) << c.text;
  }
  // T 33.55 is exactly z -1.645, the decimal typed, not the double nearest 33.55.
  EXPECT_EQ(ScoreToZ("3355e-2", ScoreScale::T).z, ScoreToZ("-1.645", ScoreScale::Z).z);
}

// Each fault is checked twice: the fault ScoreToZ returns, then the full message
// DescribeScoreFault builds from that fault, the text as typed and the scale.
TEST(ProfileScales, ScoresThatGiveNoZ) {
  struct Case {
    const char* text;
    ScoreScale scale;
    ScoreFault fault;
    const char* message;
  };
  const Case cases[] = {
      {"", ScoreScale::T, ScoreFault::Missing, "the score is missing"},
      {"   ", ScoreScale::Z, ScoreFault::Missing, "the score is missing"},
      {"45a", ScoreScale::T, ScoreFault::NotANumber, "'45a' is not a number (such as -1.25 or 85)"},
      {"n/a", ScoreScale::Percentile, ScoreFault::NotANumber, "'n/a' is not a number (a percentile rank such as 2.5)"},
      {"1e", ScoreScale::Index, ScoreFault::NotANumber, "'1e' is not a number (such as -1.25 or 85)"},
      {"1 e2", ScoreScale::Index, ScoreFault::NotANumber, "'1 e2' is not a number (such as -1.25 or 85)"},
      {"1e2.5", ScoreScale::Z, ScoreFault::NotANumber, "'1e2.5' is not a number (such as -1.25 or 85)"},
      {"NaN", ScoreScale::Z, ScoreFault::NotANumber, "'NaN' is not a number (such as -1.25 or 85)"},
      {"inf", ScoreScale::T, ScoreFault::NotANumber, "'inf' is not a number (such as -1.25 or 85)"},
      // A T score read as z, and values no scale gives a person.
      {"38", ScoreScale::Z, ScoreFault::Implausible,
       "'38' is implausible as one of the z scores: it gives z = 38, beyond 10 either way; the scores may be on "
       "another "
       "scale"},
      {"-10.5", ScoreScale::Z, ScoreFault::Implausible,
       "'-10.5' is implausible as one of the z scores: it gives z = -10.5, beyond 10 either way; the scores may be on "
       "another scale"},
      {"99999999999999999", ScoreScale::Z, ScoreFault::Implausible,
       "'99999999999999999' is implausible as one of the z scores: it gives z = 1e+17, beyond 10 either way; the "
       "scores may be on another scale"},
      {"151", ScoreScale::T, ScoreFault::Implausible,
       "'151' is implausible as one of the T scores (mean 50, SD 10): it gives z = 10.1, beyond 10 either way; the "
       "scores may be on another scale"},
      {"1e400", ScoreScale::Scaled, ScoreFault::Implausible,
       "'1e400' is implausible as one of the scaled scores (mean 10, SD 3): it gives z = infinity, beyond 10 either "
       "way; the scores may be on another scale"},
      {"1234567890.12345678", ScoreScale::Z, ScoreFault::TooManyDigits,
       "'1234567890.12345678' has too many digits (at most 17, and 20 after the decimal separator)"},
      {"0", ScoreScale::Percentile, ScoreFault::PercentileOutside,
       "'0' is not a percentile rank strictly between 0 and 100 (0 and 100 have no z score)"},
      {"100", ScoreScale::Percentile, ScoreFault::PercentileOutside,
       "'100' is not a percentile rank strictly between 0 and 100 (0 and 100 have no z score)"},
      {"-3", ScoreScale::Percentile, ScoreFault::PercentileOutside,
       "'-3' is not a percentile rank strictly between 0 and 100 (0 and 100 have no z score)"},
      {"100.5", ScoreScale::Percentile, ScoreFault::PercentileOutside,
       "'100.5' is not a percentile rank strictly between 0 and 100 (0 and 100 have no z score)"},
      {"0.0000000001", ScoreScale::Percentile, ScoreFault::PercentileTooClose,
       "'0.0000000001' is too close to 0 or 100: the normal distribution gives it no z score"},
      {"99.9999999999", ScoreScale::Percentile, ScoreFault::PercentileTooClose,
       "'99.9999999999' is too close to 0 or 100: the normal distribution gives it no z score"},
  };
  // Quoting the text in the trace makes the empty and blank cases visible when they fail.
  for (const Case& c : cases) {
    EXPECT_EQ(ScoreToZ(c.text, c.scale).fault, c.fault) << '"' << c.text << '"';
    EXPECT_EQ(simulation::DescribeScoreFault(c.fault, c.text, c.scale), c.message);
  }
}

// ---------------------------------------------------------------- verdicts

TEST(ProfileVerdicts, NothingAbnormal) {
  // T 48, 52 and 50 are z -0.2, 0.2 and 0, far from every level-5 cut-off. With all three counts
  // at zero every percentage reads 100, and the 3 tests give 3 pairs.
  const RunRecord run = Battery(3, 0.5, 5);
  const Profile p = Evaluate(run, ScoreScale::T, {"48", "52", "50"});
  EXPECT_EQ(p.counts.low, 0);
  EXPECT_EQ(p.counts.deviation, 0);
  EXPECT_EQ(p.counts.difference, 0);
  EXPECT_EQ(p.lowPercent, 100);
  EXPECT_EQ(p.deviationPercent, 100);
  EXPECT_EQ(p.differencePercent, 100);
  ASSERT_EQ(p.pairs.size(), 3u);
  // With no names given, each test is named by its 1-based number, and the scores are kept as
  // typed.
  EXPECT_EQ(p.names, (std::vector<std::string>{"Test 1", "Test 2", "Test 3"}));
  EXPECT_EQ(p.scores, (std::vector<std::string>{"48", "52", "50"}));
}

// Checked at every level, because each has its own low and two-tailed cut-offs.
TEST(ProfileVerdicts, AValueExactlyOnItsCutOffIsNotAbnormal) {
  // k = 2, r = 0.5: deviation i = (z_i - mean) / 0.5 and difference = z_1 - z_2,
  // both exact, so z = (c/2, -c/2) puts both deviations and the difference
  // exactly on the two-tailed cut-off c.
  for (int level = 0; level < simulation::levelCount; ++level) {
    SCOPED_TRACE(level);
    const auto& cutoffs = simulation::abnormality_level(level);
    const RunRecord run = Battery(2, 0.5, level);
    const double c = cutoffs.twoTailedCutoff;

    // z_1 exactly on the low cut-off is not below it, so nothing counts as low; z_2 = -lowCutoff
    // is positive.
    Profile on = Evaluate(run, ScoreScale::Z, {Text(cutoffs.lowCutoff), Text(-cutoffs.lowCutoff)});
    EXPECT_EQ(on.counts.low, 0);
    // Mean 0, so deviation_1 = (c/2) / 0.5 = c and the difference = (c/2 - (-c/2)) / 1 = c. Both
    // are exact doubles, so the strict test ">" decides, not rounding.
    on = Evaluate(run, ScoreScale::Z, {Text(c / 2), Text(-c / 2)});
    EXPECT_EQ(on.deviation[1], c);
    EXPECT_EQ(on.pairs.at(0).value, c);
    EXPECT_EQ(on.counts.deviation, 0);
    EXPECT_EQ(on.counts.difference, 0);

    // z_1 one double below the low cut-off turns low; z_2, just above c, is positive and cannot be
    // low.
    const Profile beyond =
        Evaluate(run, ScoreScale::Z, {Text(std::nextafter(cutoffs.lowCutoff, -10.0)), Text(std::nextafter(c, 10.0))});
    EXPECT_EQ(beyond.counts.low, 1);
    EXPECT_TRUE(beyond.low[1]);
    EXPECT_FALSE(beyond.low[2]);
    // One step beyond on each side: z_1 - z_2 = c plus one step of c, which
    // the rounding to a double keeps (half a step would round back to c).
    const Profile apart =
        Evaluate(run, ScoreScale::Z, {Text(std::nextafter(c / 2, 10.0)), Text(std::nextafter(-c / 2, -10.0))});
    // Both deviations now lie past c, and the single pair's difference with them.
    EXPECT_EQ(apart.counts.deviation, 2);
    EXPECT_EQ(apart.counts.difference, 1);
    EXPECT_TRUE(apart.pairs.at(0).abnormal);
  }
}

// The same person under the user's own criterion: a criterion with a
// level's cut-offs gives the level's verdicts; "at or below" takes a score on
// the cut-off; relative weaknesses count only deviations below the mean; the
// base rates come from the criterion's record; the section says which
// criterion it counts under.
TEST(ProfileVerdicts, UnderTheUsersOwnCriterion) {
  // z_1 sits on the level-5 low cut-off and z_2 = -1, so under the level's strict rule there is no
  // low score.
  const RunRecord level = Battery(2, 0.5, 5);
  const auto& five = simulation::abnormality_level(5);
  const Profile person = Evaluate(level, ScoreScale::Z, {Text(five.lowCutoff), Text(-1.0)});
  ASSERT_EQ(person.counts.low, 0);  // on the cut-off is not below it
  // A criterion built from level 5's own cut-offs must give the same counts when ProfileUnder
  // recounts the profile under the record's criterion.
  RunRecord same = level;
  simulation::Criterion asLevel;
  asLevel.percentile = 5;
  asLevel.differencePercentile = 5;
  asLevel.cutoffs = simulation::LevelCutoffsOf(5);
  same.criterion = asLevel;
  const Profile again = simulation::ProfileUnder(person, same);
  EXPECT_EQ(again.counts.low, person.counts.low);
  EXPECT_EQ(again.counts.deviation, person.counts.deviation);
  EXPECT_EQ(again.counts.difference, person.counts.difference);

  // With atOrBelow the same z_1 now counts as low. The percentage comes from the record's rate at
  // count 1, set to 12.5 here to tell it from Battery's 50.
  RunRecord atOrBelow = level;
  simulation::Criterion onTheCutoff = asLevel;
  onTheCutoff.cutoffs.atOrBelow = true;
  atOrBelow.criterion = onTheCutoff;
  atOrBelow.rates.lowScorePercent[1] = 12.5;
  const Profile taken = simulation::ProfileUnder(person, atOrBelow);
  EXPECT_EQ(taken.counts.low, 1);
  EXPECT_TRUE(taken.low[1]);
  EXPECT_EQ(taken.lowPercent, 12.5);

  // z = (c/2, -c/2) nudged apart: both deviations beyond c two-tailed, only
  // the second below the mean as a weakness.
  const double c = five.twoTailedCutoff;
  const Profile apart =
      Evaluate(level, ScoreScale::Z, {Text(std::nextafter(c / 2, 10.0)), Text(std::nextafter(-c / 2, -10.0))});
  ASSERT_EQ(apart.counts.deviation, 2);
  // weaknessesOnly with weaknessCutoff -c keeps only deviations below -c. Test 2's deviation lies
  // just under -c; test 1's lies above +c and is dropped.
  RunRecord weaknesses = level;
  simulation::Criterion weak = asLevel;
  weak.cutoffs.weaknessesOnly = true;
  weak.cutoffs.weaknessCutoff = -c;
  weaknesses.criterion = weak;
  const Profile relative = simulation::ProfileUnder(apart, weaknesses);
  EXPECT_EQ(relative.counts.deviation, 1);
  EXPECT_FALSE(relative.deviationAbnormal[1]);
  EXPECT_TRUE(relative.deviationAbnormal[2]);

  const std::vector<std::string> lines = simulation::ProfileReportLines(relative, weaknesses, '.');
  ASSERT_GT(lines.size(), 7u);
  EXPECT_NE(lines[4].find("Your criterion: "), std::string::npos) << lines[4];
  EXPECT_NE(lines[6].find("relative weakness"), std::string::npos) << lines[6];
  // A record of 3 tests for this 2-test profile, with no criterion set, makes ProfileUnder throw
  // rather than recount.
  EXPECT_THROW(simulation::ProfileUnder(person, Battery(3, 0.5, 5)), std::invalid_argument);
}

TEST(ProfileVerdicts, ALowScoreOnTheCutOffOnEveryScale) {
  // -1.644854 is level 5's low cut-off; each text below is that z exactly.
  const RunRecord run = Battery(4, 0.3, 5);
  // Each text is the level-5 low cut-off written on its own scale. Each must read to exactly
  // -1.644854, and so each sits on the cut-off, not below it.
  const Profile on[] = {
      Evaluate(run, ScoreScale::Z, {"-1.644854", "0", "0", "0"}),
      Evaluate(run, ScoreScale::T, {"33.55146", "50", "50", "50"}),
      Evaluate(run, ScoreScale::Index, {"75.32719", "100", "100", "100"}),
      Evaluate(run, ScoreScale::Scaled, {"5.065438", "10", "10", "10"}),
  };
  for (const Profile& p : on) {
    EXPECT_EQ(p.z[1], -1.644854);
    EXPECT_FALSE(p.low[1]) << simulation::scale_facts(p.scale).caption;
  }
  // One more digit puts each score just under the cut-off: for example T 33.551459 gives z
  // -1.6448541.
  const Profile below[] = {
      Evaluate(run, ScoreScale::Z, {"-1.6448541", "0", "0", "0"}),
      Evaluate(run, ScoreScale::T, {"33.551459", "50", "50", "50"}),
      Evaluate(run, ScoreScale::Index, {"75.327189", "100", "100", "100"}),
      Evaluate(run, ScoreScale::Scaled, {"5.0654379", "10", "10", "10"}),
  };
  for (const Profile& p : below) EXPECT_TRUE(p.low[1]) << simulation::scale_facts(p.scale).caption;
}

// The counts of a 20-test profile, recounted here in the plainest way: the
// standard deviations from their formulas, the arithmetic in double (every
// value is more than 1e-6 from its cut-off, far beyond its rounding).
TEST(ProfileVerdicts, TwentyTestsAgreeWithAPlainRecount) {
  const int k = 20;
  RunRecord run;
  run.k = k;
  run.level = 3;
  for (int i = 1; i <= k; ++i)
    for (int j = 1; j <= k; ++j) run.R(i, j) = std::pow(0.7, std::abs(i - j));  // positive definite
  std::vector<std::string> scores;
  std::vector<double> z;
  for (int i = 1; i <= k; ++i) {
    // Index scores from 62 to 131, in a scrambled order.
    const int score = 62 + (i * 37) % 70;
    scores.push_back(std::to_string(score));
    z.push_back((score - 100) / 15.0);
  }
  const Profile p = Evaluate(run, ScoreScale::Index, scores);

  const auto& cutoffs = simulation::abnormality_level(run.level);
  // The magnitude of the two-tailed cut-off, so |d| > c is the test whatever sign the level
  // stores.
  const double c = std::fabs(cutoffs.twoTailedCutoff);
  double mean = 0, meanR = 0;
  for (int i = 0; i < k; ++i) mean += z[i] / k;
  // The mean of all k*k correlations, the diagonal included; it enters every deviation's variance.
  for (int i = 1; i <= k; ++i)
    for (int j = 1; j <= k; ++j) meanR += run.R(i, j) / (k * k);
  int low = 0, deviation = 0, difference = 0;
  double closest = 1;  // how near any value comes to its cut-off
  for (int i = 1; i <= k; ++i) {
    const double zi = z[i - 1];
    if (zi < cutoffs.lowCutoff) ++low;
    double meanRi = 0;
    for (int j = 1; j <= k; ++j) meanRi += run.R(i, j) / k;
    // The variance of z_i minus the mean of k scores is 1 - 2*meanRi + meanR. For ProfileSection's
    // battery, test 2 gives 1 - 2*0.6275 + 0.6025 = 0.3475, an SD of 0.5895.
    const double d = (zi - mean) / std::sqrt(1 - 2 * meanRi + meanR);
    if (std::fabs(d) > c) ++deviation;
    closest = std::min({closest, std::fabs(std::fabs(d) - c), std::fabs(zi - cutoffs.lowCutoff)});
    for (int j = i + 1; j <= k; ++j) {
      // The SD of z_i - z_j is sqrt(2 - 2r); adjacent tests here give sqrt(0.6) = 0.7746.
      const double diff = (zi - z[j - 1]) / std::sqrt(2 - 2 * run.R(i, j));
      if (std::fabs(diff) > c) ++difference;
      closest = std::min(closest, std::fabs(std::fabs(diff) - c));
    }
  }
  // If any value came within 1e-6 of its cut-off, the engine's arithmetic and this double recount
  // could legitimately disagree, so the test stops first.
  ASSERT_GT(closest, 1e-6) << "a value so near its cut-off that rounding may decide";
  EXPECT_EQ(p.counts.low, low);
  EXPECT_EQ(p.counts.deviation, deviation);
  EXPECT_EQ(p.counts.difference, difference);
  // The scores are spread enough that each analysis has something to count.
  EXPECT_GT(low, 0);
  EXPECT_GT(deviation, 0);
  EXPECT_GT(difference, 0);
  // The profile's percentage is the record's low-score rate read at the count of low scores,
  // whatever those rates hold.
  EXPECT_EQ(p.lowPercent, run.rates.lowScorePercent[static_cast<std::size_t>(low)]);
}

// Each test's name comes from the profile's list; where that entry is empty or only blanks, from
// the run's list; and where the run has none, "Test i".
TEST(ProfileVerdicts, NamesComeFromTheProfileThenTheRunThenTheirNumbers) {
  RunRecord run = Battery(3, 0.2, 5);
  run.names = {"Vocabulary", "Digit Span", "Coding"};
  ProfileInput input;
  input.scores = {"0", "0", "0"};
  input.names = {"Similarities", "  ", ""};
  Profile p;
  ProfileError error;
  ASSERT_TRUE(EvaluateProfile(run, input, p, error));
  EXPECT_EQ(p.names, (std::vector<std::string>{"Similarities", "Digit Span", "Coding"}));
  run.names.clear();
  ASSERT_TRUE(EvaluateProfile(run, input, p, error));
  EXPECT_EQ(p.names, (std::vector<std::string>{"Similarities", "Test 2", "Test 3"}));
}

// Scores are read in order and the first refusal ends evaluation. The error gives the 1-based test
// and the trimmed text, so " 100 " is reported as "100", and "abc" is never reached.
TEST(ProfileVerdicts, TheFirstScoreWithoutAZStopsTheProfile) {
  const RunRecord run = Battery(4, 0.2, 5);
  ProfileInput input;
  input.scale = ScoreScale::Percentile;
  input.scores = {"12", " 100 ", "abc", ""};
  Profile p;
  ProfileError error;
  EXPECT_FALSE(EvaluateProfile(run, input, p, error));
  EXPECT_EQ(error.test, 2);
  EXPECT_EQ(error.fault, ScoreFault::PercentileOutside);
  EXPECT_EQ(error.text, "100");

  // Fewer scores than the battery has tests throws instead of returning false.
  input.scores = {"1", "2"};
  EXPECT_THROW(EvaluateProfile(run, input, p, error), std::invalid_argument);
}

// ---------------------------------------------------------------- the section

TEST(ProfileSection, QuotesTheReportsOwnLineForEachCount) {
  // A real run, so the section's quoted lines can be compared with a real report made with the
  // same decimal comma.
  simulation::RunRequest request;
  request.k = 4;
  const double r[4][4] = {{1, .62, .45, .30}, {.62, 1, .51, .38}, {.45, .51, 1, .56}, {.30, .38, .56, 1}};
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) request.R(i, j) = r[i - 1][j - 1];
  request.trialCount = 20000;
  const simulation::RunResult result = simulation::RunBaseRates(request);
  ASSERT_EQ(result.status, simulation::RunStatus::Completed);

  // T 38, 31, 62 and 45 are z -1.2, -1.9, 1.2 and -0.5. Only -1.9 lies below -1.644854; test 2's
  // deviation is (-1.9 + 0.6) / 0.5895 = -2.205.
  const Profile p = Evaluate(result.record, ScoreScale::T, {"38", "31", "62", "45"});
  ASSERT_EQ(p.counts.low, 1);
  ASSERT_EQ(p.counts.deviation, 2);
  ASSERT_EQ(p.counts.difference, 2);
  const std::vector<std::string> section = simulation::ProfileReportLines(p, result.record, ',');
  const auto contains = [](const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  };
  simulation::ReportLayout layout;
  layout.decimalSeparator = ',';
  // front() is the run's first report, built with the same decimal comma as the section.
  const std::vector<std::string> report = simulation::RunReports(request, result, layout).front();
  const std::string quoted[] = {" Estimated percentage of population with  1 or more abnormally low scores = ",
                                " Percentage of individuals with  2 or more abnormally large deviation scores = ",
                                " Percentage of individuals with  2 or more abnormal pairwise difference scores = "};
  for (const std::string& start : quoted) {
    // rfind(start, 0) == 0 keeps only a line that begins with the quoted text. The section must
    // then hold that whole report line, rate included.
    const auto line =
        std::find_if(report.begin(), report.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    ASSERT_NE(line, report.end()) << start;
    EXPECT_TRUE(contains(section, *line)) << *line;
  }
  for (const std::string& line : section) EXPECT_LE(line.size(), 102u) << line;
  // The table row of test 2: score, z and low verdict, then its deviation and verdict, with
  // decimal commas.
  EXPECT_TRUE(contains(section, "   2      31     -1,900      yes        -2,205     yes"));
}

// z -2, -1.9 and -1.8 are all below the level-5 cut-off, yet each lies only 0.1 from the mean of
// -1.9, so no deviation is large.
TEST(ProfileSection, ACountOfNoneSaysSo) {
  const RunRecord run = Battery(3, 0.5, 5);
  const Profile p = Evaluate(run, ScoreScale::Z, {"-2", "-1.9", "-1.8"});
  ASSERT_EQ(p.counts.low, 3);
  ASSERT_EQ(p.counts.deviation, 0);
  const std::vector<std::string> section = simulation::ProfileReportLines(p, run);
  // The section ends with the five lines of its summary. The count of 3 quotes Battery's rate
  // 50/3, and counts of none are said in words.
  const std::vector<std::string> tail(section.end() - 5, section.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      " HOW COMMON IS THIS PROFILE?",
                      " (A) 3 abnormally low scores (tests 1, 2 and 3):",
                      "     Estimated percentage of population with  3 or more abnormally low scores =    16.6667%",
                      " (B) No abnormally large deviation (0 of 3).",
                      " (C) No abnormally large pairwise difference (0 of 3).",
                  }));
  // A count of none is never quoted as a rate of 100%.
  for (const std::string& line : section) EXPECT_EQ(line.find("100.0000%"), std::string::npos) << line;
}

TEST(ProfileSection, ValuesNearACutOffShowWhichSideTheyAreOn) {
  struct Case {
    double value;
    double cutoff;
    const char* text;
  };
  // The value gets enough decimals to show which side of the cut-off it lies on. Three is the
  // plain case: -1.6448 needs four, because -1.645 would read as the cut-off -1.644854 rounds.
  const Case cases[] = {
      {-1.2, -1.644854, "-1.200"},
      {-1.6448, -1.644854, "-1.6448"},
      {-1.64486, -1.644854, "-1.64486"},
      {-1.644854, -1.644854, "-1.644854"},
      {2.0, -2.0, "2.000"},
      {1.9999, 2.0, "1.9999"},
      {2.27761, 2.27760487, "2.27761"},
      {-2.2776049, 2.27760487, "-2.27760490"},
      {2.0000000001, -2.0, "2.000000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(simulation::FormatAgainstCutoff(c.value, c.cutoff), c.text);
}

// A name from a scores file shows in the table as its characters only:
// controls that would ring, clear or move the terminal become '?' (a tab a
// blank), and the columns stay where the plain names put them.
TEST(ProfileSection, NamesShowNoControlCharacters) {
  const RunRecord run = Battery(3, 0.5, 5);
  ProfileInput input;
  input.scores = {"-2", "0", "1"};
  // The explicit length keeps the embedded NUL. The bytes C2 85 are the UTF-8 form of the C1
  // control U+0085, and the expected plain name shows it as a single '?'.
  input.names = {"Voc\x1b[2Jabulary", std::string("Dig\0it\aSpan", 11), "Cod\xc2\x85ing\tA"};
  Profile profile;
  ProfileError error;
  ASSERT_TRUE(EvaluateProfile(run, input, profile, error));
  // The same names with each control already shown as it should appear: '?' for each control, a
  // blank for the tab.
  input.names = {"Voc?[2Jabulary", "Dig?it?Span", "Cod?ing A"};
  Profile plain;
  ASSERT_TRUE(EvaluateProfile(run, input, plain, error));
  const std::vector<std::string> lines = simulation::ProfileReportLines(profile, run);
  EXPECT_EQ(lines, simulation::ProfileReportLines(plain, run));
  for (const std::string& line : lines)
    for (const char c : line) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << line;
}

// ---------------------------------------------------------------- the scores text

// Texts of scores that would be misread if taken as they split: each refused
// at its line, naming the field.
TEST(ScoresText, RefusesWhatItWouldMisreadNamingTheField) {
  const struct {
    const char* name;
    std::string text;
    int k;
    int line;
    std::string message;
  } cases[] = {
      {"decimal commas among blanks", "0,5 1,5\n", 4, 1,
       "field 1, '0,5', has a decimal comma, but blanks and commas separate the fields of this line; write decimals "
       "with a point, or separate the fields by tabs or semicolons"},
      {"one decimal comma among blanks", "45 38,5 62\n", 3, 1, "field 2, '38,5', has a decimal comma"},
      {"a name and a decimal comma", "Vocabulary 38\nCoding 7,5\n", 2, 2, "field 2, '7,5', has a decimal comma"},
      {"NaN among scores", "1 NaN 3\n", 3, 1,
       "field 2, 'NaN', is not a number; a score is a number such as -1.25 or 85"},
      {"inf after a name", "Coding -inf\n", 1, 1, "field 2, '-inf', is not a number"},
      {"NaN on the first line is no heading", "nan\n1\n2\n", 3, 1, "field 1, 'nan', is not a number"},
      {"a word among scores", "1\n2 x 3\n", 3, 2,
       "'2 x 3' is neither a test's name followed by its score nor scores only: field 2, 'x', is not a number"},
      {"a word after a name's score", "Digit Span 31 x\n", 3, 1, "field 4, 'x', is not a number"},
      {"two scores after a name", "Digit Span 31 32\n", 3, 1, "field 4, '32', is a second score after the name"},
      {"a scale after several scores", "35 28 T\n", 3, 1,
       "'35 28 T' names a scale after several scores; a scale belongs to the score of a line of one test"},
      {"a word between two scores after a name", "A 1 B 2\n", 3, 1, "field 3, 'B', is not a number"},
      {"a name after a score", "31 Digit Span\n", 3, 1, "field 2, 'Digit', is not a number"},
  };
  // Each text must be refused; the 1-based line and a part of the message are checked, not the
  // whole message.
  for (const auto& c : cases) {
    simulation::ScoresText scores;
    simulation::ScoresTextError error;
    EXPECT_FALSE(simulation::ReadScoresText(c.text, c.k, scores, error)) << c.name;
    EXPECT_EQ(error.line, c.line) << c.name;
    EXPECT_NE(error.message.find(c.message), std::string::npos) << c.name << ": " << error.message;
  }
}

// What reads: exponents as the matrix reader takes them, a quoted name that
// holds a separator, and a line of comma-separated scores.
TEST(ScoresText, ReadsExponentsQuotedNamesAndCommaSeparatedScores) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> scores;
    std::vector<std::string> names;
  } cases[] = {
      {"exponents", "1e1 -2.5E-1 3\n", {"1e1", "-2.5E-1", "3"}, {"", "", ""}},
      {"a quoted name with a semicolon",
       "\"Digit Span; forward\";31\nCoding;7,5\nSymbol Search 45\n",
       {"31", "7,5", "45"},
       {"Digit Span; forward", "Coding", "Symbol Search"}},
      {"a quoted name with a comma among blanks",
       "\"Span, digits\" 31\n1\n2\n",
       {"31", "1", "2"},
       {"Span, digits", "", ""}},
      {"commas only", "7,5,6\n", {"7", "5", "6"}, {"", "", ""}},
  };
  // Every case reads for three tests. Commas split "7,5,6" into three scores because the line has
  // no blanks, unlike "0,5 1,5", which is refused.
  for (const auto& c : cases) {
    simulation::ScoresText scores;
    simulation::ScoresTextError error;
    ASSERT_TRUE(simulation::ReadScoresText(c.text, 3, scores, error)) << c.name << ": " << error.message;
    EXPECT_EQ(scores.scores, c.scores) << c.name;
    EXPECT_EQ(scores.names, c.names) << c.name;
  }
}

// A scale named after a line's score is that score's; the rows without one
// take the default scale.
TEST(ScoresText, AScaleAfterTheScoreIsThatScoresOwn) {
  using simulation::ScoreScale;
  // The first line is a heading, so five scores come from the five lines after it. A scale named
  // after a score belongs to that line alone.
  simulation::ScoresText scores;
  simulation::ScoresTextError error;
  ASSERT_TRUE(simulation::ReadScoresText(
      "Test\tScore\tScale\nVocabulary\t38\tT\nDigit Span\t8\tscaled\nCoding;95,5;Index\n1.2 percentile\n-0.5\n", 5,
      scores, error))
      << error.message;
  EXPECT_EQ(scores.scores, (std::vector<std::string>{"38", "8", "95,5", "1.2", "-0.5"}));
  EXPECT_EQ(scores.names, (std::vector<std::string>{"Vocabulary", "Digit Span", "Coding", "", ""}));
  EXPECT_EQ(scores.scales, (std::vector<std::optional<ScoreScale>>{ScoreScale::T, ScoreScale::Scaled, ScoreScale::Index,
                                                                   ScoreScale::Percentile, std::nullopt}));

  // The profile reads each score on its own scale.
  const simulation::RunRecord run = [] {
    // Only the diagonal is set, as a battery of five tests with 1 on each diagonal entry.
    simulation::RunRecord record;
    record.k = 5;
    for (int i = 1; i <= 5; ++i) record.R(i, i) = 1;
    return record;
  }();
  // Z is the default, used only where a line named no scale.
  simulation::ProfileInput own{ScoreScale::Z, scores.scores, {}, scores.scales};
  simulation::Profile ownProfile;
  simulation::ProfileError profileError;
  ASSERT_TRUE(simulation::EvaluateProfile(run, own, ownProfile, profileError));
  EXPECT_EQ(ownProfile.scales, (std::vector<ScoreScale>{ScoreScale::T, ScoreScale::Scaled, ScoreScale::Index,
                                                        ScoreScale::Percentile, ScoreScale::Z}));
  EXPECT_EQ(ownProfile.z[1], simulation::ScoreToZ("38", ScoreScale::T).z);
  // T 38 gives exactly -1.2, and Index 95,5 gives (95.5 - 100) / 15 = -0.3 exactly, each read from
  // its decimal text.
  EXPECT_EQ(ownProfile.z[1], -1.2);
  EXPECT_EQ(ownProfile.z[2], simulation::ScoreToZ("8", ScoreScale::Scaled).z);
  EXPECT_EQ(ownProfile.z[3], -0.3);
  EXPECT_EQ(ownProfile.z[4], simulation::ScoreToZ("1.2", ScoreScale::Percentile).z);
  EXPECT_EQ(ownProfile.z[5], -0.5);
}

}  // namespace
