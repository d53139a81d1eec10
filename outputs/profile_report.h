#pragma once
// The profile of one person as a section of the report, appended after it.
#include <string>
#include <vector>

#include "model/profile.h"

namespace simulation {

// The profile section of the report: plain text lines without line ends, as
// wide as the report at most, numbers with `decimalSeparator`. Each count's
// percentage is quoted as the report's own line for that j.
std::vector<std::string> ProfileReportLines(const Profile& profile, const RunRecord& run, char decimalSeparator = '.');

// The section's last lines: the three counts of `profile` and, for each
// count, its percentage among `rates` as the report's own line for that j.
std::vector<std::string> HowCommonLines(const Profile& profile, const BaseRates& rates, char decimalSeparator = '.');

// The text of a value as the section shows it: three decimals, more (up to
// nine) where three would make |value| look equal to |cutoff| although it
// differs, and a value equal to the cut-off as the cut-off is written
// (-1.644854, -2.000).
std::string FormatAgainstCutoff(numerics::extended value, double cutoff, char decimalSeparator = '.');

}  // namespace simulation
