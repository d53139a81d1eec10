#pragma once
// The extended constants of the numerical library, frozen as bit patterns
// (sign, exponent, 64-bit significand: value = significand * 2^(exponent -
// 63)). Each equals bit for bit the x87 long double it has always been (the
// decimal literal the x87 compiler rounds, or the value the x87 unit
// computed), so results do not change; tests/numerics/extended_constants_test
// derives each from its source on x86 and compares. Constants that a double
// holds exactly (0.5, 5.5, 2) need no pattern: their conversion is exact.
#include "numerics/extended.h"

namespace numerics::constants {

// 4.656613e-10: the generator's published scale, not 1 / 2147483563.
inline constexpr extended uniform_scale = extended_from_parts(false, -31, 0x8000003a88606e1dULL);
// sqrt(2 / e), the scale of the ratio-of-uniforms draw.
inline constexpr extended ratio_bound = extended_from_parts(false, -1, 0xdb9669f9989cc206ULL);
// 5e-12: the tolerance of near_equal, of the series and of the quantile search.
inline constexpr extended tolerance_5e12 = extended_from_parts(false, -38, 0xafebff0bcb24aaffULL);
// 1e-12: the smallest pivot the Cholesky factorisation accepts.
inline constexpr extended pivot_threshold = extended_from_parts(false, -40, 0x8cbccc096f5088ccULL);
// 6.283185307179586477: 2 pi.
inline constexpr extended two_pi = extended_from_parts(false, 2, 0xc90fdaa22168c235ULL);
// 2.5066282746310005: sqrt(2 pi) as ln_gamma's series has it.
inline constexpr extended sqrt_two_pi = extended_from_parts(false, 1, 0xa06c98ffb1382ca8ULL);
// ln_gamma's Lanczos coefficients (gamma = 5, six terms):
// 76.18009172947146, -86.50532032941677, 24.01409824083091,
// -1.231739572450155, 0.1208650973866179e-2, -0.5395239384953e-5.
inline constexpr extended lanczos[6] = {
    extended_from_parts(false, 6, 0x985c34fbb0b851eeULL),   extended_from_parts(true, 6, 0xad02b958a1b2acb5ULL),
    extended_from_parts(false, 4, 0xc01cdf89da662ce5ULL),   extended_from_parts(true, 0, 0x9da9a46e6e6460f3ULL),
    extended_from_parts(false, -10, 0x9e6b98cf6096bf3bULL), extended_from_parts(true, -18, 0xb508c0e074c43ce8ULL)};

}  // namespace numerics::constants
