/*
 * Builds the report sections a run adds beyond its levels' tables: the domains line, the base-rate
 * tables on the scores' own metric, the intervals from a normative sample, and the person's
 * profile under each condition of the run. Each public function returns no lines when its section
 * does not apply, so a caller can append the result without checking first. Results are indexed
 * the same way throughout: the run's levels by position, then the user's criterion at index
 * levels.size() when the run has one. ResultTitle, ResultCount and the metric and normative
 * vectors all share this indexing.
 */
#include "outputs/statistics_report.h"

#include <algorithm>
#include <cmath>

#include "model/metric.h"
#include "numerics/format.h"
#include "outputs/criteria_report.h"
#include "outputs/profile_report.h"
#include "text/text.h"

namespace simulation {
namespace {

using numerics::format_fixed;
using numerics::format_int;

// "Level 5: below the 5th percentile ..." or "Criterion: ...": the title of
// result n among the levels, then the user's criterion.
std::string ResultTitle(const Outcome& outcome, std::size_t n, char sep) {
  // An index at or past the levels is read as the criterion and dereferences
  // run.criteria->criterion, so callers must keep n below ResultCount, which counts the criterion
  // only when it exists.
  const RunResult& run = outcome.result;
  if (n < run.levels.size())
    return "Level " + std::to_string(run.levels[n].level) + ": " +
           std::string(abnormality_level(run.levels[n].level).caption);
  return "Criterion: " + DescribeCriterion(*run.criteria->criterion, sep);
}

// The number of results a run has: its levels, then the user's criterion.
std::size_t ResultCount(const Outcome& outcome) {
  const RunResult& run = outcome.result;
  return run.levels.size() + (run.criteria && run.criteria->criterion ? 1 : 0);
}

// Bit i-1 of `set` marks test i. For example, with k = 7 and bits 0, 3 and 6 set, this gives
// "tests 1, 4, 7"; with only bit 1 set, it gives "test 2".
std::string TestList(int k, TestSet set) {
  std::string text;
  int count = 0;
  for (int i = 1; i <= k; ++i)
    if ((set >> (i - 1)) & 1u) text += (count++ ? ", " : "") + format_int(i);
  return (count == 1 ? "test " : "tests ") + text;
}

// An interval of percentages as the section shows it: two decimals, rounded
// outwards so that the interval shown holds the one worked out.
std::string Range(const PercentRange& range, char sep) {
  // Rounding goes outwards to hundredths: a worked range of 12.3456 to 12.3491 prints as "12.34 to
  // 12.35".
  const double low = std::floor(range.low * 100) / 100;
  const double high = std::ceil(range.high * 100) / 100;
  std::string text = format_fixed(low, 6, 2, sep) + " to " + format_fixed(high, 0, 2, sep);
  // Padding to at least 16 characters, plus the two blanks the caller appends, fills the same 18
  // columns as the blanks used for rows that have no low or deviation cell.
  text.resize(std::max<std::size_t>(text.size(), 16), ' ');
  return text;
}

}  // namespace

std::string DescribeMetric(int k, const MetricScales& scales) {
  bool uniform = true;
  // Every test's scale is compared with test 1's, and scales are indexed 1..k. With k = 1 the
  // battery counts as uniform.
  for (int i = 2; i <= k; ++i) uniform = uniform && scales[static_cast<std::size_t>(i)] == scales[1];
  auto one = [](ScoreScale scale) -> std::string {
    switch (scale) {
      case ScoreScale::Scaled:
        return "whole scaled scores (1 to 19)";
      case ScoreScale::T:
        return "whole T scores";
      case ScoreScale::Index:
        return "whole index scores";
      default:
        return "z scores as they are";
    }
  };
  if (uniform) return one(scales[1]);
  std::string text = "each test's own: ";
  for (int i = 1; i <= k; ++i)
    text += (i > 1 ? ", " : "") + format_int(i) + " " +
            std::string(scale_facts(scales[static_cast<std::size_t>(i)]).option);
  return text;
}

std::vector<std::string> DomainLines(const Outcome& outcome) {
  // A battery without domains adds no line at all, not even an empty " Domains:".
  if (outcome.domains.empty()) return {};
  std::string line = " Domains:";
  for (std::size_t n = 0; n < outcome.domains.size(); ++n)
    line += (n ? "; " : " ") + text::WithoutControls(outcome.domains[n].first) + " (" +
            TestList(outcome.run.k, outcome.domains[n].second) + ")";
  return {line};
}

std::vector<std::string> MetricReportLines(const Outcome& outcome, char sep) {
  const RunResult& run = outcome.result;
  // An incomplete run adds nothing, even when it holds partial metric results.
  if (!run.metric || run.status != RunStatus::Completed) return {};
  const MetricResults& metric = *run.metric;
  const int k = outcome.run.k;
  std::vector<std::string> lines;
  auto add = [&](std::string line) { lines.push_back(std::move(line)); };
  add("");
  add(" ON THE SCORES' OWN METRIC (the same " + std::to_string(outcome.run.trialCount) + " simulated individuals)");
  add(" Each individual's scores reported as " + DescribeMetric(k, metric.scales) + ", then counted as a");
  add(" person's reported scores are counted: low scores, deviations from the mean of the reported");
  add(" scores and differences between them.");
  if (outcome.metricFromScores) {
    add(" The person's scores are whole numbers on whole-number scales, so these are the base rates");
    add(" of what the profile counts.");
  }
  // Conditional rates exist only when givenLevels is filled. In that case the criterion's
  // conditional rates come from givenCustom.
  const bool given = !metric.givenLevels.empty();
  for (std::size_t n = 0; n < ResultCount(outcome); ++n) {
    const bool custom = n >= run.levels.size();
    const CriterionRates& all = custom ? metric.custom : metric.levels[n];
    const CriterionRates* conditional = !given ? nullptr : custom ? &metric.givenCustom : &metric.givenLevels[n];
    for (std::string& line : RatesTableLines(ResultTitle(outcome, n, sep), k, all, conditional, sep))
      add(std::move(line));
  }
  if (run.criteria && !run.criteria->rules.empty()) {
    // Both rule percentages divide by all the run's trials, in extended precision, printed 9 wide
    // with 4 decimals. For example, 1234 of 100000 prints as "1.2340".
    const numerics::extended trials = static_cast<numerics::extended>(outcome.run.trialCount);
    add("");
    add(" Percentage of the population meeting at least one rule = " +
        format_fixed(static_cast<numerics::extended>(metric.rulesMet) / trials * 100, 9, 4, sep) + "%");
    if (given)
      add(" Percentage of people of that ability meeting at least one rule = " +
          format_fixed(static_cast<numerics::extended>(metric.givenRulesMet) / trials * 100, 9, 4, sep) + "%");
  }
  return lines;
}

std::vector<std::string> NormativeReportLines(const Outcome& outcome, char sep) {
  const RunResult& run = outcome.result;
  // The section needs both the run's normative results and the design it was given; the design
  // supplies n and whether the norms came from the sample.
  if (!run.normative || run.status != RunStatus::Completed || !outcome.run.normative) return {};
  const NormativeResult& normative = *run.normative;
  const NormativeDesign& design = *outcome.run.normative;
  const int k = outcome.run.k;
  const int P = pairCount(k);
  std::vector<std::string> lines;
  auto add = [&](std::string line) { lines.push_back(std::move(line)); };
  add("");
  add(" HOW SURE THE BASE RATES ARE, GIVEN A NORMATIVE SAMPLE OF " + std::to_string(design.n) + " PEOPLE");
  add(design.normsFromSample
          ? " The correlations and the tests' means and standard deviations were estimated from the sample."
          : " The correlations were estimated from the sample; the tests' norms are taken as exact.");
  add(" 95 % intervals for each base rate from " + std::to_string(normative.draws) +
      " normative samples drawn from the model (a parametric");
  add(" bootstrap; each sample's rates from " + std::to_string(normative.individuals) +
      " simulated individuals). The appendix's intervals reflect");
  add(" the simulation alone; these also reflect that the matrix is itself an estimate.");
  // The loop is bounded by both sizes, so results beyond the normative vector's length get no
  // table.
  for (std::size_t n = 0; n < normative.criteria.size() && n < ResultCount(outcome); ++n) {
    const NormativeIntervals& intervals = normative.criteria[n];
    add("");
    add(" " + ResultTitle(outcome, n, sep));
    add("    j   low scores          deviations          differences");
    // Rows run to the pair count P. Only rows up to k have low-score and deviation cells. For
    // example, with k = 4 and P = 6, rows 5 and 6 show blanks and then the difference range, and
    // their trailing blanks are trimmed below.
    for (int j = 1; j <= P; ++j) {
      const auto i = static_cast<std::size_t>(j);
      std::string line = " " + format_int(j, 4) + "  ";
      line += j <= k ? Range(intervals.low[i], sep) + "  " : std::string(18, ' ');
      line += j <= k ? Range(intervals.deviation[i], sep) + "  " : std::string(18, ' ');
      line += Range(intervals.difference[i], sep);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      add(line);
    }
  }
  return lines;
}

std::vector<std::string> ProfileConditionLines(const Outcome& outcome, char sep) {
  std::vector<std::string> lines;
  const RunResult& run = outcome.result;
  auto add = [&](std::string line) { lines.push_back(std::move(line)); };
  for (const ProfileCondition& condition : outcome.profileConditions) {
    // Without a level, the profile itself is the one under the criterion.
    if (condition.kind == ProfileCondition::Kind::Criterion && run.levels.empty()) continue;
    // The heading is added only before the first condition that is printed, so a list whose every
    // entry is skipped adds nothing.
    if (lines.empty()) {
      add("");
      add(" THE PROFILE UNDER THE RUN'S CONDITIONS");
    }
    // Each condition is described against the run's first level, or against the criterion when the
    // run has no level.
    const std::string at =
        run.levels.empty() ? "under the criterion" : "at level " + std::to_string(run.levels.front().level);
    switch (condition.kind) {
      case ProfileCondition::Kind::Criterion:
        add(" Under the criterion " + DescribeCriterion(*condition.record.criterion, sep) + ":");
        break;
      case ProfileCondition::Kind::Ability:
        // This reads run.criteria->ability directly, so an Ability condition must only appear when
        // the run has an ability condition.
        add(" Among people of ability " + DescribeAbility(*run.criteria->ability, sep) + ", " + at + ":");
        break;
      case ProfileCondition::Kind::Metric:
        // This reads run.metric directly, so a Metric condition must only appear when the run has
        // metric results.
        add(" On the scores' own metric, " + DescribeMetric(outcome.run.k, run.metric->scales) + ", " + at + ":");
        break;
    }
    for (std::string& line : HowCommonLines(condition.profile, condition.record.rates, sep)) add(std::move(line));
  }
  return lines;
}

}  // namespace simulation
