// Whole runs of the engine as Compute makes them: 1,000,000 trials from the
// fixed seeds, for batteries of 2, 5, 10 and 20 tests with every pair
// correlated 0.5, at the default level.
#include <benchmark/benchmark.h>

#include "numerics/distrib.h"
#include "simulation/criteria.h"
#include "simulation/engine.h"

namespace {

void BM_SimulateBaseRates(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  simulation::CorrelationMatrix R{};
  for (int i = 1; i <= k; ++i)
    for (int j = 1; j <= k; ++j) R(i, j) = i == j ? 1.0 : 0.5;
  const auto& level = simulation::abnormality_level(simulation::defaultLevel);
  for (auto _ : state) {
    numerics::reseed_uniform_random();
    auto outcome = simulation::SimulateBaseRates(k, R, level.lowCutoff, level.twoTailedCutoff);
    benchmark::DoNotOptimize(outcome);
  }
  state.counters["trials/s"] = benchmark::Counter(static_cast<double>(simulation::defaultTrialCount),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_SimulateBaseRates)->Arg(2)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
