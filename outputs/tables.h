#pragma once
// A run's results as tables for programs: CSV and JSON, with the Monte Carlo
// standard error of every percentage and, when a person's scores were given,
// their profile. Every double is its shortest text that reads back as the
// same double (numerics::format_shortest), so the files hold the run's
// numbers exactly; the bytes written are the command line's --format csv and
// --format json.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/run.h"
#include "model/profile.h"

namespace simulation {

// The tests a run simulates when they were chosen from a larger matrix.
struct ChosenTests {
  int of = 0;                      // the tests the matrix holds
  std::vector<int> tests;          // their numbers in the matrix, in the order chosen
  std::vector<std::string> names;  // their names, or empty when the matrix has none
};

// The Monte Carlo standard error of a percentage from `tally` of `trials`
// individuals: 100 sqrt(p (1 - p) / N), p = tally / N.
double StandardError(std::int64_t tally, std::int64_t trials);

// "j,low_percent,...,difference_se" and one row per j = 1..k(k-1)/2 of each
// level run (the A and B cells empty where j > k); with `allLevels`, a
// "level" column first. A run with criteria beside its levels (a criterion of
// the user's own, rules, an ability) has a "criterion" column first instead
// (the level, or "custom" after the levels), the given-ability columns when
// conditioned, and after a blank line "field,value" rows of the criterion's
// cut-offs, the ability and the rules' percentages.
void WriteCsv(std::ostream& out, int k, std::int64_t trials, const RunResult& run, bool allLevels);

// The profile block: "field,value" rows (lists separated by blanks, a pair
// "1-3"), after a level column when `levelColumn`.
void WriteCsvProfiles(std::ostream& out, const std::vector<Profile>& profiles, bool levelColumn);

// The block of the chosen tests: "test,name,matrix_test" and one row per
// test (a name holding a comma or a quote in double quotes, as CSV writes it).
void WriteCsvChosenTests(std::ostream& out, const ChosenTests& chosen);

// One JSON object of the inputs (k, level, cut-offs, trials, the matrix `R`
// used and whether it was `repaired`), the percentages and their standard
// errors, the chosen tests when `chosen` is given (`tests`: their names, null
// when the matrix has none; `matrix_tests`: their numbers in the matrix;
// `matrix_test_count`), and the profile at that level when `profiles` holds
// one; with `allLevels`, an array of the ten objects. With criteria beside the
// levels every object gains "criterion", with rules "rules", "rules_percent" and
// "rules_se", given an ability "ability" (its value or band, correlations and
// the conditional arrays); the user's criterion follows the levels as an
// object whose "level" is null, and more than one object make an array.
void WriteJson(std::ostream& out, int k, std::int64_t trials, const CorrelationMatrix& R, bool repaired,
               const RunResult& run, bool allLevels, const std::vector<Profile>& profiles,
               const ChosenTests* chosen = nullptr);

}  // namespace simulation
