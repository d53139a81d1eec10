// Whole runs of the engines as Compute makes them: 1,000,000 trials from the
// fixed seeds, for batteries of 2, 5, 10 and 20 tests with every pair
// correlated 0.5, at the default level, side by side:
//
//   BM_Reference/k            the reference engine (one serial chain)
//   BM_Fast/k                 the fast engine on every core
//   BM_FastOneThread/k        the fast engine on one core
//   BM_FastAllLevels/k        the fast engine, all ten levels in one pass
//   BM_FastUnconditional/k    the fast engine at the default level, the
//   BM_FastGivenAbility/k     same and beside it the same individuals given
//   BM_FastGivenBand/k        one ability (r = 0.5 for every test), or given
//                             a band of ability (index 70 to 79), as a run
//                             counts them: the cost of conditioning, side by
//                             side
//   BM_FastOn/<set>/20        the fast engine on one core, k = 20, on each
//                             instruction set this machine runs (the run
//                             chooses the widest; the others show what the
//                             choice gains)
//   BM_FastSoftExtended/20    the fast engine built with the software
//   BM_FastSoftExtendedOneThread/20   extended type (every core, one core),
//                             as on a target without the x87 unit; beside
//                             BM_Reference/20 it shows what the software type
//                             costs where it matters, on the exact path
//
// Time is wall-clock (UseRealTime); CPU is the whole process's, over every
// thread (MeasureProcessCPUTime), so CPU / Time shows how many cores a run
// had, and the CPU columns compare the engines core for core.
#include <benchmark/benchmark.h>
#include <hwy/targets.h>

#include <array>
#include <cstdint>
#include <string>

#include "engine/fast_engine.h"
#include "engine/reference_engine.h"
#include "engine/run.h"
#include "model/criteria.h"
#include "model/metric.h"
#include "numerics/distrib.h"

#ifdef TESSALINE_BENCH_SOFT_ENGINE
#include "soft_engine.h"
#endif

