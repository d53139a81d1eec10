#pragma once
// A run's results as tables for programs: CSV and JSON, with the Monte Carlo
// standard error of every percentage and, when a person's scores were given,
// their profile. Every double is its shortest text that reads back as the
// same double (numerics::format_shortest), so the files hold the run's
// numbers exactly; the bytes written are the command line's --format csv and
// --format json.
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "engine/run.h"
#include "model/profile.h"

namespace simulation {

// The Monte Carlo standard error of a percentage from `tally` of `trials`
// individuals: 100 sqrt(p (1 - p) / N), p = tally / N.
double StandardError(std::int64_t tally, std::int64_t trials);

// "j,low_percent,...,difference_se" and one row per j = 1..k(k-1)/2 of each
// level run (the A and B cells empty where j > k); with `allLevels`, a
// "level" column first.
void WriteCsv(std::ostream& out, int k, std::int64_t trials, const RunResult& run, bool allLevels);

// The profile block: "field,value" rows (lists separated by blanks, a pair
// "1-3"), after a level column when `levelColumn`.
void WriteCsvProfiles(std::ostream& out, const std::vector<Profile>& profiles, bool levelColumn);

// One JSON object of the inputs (k, level, cut-offs, trials, the matrix `R`
// used and whether it was `repaired`), the percentages and their standard
// errors, and the profile at that level when `profiles` holds one; with
// `allLevels`, an array of the ten objects.
void WriteJson(std::ostream& out, int k, std::int64_t trials, const CorrelationMatrix& R, bool repaired,
               const RunResult& run, bool allLevels, const std::vector<Profile>& profiles);

}  // namespace simulation
