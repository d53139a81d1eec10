#pragma once
// The scores' own metric: the whole numbers a test reports. A scaled score is
// a whole number from 1 to 19, a T score and an index score a whole number;
// a z score and a percentile rank are taken as they are (continuous).
//
//   x (the model's score, extended) --ReportedScore--> round(mean + sd x),
//       within the scale's range --ReportedZ--> the z a person's score of
//       that whole number gives (ScoreToZ of its digits)
//
// An individual counted on the metric is counted from those z, exactly as
// the profile of one person counts a person's whole scores, so that what a
// profile counts and the base rate it quotes are the same event.
#include <array>
#include <vector>

#include "model/profile.h"
#include "numerics/extended.h"
#include "numerics/square_matrix.h"

namespace simulation {

// Whether a scale's scores are reported as whole numbers.
bool ReportsWholeScores(ScoreScale scale);

// The whole score of the model's score x on a whole-number scale: the
// nearest whole number to mean + sd x (a half up), worked out in extended,
// then kept within the scale's range (scaled scores 1 to 19; T and index
// scores unbounded).
long ReportedScore(numerics::extended x, ScoreScale scale);

// The z of a whole score on `scale`: the double nearest to (score - mean) /
// sd, as ScoreToZ reads the score's digits.
double ReportedZ(long score, ScoreScale scale);

// Each test's metric (from 1; entry 0 unused): the scale its scores are
// reported on. A test on a continuous scale keeps its x.
using MetricScales = std::array<ScoreScale, numerics::max_tests + 1>;

// The same for every test of a battery of k.
MetricScales UniformMetric(ScoreScale scale);

// True when at least one of the k tests reports whole scores.
bool AnyWholeScores(int k, const MetricScales& scales);

// The z of every whole score an individual can be given on `scale`, from
// `first` on: what the engines read instead of working each out.
struct ReportedZTable {
  ScoreScale scale = ScoreScale::Z;
  long first = 0;
  std::vector<double> z;
  explicit ReportedZTable(ScoreScale scale);
  ReportedZTable() = default;
  double operator()(long score) const {
    const long n = score - first;
    return n >= 0 && n < static_cast<long>(z.size()) ? z[static_cast<std::size_t>(n)] : ReportedZ(score, scale);
  }
};

}  // namespace simulation
