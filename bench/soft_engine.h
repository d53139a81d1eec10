#pragma once
// The fast engine built a second time with the software extended type (its
// namespaces renamed at compile time, so that both builds link into
// bench_engine), for the benchmark beside the hardware build's engines.
#include <cstdint>
#include <string>

namespace bench_soft {

// One whole run of the fast engine, k tests correlated 0.5, the default
// level, `trials` trials from the fixed seeds, on `threads` threads (0: every
// core). Returns the engine's label (instruction set, threads).
std::string RunFast(int k, std::int64_t trials, int threads);

}  // namespace bench_soft
