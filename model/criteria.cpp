/*
 * Holds the ten fixed abnormality levels as a constant table, hands them out by index, and builds
 * criteria from either a percentile or a z cut-off. Every level lookup passes through
 * abnormality_level, whose range check also guards LevelCutoffsOf and LevelPercentile. The two
 * criterion builders mirror each other. CriterionForPercentile turns percentiles into cut-offs
 * with the normal quantile, and CriterionForZ turns cut-offs into percentiles with the normal CDF.
 * Both fill the same Cutoffs, including a one-tailed weakness cut-off taken from the difference
 * percentile.
 */
#include "model/criteria.h"

#include <array>
#include <stdexcept>
#include <string>

#include "numerics/normal_quantile.h"

namespace simulation {
namespace {

// The first C note line exists in three variants; which one a level prints
// is part of its report text.
constexpr std::string_view kCFirstLineNoBlank =
    " Note:         An abnormally large pairwise difference has been defined as a difference exceeded by";
// Printed by levels 2 to 6 and 8; levels 0 and 1 print the variant without the trailing blank.
constexpr std::string_view kCFirstLineOneBlank =
    " Note:         An abnormally large pairwise difference has been defined as a difference exceeded by ";
// Printed by levels 7 and 9.
constexpr std::string_view kCFirstLineTwoBlanks =
    " Note:         An abnormally large pairwise difference has been defined as a difference exceeded by  ";

// Captions are fixed texts, spelling and spacing included ("percentie", the
// two blanks of level 7): users compare them with the published tables.
constexpr std::array<AbnormalityLevel, levelCount> kLevels{{
    {"Below 25th percentie", -0.67449, 1.150349,
     " Note:         An abnormally low score has been defined as below the 25th percentile (i.e z = -0.674)",
     "               deviation exceeded by less than 25% of the population, regardless of the sign of the ",
     kCFirstLineNoBlank, "               less than 25% of the population, regardless of the sign of the difference"},
    {"Below 15.87th percentile ( 1 SD below mean )", -1.0, 1.40961,
     " Note:         An abnormally low score has been defined as below the 15.87th percentile (i.e z = -1.00)",
     "               deviation exceeded by less than 15.8% of the population, regardless of the sign of the ",
     kCFirstLineNoBlank, "               less than 15.8% of the population, regardless of the sign of the difference"},
    {"Below 15th percentile", -1.0364334, 1.4395315,
     " Note:         An abnormally low score has been defined as below the 15th percentile (i.e z = -1.036)",
     "               deviation exceeded by less than 15% of the population, regardless of the sign of the ",
     kCFirstLineOneBlank, "               less than 15% of the population, regardless of the sign of the difference"},
    {"Below 10th percentile", -1.281552, 1.644854,
     " Note:         An abnormally low score has been defined as below the 10th percentile (i.e z = -1.282)",
     "               deviation exceeded by less than 10% of the population, regardless of the sign of the ",
     kCFirstLineOneBlank, "               less than 10% of the population, regardless of the sign of the difference"},
    {"Below 6.6th percentile ( 1.5 SDs below mean )", -1.5, 1.8329635,
     " Note:         An abnormally low score has been defined as below the 6.6th percentile (i.e z = -1.500)",
     "               deviation exceeded by less than 6.6% of the population, regardless of the sign of the ",
     kCFirstLineOneBlank, "               less than 6.6% of the population, regardless of the sign of the difference"},
    {"Below 5th percentile", -1.644854, 1.959964,
     " Note:         An abnormally low score has been defined as below the 5th percentile (i.e z = -1.645)",
     "               deviation exceeded by less than 5% of the population, regardless of the sign of the ",
     kCFirstLineOneBlank, "               less than 5% of the population, regardless of the sign of the difference"},
    {"Below 2.5th percentile", -1.959964, 2.241403,
     " Note:         An abnormally low score has been defined as below the 2.5th percentile (i.e z = -1.960)",
     "               deviation exceeded by less than 2.5% of the population, regardless of the sign of the ",
     kCFirstLineOneBlank, "               less than 2.5% of the population, regardless of the sign of the difference"},
    {"Below 2.28th percentile (  2 SDs below mean )", -2.0, 2.27760487,
     " Note:         An abnormally low score has been defined as below the 2.28th percentile (i.e z = -2.000)",
     "               deviation exceeded by less than 2.28% of the population, regardless of the sign of the ",
     kCFirstLineTwoBlanks,
     "               less than 2.28% of the population, regardless of the sign of the difference"},
    {"Below 2nd percentile", -2.053749, 2.326348,
     " Note:         An abnormally low score has been defined as below the 2nd percentile (i.e z = -2.054)",
     "               deviation exceeded by less than 2% of the population, regardless of the sign of the ",
     kCFirstLineOneBlank, "               less than 2% of the population, regardless of the sign of the difference"},
    {"Below 1st percentile", -2.326348, 2.575829,
     " Note:         An abnormally low score has been defined as below the 1st percentile (i.e z = -2.326)",
     "               deviation exceeded by less than 1% of the population, regardless of the sign of the ",
     kCFirstLineTwoBlanks, "               less than 1% of the population, regardless of the sign of the difference"},
}};

}  // namespace

// The other level lookups in this file call this first, so an index outside 0..9 throws before any
// table is read.
const AbnormalityLevel& abnormality_level(int level) {
  if (level < 0 || level >= levelCount) throw std::out_of_range("level of abnormality must be 0 to 9");
  // The cast to size_t is only reached after the range check, so it never wraps.
  return kLevels[static_cast<std::size_t>(level)];
}

// Only the two cut-offs are copied. atOrBelow and weaknessesOnly stay false, so the relations are
// strict and two-tailed, and weaknessCutoff stays 0.
Cutoffs LevelCutoffsOf(int level) {
  const AbnormalityLevel& l = abnormality_level(level);
  return {l.lowCutoff, l.twoTailedCutoff};
}

double LevelPercentile(int level) {
  // In level order, beside the captions of kLevels: level 5 gives 5, level 7 gives 2.28.
  static constexpr std::array<double, levelCount> kPercentiles = {25, 15.87, 15, 10, 6.6, 5, 2.5, 2.28, 2, 1};
  abnormality_level(level);  // the range check
  return kPercentiles[static_cast<std::size_t>(level)];
}

namespace {

// The negated test also refuses NaN. The exclusive upper bound of 50 keeps the low cut-off below
// 0, since Phi^-1(0.5) is 0.
void CheckPercentile(double percentile, const char* what) {
  if (!(percentile >= minPercentile && percentile < 50))
    throw std::invalid_argument(std::string(what) + " must lie from 1e-195 to below 50");
}

}  // namespace

Criterion CriterionForPercentile(double percentile, std::optional<double> differencePercentile, bool atOrBelow,
                                 bool weaknessesOnly) {
  CheckPercentile(percentile, "the percentile");
  // Without a separate difference percentile, deviations and differences use the same share as low
  // scores.
  const double d = differencePercentile.value_or(percentile);
  CheckPercentile(d, "the percentile of deviations and differences");
  Criterion criterion;
  criterion.percentile = percentile;
  criterion.differencePercentile = d;
  // With P = 5, lowCutoff = Phi^-1(0.05), about -1.645.
  criterion.cutoffs.lowCutoff = numerics::normal_quantile(percentile / 100);
  // D is split over both tails. With D = 5, Phi^-1(0.025) is about -1.960, and negating it gives
  // the positive cut-off 1.960.
  criterion.cutoffs.twoTailedCutoff = -numerics::normal_quantile(d / 200);
  criterion.cutoffs.atOrBelow = atOrBelow;
  criterion.cutoffs.weaknessesOnly = weaknessesOnly;
  // One tail holds all of D. With D = 5 this is about -1.645, the relation the header gives for
  // weaknessesOnly.
  criterion.cutoffs.weaknessCutoff = numerics::normal_quantile(d / 100);
  return criterion;
}

Criterion CriterionForZ(double lowCutoff, std::optional<double> twoTailedCutoff, bool atOrBelow, bool weaknessesOnly) {
  // Beyond 30 standard deviations no tail share is a double's to hold.
  if (!(lowCutoff < 0 && lowCutoff > -30)) throw std::invalid_argument("the z cut-off must lie between -30 and 0");
  // Only a given two-tailed cut-off is checked; the negated test also refuses NaN.
  if (twoTailedCutoff && !(*twoTailedCutoff >= minTwoTailedZ && *twoTailedCutoff < 30))
    throw std::invalid_argument("the two-tailed cut-off must lie from 1e-15 to below 30");
  Criterion criterion;
  // With lowCutoff = -2, 100 Phi(-2) is about 2.275.
  criterion.percentile = 100 * numerics::normal_cdf(lowCutoff);
  // By default the same tail share is split over two tails. In the example, -Phi^-1(2.275 / 200)
  // is about 2.278.
  const double t = twoTailedCutoff.value_or(-numerics::normal_quantile(criterion.percentile / 200));
  // Worked back from t, so a given t determines D. For the default t this gives back about 2.275,
  // up to rounding.
  criterion.differencePercentile = 200 * numerics::normal_cdf(-t);
  criterion.cutoffs.lowCutoff = lowCutoff;
  criterion.cutoffs.twoTailedCutoff = t;
  criterion.cutoffs.atOrBelow = atOrBelow;
  criterion.cutoffs.weaknessesOnly = weaknessesOnly;
  // Phi^-1(D / 100) is about -2.0 in the example: the one-tailed cut-off for the same D.
  criterion.cutoffs.weaknessCutoff = numerics::normal_quantile(criterion.differencePercentile / 100);
  return criterion;
}

}  // namespace simulation
