#pragma once
// SoftExtended: the x87 80-bit extended format in software, for targets whose
// long double is something else (or when TESSALINE_SOFT_EXTENDED is on).
//
// A value is sign * significand * 2^(exponent - 63) with a 64-bit significand
// whose top bit is set (zero: significand 0), and exponent in -16382..16383,
// the normal range of the x87 format. Every operation rounds its exact result
// to nearest, ties to even, once: the bits are those of the x87 unit with
// 64-bit precision control, as long double arithmetic on x86-64 gives them,
// signed zeros included.
//
// What the simulation never meets is refused rather than approximated: a
// result outside the normal range (overflow, or a result below 2^-16382 that
// the x87 unit would make subnormal), a division by zero, the square root of a
// negative number and the conversion of an infinite or NaN double all throw
// EExtendedRange. So a software build either gives the hardware's bits or
// says why it cannot.
//
// The implementation is integer arithmetic only (unsigned __int128 for the
// double-width products and quotients); it uses no long double.
#include <bit>
#include <cmath>
#include <compare>
#include <cstdint>
#include <stdexcept>

namespace numerics {

#if !defined(__SIZEOF_INT128__)
#error "SoftExtended needs unsigned __int128 (GCC or Clang on a 64-bit target)"
#endif
__extension__ typedef unsigned __int128 uint128;

// Raised for what the extended type does not represent: overflow, a
// subnormal result, division by zero, the square root or logarithm of a
// negative number, an infinite or NaN operand.
class EExtendedRange : public std::range_error {
 public:
  using std::range_error::range_error;
};

[[noreturn]] void throw_extended_range(const char* what);

class SoftExtended {
 public:
  static constexpr int min_exponent = -16382;
  static constexpr int max_exponent = 16383;

