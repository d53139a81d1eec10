#pragma once
// How sure a base rate is, given that the battery's correlation matrix (and,
// when they were normed on the same people, the tests' means and standard
// deviations) are themselves estimates from a normative sample of n people.
//
// A parametric bootstrap. Each of `draws` normative samples of n people is
// drawn from the model (the multivariate normal of R; its covariance matrix
// by Bartlett's decomposition of the Wishart distribution, its means from
// their own normal distribution), with a counter-based generator keyed on the
// run's seeds, so the draws are the same bits everywhere. For each draw d:
//
//   quoted_d  the base rate the program would quote from that sample's
//             matrix R_d (individuals simulated from R_d)
//   true_d    matrix only: the base rate of R itself;
//             with the norms from the sample: the share of people of the
//             model's population (scores from R) whose scores, standardised
//             with the sample's means and standard deviations and counted
//             with R_d's deviations and differences, reach j
//
// every rate worked out from the same `individuals` simulated people (common
// random numbers: the first individuals of the run's own stream), so that
// quoted_d - true_d, the error the sample's estimates make, carries almost no
// Monte Carlo noise. The interval for the true base rate is the basic
// bootstrap interval [Q - e(97.5), Q - e(2.5)], Q the run's base rate and
// e(p) the p-th percentile of the errors (the ceil(p D)-th smallest of D),
// kept within [0, 100].
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/fast_engine.h"
#include "model/battery.h"
#include "model/criteria.h"

namespace simulation {

struct NormativeDesign {
  std::int64_t n = 0;                // people in the normative sample, more than k + 1
  bool normsFromSample = false;      // the means and SDs were normed on the same people
  int draws = 200;                   // normative samples drawn
  std::int64_t individuals = 50000;  // simulated people each draw's rates are worked out from
};
inline constexpr std::int64_t maxNormativeN = 100000000;
inline constexpr int maxNormativeDraws = 10000;

struct PercentRange {
  double low = 0;
  double high = 0;
};

// One criterion's intervals, indexed from 1 like the report's j.
struct NormativeIntervals {
  std::array<PercentRange, numerics::max_tests + 1> low{};
  std::array<PercentRange, numerics::max_tests + 1> deviation{};
  std::array<PercentRange, maxPairs + 1> difference{};
};

struct NormativeResult {
  std::vector<NormativeIntervals> criteria;  // one per criterion, in the order given
  int draws = 0;
  std::int64_t individuals = 0;  // per draw
};

// The intervals of each criterion of `criteria` around the run's rates
// `quoted` (one per criterion) for the battery R of k tests, whose factor the
// run used. `key` seeds the normative samples (the run's two seeds), `start`
// is the run's generator start (the common individuals). `progress`, when
// set, is called after each draw with the draws done and `design.draws`.
// Throws std::invalid_argument for n not above k + 1, no draws or more than
// maxNormativeDraws, or fewer than 1 individual, and as RunFastEngine does.
NormativeResult RunNormativeDraws(int k, const CorrelationMatrix& R, std::span<const Cutoffs> criteria,
                                  std::span<const BaseRates> quoted, const NormativeDesign& design, std::int32_t key1,
                                  std::int32_t key2, numerics::RandomStream start, const FastEngineOptions& options,
                                  const std::function<void(int done, int total)>& progress = {});

// The normative sample of draw `draw`: its correlation matrix, and its means
// and standard deviations in the population's z units (exposed for tests).
struct NormativeSample {
  CorrelationMatrix R;
  std::array<double, numerics::max_tests + 1> mean{};
  std::array<double, numerics::max_tests + 1> sd{};
};
NormativeSample DrawNormativeSample(int k, const numerics::tMatrix& L, std::int64_t n, std::int32_t key1,
                                    std::int32_t key2, int draw);

}  // namespace simulation
