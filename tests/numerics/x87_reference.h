#pragma once
// The x87 unit as the reference of the extended type: where long double is
// the 80-bit format (x86 with GCC or Clang), a test can take any value's
// bits from the hardware and compare them with what numerics::extended
// gives, whichever type the build chose. TESSALINE_X87_REFERENCE says so.
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "numerics/extended.h"

#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
#define TESSALINE_X87_REFERENCE 1
#endif

namespace test_support {

// How many operands a randomised comparison takes: `fallback`, or the
// number in the environment variable `name` for a longer run.
inline long long OperandCount(const char* name, long long fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoll(text) : fallback;
}

#ifdef TESSALINE_X87_REFERENCE
inline numerics::tExtendedParts PartsOf(long double x) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &x, sizeof x);
  std::uint64_t significand;
  std::uint16_t signAndExponent;
  std::memcpy(&significand, bytes, 8);
  std::memcpy(&signAndExponent, bytes + 8, 2);
  return {(signAndExponent >> 15) != 0, significand == 0 ? 0 : (signAndExponent & 0x7fff) - 16383, significand};
}

inline long double HardwareFromParts(bool negative, int exponent, std::uint64_t significand) {
  const std::uint16_t signAndExponent =
      static_cast<std::uint16_t>((negative ? 0x8000 : 0) | (significand == 0 ? 0 : exponent + 16383));
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &significand, 8);
  std::memcpy(bytes + 8, &signAndExponent, 2);
  long double x;
  std::memcpy(&x, bytes, sizeof x);
  return x;
}

// The x87 value as numerics::extended (exact: the same format).
inline numerics::extended ToExtended(long double x) {
  const numerics::tExtendedParts p = PartsOf(x);
  return numerics::extended_from_parts(p.negative, p.exponent, p.significand);
}

// Whether an x87 value is one the extended type represents in every build:
// zero or normal (not subnormal, infinite or NaN).
inline bool Representable(long double x) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &x, sizeof x);
  std::uint16_t signAndExponent;
  std::memcpy(&signAndExponent, bytes + 8, 2);
  const int field = signAndExponent & 0x7fff;
  return x == 0 || (field != 0 && field != 0x7fff);
}
#endif

inline bool SameBits(const numerics::tExtendedParts& a, const numerics::tExtendedParts& b) {
  return a.negative == b.negative && a.exponent == b.exponent && a.significand == b.significand;
}

inline std::string Describe(const numerics::tExtendedParts& p) {
  char text[64];
  std::snprintf(text, sizeof text, "%s0x%016llx*2^(%d-63)", p.negative ? "-" : "+",
                static_cast<unsigned long long>(p.significand), p.exponent);
  return text;
}

}  // namespace test_support
