#pragma once
// The report's sections of what a run adds for a defensible base rate: the
// battery's domains, the base rates on the scores' own metric, how sure each
// base rate is given the normative sample's size, and the person's profile
// quoted under each condition of the run. Each follows the further criteria
// and changes no line before it; a run that asks for none of them adds
// nothing.
#include <string>
#include <vector>

#include "calculation/outcome.h"

namespace simulation {

// How a run's metric reads: "whole scaled scores (1 to 19)", "whole T
// scores", or test by test for a battery of mixed scales.
std::string DescribeMetric(int k, const MetricScales& scales);

// " Domains: Memory (tests 1, 4, 7); Speed (tests 2, 3)"; none without domains.
std::vector<std::string> DomainLines(const Outcome& outcome);

// The section of the base rates on the scores' own metric.
std::vector<std::string> MetricReportLines(const Outcome& outcome, char decimalSeparator = '.');

// The section of the intervals that reflect the normative sample's size.
std::vector<std::string> NormativeReportLines(const Outcome& outcome, char decimalSeparator = '.');

// The person's profile under each condition of the run (Outcome::profileConditions)
// that is not already the profile's own.
std::vector<std::string> ProfileConditionLines(const Outcome& outcome, char decimalSeparator = '.');

}  // namespace simulation
