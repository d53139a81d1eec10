#pragma once
// The report's section of the criteria beside the levels: the user's own
// criterion, the rules and the base rates given an ability. It follows the
// levels' reports (and their profiles) and changes none of their lines.
#include <string>
#include <vector>

#include "engine/run.h"
#include "outputs/report.h"

namespace simulation {

// How a criterion reads in a report: "below the 9th percentile (z = -1.341)".
std::string DescribeCriterion(const Criterion& criterion, char decimalSeparator = '.');

// How an ability reads: "index 85", "from index 69.5 to index 79.5", "z = -1.000".
std::string DescribeAbility(const AbilityCondition& ability, char decimalSeparator = '.');

// How a rule reads: "3 or more scores below the 9th percentile".
std::string DescribeRule(const Rule& rule, char decimalSeparator = '.');

// One criterion's table of the section: a blank line, the title, then per j
// the percentages of each analysis (and, with `conditional`, given the
// ability beside them).
std::vector<std::string> RatesTableLines(const std::string& title, int k, const CriterionRates& all,
                                         const CriterionRates* conditional, char decimalSeparator = '.');

// The section's lines, without line ends; empty when the run has no criteria
// beside its levels.
std::vector<std::string> CriteriaReportLines(const RunRequest& request, const RunResult& run,
                                             char decimalSeparator = '.');

// The appendix of a run of the user's criterion alone (no level, so no
// report and no appendix of a level): version, trials, seeds, the criterion
// and its percentages with their 95 % intervals; empty for any other run.
std::vector<std::string> CriterionAppendixLines(const RunRequest& request, const RunResult& run,
                                                const ReportLayout& layout);

}  // namespace simulation
