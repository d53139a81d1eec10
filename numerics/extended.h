#pragma once
// numerics::extended: the one type of every computation that decides a
// result (the exact paths of the engines, the battery's preparation, the
// percentages, a profile's values, Cholesky, the special functions and the
// distributions). Its values and every operation on them are the x87 80-bit
// extended format's, rounded to nearest even with a 64-bit significand, on
// every target:
//
//   - the hardware long double where it is that format (x86 and x86-64 with
//     GCC, Clang or MinGW), unless TESSALINE_SOFT_EXTENDED is defined;
//   - SoftExtended (numerics/soft_extended.h), the same format in integer
//     arithmetic, everywhere else. It refuses what the simulation never
//     meets (infinities, NaN, overflow, subnormal results) with
//     EExtendedRange.
//
// Code that computes with extended uses only what both provide: + - * /,
// comparisons, conversions from integers and doubles (exact) and
// static_cast<double> (rounded to nearest even), and the functions below,
// never std::sqrt, std::log and the like on an extended value. Constants
// that a double does not hold exactly are frozen as bit patterns
// (extended_from_parts), equal bit for bit to the x87 literals they replace.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "numerics/soft_extended.h"

#if !defined(TESSALINE_SOFT_EXTENDED) && (defined(__i386__) || defined(__x86_64__)) && LDBL_MANT_DIG == 64
#define TESSALINE_HARDWARE_EXTENDED 1
#endif

namespace numerics {

#ifdef TESSALINE_HARDWARE_EXTENDED
using extended = long double;
inline constexpr bool extended_is_hardware = true;
#else
using extended = SoftExtended;
inline constexpr bool extended_is_hardware = false;
#endif

// An extended value's parts: sign * significand * 2^(exponent - 63), the
// significand's top bit set unless the value is zero.
struct tExtendedParts {
  bool negative = false;
  int exponent = 0;
  std::uint64_t significand = 0;
};

// The value with these parts. Constant-evaluable, so constants can be
// written as the bit patterns they are.
constexpr extended extended_from_parts(bool negative, int exponent, std::uint64_t significand) {
#ifdef TESSALINE_HARDWARE_EXTENDED
  if (!std::is_constant_evaluated()) {
    // The x87 layout: the significand, then the sign and the biased exponent.
    const std::uint16_t signAndExponent = static_cast<std::uint16_t>(
        (negative ? 0x8000 : 0) | (significand == 0 ? 0 : static_cast<unsigned>(exponent + 16383)));
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &significand, 8);
    std::memcpy(bytes + 8, &signAndExponent, 2);
    long double value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }
  // Exact: a 64-bit integer converts exactly, and scaling by powers of two
  // within the normal range is exact.
  long double value = static_cast<long double>(significand);
  for (int e = exponent - 63; e > 0; --e) value *= 2;
  for (int e = exponent - 63; e < 0; ++e) value /= 2;
  return negative ? -value : value;
#else
  return SoftExtended::from_parts(negative, exponent, significand);
#endif
}

// The parts of a finite, normal (or zero) value.
tExtendedParts extended_parts(extended x);

inline extended sqrt_x(extended x) {
  // The x87 square root is correctly rounded, as SoftExtended's is.
#ifdef TESSALINE_HARDWARE_EXTENDED
  return std::sqrt(x);
#else
  return sqrt(x);
#endif
}
inline extended fabs_x(extended x) {
#ifdef TESSALINE_HARDWARE_EXTENDED
  return std::fabs(x);
#else
  return fabs(x);
#endif
}
// To the nearest integer, ties to even.
inline extended nearbyint_x(extended x) {
#ifdef TESSALINE_HARDWARE_EXTENDED
  return std::nearbyint(x);
#else
  return nearbyint(x);
#endif
}
inline extended floor_x(extended x) {
#ifdef TESSALINE_HARDWARE_EXTENDED
  return std::floor(x);
#else
  return floor(x);
#endif
}
// False for every SoftExtended value, which is never NaN.
inline bool isnan_x(extended x) {
#ifdef TESSALINE_HARDWARE_EXTENDED
  return std::isnan(x);
#else
  (void)x;
  return false;
#endif
}
inline bool isinf_x(extended x) {
#ifdef TESSALINE_HARDWARE_EXTENDED
  return std::isinf(x);
#else
  (void)x;
  return false;
#endif
}

// The natural logarithm and the exponential, correctly rounded (to nearest,
// ties to even, 64-bit significand) on every target, so they do not depend
// on the C library. log_x of zero or a negative number throws
// EExtendedRange; exp_x throws it when the result overflows and gives +0
// when the result is below the normal range (2^-16382).
extended log_x(extended x);
extended exp_x(extended x);

}  // namespace numerics
