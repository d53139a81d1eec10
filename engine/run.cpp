/*
 * Turns a RunRequest into a RunResult. PlanPass lays out every cut-off the pass counts and points
 * each rule at one of them. RunBaseRates validates the plan and the seeds, then runs the fast
 * engine once over a stream seeded from the request. It then slices the outcome's per-cut-off
 * arrays back into levels, the user's criterion, metric results, normative intervals and
 * conditional results, using the plan's positions. Preparation failures become a status with a
 * repaired matrix instead of an exception. EngineAccepts is the test RepairCorrelationMatrix uses
 * to accept a candidate matrix.
 */
#include "engine/run.h"

#include <algorithm>
#include <stdexcept>

#include "model/prepare.h"
#include "numerics/random_stream.h"

namespace simulation {

namespace {

// The cut-offs of one pass: the levels asked for, then the user's criterion,
// then the rules' criteria that are not already among them; and the rules
// pointing into that list.
struct PassPlan {
  // The levels' cut-offs fill the first levels.size() entries of `cutoffs`. Every later slice
  // relies on that.
  std::vector<int> levels;
  std::vector<LevelCutoffs> cutoffs;
  // The user's criterion always comes right after the levels, or the value is -1 when there is
  // none.
  int customIndex = -1;
  PassDesign design;
};

PassPlan PlanPass(const RunRequest& request) {
  PassPlan plan;
  if (request.includeLevels) {
    if (request.allLevels)
      for (int level = 0; level < levelCount; ++level) plan.levels.push_back(level);
    else
      plan.levels.push_back(request.level);
  }
  for (const int level : plan.levels) plan.cutoffs.push_back(LevelCutoffsOf(level));
  if (request.criterion) {
    plan.customIndex = static_cast<int>(plan.cutoffs.size());
    plan.cutoffs.push_back(request.criterion->cutoffs);
  }
  if (request.rules.size() > static_cast<std::size_t>(maxRulesPerPass))
    throw std::invalid_argument("a run checks at most " + std::to_string(maxRulesPerPass) + " rules");
  // Without a criterion, both flags are false, so a rule counts strictly and two-tailed.
  const bool atOrBelow = request.criterion && request.criterion->cutoffs.atOrBelow;
  const bool weaknessesOnly = request.criterion && request.criterion->cutoffs.weaknessesOnly;
  for (const Rule& rule : request.rules) {
    if (rule.atLeast < 1) throw std::invalid_argument("a rule counts at least one score");
    const Cutoffs cutoffs = CriterionForPercentile(rule.percentile, std::nullopt, atOrBelow, weaknessesOnly).cutoffs;
    // A rule whose cut-offs equal an entry already in the list shares that entry. With [L0, L1,
    // custom] and a rule matching custom, the rule gets index 2 and no entry is added.
    const auto found = std::find(plan.cutoffs.begin(), plan.cutoffs.end(), cutoffs);
    // The index is taken before the push, so for a new entry it equals the old size, which is the
    // new entry's position.
    const int index = static_cast<int>(found - plan.cutoffs.begin());
    if (found == plan.cutoffs.end()) plan.cutoffs.push_back(cutoffs);
    plan.design.rules.push_back({index, rule.count, rule.atLeast, rule.domains});
  }
  plan.design.metric = request.metric;
  return plan;
}

}  // namespace

// Runs the same planning, so it throws exactly where the run would.
int CutoffsInPass(const RunRequest& request) { return static_cast<int>(PlanPass(request).cutoffs.size()); }

RunResult RunBaseRates(const RunRequest& request) {
  PassPlan plan = PlanPass(request);
  if (plan.cutoffs.empty()) throw std::invalid_argument("a run needs a level, a criterion or a rule");
  if (plan.cutoffs.size() > static_cast<std::size_t>(maxLevelsPerPass))
    throw std::invalid_argument("too many criteria for one pass");
  const Seeds seeds = request.seeds;
  if (seeds.first < 1 || seeds.first > maxFirstSeed || seeds.second < 1 || seeds.second > maxSecondSeed)
    throw std::invalid_argument("the seeds lie outside their ranges");

  FastEngineOptions options;
  options.threads = request.threads;
  options.progress = request.progress;
  RunResult result;
  MultiLevelOutcome outcome;
  // The individuals given the ability are the same individuals, counted in
  // the same pass beside the unconditional ones.
  AbilityFault abilityFault = AbilityFault::None;
  int abilityFaultTest = 0;
  try {
    if (request.ability) {
      abilityFault = CheckAbilityCondition(request.k, request.R, *request.ability, abilityFaultTest);
      if (abilityFault == AbilityFault::None) plan.design.alsoGiven = request.ability;
    }
    outcome = SimulateLevelsFast(request.k, request.R, plan.cutoffs, request.trialCount, request.hooks, options,
                                 numerics::RandomStream(seeds.first, seeds.second), plan.design);
  } catch (const EInvalidOp&) {
    result.status = RunStatus::InvalidOperation;
    result.repair = RepairCorrelationMatrix(request.k, request.R);
    return result;
  } catch (const numerics::EExtendedRange&) {
    // What the x87 unit would have turned into an infinity or a NaN, which
    // the software extended type refuses: an invalid operation too.
    result.status = RunStatus::InvalidOperation;
    result.repair = RepairCorrelationMatrix(request.k, request.R);
    return result;
  }
  if (!outcome.completed) {
    result.status = RunStatus::NotPositiveDefinite;
    result.cholesky = outcome.cholesky;
    result.repair = RepairCorrelationMatrix(request.k, request.R);
    return result;
  }

  // outcome.rates follows plan.cutoffs, so position n up to levels.size() is a level.
  for (std::size_t n = 0; n < plan.levels.size(); ++n) {
    LevelResult& level = result.levels.emplace_back();
    level.level = plan.levels[n];
    level.rates = outcome.rates[n];
    level.tallies = outcome.tallies[n];
    level.record = {request.k, request.R, level.level, request.trialCount, request.names, level.rates, std::nullopt};
  }
  // With the levels left out, the top-level rates and record stay at their defaults.
  if (!result.levels.empty()) {
    result.rates = result.levels.front().rates;
    result.record = result.levels.front().record;
  }
  if (!outcome.engine.metricTallies.empty()) {
    MetricResults& metric = result.metric.emplace();
    metric.scales = *request.metric;
    // Entries that are neither a level nor the custom criterion belong to rules alone and get no
    // rates here.
    for (std::size_t n = 0; n < plan.cutoffs.size(); ++n) {
      const CriterionRates rates{outcome.metricRates[n], outcome.engine.metricTallies[n]};
      if (static_cast<int>(n) == plan.customIndex)
        metric.custom = rates;
      else if (n < plan.levels.size())
        metric.levels.push_back(rates);
    }
    metric.rulesMet = outcome.engine.metricRulesMet;
    for (std::size_t n = 0; n < outcome.engine.metricGivenTallies.size(); ++n) {
      const CriterionRates rates{outcome.metricGivenRates[n], outcome.engine.metricGivenTallies[n]};
      if (static_cast<int>(n) == plan.customIndex)
        metric.givenCustom = rates;
      else if (n < plan.levels.size())
        metric.givenLevels.push_back(rates);
    }
    metric.givenRulesMet = outcome.engine.metricGivenRulesMet;
  }
  if (request.normative) {
    // The levels' and the criterion's cut-offs and rates, in the pass's order.
    const std::size_t criteria = plan.levels.size() + (plan.customIndex >= 0 ? 1 : 0);
    const std::span<const LevelCutoffs> cutoffs(plan.cutoffs.data(), criteria);
    const std::span<const BaseRates> rates(outcome.rates.data(), criteria);
    // No progress option is passed to the draws. Their progress goes through `draws` instead,
    // continuing the run's count.
    FastEngineOptions quiet;
    quiet.threads = request.threads;
    std::function<void(int, int)> draws;
    if (request.progress) {
      // The draws count on after the run's individuals, each as many as one
      // draw's individuals.
      const std::int64_t each = request.normative->individuals;
      const std::int64_t total = request.trialCount + each * request.normative->draws;
      // With 1,000,000 trials and 200 draws of 50,000, the total is 11,000,000, and after 3 draws
      // the report is 1,150,000.
      draws = [&](int done, int) { request.progress(request.trialCount + each * done, total); };
    }
    result.normative = RunNormativeDraws(request.k, request.R, cutoffs, rates, *request.normative, seeds.first,
                                         seeds.second, numerics::RandomStream(seeds.first, seeds.second), quiet, draws);
  }
  // The criteria results exist only when a criterion, rules or an ability was asked for.
  if (!request.criterion && request.rules.empty() && !request.ability) return result;

  CriteriaResults& criteria = result.criteria.emplace();
  criteria.criterion = request.criterion;
  criteria.rules = request.rules;
  criteria.ability = request.ability;
  criteria.rulesMet = outcome.engine.rulesMet;
  if (plan.customIndex >= 0) {
    const auto c = static_cast<std::size_t>(plan.customIndex);
    criteria.custom = {outcome.rates[c], outcome.tallies[c]};
  }
  if (!request.ability) return result;

  criteria.abilityFault = abilityFault;
  criteria.abilityFaultTest = abilityFaultTest;
  if (criteria.abilityFault != AbilityFault::None) return result;
  // A factorisation that failed in the pass, or missing conditional rates, is reported as a
  // refusal of the condition.
  if (!outcome.givenCholesky.positive_definite || outcome.givenRates.size() != plan.cutoffs.size()) {
    // CheckAbilityCondition accepted the same factorisation.
    criteria.abilityFault = AbilityFault::NotPositiveDefinite;
    criteria.abilityFaultTest = outcome.givenCholesky.index;
    return result;
  }
  for (std::size_t n = 0; n < plan.levels.size(); ++n)
    criteria.conditionalLevels.push_back({outcome.givenRates[n], outcome.engine.givenTallies[n]});
  if (plan.customIndex >= 0) {
    const auto c = static_cast<std::size_t>(plan.customIndex);
    criteria.conditionalCustom = {outcome.givenRates[c], outcome.engine.givenTallies[c]};
  }
  criteria.conditionalRulesMet = outcome.engine.givenRulesMet;
  return result;
}

// The engine's two preparation exceptions count as refusal, just like an incomplete factorisation.
bool EngineAccepts(int k, const CorrelationMatrix& R) {
  try {
    return PrepareBattery(k, R).cholesky.positive_definite;
  } catch (const EInvalidOp&) {
    return false;
  } catch (const numerics::EExtendedRange&) {
    return false;
  }
}

MatrixRepair RepairCorrelationMatrix(int k, const CorrelationMatrix& R, double firstFloor) {
  return numerics::repair_correlation_matrix(
      k, R, [k](const CorrelationMatrix& repaired) { return EngineAccepts(k, repaired); }, firstFloor);
}

}  // namespace simulation
