#pragma once
// One run of the simulation, under every front end's calculation
// (calculation/calculate.h):
//
//   RunRequest (k, R, level or all ten, trials, threads, seeds, the tests' names)
//     -> a generator of its own from the seeds -> the levels' cut-offs -> the fast engine
//     -> RunResult: Completed (per level: rates, tallies and the run's record),
//                   NotPositiveDefinite (where the factorisation failed),
//                   InvalidOperation (a negative deviation variance);
//                   both failures carry the nearest valid correlation matrix
//                   (MatrixRepair), which the front ends offer instead.
//
// The fast engine gives the reference engine's results bit for bit, for one
// level or for all ten from one pass over the random stream. The run returns
// numbers, never text: outputs/ turns them into the report (RunReports) and
// a failure into its message (FailureText); the windows show those, the
// command line writes them in its formats with an exit status.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/fast_engine.h"
#include "engine/normative.h"
#include "engine/reference_engine.h"
#include "model/ability.h"
#include "model/battery.h"
#include "model/criteria.h"
#include "numerics/distrib.h"
#include "numerics/nearest_correlation.h"

namespace simulation {

// The generator's two seeds, from which every run starts: the standard ones
// unless a request gives others. Their ranges are 1..maxFirstSeed and
// 1..maxSecondSeed.
struct Seeds {
  std::int32_t first = numerics::uniform_seed1_start;
  std::int32_t second = numerics::uniform_seed2_start;
  bool standard() const { return first == numerics::uniform_seed1_start && second == numerics::uniform_seed2_start; }
  friend bool operator==(const Seeds&, const Seeds&) = default;
};
inline constexpr std::int32_t maxFirstSeed = 2147483562;
inline constexpr std::int32_t maxSecondSeed = 2147483398;

struct RunRequest {
  int k = 0;                                    // 2..20
  CorrelationMatrix R;                          // rows and columns 1..k; the lower triangle counts
  int level = defaultLevel;                     // 0..9
  bool allLevels = false;                       // all ten levels, 0..9, in one pass; `level` is not read
  std::int64_t trialCount = defaultTrialCount;  // 1..maxTrialCount
  int threads = 0;                              // 0: every core; at most maxThreads
  Seeds seeds;                                  // where the run's generator starts
  TrialHooks hooks;                             // around the trials (the windows' busy cursor)
  // Called now and then during the trials with the individuals done and the
  // total, on one of the engine's threads, never two calls at once.
  std::function<void(std::int64_t done, std::int64_t total)> progress;
  // The k tests' names when the matrix came with them, else empty; kept in
  // the run's record for a profile.
  std::vector<std::string> names;

