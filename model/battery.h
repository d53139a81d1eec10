#pragma once
// The battery's vocabulary: the types every layer above the numerics speaks,
// and nothing else (no routine lives here).
//
//   CorrelationMatrix  k x k doubles as entered and kept, (row, column) from 1
//   PreparedBattery    what every trial and every profile standardises with
//   TrialCounts        one individual's abnormal scores, deviations, differences
//   Tallies            "j or more" over many individuals, whole numbers
//   BaseRates          the tallies as percentages, as the report prints them
//   RunRecord          a completed run's battery, level and rates
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/criteria.h"
#include "numerics/matrix_handling.h"

namespace simulation {

inline constexpr std::int64_t defaultTrialCount = 1000000;

// The fewest tests a battery holds; numerics::max_tests is the most.
inline constexpr int minTests = 2;

// Number of pairs of k tests, k(k-1)/2.
constexpr int pairCount(int k) { return k * (k - 1) / 2; }
inline constexpr int maxPairs = pairCount(numerics::max_tests);

// A correlation matrix as entered and kept: doubles, (row, column) from 1.
using numerics::CorrelationMatrix;

// Results, indexed from 1 like the report's j; entry 0 is unused.
struct BaseRates {
  std::array<numerics::extended, numerics::max_tests + 1> lowScorePercent{};
  std::array<numerics::extended, numerics::max_tests + 1> deviationPercent{};
  std::array<double, maxPairs + 1> differencePercent{};
};

// The invalid floating-point operation of a negative deviation variance
// (R not positive definite), with the text users know it by.
class EInvalidOp : public std::runtime_error {
 public:
  EInvalidOp() : std::runtime_error("Invalid floating point operation") {}
};

// A battery made ready for simulation: what every trial, and every profile of
// one person, standardises with.
struct PreparedBattery {
  int k = 0;
  // The Cholesky factor L of R (L L' = R), zeros above the diagonal; only
  // meaningful when `cholesky.positive_definite`.
  numerics::tMatrix L;
  numerics::tCholesky_status cholesky;
  // deviationSD[i]: the standard deviation of x[i] minus the individual's
  // mean over the battery, from 1 (entry 0 unused).
  std::array<double, numerics::max_tests + 1> deviationSD{};
  // differenceSD(i, j) = sqrt(2 - 2 R(i, j)): the standard deviation of
  // x[i] - x[j].
  CorrelationMatrix differenceSD;
};

// The standard deviations of a battery, indexed from 1 like the tests.
using DeviationSDs = decltype(PreparedBattery::deviationSD);
using DifferenceSDs = decltype(PreparedBattery::differenceSD);

struct TrialCounts {
  int low = 0;         // 0..k
  int deviation = 0;   // 0..k
  int difference = 0;  // 0..P
};

// Entry j counts the trials whose count reached j or more; entry 0 is unused.
// 64-bit: a run may have more than 2^31 trials.
struct Tallies {
  std::array<std::int64_t, numerics::max_tests + 1> low{};
  std::array<std::int64_t, numerics::max_tests + 1> deviation{};
  std::array<std::int64_t, maxPairs + 1> difference{};

  // "j or more": a count of c adds one to tallies 1..c.
  void add(const TrialCounts& counts) {
    for (int j = 1; j <= counts.low; ++j) ++low[j];
    for (int j = 1; j <= counts.deviation; ++j) ++deviation[j];
    for (int j = 1; j <= counts.difference; ++j) ++difference[j];
  }

  friend bool operator==(const Tallies&, const Tallies&) = default;
};

// What a completed run leaves for the profile of one person and for the
// chart: the battery, the level and the base rates.
struct RunRecord {
  int k = 0;
  CorrelationMatrix R;
  int level = defaultLevel;
  std::int64_t trialCount = defaultTrialCount;
  std::vector<std::string> names;  // the k tests' names when the matrix came with them, else empty
  BaseRates rates;
  // Set for the record of the user's own criterion: its cut-offs and rates
  // stand instead of the level's.
  std::optional<Criterion> criterion;
};

}  // namespace simulation
