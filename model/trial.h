#pragma once
// The arithmetic of one simulated individual, shared by the reference engine,
// the fast engine's exact path and the profile of one person, so that they
// cannot drift apart:
//
//   x = L z (extended) --CountAbnormal--> (low, deviation, difference) counts
//   counts of many individuals --> Tallies ("j or more") --> BaseRates
//
// Where a value is held as a double the code says so with a cast: the mean is
// rounded to a double after every addition and after the division by k; a
// standardised difference is rounded to a double before it is compared.
#include <array>
#include <bit>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "model/battery.h"

namespace simulation {

// Watches nothing: the engines' observer, whose empty calls vanish when
// inlined, so that their arithmetic is the counting below and nothing more.
struct NoObserver {
  void mean(double) {}
  void score(int, bool) {}
  void deviation(int, numerics::extended, bool) {}
  void difference(int, int, double, bool) {}
};

// Counts one individual's abnormal scores, deviations and differences under
// one set of cut-offs (model/criteria.h). Strict relations unless the
// cut-offs say otherwise: x[i] < lowCutoff (x[i] <= lowCutoff at or below),
// |deviation| > |twoTailedCutoff| in extended (deviation < weaknessCutoff in
// extended for weaknesses only), |difference| > |twoTailedCutoff| in double.
//
// The profile of one person (simulation/profile.h) is counted here too, with
// an observer that records every value and verdict as it is worked out: the
// mean, then for i = 1..k whether x[i] is abnormally low and the standardised
// deviation with its verdict, then for the pairs (1,2), (1,3), ..., (k-1,k)
// the standardised difference with its verdict. So a person is counted
// exactly as a simulated individual with the same scores.
template <class Observer = NoObserver>
inline TrialCounts CountAbnormal(int k, const numerics::tVector& x, const DeviationSDs& deviationSD,
                                 const DifferenceSDs& differenceSD, const Cutoffs& cutoffs,
                                 Observer&& observe = Observer{}) {
  using numerics::extended;
  const extended absCutoff = numerics::fabs_x(static_cast<extended>(cutoffs.twoTailedCutoff));
  const double absCutoffDouble = std::fabs(cutoffs.twoTailedCutoff);
  const extended weaknessCutoff = cutoffs.weaknessCutoff;

  double mean = 0;
  for (int i = 1; i <= k; ++i) mean = static_cast<double>(mean + x[i]);
  mean = static_cast<double>(mean / static_cast<extended>(k));
  observe.mean(mean);

  TrialCounts counts;
  for (int i = 1; i <= k; ++i) {
    const bool low = cutoffs.atOrBelow ? x[i] <= cutoffs.lowCutoff : x[i] < cutoffs.lowCutoff;
    if (low) ++counts.low;
    observe.score(i, low);
    const extended deviation = (x[i] - mean) / deviationSD[i];
    const bool abnormal = cutoffs.weaknessesOnly ? deviation < weaknessCutoff : numerics::fabs_x(deviation) > absCutoff;
    if (abnormal) ++counts.deviation;
    observe.deviation(i, deviation, abnormal);
  }
  for (int i = 1; i < k; ++i)
    for (int j = i + 1; j <= k; ++j) {
      const double diff = static_cast<double>((x[i] - x[j]) / differenceSD(i, j));
      const bool abnormal = std::fabs(diff) > absCutoffDouble;
      if (abnormal) ++counts.difference;
      observe.difference(i, j, diff, abnormal);
    }
  return counts;
}

// The same under a level's two cut-offs.
template <class Observer = NoObserver>
inline TrialCounts CountAbnormal(int k, const numerics::tVector& x, const DeviationSDs& deviationSD,
                                 const DifferenceSDs& differenceSD, double lowCutoff, double twoTailedCutoff,
                                 Observer&& observe = Observer{}) {
  return CountAbnormal(k, x, deviationSD, differenceSD, Cutoffs{lowCutoff, twoTailedCutoff},
                       std::forward<Observer>(observe));
}

// A rule as one pass counts it: the count of the criterion at `criterion` (in
// the pass's list of cut-offs) reaching `atLeast`, over the whole battery or,
// with `domains`, within one of them: the abnormally low scores and the
// abnormal deviations of the domain's tests, the abnormal differences of the
// pairs whose two tests both lie in it.
struct PassRule {
  int criterion = 0;
  RuleCount count = RuleCount::Low;
  int atLeast = 1;
  std::vector<TestSet> domains{};  // empty: the whole battery
};

// One individual's verdicts under one criterion, test by test and pair by
// pair: what a rule within a domain counts.
struct Verdicts {
  TestSet low = 0;
  TestSet deviation = 0;
  std::bitset<maxPairs> difference;  // pairs (1,2), (1,3), ..., (k-1,k)
};

// Records the verdicts of CountAbnormal.
struct VerdictsObserver {
  Verdicts& verdicts;
  int k;
  int pair = 0;
  void mean(double) {}
  void score(int i, bool low) {
    if (low) verdicts.low |= TestSet{1} << (i - 1);
  }
  void deviation(int i, numerics::extended, bool abnormal) {
    if (abnormal) verdicts.deviation |= TestSet{1} << (i - 1);
  }
  void difference(int, int, double, bool abnormal) { verdicts.difference[static_cast<std::size_t>(pair++)] = abnormal; }
};

// The count of a rule's kind within `domain` of a battery of k tests.
inline int CountWithin(int k, const Verdicts& verdicts, RuleCount count, TestSet domain) {
  if (count == RuleCount::Low) return std::popcount(verdicts.low & domain);
  if (count == RuleCount::Deviation) return std::popcount(verdicts.deviation & domain);
  int n = 0;
  for (int i = 1, p = 0; i < k; ++i)
    for (int j = i + 1; j <= k; ++j, ++p)
      if (verdicts.difference[static_cast<std::size_t>(p)] && ((domain >> (i - 1)) & 1u) && ((domain >> (j - 1)) & 1u))
        ++n;
  return n;
}

// Whether one individual, counted under every criterion of the pass
// (`counts[c]`, and for rules within domains its verdicts, `verdicts[c]`),
// meets at least one of `rules`.
inline bool MeetsAnyRule(std::span<const PassRule> rules, const TrialCounts* counts, int k = 0,
                         const Verdicts* verdicts = nullptr) {
  for (const PassRule& rule : rules) {
    if (!rule.domains.empty()) {
      for (const TestSet domain : rule.domains)
        if (CountWithin(k, verdicts[rule.criterion], rule.count, domain) >= rule.atLeast) return true;
      continue;
    }
    const TrialCounts& c = counts[rule.criterion];
    const int n = rule.count == RuleCount::Low         ? c.low
                  : rule.count == RuleCount::Deviation ? c.deviation
                                                       : c.difference;
    if (n >= rule.atLeast) return true;
  }
  return false;
}

// Tallies to percentages, dividing first and then multiplying by 100.
inline BaseRates Percentages(int k, const Tallies& tallies, std::int64_t trialCount) {
  using numerics::extended;
  BaseRates rates;
  for (int j = 1; j <= k; ++j) {
    rates.lowScorePercent[j] = static_cast<extended>(tallies.low[j]) / trialCount * 100;
    rates.deviationPercent[j] = static_cast<extended>(tallies.deviation[j]) / trialCount * 100;
  }
  for (int j = 1; j <= pairCount(k); ++j)
    rates.differencePercent[j] = static_cast<double>(static_cast<extended>(tallies.difference[j]) / trialCount * 100);
  return rates;
}

}  // namespace simulation
