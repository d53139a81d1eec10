/*
 * Writes the plain-text report of a completed run's further criteria. This covers the custom
 * criterion, the ability condition, rate tables for the criterion and for each level, and the
 * rules. CriteriaReportLines drives the report: it writes headings through DescribeCriterion,
 * DescribeAbility and DescribeRule, and adds each table through RatesTableLines.
 * CriterionAppendixLines wraps the custom criterion's rates as a level result for AppendixLines
 * when no levels were run. Every number is written with the caller's decimal separator.
 */
#include "outputs/criteria_report.h"

#include <cmath>

#include "numerics/format.h"
#include "text/text.h"

namespace simulation {
namespace {

using numerics::format_fixed;
using numerics::format_general;
using numerics::format_int;

std::string Percentile(double p, char sep) { return format_general(p, 0, 6, sep); }

// "2nd", "9th", "21st", "2.5th": the suffix of a whole percentile follows its
// last digits, any other takes "th".
std::string Ordinal(double p, char sep) {
  const std::string text = Percentile(p, sep);
  // Only a whole percentile below one million takes a suffix chosen from its digits. For example,
  // 21 gives "21st", 112 gives "112th" because 11–13 always take "th", and 2.5 gives "2.5th".
  if (p != std::floor(p) || p >= 1e6) return text + "th";
  const auto n = static_cast<long long>(p);
  const char* suffix = n % 100 >= 11 && n % 100 <= 13 ? "th"
                       : n % 10 == 1                  ? "st"
                       : n % 10 == 2                  ? "nd"
                       : n % 10 == 3                  ? "rd"
                                                      : "th";
  return text + suffix;
}

// On the index scale the value is converted from z by AbilityOnScale; otherwise z itself is shown
// to three decimals.
std::string AbilityText(double z, AbilityScale scale, char sep) {
  return scale == AbilityScale::Index ? "index " + format_general(AbilityOnScale(z, scale), 0, 6, sep)
                                      : "z = " + format_fixed(z, 0, 3, sep);
}

// Four decimals padded to width nine. With the leading blank, the "%" and three trailing blanks
// this makes a 14-character table cell, the same width as an empty cell.
std::string Percent(numerics::extended value, char sep) { return format_fixed(value, 9, 4, sep) + "%"; }

}  // namespace

std::string DescribeCriterion(const Criterion& criterion, char sep) {
  const Cutoffs& c = criterion.cutoffs;
  std::string text = std::string(c.atOrBelow ? "at or below" : "below") + " the " + Ordinal(criterion.percentile, sep) +
                     " percentile (z = " + format_fixed(c.lowCutoff, 0, 3, sep) + ")";
  // With weaknessesOnly a deviation counts only below the person's own mean, against the
  // one-tailed cutoff. Otherwise either sign counts, against the two-tailed cutoff.
  if (c.weaknessesOnly)
    text += "; a deviation is a relative weakness below the person's own mean, beyond z = " +
            format_fixed(c.weaknessCutoff, 0, 3, sep) + " (one-tailed, " +
            Percentile(criterion.differencePercentile, sep) + "%)";
  else
    text += "; a deviation is exceeded by less than " + Percentile(criterion.differencePercentile, sep) +
            "% of the population, regardless of sign (|z| > " + format_fixed(c.twoTailedCutoff, 0, 3, sep) + ")";
  // Pairwise differences are always described against the two-tailed cutoff, whichever deviation
  // rule applies.
  text += "; a pairwise difference likewise, two-tailed (|z| > " + format_fixed(c.twoTailedCutoff, 0, 3, sep) + ")";
  return text;
}

std::string DescribeAbility(const AbilityCondition& a, char sep) {
  return a.isBand() ? "from " + AbilityText(a.low, a.scale, sep) + " to " + AbilityText(a.high, a.scale, sep)
                    : AbilityText(a.low, a.scale, sep);
}

std::string DescribeRule(const Rule& rule, char sep) {
  const char* what = rule.count == RuleCount::Low         ? "scores below"
                     : rule.count == RuleCount::Deviation ? "abnormal deviations at"
                                                          : "abnormal pairwise differences at";
  // A domain's name has its control characters removed by text::WithoutControls before it is
  // placed in the sentence.
  const std::string where = rule.scope == RuleScope::AnyDomain ? " within any one domain"
                            : rule.scope == RuleScope::Domain
                                ? " within the domain " + text::WithoutControls(rule.domain)
                                : "";
  return std::to_string(rule.atLeast) + " or more " + what + " the " + Ordinal(rule.percentile, sep) + " percentile" +
         where;
}

std::vector<std::string> RatesTableLines(const std::string& title, int k, const CriterionRates& all,
                                         const CriterionRates* conditional, char sep) {
  std::vector<std::string> lines;
  auto add = [&](std::string line) { lines.push_back(std::move(line)); };
  const int P = pairCount(k);
  add("");
  add(" " + title);
  add(conditional ? "    j   low scores   given ability   deviations   given ability  differences   given ability"
                  : "    j   low scores   deviations  differences");
  // Rows run for j = 1..P. For 20 tests that is 190 rows, of which only the first 20 have
  // low-score and deviation cells.
  for (int j = 1; j <= P; ++j) {
    std::string line = " " + format_int(j, 4);
    // A rate of j low scores or deviations exists only for j <= k: the
    // arrays hold k + 1 of them, and past k the cell is left empty unread.
    auto cell = [&](bool present, const auto& rates) {
      line += present ? " " + Percent(rates[static_cast<std::size_t>(j)], sep) + "   " : std::string(14, ' ');
    };
    cell(j <= k, all.rates.lowScorePercent);
    // The comma operator adds the conditional cell and then two blanks, before the next quantity's
    // columns.
    if (conditional) cell(j <= k, conditional->rates.lowScorePercent), line += "  ";
    cell(j <= k, all.rates.deviationPercent);
    if (conditional) cell(j <= k, conditional->rates.deviationPercent), line += "  ";
    cell(true, all.rates.differencePercent);
    if (conditional) cell(true, conditional->rates.differencePercent);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    add(line);
  }
  return lines;
}

std::vector<std::string> CriteriaReportLines(const RunRequest& request, const RunResult& run, char sep) {
  std::vector<std::string> lines;
  // An incomplete run, or one without criteria, contributes no lines at all.
  if (!run.criteria || run.status != RunStatus::Completed) return lines;
  const CriteriaResults& criteria = *run.criteria;
  const int k = request.k;
  // The "given ability" columns and tables appear only when an ability condition was simulated
  // without a fault.
  const bool given = criteria.ability && criteria.abilityFault == AbilityFault::None;
  auto add = [&](std::string line) { lines.push_back(std::move(line)); };

  add("");
  add(" FURTHER CRITERIA (the same " + std::to_string(request.trialCount) + " simulated individuals)");
  if (criteria.ability) {
    const AbilityCondition& a = *criteria.ability;
    std::string r;
    for (int i = 1; i <= k; ++i) r += (i > 1 ? ", " : "") + format_fixed(a.correlations[i], 0, 3, sep);
    add(" Ability: " + DescribeAbility(a, sep) +
        (!a.isBand() ? ""
         : a.wholeScores
             ? " (the whole index scores " + format_general(AbilityOnScale(a.low, a.scale) + 0.5, 0, 6, sep) + " to " +
                   format_general(AbilityOnScale(a.high, a.scale) - 0.5, 0, 6, sep) +
                   "; the normal distribution truncated to it)"
             : " (the normal distribution truncated to it)") +
        "; its correlations with the tests: " + r);
    if (!given) add(" Not simulated: " + DescribeAbilityFault(criteria.abilityFault, criteria.abilityFaultTest));
  }

  auto table = [&](const std::string& title, const CriterionRates& all, const CriterionRates* conditional) {
    for (std::string& line : RatesTableLines(title, k, all, conditional, sep)) add(std::move(line));
  };

  if (criteria.criterion)
    table("Criterion: " + DescribeCriterion(*criteria.criterion, sep), criteria.custom,
          given ? &criteria.conditionalCustom : nullptr);
  // conditionalLevels is read at the same index as run.levels, so the two must hold the same
  // number of entries.
  if (given)
    for (std::size_t n = 0; n < run.levels.size(); ++n)
      table("Level " + std::to_string(run.levels[n].level) + ": " +
                std::string(abnormality_level(run.levels[n].level).caption),
            {run.levels[n].rates, run.levels[n].tallies}, &criteria.conditionalLevels[n]);

  if (!criteria.rules.empty()) {
    add("");
    add(" Rules, met by an individual who meets at least one of them:");
    for (const Rule& rule : criteria.rules) add("   " + DescribeRule(rule, sep));
    // Both rule percentages divide by the full number of simulated individuals.
    const numerics::extended trials = static_cast<numerics::extended>(request.trialCount);
    std::string line = " Percentage of the population meeting at least one rule = " +
                       Percent(static_cast<numerics::extended>(criteria.rulesMet) / trials * 100, sep);
    add(line);
    if (given)
      add(" Percentage of people of that ability meeting at least one rule = " +
          Percent(static_cast<numerics::extended>(criteria.conditionalRulesMet) / trials * 100, sep));
  }
  return lines;
}

std::vector<std::string> CriterionAppendixLines(const RunRequest& request, const RunResult& run,
                                                const ReportLayout& layout) {
  // The appendix is produced only for a completed run that ran no levels but has a custom
  // criterion. Its rates and tallies are copied into a LevelResult, so AppendixLines can treat the
  // criterion as a level. The lines start with one blank line.
  if (run.status != RunStatus::Completed || !run.levels.empty() || !run.criteria || !run.criteria->criterion) return {};
  LevelResult custom;
  custom.rates = run.criteria->custom.rates;
  custom.tallies = run.criteria->custom.tallies;
  std::vector<std::string> lines = {""};
  for (std::string& line :
       AppendixLines(request, custom, layout, DescribeCriterion(*run.criteria->criterion, layout.decimalSeparator)))
    lines.push_back(std::move(line));
  return lines;
}

}  // namespace simulation
