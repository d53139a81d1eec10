#pragma once
// The vector kernels of the fast engine, compiled once per instruction set
// (Highway's foreach_target) and chosen at run time by the processor:
//
//   GenerateDeviates: a chunk of attempts --> accepted deviates (double) in
//                     stream order, with each one's attempt number
//   CountIndividuals: individuals (k deviates each) --> histograms of their
//                     counts per level, and the list of individuals that a
//                     double cannot decide
//
// Every decision a kernel takes in double is one that the extended
// computation of the reference takes alike; what a guard band cannot settle
// goes to the exact path (an extended attempt here, a whole individual in
// fast_engine.cpp). The results do not depend on the instruction set.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/reference_engine.h"
#include "model/criteria.h"
#include "numerics/extended.h"

namespace simulation::fast {

// Each lane walks kStepsPerLane consecutive attempts; a block is
// kVectorsPerStep vectors of lanes side by side (independent chains of the
// generator, so that their latencies overlap), and a chunk is a whole number
// of blocks of the widest vectors.
inline constexpr int kStepsPerLane = 64;
inline constexpr int kVectorsPerStep = 4;
inline constexpr int kMaxVectorLanes = 8;  // doubles per vector, at most (512 bits)
inline constexpr int kMaxLanes = kVectorsPerStep * kMaxVectorLanes;
inline constexpr std::int64_t kChunkGranule = std::int64_t{kStepsPerLane} * kMaxLanes;

// The most sets of cut-offs one pass counts: the ten levels, a criterion of
// the user's own and the criteria of a few rules.
inline constexpr int kMaxLevels = 16;
// The most rules one pass checks.
inline constexpr int kMaxRules = 8;

// Decides one attempt in extended from its two combined words (the reference's
// arithmetic), stores the deviate rounded to a double, returns its acceptance.
using ExactAttempt = bool (*)(numerics::extended ratioBound, std::int32_t zu, std::int32_t zv, double* x);

struct AttemptParams {
  numerics::extended ratioBound = 0;  // the normal distribution's, for the exact path
  double guard = 0;                   // guard band of the decisions, per unit of 1 + 1/u^2
  double smallU = 0;                  // an accepted deviate with u below it is stored as NaN
  // a^(2 l kStepsPerLane) mod m of each component: lane l's start from lane 0's.
  std::int32_t laneJump1[kMaxLanes] = {};
  std::int32_t laneJump2[kMaxLanes] = {};
  ExactAttempt exact = nullptr;
};

// Generates `attempts` attempts (a multiple of kChunkGranule) from the
// generator state (word1, word2) that precedes the first attempt's u. Writes
// the accepted deviates in stream order to x (NaN where u < smallU; room for
// attempts + kMaxVectorLanes) and sets bit i % 64 of accepted[i / 64] exactly
// when attempt i is accepted. Returns the number accepted; adds the attempts
// that took the exact path to *exactAttempts.
std::size_t GenerateDeviates(const AttemptParams& params, std::int32_t word1, std::int32_t word2, std::int64_t attempts,
                             double* x, std::uint64_t* accepted, std::int64_t* exactAttempts);

// Histogram of the counts of one level: low 0..20, deviation 0..20,
// difference 0..190, one after another.
inline constexpr int kLowBins = 0;
inline constexpr int kDeviationBins = numerics::max_tests + 1;
inline constexpr int kDifferenceBins = 2 * (numerics::max_tests + 1);
inline constexpr int kHistogramStride = 2 * (numerics::max_tests + 1) + maxPairs + 1;

// Everything CountIndividuals reads, 0-based. A comparison is decided in
// double when the value lies beyond the "sure" threshold (abnormal) or beyond
// the "clear" one (normal); between the two the individual is undecided.
struct TrialParams {
  int k = 0;
  int levels = 0;
  double L[numerics::max_tests][numerics::max_tests] = {};  // lower triangle of the factor, rounded to doubles
  // x < lowSure: surely low; x > lowClear: surely not.
  double lowSure[kMaxLevels] = {};
  double lowClear[kMaxLevels] = {};
  // |x[i] - mean| > deviationSure: surely abnormal; < deviationClear: surely not.
  double deviationSure[kMaxLevels][numerics::max_tests] = {};
  double deviationClear[kMaxLevels][numerics::max_tests] = {};
  // |x[i] - x[j]| against the same pair of thresholds, pairs in the report's order.
  double differenceSure[kMaxLevels][maxPairs] = {};
  double differenceClear[kMaxLevels][maxPairs] = {};
  // Deviations of a level with `weakness` set are compared signed, as
  // mean - x[i] (a relative weakness), against the same pair of thresholds.
  bool weakness[kMaxLevels] = {};
  // With `conditioned`, x = L z + r a, a the individual's ability.
  bool conditioned = false;
  double r[numerics::max_tests] = {};
  // Rules: the count of kind ruleKind (0 low, 1 deviation, 2 difference) of
  // level ruleLevel reaching ruleAtLeast.
  int rules = 0;
  int ruleLevel[kMaxRules] = {};
  int ruleKind[kMaxRules] = {};
  int ruleAtLeast[kMaxRules] = {};
};

// Counts `count` individuals whose deviates lie one after another in z (k
// each), with their abilities in `ability` when params.conditioned. Adds each decided individual's three counts per
// level to histogram[(lane * levels + level) * kHistogramStride + bins + count], lane < kMaxVectorLanes (copies per
// lane keep the increments independent). Writes the indices of undecided individuals, which it leaves out of the
// histogram, to undecided (room for `count`) and returns how many there are. Adds each decided individual that meets a
// rule to ruleHits[lane].
std::size_t CountIndividuals(const TrialParams& params, const double* z, const double* ability, std::size_t count,
                             std::int64_t* histogram, std::int64_t* ruleHits, std::uint32_t* undecided);

// The name of the instruction set that the kernels run on.
const char* KernelTarget();

// The name TESSALINE_TARGETS gives an instruction set: "scalar", "ssse3",
// "sse4", "avx2", "avx3", "avx3_dl" (Highway's name in lower case).
std::string TargetOptionName(std::int64_t target);

// Lets the dispatch choose only among the instruction sets named in `value`
// (names as above, separated by commas), when this processor runs them all,
// in place of any earlier limit; returns the refusal, empty when the limit is
// set. A refused value leaves every instruction set allowed.
std::string LimitTargets(std::string_view value);

// Applies TESSALINE_TARGETS, when set, the first time it is called; returns
// the refusal of its value (the limit is then not set), empty when fine.
// Several threads may call it at once (calculations that start together,
// through the library): the limit is read and set as the initialisation of
// a static, which runs once while every other caller waits, and each entry
// to the kernels calls this before its first dispatch, so no dispatch runs
// while the limit changes.
const std::string& ApplyTargetLimit();

}  // namespace simulation::fast
