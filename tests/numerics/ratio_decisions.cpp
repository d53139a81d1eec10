// Runs the generator's real stream through the ratio-of-uniforms attempt
// twice, once deciding with log_x (correctly rounded) and once with the C
// library's logl (the x87 instructions of glibc), and counts the attempts
// whose accept/reject decision differs, the attempts that needed a
// logarithm at all, and how many of those logarithms differ. Not a test of
// the suite: run by hand, with the number of attempts as its argument
// (default 10^8).
//
//   build-n/tests/numerics/ratio_decisions 100000000
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "numerics/distrib.h"
#include "numerics/extended_constants.h"
#include "numerics/random_stream.h"
#include "x87_reference.h"

#ifndef TESSALINE_X87_REFERENCE
int main() {
  std::puts("ratio_decisions compares with the x87 logl; this target has none");
  return 0;
}
#else
namespace {
// The attempt as it was decided with glibc's logl.
bool AttemptWithLogl(long double u, long double v, long double ratioBound, long double& x) {
  x = (2 * v - 1) * ratioBound / u;
  const long double xx = x * x;
  if (xx <= 2 * u * u + (6 - 8 * u)) return true;
  if (xx >= 2 / u - 2 * u) return false;
  return !(xx > -4 * logl(u));
}
}  // namespace

int main(int argc, char** argv) {
  const long long attempts = argc > 1 ? std::atoll(argv[1]) : 100000000LL;
  numerics::RandomStream stream;
  const long double ratioBound = std::sqrt(2.0L / std::exp(1.0L));
  long long flips = 0, logarithms = 0, differentLogarithms = 0, accepted = 0;
  for (long long i = 0; i < attempts; ++i) {
    const std::int32_t zu = stream.next();
    const std::int32_t zv = stream.next();
    const numerics::extended u = numerics::RandomStream::uniform(zu);
    const numerics::extended v = numerics::RandomStream::uniform(zv);
    const long double uh = static_cast<long double>(zu) * 4.656613e-10L;
    const long double vh = static_cast<long double>(zv) * 4.656613e-10L;
    numerics::extended x;
    long double xh;
    const bool mine = numerics::ratio_of_uniforms_attempt(u, v, numerics::constants::ratio_bound, x);
    const bool theirs = AttemptWithLogl(uh, vh, ratioBound, xh);
    if (mine != theirs) ++flips;
    if (mine) ++accepted;
    const long double xx = xh * xh;
    if (!(xx <= 2 * uh * uh + (6 - 8 * uh)) && !(xx >= 2 / uh - 2 * uh)) {
      ++logarithms;
      const numerics::extended a = numerics::log_x(u);
      const numerics::extended b = test_support::ToExtended(logl(uh));
      if (a != b) ++differentLogarithms;
    }
  }
  std::printf("attempts %lld, accepted %lld, needing a logarithm %lld (%.3f%%)\n", attempts, accepted, logarithms,
              100.0 * static_cast<double>(logarithms) / static_cast<double>(attempts));
  std::printf("log_x and logl differ on %lld of them (%.3f%%)\n", differentLogarithms,
              100.0 * static_cast<double>(differentLogarithms) / static_cast<double>(logarithms));
  std::printf("decisions that differ: %lld\n", flips);
  return flips == 0 ? 0 : 1;
}
#endif
