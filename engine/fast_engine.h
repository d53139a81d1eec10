#pragma once
// The fast engine: the reference engine's tallies, bit for bit, for any
// number of levels from one pass over the random stream, on every core and
// in vector lanes.
//
//   attempts of the normal draw, two uniforms each, numbered from the start
//     --> cut into chunks (jump-ahead); any thread generates the next chunk
//     --> each attempt decided in double, with a guard band; an attempt inside
//         the band is decided in extended exactly as random_deviate decides it
//     --> accepted deviates in stream order, k per individual, across chunks
//     --> each individual counted in double for every level, with a guard band;
//         an individual with any comparison inside the band is recomputed in
//         extended exactly as the reference engine computes it
//   --> Tallies per level and the generator state that the reference leaves.
//
// The stream does not depend on the level, the number of threads or the
// vector width, and every decision equals the reference's, so neither do the
// tallies. Working memory is bounded (under 64 MB for any k, trial count and
// thread count); nothing is allocated once the trials have started.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/reference_engine.h"
#include "model/ability.h"
#include "model/criteria.h"
#include "model/metric.h"
#include "model/trial.h"
#include "numerics/matrix_handling.h"
#include "numerics/random_stream.h"

namespace simulation {

// A level's two cut-offs, or any criterion's (model/criteria.h).
using LevelCutoffs = Cutoffs;

// The most sets of cut-offs one pass tallies: the ten levels and six more.
inline constexpr int maxLevelsPerPass = 16;
// The most rules one pass checks.
inline constexpr int maxRulesPerPass = 8;

// What a pass counts beyond each criterion's tallies: rules met by an
// individual, and the ability the tests are conditioned on. With `ability`
// the battery given to the engine is PrepareConditionedBattery's.
struct PassDesign {
  std::vector<PassRule> rules;
  // The battery given this ability (R - r r', x = L z + r a) instead of R.
  std::optional<AbilityCondition> ability;
  // R itself, and beside it, from the same deviates in the same pass, the
  // battery given this ability (FastEngineResult::givenTallies). Not with
  // `ability`.
  std::optional<AbilityCondition> alsoGiven;
  // Beside each battery, the same individuals counted on the scores' own
  // metric (model/metric.h): each test's score made the whole number its
  // scale reports and counted as a person's whole scores are
  // (FastEngineResult::metricTallies, metricGivenTallies).
  std::optional<MetricScales> metric{};
};
// The most threads a run takes.
inline constexpr int maxThreads = 64;
// The most trials a run takes: 10^12, about a day on two cores for k = 20.
// Every count of trials, deviates and attempts stays far inside 64 bits.
inline constexpr std::int64_t maxTrialCount = 1000000000000;

struct FastEngineOptions {
  // Worker threads, 1..maxThreads; 0 takes every core
  // (std::thread::hardware_concurrency).
  int threads = 0;
  // Called as chunks are counted, with the individuals done so far (growing
  // from call to call, the last call with the total) and the total, on one
  // of the engine's threads, never two calls at once.
  std::function<void(std::int64_t done, std::int64_t total)> progress;
  // Multiplies every guard band, at least 1. 1 for runs; a huge value (1e100)
  // sends every attempt and every individual to the exact path, which tests
  // use.
  double guardScale = 1;
};

struct FastEngineResult {
  std::vector<Tallies> tallies;  // one per level, in the order asked for
  std::int64_t rulesMet = 0;     // individuals meeting at least one of the design's rules
  // With PassDesign::alsoGiven: the same given the ability.
  std::vector<Tallies> givenTallies;
  std::int64_t givenRulesMet = 0;
  // With PassDesign::metric: the same on the scores' own metric, and given
  // the ability.
  std::vector<Tallies> metricTallies;
  std::int64_t metricRulesMet = 0;
  std::vector<Tallies> metricGivenTallies;
  std::int64_t metricGivenRulesMet = 0;
  numerics::RandomStream end;  // the generator after the last deviate used
  std::int64_t attemptsDecidedExactly = 0;
  std::int64_t individualsCountedExactly = 0;
  int threads = 0;
  std::string target;  // the instruction set chosen at run time
};

// Runs `trialCount` (>= 1) individuals of a factored battery from generator
// state `start` and tallies them under every level of `levels` (1 to 16 of
// them), with the rules and the ability of `design`, and with
// design.alsoGiven the same individuals given its ability, whose battery
// (PrepareConditionedBattery, factored) is `given`. Throws
// std::invalid_argument for k outside 2..20, a battery whose factorisation
// failed, no or too many levels, too many rules or one naming a level outside
// the list, a trial count outside 1..maxTrialCount, a thread count outside
// 0..maxThreads or a guard scale below 1.
FastEngineResult RunFastEngine(const PreparedBattery& battery, std::span<const LevelCutoffs> levels,
                               std::int64_t trialCount, numerics::RandomStream start,
                               const FastEngineOptions& options = {}, const PassDesign& design = {},
                               const PreparedBattery* given = nullptr);

// The instruction set that the engine's vector code runs on, on this machine.
std::string FastEngineTarget();

// The environment variable TESSALINE_TARGETS limits the instruction sets the
// engine may choose among (names separated by commas: scalar, ssse3, sse4,
// avx2, avx3, avx3_dl, as this processor runs them), so that a user can see
// that the results do not depend on them. It is read once, the first time
// the engine runs or is asked. Returns why its value is refused (then every
// instruction set stays allowed), empty when it is unset or fine.
std::string FastEngineTargetsProblem();

// The whole run of SimulateBaseRates for several levels at once: the same
// preparation and failures (EInvalidOp, a failed factorisation), trials from
// the stream `start` (the seeds unless a caller gives another state). The
// program-wide generator is neither read nor written; `engine.end` is the
// state the reference engine would leave.
struct MultiLevelOutcome {
  bool completed = false;
  numerics::tCholesky_status cholesky;
  std::vector<BaseRates> rates;  // per level
  std::vector<Tallies> tallies;  // per level
  FastEngineResult engine;
  // With PassDesign::alsoGiven: the factorisation of R - r r' and, when it
  // succeeded, the rates given the ability (per level; tallies in `engine`).
  numerics::tCholesky_status givenCholesky;
  std::vector<BaseRates> givenRates;
  // With PassDesign::metric: the rates on the scores' own metric, of the
  // battery and given the ability (per level; tallies in `engine`).
  std::vector<BaseRates> metricRates;
  std::vector<BaseRates> metricGivenRates;
};

// With a design, its ability conditions the battery (a factorisation of
// R - r r' that fails leaves `completed` false with its status).
MultiLevelOutcome SimulateLevelsFast(int k, const CorrelationMatrix& R, std::span<const LevelCutoffs> levels,
                                     std::int64_t trialCount = defaultTrialCount, const TrialHooks& hooks = {},
                                     const FastEngineOptions& options = {},
                                     numerics::RandomStream start = numerics::RandomStream(),
                                     const PassDesign& design = {});

// SimulateBaseRates with the fast engine, under the reference engine's own
// contract: trials from the program-wide generator's state, which it leaves
// where the reference leaves it. The same outcome, bit for bit.
SimulationOutcome SimulateBaseRatesFast(int k, const CorrelationMatrix& R, double lowCutoff, double twoTailedCutoff,
                                        std::int64_t trialCount = defaultTrialCount, const TrialHooks& hooks = {},
                                        const FastEngineOptions& options = {});

}  // namespace simulation