  constexpr SoftExtended() = default;
  constexpr SoftExtended(int v) : SoftExtended(static_cast<long long>(v)) {}
  constexpr SoftExtended(long v) : SoftExtended(static_cast<long long>(v)) {}
  constexpr SoftExtended(long long v) {
    if (v == 0) return;
    negative_ = v < 0;
    from_magnitude(negative_ ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v));
  }
  constexpr SoftExtended(unsigned v) : SoftExtended(static_cast<unsigned long long>(v)) {}
  constexpr SoftExtended(unsigned long v) : SoftExtended(static_cast<unsigned long long>(v)) {}
  constexpr SoftExtended(unsigned long long v) {
    if (v != 0) from_magnitude(v);
  }
  // Exact: every double, subnormal ones included, is a normal extended value.
  constexpr SoftExtended(double v) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    negative_ = (bits >> 63) != 0;
    const int field = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (field == 0x7ff) throw_extended_range("an infinite or NaN double");
    if (field == 0) {
      if (fraction == 0) return;  // a signed zero
      const int shift = std::countl_zero(fraction);
      significand_ = fraction << shift;
      exponent_ = -1011 - shift;
      return;
    }
    significand_ = (fraction | (std::uint64_t{1} << 52)) << 11;
    exponent_ = field - 1023;
  }

  // sign * significand * 2^(exponent - 63); significand 0 for a zero, else
  // its top bit set and exponent within the normal range.
  static constexpr SoftExtended from_parts(bool negative, int exponent, std::uint64_t significand) {
    SoftExtended r;
    r.negative_ = negative;
    if (significand == 0) return r;
    if ((significand >> 63) == 0 || exponent < min_exponent || exponent > max_exponent)
      throw_extended_range("an unnormalised or out-of-range bit pattern");
    r.significand_ = significand;
    r.exponent_ = exponent;
    return r;
  }

  constexpr bool negative() const { return negative_; }
  constexpr int exponent() const { return exponent_; }
  constexpr std::uint64_t significand() const { return significand_; }
  constexpr bool is_zero() const { return significand_ == 0; }

  // Rounded to nearest, ties to even, as the x87 unit stores a double
  // (subnormal doubles too); beyond the double range it throws.
  explicit operator double() const;

  friend SoftExtended operator+(const SoftExtended& a, const SoftExtended& b) { return add(a, b, b.negative_); }
  friend SoftExtended operator-(const SoftExtended& a, const SoftExtended& b) { return add(a, b, !b.negative_); }
  friend SoftExtended operator*(const SoftExtended& a, const SoftExtended& b) {
    const bool negative = a.negative_ != b.negative_;
    if (a.is_zero() || b.is_zero()) return from_parts(negative, 0, 0);
    const uint128 product = static_cast<uint128>(a.significand_) * b.significand_;
    return round_pack(negative, a.exponent_ + b.exponent_ + 1, product, false);
  }
  friend SoftExtended operator/(const SoftExtended& a, const SoftExtended& b) {
    const bool negative = a.negative_ != b.negative_;
    if (b.is_zero()) throw_extended_range("a division by zero");
    if (a.is_zero()) return from_parts(negative, 0, 0);
    // The quotient to two bits beyond its integer part, and whether anything
    // remains: enough for a correct rounding of a quotient of 64-bit numbers.
    const uint128 numerator = static_cast<uint128>(a.significand_) << 64;
    const uint128 q = numerator / b.significand_;
    const uint128 r4 = (numerator % b.significand_) << 2;
    const uint128 quotient = (q << 2) | (r4 / b.significand_);
    return round_pack(negative, a.exponent_ - b.exponent_ + 61, quotient, r4 % b.significand_ != 0);
  }
  constexpr SoftExtended operator-() const {
    SoftExtended r = *this;
    r.negative_ = !r.negative_;
    return r;
  }
  constexpr SoftExtended operator+() const { return *this; }
  SoftExtended& operator+=(const SoftExtended& b) { return *this = *this + b; }
  SoftExtended& operator-=(const SoftExtended& b) { return *this = *this - b; }
  SoftExtended& operator*=(const SoftExtended& b) { return *this = *this * b; }
  SoftExtended& operator/=(const SoftExtended& b) { return *this = *this / b; }

  // +0 and -0 are equal; there is no NaN, so the order is total on values.
  friend constexpr bool operator==(const SoftExtended& a, const SoftExtended& b) {
    if (a.is_zero() || b.is_zero()) return a.is_zero() && b.is_zero();
    return a.negative_ == b.negative_ && a.exponent_ == b.exponent_ && a.significand_ == b.significand_;
  }
  friend constexpr std::weak_ordering operator<=>(const SoftExtended& a, const SoftExtended& b) {
    if (a == b) return std::weak_ordering::equivalent;
    const bool aNegative = a.negative_ && !a.is_zero();
    const bool bNegative = b.negative_ && !b.is_zero();
    if (aNegative != bNegative) return aNegative ? std::weak_ordering::less : std::weak_ordering::greater;
    // Same sign: compare magnitudes, a zero below everything.
    bool aLarger;
    if (a.is_zero() || b.is_zero())
      aLarger = b.is_zero();
    else if (a.exponent_ != b.exponent_)
      aLarger = a.exponent_ > b.exponent_;
    else
      aLarger = a.significand_ > b.significand_;
    return aLarger != aNegative ? std::weak_ordering::greater : std::weak_ordering::less;
  }

  friend SoftExtended sqrt(const SoftExtended& a);
  friend constexpr SoftExtended fabs(const SoftExtended& a) {
    SoftExtended r = a;
    r.negative_ = false;
    return r;
  }
  // To the nearest integer, ties to even; the sign of a zero result is kept.
  friend SoftExtended nearbyint(const SoftExtended& a);
  friend SoftExtended floor(const SoftExtended& a);

  // The exact value `magnitude` * 2^(exponent - 127), plus something below
  // its last bit when `sticky`, rounded to nearest even; magnitude != 0.
  static SoftExtended round_pack(bool negative, int exponent, uint128 magnitude, bool sticky) {
    const int shift = magnitude >> 64 ? std::countl_zero(static_cast<std::uint64_t>(magnitude >> 64))
                                      : 64 + std::countl_zero(static_cast<std::uint64_t>(magnitude));
    magnitude <<= shift;
    exponent -= shift;
    if (exponent < min_exponent) return below_normal_range(negative, exponent, magnitude, sticky);
    std::uint64_t high = static_cast<std::uint64_t>(magnitude >> 64);
    const std::uint64_t low = static_cast<std::uint64_t>(magnitude);
    const bool half = (low >> 63) != 0;
    const bool beyondHalf = (low << 1) != 0 || sticky;
    if (half && (beyondHalf || (high & 1))) {
      if (++high == 0) {
        high = std::uint64_t{1} << 63;
        ++exponent;
      }
    }
    if (exponent > max_exponent) throw_extended_range("an overflow");
    SoftExtended r;
    r.negative_ = negative;
    r.significand_ = high;
    r.exponent_ = exponent;
    return r;
  }

 private:
  // An exact result below 2^-16382: the x87 unit rounds it on the subnormal
  // grid, which gives the smallest normal value when it rounds up to it; any
  // other result is subnormal or zero, and refused.
  static SoftExtended below_normal_range(bool negative, int exponent, uint128 magnitude, bool sticky) {
    const int extra = min_exponent - exponent;
    if (extra < 64) {
      const int dropped = 64 + extra;
      const std::uint64_t kept = static_cast<std::uint64_t>(magnitude >> dropped);
      const uint128 rest = magnitude & ((static_cast<uint128>(1) << dropped) - 1);
      const uint128 half = static_cast<uint128>(1) << (dropped - 1);
      const bool up = rest > half || (rest == half && (sticky || (kept & 1)));
      if (up && kept + 1 == (std::uint64_t{1} << 63)) return from_parts(negative, min_exponent, kept + 1);
    }
    throw_extended_range("a result below the normal range");
  }

  constexpr void from_magnitude(std::uint64_t magnitude) {
    const int shift = std::countl_zero(magnitude);
    significand_ = magnitude << shift;
    exponent_ = 63 - shift;
  }

  // a + b when `bNegative` is b's sign (b's own for +, the opposite for -).
  static SoftExtended add(const SoftExtended& a, const SoftExtended& bIn, bool bNegative) {
    SoftExtended b = bIn;
    b.negative_ = bNegative;
    if (a.is_zero() && b.is_zero()) return from_parts(a.negative_ && b.negative_, 0, 0);
    if (a.is_zero()) return b;
    if (b.is_zero()) return a;
    const bool aLarger = a.exponent_ > b.exponent_ || (a.exponent_ == b.exponent_ && a.significand_ >= b.significand_);
    const SoftExtended& large = aLarger ? a : b;
    const SoftExtended& small = aLarger ? b : a;
    // Significands placed at bit 126, one bit of headroom for a carry; the
    // smaller one shifted right with everything shifted out jammed into its
    // last bit, which keeps 62 guard bits below the rounding position.
    const uint128 big = static_cast<uint128>(large.significand_) << 63;
    uint128 little = static_cast<uint128>(small.significand_) << 63;
    const int distance = large.exponent_ - small.exponent_;
    if (distance >= 127) {
      little = 1;
    } else if (distance > 0) {
      const bool lost = (little & ((static_cast<uint128>(1) << distance) - 1)) != 0;
      little = (little >> distance) | (lost ? 1 : 0);
    }
    if (large.negative_ == small.negative_)
      return round_pack(large.negative_, large.exponent_ + 1, big + little, false);
    const uint128 difference = big - little;
    if (difference == 0) return SoftExtended();  // x - x is +0 when rounding to nearest
    return round_pack(large.negative_, large.exponent_ + 1, difference, false);
  }

  std::uint64_t significand_ = 0;
  std::int32_t exponent_ = 0;
  bool negative_ = false;
};

}  // namespace numerics