  // Beside the levels, counted from the same individuals in the same pass:
  // a criterion of the user's own, rules ("J or more below the P-th
  // percentile"; each rule's criterion takes the direction of `criterion`,
  // strict and two-tailed without one) and, with `ability`, the same
  // individuals given the ability, counted in the same pass, whose tallies
  // stand beside the unconditional ones.
  std::optional<Criterion> criterion;
  bool includeLevels = true;  // false: the levels are left out (a criterion or rules are given)
  std::vector<Rule> rules;    // at most maxRulesPerPass
  std::optional<AbilityCondition> ability;
  // Each test's metric: beside the population's rates (and those given the
  // ability), the same individuals counted on the scores' own metric.
  std::optional<MetricScales> metric;
  // How sure each rate of the levels and the criterion is, given the
  // normative sample's size (engine/normative.h).
  std::optional<NormativeDesign> normative;
};

enum class RunStatus { Completed, NotPositiveDefinite, InvalidOperation };

// The tallies of one criterion in one pass, and their percentages.
struct CriterionRates {
  BaseRates rates;
  Tallies tallies;
};

// What a run adds beside the levels (RunRequest::criterion, rules, ability).
struct CriteriaResults {
  std::optional<Criterion> criterion;
  CriterionRates custom;  // the user's criterion, when given
  std::vector<Rule> rules;
  std::int64_t rulesMet = 0;  // individuals meeting at least one rule
  std::optional<AbilityCondition> ability;
  // The ability condition refused (RunStatus stays Completed for the
  // unconditional results): no conditional results.
  AbilityFault abilityFault = AbilityFault::None;
  int abilityFaultTest = 0;
  // Given the ability: per entry of RunResult::levels, then the user's criterion.
  std::vector<CriterionRates> conditionalLevels;
  CriterionRates conditionalCustom;
  std::int64_t conditionalRulesMet = 0;
};

// What a run counted on the scores' own metric (RunRequest::metric): per
// entry of RunResult::levels, then the user's criterion; and given the
// ability, when the run has one.
struct MetricResults {
  MetricScales scales{};
  std::vector<CriterionRates> levels;
  CriterionRates custom;
  std::int64_t rulesMet = 0;
  std::vector<CriterionRates> givenLevels;
  CriterionRates givenCustom;
  std::int64_t givenRulesMet = 0;
};

// The nearest valid correlation matrix to one the engine refused: rounded to
// three decimals as the matrix cells show values, and accepted by the
// engine's own preparation (EngineAccepts); with the refused matrix's
// smallest eigenvalue and the largest change.
using MatrixRepair = numerics::tCorrelation_repair;

// The results of one level.
struct LevelResult {
  int level = 0;
  BaseRates rates;
  Tallies tallies;   // the whole numbers behind the percentages
  RunRecord record;  // for a profile and the chart at this level
};

struct RunResult {
  RunStatus status = RunStatus::Completed;
  // NotPositiveDefinite: where the factorisation failed.
  numerics::tCholesky_status cholesky;
  // NotPositiveDefinite and InvalidOperation: how far from valid the matrix
  // is (repair.smallest_eigenvalue) and the matrix offered instead.
  MatrixRepair repair;
  // Completed: one entry per level run, in the order 0..9 for all levels.
  std::vector<LevelResult> levels;
  // Completed: the first level's percentages and record.
  BaseRates rates;
  RunRecord record;
  // Completed, when the request asked for a criterion, rules or an ability.
  std::optional<CriteriaResults> criteria;
  // Completed, when the request asked for the scores' own metric and a test
  // reports whole scores.
  std::optional<MetricResults> metric;
  // Completed, with RunRequest::normative: per entry of `levels`, then the
  // user's criterion.
  std::optional<NormativeResult> normative;
};

// True when the engine's preparation takes R: no deviation variance below
// zero and a complete factorisation.
bool EngineAccepts(int k, const CorrelationMatrix& R);

// The nearest valid correlation matrix to R (lower triangle read) that the
// engine accepts once rounded to three decimals.
MatrixRepair RepairCorrelationMatrix(int k, const CorrelationMatrix& R,
                                     double firstFloor = numerics::repair_eigenvalue_floor);

// Runs the simulation for `request` from its seeds, on a generator of its
// own: it reads and changes no state of the process, so runs on several
// threads at once give each one's numbers. Throws
// std::out_of_range for a level outside 0..9, std::invalid_argument for k
// outside 2..20, a trial count outside 1..maxTrialCount, a thread count
// outside 0..maxThreads, seeds outside their ranges, a rule's percentile or
// count out of range, too many rules, more than maxLevelsPerPass cut-offs in
// the pass (CutoffsInPass), or no levels, criterion or rules at all.
RunResult RunBaseRates(const RunRequest& request);

// How many cut-offs the pass of `request` counts: the levels', the
// criterion's and those of the rules that are not already among them (a
// rule's are those of its percentile, in the criterion's direction). One pass
// counts at most maxLevelsPerPass. Throws as RunBaseRates does for a rule
// out of range or too many rules.
int CutoffsInPass(const RunRequest& request);

}  // namespace simulation
