#pragma once
// The numerical library computes in the x87 80-bit extended format: every
// `long double` below must have a 64-bit significand, or the simulation's
// results stop being the ones its users have tabulated.
#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the 80-bit extended format (64-bit significand)");

namespace numerics {
using extended = long double;
}
