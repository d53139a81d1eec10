#pragma once
// The numerical library computes in the x87 80-bit extended format: every
// `long double` must have a 64-bit significand, because the simulation's
// results are defined bit for bit by arithmetic in that format; a build in
// which they could differ does not compile.
#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the 80-bit extended format (64-bit significand)");

namespace numerics {
using extended = long double;
}
