#pragma once
// The arithmetic of one individual's scores under one level's cut-offs: the
// one routine that counts a simulated individual in the engine and the
// profile of a real person, so that the two cannot count differently.
//
//   x[1..k] (extended) --mean (double)--> standardised deviations (extended)
//                      --pairs (rounded to double)--> standardised differences
//   --> counts of abnormally low scores, deviations and differences
//
// Strict relations throughout: x[i] < lowCutoff; |deviation| > |twoTailedCutoff|
// compared in extended; |difference| > |twoTailedCutoff| compared in double.
// The mean is rounded to a double after every addition and after the
// division by k, and a standardised difference is rounded to a double before
// it is compared, as the variables that hold them are doubles.
//
// An observer sees every value and its verdict as it is worked out. The
// engine passes NoObserver, whose empty calls vanish when inlined, so its
// arithmetic is the arithmetic below and nothing more.
#include <cmath>

#include "numerics/matrix_handling.h"
#include "simulation/engine.h"

namespace simulation {

struct IndividualCounts {
  int low = 0;         // 0..k
  int deviation = 0;   // 0..k
  int difference = 0;  // 0..k(k-1)/2
};

// Watches nothing.
struct NoObserver {
  void mean(double) {}
  void score(int, bool) {}
  void deviation(int, numerics::extended, bool) {}
  void difference(int, int, double, bool) {}
};

// The standard deviations of a battery, indexed from 1 like the tests, as
// PrepareBattery works them out: deviationSD[i] of x[i] - mean,
// differenceSD(i, j) of x[i] - x[j].
using DeviationSDs = decltype(PreparedBattery::deviationSD);
using DifferenceSDs = decltype(PreparedBattery::differenceSD);

// Counts the abnormal scores, deviations and pairwise differences of the
// scores x[1..k] with the battery's standard deviations. The observer is
// told the mean, then for i = 1..k whether x[i] is abnormally low and the
// standardised deviation of x[i] with its verdict, then for the pairs
// (1,2), (1,3), ..., (k-1,k) the standardised difference with its verdict.
template <class Observer = NoObserver>
inline IndividualCounts CountIndividual(int k, const numerics::tVector& x, const DeviationSDs& deviationSD,
                                        const DifferenceSDs& differenceSD, double lowCutoff, double twoTailedCutoff,
                                        Observer&& observe = Observer{}) {
  using numerics::extended;
  const extended absCutoff = std::fabs(static_cast<extended>(twoTailedCutoff));
  const double absCutoffDouble = std::fabs(twoTailedCutoff);

  double mean = 0;
  for (int i = 1; i <= k; ++i) mean = static_cast<double>(mean + x[i]);
  mean = static_cast<double>(mean / static_cast<extended>(k));
  observe.mean(mean);

  IndividualCounts counts;
  for (int i = 1; i <= k; ++i) {
    const bool low = x[i] < lowCutoff;
    if (low) ++counts.low;
    observe.score(i, low);
    const extended deviation = (x[i] - mean) / deviationSD[i];
    const bool abnormal = std::fabs(deviation) > absCutoff;
    if (abnormal) ++counts.deviation;
    observe.deviation(i, deviation, abnormal);
  }
  for (int i = 1; i < k; ++i)
    for (int j = i + 1; j <= k; ++j) {
      const double difference = static_cast<double>((x[i] - x[j]) / differenceSD(i, j));
      const bool abnormal = std::fabs(difference) > absCutoffDouble;
      if (abnormal) ++counts.difference;
      observe.difference(i, j, difference, abnormal);
    }
  return counts;
}

}  // namespace simulation