namespace {

simulation::CorrelationMatrix battery(int k) {
  simulation::CorrelationMatrix R{};
  for (int i = 1; i <= k; ++i)
    for (int j = 1; j <= k; ++j) R(i, j) = i == j ? 1.0 : 0.5;
  return R;
}

void countTrials(benchmark::State& state) {
  state.counters["trials/s"] = benchmark::Counter(static_cast<double>(simulation::defaultTrialCount),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Reference(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  const auto R = battery(k);
  const auto& level = simulation::abnormality_level(simulation::defaultLevel);
  for (auto _ : state) {
    numerics::reseed_uniform_random();
    auto outcome = simulation::SimulateBaseRates(k, R, level.lowCutoff, level.twoTailedCutoff);
    benchmark::DoNotOptimize(outcome);
  }
  countTrials(state);
}

void runFast(benchmark::State& state, int threads, bool allLevels) {
  const int k = static_cast<int>(state.range(0));
  const auto R = battery(k);
  std::array<simulation::LevelCutoffs, simulation::levelCount> levels;
  for (int level = 0; level < simulation::levelCount; ++level) {
    const auto& l = simulation::abnormality_level(allLevels ? level : simulation::defaultLevel);
    levels[level] = {l.lowCutoff, l.twoTailedCutoff};
  }
  simulation::FastEngineOptions options;
  options.threads = threads;
  simulation::MultiLevelOutcome outcome;
  for (auto _ : state) {
    numerics::reseed_uniform_random();
    outcome = simulation::SimulateLevelsFast(k, R, std::span(levels.data(), allLevels ? levels.size() : 1),
                                             simulation::defaultTrialCount, {}, options);
    benchmark::DoNotOptimize(outcome);
  }
  countTrials(state);
  state.SetLabel(outcome.engine.target + ", " + std::to_string(outcome.engine.threads) + " threads");
}

void BM_Fast(benchmark::State& state) { runFast(state, 0, false); }

// Runs on one instruction set only; the engine's choice is restored after.
void runFastOn(benchmark::State& state, std::int64_t target) {
  hwy::SetSupportedTargetsForTest(target);
  runFast(state, 1, false);
  hwy::SetSupportedTargetsForTest(0);
}
void BM_FastOneThread(benchmark::State& state) { runFast(state, 1, false); }

// The default level alone, or with one ability or a band of ability given
// beside it, in one pass as a run counts them.
void runConditioned(benchmark::State& state, int mode) {
  const int k = static_cast<int>(state.range(0));
  const auto R = battery(k);
  const simulation::LevelCutoffs level = simulation::LevelCutoffsOf(simulation::defaultLevel);
  simulation::PassDesign design;
  if (mode > 0) {
    simulation::AbilityCondition ability;
    for (int i = 1; i <= k; ++i) ability.correlations[i] = 0.5;
    ability.low = mode == 1 ? -1.0 : -2.0;
    ability.high = mode == 1 ? -1.0 : -1.4;
    design.alsoGiven = ability;
  }
  simulation::MultiLevelOutcome outcome;
  for (auto _ : state) {
    outcome = simulation::SimulateLevelsFast(k, R, std::span(&level, 1), simulation::defaultTrialCount, {}, {},
                                             numerics::RandomStream(), design);
    benchmark::DoNotOptimize(outcome);
  }
  countTrials(state);
  state.SetLabel(outcome.engine.target + ", " + std::to_string(outcome.engine.threads) + " threads");
}
void BM_FastUnconditional(benchmark::State& state) { runConditioned(state, 0); }
void BM_FastGivenAbility(benchmark::State& state) { runConditioned(state, 1); }
void BM_FastGivenBand(benchmark::State& state) { runConditioned(state, 2); }
void BM_FastAllLevels(benchmark::State& state) { runFast(state, 0, true); }

// A whole run (RunBaseRates) of the default level alone, on the scores'
// own metric beside it, and with the intervals of a normative sample of
// 300 (200 normative samples of 50,000 individuals after the run), side by
// side.
void runWhole(benchmark::State& state, int mode) {
  simulation::RunRequest request;
  request.k = static_cast<int>(state.range(0));
  request.R = battery(request.k);
  if (mode == 1) request.metric = simulation::UniformMetric(simulation::ScoreScale::Scaled);
  if (mode == 2) request.normative = simulation::NormativeDesign{300};
  simulation::RunResult result;
  for (auto _ : state) {
    result = simulation::RunBaseRates(request);
    benchmark::DoNotOptimize(result);
  }
  countTrials(state);
}
void BM_RunLevel(benchmark::State& state) { runWhole(state, 0); }
void BM_RunLevelAndMetric(benchmark::State& state) { runWhole(state, 1); }
void BM_RunLevelAndNormativeIntervals(benchmark::State& state) { runWhole(state, 2); }

#ifdef TESSALINE_BENCH_SOFT_ENGINE
void runFastSoft(benchmark::State& state, int threads) {
  const int k = static_cast<int>(state.range(0));
  std::string label;
  for (auto _ : state) label = bench_soft::RunFast(k, simulation::defaultTrialCount, threads);
  countTrials(state);
  state.SetLabel(label + ", software extended");
}
void BM_FastSoftExtended(benchmark::State& state) { runFastSoft(state, 0); }
void BM_FastSoftExtendedOneThread(benchmark::State& state) { runFastSoft(state, 1); }
#endif

// Every engine is timed on the same four batteries, in wall time and in the
// processor time of all its threads.
void FourBatteries(benchmark::internal::Benchmark* b) {
  b->Arg(2)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

BENCHMARK(BM_Reference)->Apply(FourBatteries);
BENCHMARK(BM_Fast)->Apply(FourBatteries);
BENCHMARK(BM_FastOneThread)->Apply(FourBatteries);
BENCHMARK(BM_FastUnconditional)->Apply(FourBatteries);
BENCHMARK(BM_FastGivenAbility)->Apply(FourBatteries);
BENCHMARK(BM_FastGivenBand)->Apply(FourBatteries);
BENCHMARK(BM_RunLevel)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_RunLevelAndMetric)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_RunLevelAndNormativeIntervals)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_FastAllLevels)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
#ifdef TESSALINE_BENCH_SOFT_ENGINE
BENCHMARK(BM_FastSoftExtended)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_FastSoftExtendedOneThread)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
#endif

}  // namespace

int main(int argc, char** argv) {
  for (const std::int64_t target : hwy::SupportedAndGeneratedTargets())
    benchmark::RegisterBenchmark((std::string("BM_FastOn/") + hwy::TargetName(target)).c_str(), runFastOn, target)
        ->Arg(20)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
