#pragma once
// The Monte Carlo engine.
//
//   R (k x k, doubles) --mirror, standard deviations, cholesky--> L
//   trialCount times: z = k normal deviates, x = L z, then count
//     (A) scores x[i] below the low cut-off,
//     (B) deviations |(x[i] - mean) / deviationSD[i]| above the two-tailed cut-off,
//     (C) pairwise differences |(x[i] - x[j]) / differenceSD[i,j]| above it,
//   and tally "j or more" for every j; percentages = tally / trialCount * 100.
//
// The caller reseeds the generator (numerics::reseed_uniform_random) before a
// run; nothing else draws from it during the run, so the same k, R and level
// give the same bits every time. Scores, their sums and the standardised
// deviations are extended; the mean, the two tables of standard deviations
// and the standardised differences are doubles, rounded exactly where a value
// is stored as one.
#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>

#include "numerics/matrix_handling.h"

namespace simulation {

inline constexpr std::int64_t defaultTrialCount = 1000000;

// Number of pairs of k tests, k(k-1)/2.
constexpr int pairCount(int k) { return k * (k - 1) / 2; }
inline constexpr int maxPairs = pairCount(numerics::max_tests);

// A correlation matrix as entered and kept: doubles, (row, column) from 1.
using CorrelationMatrix = numerics::tSquare_matrix<double, numerics::max_tests>;

// Results, indexed from 1 like the report's j; entry 0 is unused.
struct BaseRates {
  std::array<long double, numerics::max_tests + 1> lowScorePercent{};
  std::array<long double, numerics::max_tests + 1> deviationPercent{};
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

// Mirrors R's lower triangle, works out both tables of standard deviations
// (sums worked in extended and rounded to a double after every addition, as
// the variables holding them are doubles) and factorises. Throws EInvalidOp
// at the first negative deviation variance, before the factorisation; a
// failed factorisation is reported in `cholesky`. Throws
// std::invalid_argument for k outside 2..20.
PreparedBattery PrepareBattery(int k, const CorrelationMatrix& R);

// Optional hooks around the trials: the windows show the busy cursor.
struct TrialHooks {
  std::function<void()> trialsStarting;  // after the preparation, before the first trial
  std::function<void()> trialsFinished;  // after the conversion
};

struct SimulationOutcome {
  // False when the factorisation found R not positive definite: no trial
  // ran and `rates` is all zero. `cholesky` tells where it failed.
  bool completed = false;
  numerics::tCholesky_status cholesky;
  BaseRates rates;
};

// Runs `trialCount` simulated individuals for k tests (2..20) with
// correlation matrix R (lower triangle read) and the cut-offs of a level.
// Throws EInvalidOp, before any trial, when a deviation variance is negative;
// std::invalid_argument for k outside 2..20 or a trial count below 1.
SimulationOutcome SimulateBaseRates(int k, const CorrelationMatrix& R, double lowCutoff, double twoTailedCutoff,
                                    std::int64_t trialCount = defaultTrialCount, const TrialHooks& hooks = {});

}  // namespace simulation
