#include "numerics/soft_extended.h"

#include <string>

namespace numerics {

void throw_extended_range(const char* what) {
  throw EExtendedRange(std::string("extended arithmetic: ") + what + ", which the extended type does not represent");
}

SoftExtended::operator double() const {
  if (is_zero()) return negative_ ? -0.0 : 0.0;
  const std::uint64_t sign = negative_ ? std::uint64_t{1} << 63 : 0;
  // Bits kept: 53 for a normal double; fewer below 2^-1022, where the
  // double's last bit is worth 2^-1074.
  const int dropped = exponent_ >= -1022 ? 11 : 11 + (-1022 - exponent_);
  std::uint64_t kept = 0;
  bool half = false;
  bool beyondHalf = false;
  if (dropped < 64) {
    kept = significand_ >> dropped;
    const std::uint64_t rest = significand_ & ((std::uint64_t{1} << dropped) - 1);
    half = (rest >> (dropped - 1)) & 1;
    beyondHalf = (rest & ((std::uint64_t{1} << (dropped - 1)) - 1)) != 0;
  } else if (dropped == 64) {
    half = true;  // the top bit
    beyondHalf = (significand_ << 1) != 0;
  }
  if (half && (beyondHalf || (kept & 1))) ++kept;
  if (exponent_ < -1022) return std::bit_cast<double>(sign | kept);  // a carry makes it the smallest normal
  int field = exponent_ + 1023;
  if (kept >> 53) {
    kept >>= 1;
    ++field;
  }
  if (field >= 0x7ff) throw_extended_range("an overflow of the double range");
  return std::bit_cast<double>(sign | (static_cast<std::uint64_t>(field) << 52) |
                               (kept & ((std::uint64_t{1} << 52) - 1)));
}

SoftExtended sqrt(const SoftExtended& a) {
  if (a.is_zero()) return a;  // sqrt(-0) is -0
  if (a.negative_) throw_extended_range("the square root of a negative number");
  // a = M * 2^(2h) with M < 2^128 an integer: sqrt(a) = sqrt(M) * 2^h.
  const bool odd = (a.exponent_ & 1) != 0;
  const uint128 M = static_cast<uint128>(a.significand_) << (odd ? 64 : 63);
  const int half = odd ? (a.exponent_ - 127) / 2 : (a.exponent_ - 126) / 2;
  // r = floor(sqrt(M)) in [2^63, 2^64): a double estimate, one Newton step,
  // then exact corrections.
  uint128 r = static_cast<uint128>(std::sqrt(static_cast<double>(M)));
  if (r >> 64) r = ~std::uint64_t{0};
  r = (r + M / r) >> 1;
  if (r >> 64) r = ~std::uint64_t{0};
  while (r * r > M) --r;
  while (M - r * r > 2 * r) ++r;  // (r + 1)^2 <= M
  // sqrt(M) is never exactly halfway between integers: round up when
  // M - r^2 > r, i.e. M > (r + 1/2)^2.
  std::uint64_t root = static_cast<std::uint64_t>(r);
  if (M - r * r > r) ++root;  // cannot wrap: M <= 2^128 - 2^64
  SoftExtended result;
  result.significand_ = root;
  result.exponent_ = 63 + half;
  return result;
}

SoftExtended nearbyint(const SoftExtended& a) {
  if (a.is_zero() || a.exponent_ >= 63) return a;
  if (a.exponent_ < -1) return SoftExtended::from_parts(a.negative_, 0, 0);
  const int fractionBits = 63 - a.exponent_;  // 1..64
  const uint128 value = a.significand_;
  std::uint64_t whole = static_cast<std::uint64_t>(value >> fractionBits);
  const uint128 rest = value & ((static_cast<uint128>(1) << fractionBits) - 1);
  const uint128 halfUnit = static_cast<uint128>(1) << (fractionBits - 1);
  if (rest > halfUnit || (rest == halfUnit && (whole & 1))) ++whole;
  SoftExtended r(static_cast<unsigned long long>(whole));
  r.negative_ = a.negative_;
  return r;
}

SoftExtended floor(const SoftExtended& a) {
  if (a.is_zero() || a.exponent_ >= 63) return a;
  if (a.exponent_ < 0) return a.negative_ ? SoftExtended(-1) : SoftExtended::from_parts(false, 0, 0);
  const int fractionBits = 63 - a.exponent_;
  std::uint64_t whole = a.significand_ >> fractionBits;
  const bool fraction = (a.significand_ & ((std::uint64_t{1} << fractionBits) - 1)) != 0;
  if (a.negative_ && fraction) ++whole;
  SoftExtended r(static_cast<unsigned long long>(whole));
  r.negative_ = a.negative_;
  return r;
}

}  // namespace numerics
