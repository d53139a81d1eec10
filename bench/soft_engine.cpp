// Compiled with TESSALINE_SOFT_EXTENDED and the namespaces numerics and
// simulation renamed (bench/CMakeLists.txt).
#include "soft_engine.h"

#include <array>
#include <span>

#include "engine/fast_engine.h"
#include "model/criteria.h"
#include "numerics/distrib.h"

// The build stops unless the software extended type is in use, so the timings under the "software
// extended" label cannot come from the hardware type.
static_assert(!numerics::extended_is_hardware, "bench_soft must be built with the software extended type");

namespace bench_soft {

std::string RunFast(int k, std::int64_t trials, int threads) {
  simulation::CorrelationMatrix R{};
  // Indices run from 1 to k, as in bench_engine's battery: for k = 2, R(1,2) = R(2,1) = 0.5 and
  // the diagonal is 1.
  for (int i = 1; i <= k; ++i)
    for (int j = 1; j <= k; ++j) R(i, j) = i == j ? 1.0 : 0.5;
  const auto& l = simulation::abnormality_level(simulation::defaultLevel);
  const std::array<simulation::LevelCutoffs, 1> levels{{{l.lowCutoff, l.twoTailedCutoff}}};
  simulation::FastEngineOptions options;
  options.threads = threads;
  // The run is reseeded on each call, as runFast does, so both builds draw the same trials from
  // the fixed seeds.
  numerics::reseed_uniform_random();
  const simulation::MultiLevelOutcome outcome =
      simulation::SimulateLevelsFast(k, R, std::span(levels), trials, {}, options);
  return outcome.engine.target + ", " + std::to_string(outcome.engine.threads) + " threads";
}

}  // namespace bench_soft
