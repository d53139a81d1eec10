#include "model/metric.h"

#include "numerics/number_text.h"

namespace simulation {

bool ReportsWholeScores(ScoreScale scale) {
  return scale == ScoreScale::T || scale == ScoreScale::Index || scale == ScoreScale::Scaled;
}

long ReportedScore(numerics::extended x, ScoreScale scale) {
  const ScaleFacts& facts = scale_facts(scale);
  const numerics::extended value = numerics::extended(facts.mean) + numerics::extended(facts.sd) * x;
  // A whole number of at most a few thousand: a double holds it exactly.
  const long score = static_cast<long>(static_cast<double>(numerics::floor_x(value + numerics::extended(0.5))));
  if (scale == ScoreScale::Scaled) return score < 1 ? 1 : score > 19 ? 19 : score;
  return score;
}

double ReportedZ(long score, ScoreScale scale) {
  const ScaleFacts& facts = scale_facts(scale);
  return numerics::nearest_double_of_ratio(numerics::int128{score} - facts.mean, facts.sd);
}

MetricScales UniformMetric(ScoreScale scale) {
  MetricScales scales;
  scales.fill(scale);
  return scales;
}

bool AnyWholeScores(int k, const MetricScales& scales) {
  for (int i = 1; i <= k; ++i)
    if (ReportsWholeScores(scales[static_cast<std::size_t>(i)])) return true;
  return false;
}

ReportedZTable::ReportedZTable(ScoreScale scale) : scale(scale) {
  if (!ReportsWholeScores(scale)) return;
  // Twelve standard deviations either way: far beyond any score a deviate
  // of the engines (|z| below 9.3) gives.
  const ScaleFacts& facts = scale_facts(scale);
  first = facts.mean - 12 * facts.sd;
  for (long score = first; score <= facts.mean + 12 * facts.sd; ++score) z.push_back(ReportedZ(score, scale));
}

}  // namespace simulation
