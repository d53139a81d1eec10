// Correctly rounded ln and exp for the extended type.
//
// Each is evaluated in binary fixed point with N 64-bit words (one integer
// word, N - 1 fraction words) together with a bound on its error; the result
// is the extended value both ends of the interval round to. When the two ends
// round differently (the value lies within the error of a rounding boundary)
// the evaluation is repeated with more words: 128 fraction bits first, then
// 256, then 512. ln x and e^x of an extended x other than ln 1 and e^0 are
// transcendental, so they never lie on a boundary and the search ends; the
// hardest cases of a 64-bit significand need about 2 * 64 + 16 bits.
//
// ln x = (E + 1) ln 2 - ln(K / 256) + 2 atanh(s), where x = y 2^E with y in
// [1, 2), K / 512 is a nine-bit approximation of 1 / y taken from the top bits
// of y, and s = (y K / 512 - 1) / (y K / 512 + 1), |s| < 2^-8.6, from exact
// integers. K is 512 for y just above 1 and 256 for y just below 2, so for x
// near 1 the result is 2 atanh(s) alone, with no cancellation.
//
// e^x = 2^k e^r with k the integer nearest x / ln 2 and r = x - k ln 2, by
// the Taylor series of e^r.
#include <array>
#include <cstring>
#include <stdexcept>

#include "numerics/extended.h"

namespace numerics {

tExtendedParts extended_parts(extended x) {
#ifdef TESSALINE_HARDWARE_EXTENDED
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &x, sizeof x);
  std::uint64_t significand;
  std::uint16_t signAndExponent;
  std::memcpy(&significand, bytes, 8);
  std::memcpy(&signAndExponent, bytes + 8, 2);
  tExtendedParts parts;
  parts.negative = (signAndExponent >> 15) != 0;
  parts.significand = significand;
  parts.exponent = significand == 0 ? 0 : static_cast<int>(signAndExponent & 0x7fff) - 16383;
  return parts;
#else
  return {x.negative(), x.exponent(), x.significand()};
#endif
}

namespace {

constexpr int kMaxWords = 9;

// value = sum of word[i] * 2^(64 (i - (N - 1))), two's complement over N
// words: word[N - 1] is the signed integer part.
template <int N>
struct Fixed {
  std::array<std::uint64_t, N> word{};

  bool negative() const { return (word[N - 1] >> 63) != 0; }
  bool is_zero() const {
    for (auto w : word)
      if (w) return false;
    return true;
  }
  friend Fixed operator+(const Fixed& a, const Fixed& b) {
    Fixed r;
    unsigned carry = 0;
    for (int i = 0; i < N; ++i) {
      const uint128 s = static_cast<uint128>(a.word[i]) + b.word[i] + carry;
      r.word[i] = static_cast<std::uint64_t>(s);
      carry = static_cast<unsigned>(s >> 64);
    }
    return r;
  }
  Fixed operator-() const {
    Fixed r;
    unsigned carry = 1;
    for (int i = 0; i < N; ++i) {
      const uint128 s = static_cast<uint128>(~word[i]) + carry;
      r.word[i] = static_cast<std::uint64_t>(s);
      carry = static_cast<unsigned>(s >> 64);
    }
    return r;
  }
  friend Fixed operator-(const Fixed& a, const Fixed& b) { return a + (-b); }

  // Non-negative a and b below 2^64: the product, truncated.
  friend Fixed operator*(const Fixed& a, const Fixed& b) {
    std::array<std::uint64_t, 2 * N> full{};
    for (int i = 0; i < N; ++i) {
      std::uint64_t carry = 0;
      for (int j = 0; j < N; ++j) {
        const uint128 t = static_cast<uint128>(a.word[i]) * b.word[j] + full[i + j] + carry;
        full[i + j] = static_cast<std::uint64_t>(t);
        carry = static_cast<std::uint64_t>(t >> 64);
      }
      full[i + N] = carry;
    }
    Fixed r;
    for (int i = 0; i < N; ++i) r.word[i] = full[i + N - 1];
    return r;
  }
  // Non-negative a: a * m, m small enough not to overflow.
  Fixed times(std::uint64_t m) const {
    Fixed r;
    std::uint64_t carry = 0;
    for (int i = 0; i < N; ++i) {
      const uint128 t = static_cast<uint128>(word[i]) * m + carry;
      r.word[i] = static_cast<std::uint64_t>(t);
      carry = static_cast<std::uint64_t>(t >> 64);
    }
    return r;
  }
  // Non-negative a: a / d, truncated.
  Fixed divided(std::uint64_t d) const {
    Fixed r;
    uint128 rest = 0;
    for (int i = N - 1; i >= 0; --i) {
      const uint128 t = (rest << 64) | word[i];
      r.word[i] = static_cast<std::uint64_t>(t / d);
      rest = t % d;
    }
    return r;
  }
  // The first N words of a wider value (more fraction words), truncated.
  template <int M>
  static Fixed from_wider(const Fixed<M>& wide) {
    Fixed r;
    for (int i = 0; i < N; ++i) r.word[i] = wide.word[i + (M - N)];
    return r;
  }
  static Fixed integer(std::uint64_t n) {
    Fixed r;
    r.word[N - 1] = n;
    return r;
  }
  // One unit of the last place.
  static Fixed ulp(std::uint64_t count = 1) {
    Fixed r;
    r.word[0] = count;
    return r;
  }
};

// The quotient a / b (0 <= a < b < 2^75) as a fraction, truncated: long
// division, 53 bits at a time (the remainder times 2^53 stays below 2^128).
template <int N>
Fixed<N> fraction_of(uint128 a, uint128 b) {
  Fixed<N> r;
  uint128 rest = a;
  int bits = 64 * (N - 1);
  while (bits > 0) {
    const int chunk = bits < 53 ? bits : 53;
    rest <<= chunk;
    const std::uint64_t q = static_cast<std::uint64_t>(rest / b);
    rest -= static_cast<uint128>(q) * b;
    bits -= chunk;
    // q's bits belong at bits .. bits + chunk - 1 of the fraction.
    const int word = bits / 64;
    const int offset = bits % 64;
    r.word[static_cast<std::size_t>(word)] |= q << offset;
    if (offset != 0 && offset + chunk > 64) r.word[static_cast<std::size_t>(word + 1)] |= q >> (64 - offset);
  }
  return r;
}

// 2 atanh(s) = ln((1 + s) / (1 - s)) for 0 <= s <= 1/3, by its series.
template <int N>
Fixed<N> two_atanh(const Fixed<N>& s) {
  const Fixed<N> s2 = s * s;
  Fixed<N> power = s;
  Fixed<N> sum = s;
  for (std::uint64_t d = 3;; d += 2) {
    power = power * s2;
    if (power.is_zero()) break;
    sum = sum + power.divided(d);
  }
  return sum + sum;
}

// 2 atanh(s) for 0 <= s <= 2^-8.5 by Horner's rule on the series
// s (1 + s^2/3 + s^4/5 + ...), with its coefficients 1/(2k + 1) from a
// table: `terms` of them leave a remainder below one place of N - 1 words.
template <int N>
struct AtanhCoefficients {
  static constexpr int terms = (64 * (N - 1) + 1) / 17 + 2;
  std::array<Fixed<N>, terms> reciprocal;
  AtanhCoefficients() {
    for (int k = 0; k < terms; ++k)
      reciprocal[static_cast<std::size_t>(k)] = Fixed<N>::integer(1).divided(static_cast<std::uint64_t>(2 * k + 1));
  }
};

template <int N>
Fixed<N> two_atanh_small(const Fixed<N>& s) {
  static const AtanhCoefficients<N> c;
  const Fixed<N> s2 = s * s;
  Fixed<N> p = c.reciprocal[AtanhCoefficients<N>::terms - 1];
  for (int k = AtanhCoefficients<N>::terms - 2; k >= 0; --k) p = p * s2 + c.reciprocal[static_cast<std::size_t>(k)];
  const Fixed<N> r = p * s;
  return r + r;
}

// The table behind every evaluation: ln 2, and ln(K / 256) for K = 256..512,
// to 512 fraction bits.
struct Table {
  Fixed<kMaxWords> ln2;
  std::array<Fixed<kMaxWords>, 257> lnK;  // lnK[K - 256]
};

const Table& table() {
  static const Table t = [] {
    Table r;
    // ln 2 = sum over n >= 1 of 1 / (n 2^n).
    Fixed<kMaxWords> power = Fixed<kMaxWords>::integer(1);
    for (std::uint64_t n = 1;; ++n) {
      power = power.divided(2);
      if (power.is_zero()) break;
      r.ln2 = r.ln2 + power.divided(n);
    }
    r.lnK[0] = Fixed<kMaxWords>();
    r.lnK[256] = r.ln2;  // exactly the ln 2 above, so that ln x near 1 cancels exactly
    for (int K = 257; K < 512; ++K)
      r.lnK[static_cast<std::size_t>(K - 256)] =
          two_atanh(fraction_of<kMaxWords>(static_cast<uint128>(K - 256), static_cast<uint128>(K + 256)));
    return r;
  }();
  return t;
}

// K for the nine leading bits (256..511) of a significand.
int reduction_for(int top) {
  if (top == 256) return 512;
  if (top == 511) return 256;
  // round(2^17 / (top + 1/2)) = floor((2^18 + top + 1/2) / (2 top + 1)).
  return static_cast<int>((2 * (1 << 17) + (2 * top + 1) / 2) / (2 * top + 1));
}

// The rounding of a fixed-point magnitude to a 64-bit significand, as
// extended parts; `magnitude` is not zero.
template <int N>
tExtendedParts round_fixed(const Fixed<N>& magnitude, bool negative) {
  int top = N - 1;
  while (magnitude.word[static_cast<std::size_t>(top)] == 0) --top;
  const int lead = std::countl_zero(magnitude.word[static_cast<std::size_t>(top)]);
  // The leading 128 bits, then whether anything below them is set.
  const std::uint64_t w1 = magnitude.word[static_cast<std::size_t>(top)];
  const std::uint64_t w2 = top >= 1 ? magnitude.word[static_cast<std::size_t>(top - 1)] : 0;
  const std::uint64_t w3 = top >= 2 ? magnitude.word[static_cast<std::size_t>(top - 2)] : 0;
  std::uint64_t significand = lead == 0 ? w1 : (w1 << lead) | (w2 >> (64 - lead));
  const std::uint64_t below = lead == 0 ? w2 : (w2 << lead) | (w3 >> (64 - lead));
  bool rest = (w3 << lead) != 0;
  for (int i = top - 3; i >= 0 && !rest; --i) rest = magnitude.word[static_cast<std::size_t>(i)] != 0;
  const bool half = (below >> 63) != 0;
  const bool beyondHalf = (below << 1) != 0 || rest;
  int exponent = 64 * (top - (N - 1)) + 63 - lead;
  if (half && (beyondHalf || (significand & 1))) {
    if (++significand == 0) {
      significand = std::uint64_t{1} << 63;
      ++exponent;
    }
  }
  return {negative, exponent, significand};
}

bool same_parts(const tExtendedParts& a, const tExtendedParts& b) {
  return a.negative == b.negative && a.exponent == b.exponent && a.significand == b.significand;
}

// The value `v` with error below `error`, rounded, if both ends of the
// interval round alike; `v` is far from zero compared with `error`.
template <int N>
bool round_interval(const Fixed<N>& v, const Fixed<N>& error, tExtendedParts& out) {
  const Fixed<N> low = v - error;
  const Fixed<N> high = v + error;
  if (low.negative() != high.negative() || low.is_zero() || high.is_zero()) return false;
  const bool negative = low.negative();
  const tExtendedParts a = round_fixed(negative ? -low : low, negative);
  const tExtendedParts b = round_fixed(negative ? -high : high, negative);
  if (!same_parts(a, b)) return false;
  out = a;
  return true;
}

// ln of significand * 2^(exponent - 63), not 1, with N - 1 fraction words.
template <int N>
bool log_with(int exponent, std::uint64_t significand, tExtendedParts& out) {
  const Table& t = table();
  const int top = static_cast<int>(significand >> 55);
  const int K = reduction_for(top);
  // y K / 512 = significand K / 2^72; s = (significand K - 2^72) / (significand K + 2^72).
  const uint128 scaled = static_cast<uint128>(significand) * static_cast<std::uint64_t>(K);
  const uint128 one = static_cast<uint128>(1) << 72;
  const bool below = scaled < one;
  const Fixed<N> s = fraction_of<N>(below ? one - scaled : scaled - one, scaled + one);
  Fixed<N> atanh = two_atanh_small(s);
  if (below) atanh = -atanh;
  const int multiple = exponent + 1;
  const Fixed<N> ln2 = Fixed<N>::from_wider(t.ln2);
  Fixed<N> sum = ln2.times(static_cast<std::uint64_t>(multiple < 0 ? -multiple : multiple));
  if (multiple < 0) sum = -sum;
  sum = sum - Fixed<N>::from_wider(t.lnK[static_cast<std::size_t>(K - 256)]) + atanh;
  // Truncations: ln 2 and the table carry at most 1024 places of their own
  // 512-bit evaluation and one of the cut to N words (ln 2 times |E + 1|);
  // s one place, doubled; two per term of the series (at most 60 terms).
  const std::uint64_t places = 1024 * (static_cast<std::uint64_t>(multiple < 0 ? -multiple : multiple) + 1) + 4096;
  return round_interval(sum, Fixed<N>::ulp(places), out);
}

// floor(a b / 2^128) for fractions of 128 bits.
inline uint128 multiply_fractions(uint128 a, uint128 b) {
  const std::uint64_t a1 = static_cast<std::uint64_t>(a >> 64), a0 = static_cast<std::uint64_t>(a);
  const std::uint64_t b1 = static_cast<std::uint64_t>(b >> 64), b0 = static_cast<std::uint64_t>(b);
  const uint128 high = static_cast<uint128>(a1) * b1;
  const uint128 cross1 = static_cast<uint128>(a1) * b0;
  const uint128 cross2 = static_cast<uint128>(a0) * b1;
  const uint128 low = static_cast<uint128>(a0) * b0;
  const uint128 middle = (low >> 64) + static_cast<std::uint64_t>(cross1) + static_cast<std::uint64_t>(cross2);
  return high + (cross1 >> 64) + (cross2 >> 64) + (middle >> 64);
}

// log_with<3> with the series in 128-bit fractions: the common case, which
// the engines meet for every logarithm they take.
bool log_fast(int exponent, std::uint64_t significand, tExtendedParts& out) {
  static const std::array<uint128, 9> reciprocal = [] {
    std::array<uint128, 9> r{};
    for (unsigned k = 1; k < r.size(); ++k) r[k] = ~static_cast<uint128>(0) / (2 * k + 1);  // floor(2^128 / (2k + 1))
    return r;
  }();
  const Table& t = table();
  const int top = static_cast<int>(significand >> 55);
  const int K = reduction_for(top);
  const uint128 scaled = static_cast<uint128>(significand) * static_cast<std::uint64_t>(K);
  const uint128 one = static_cast<uint128>(1) << 72;
  const bool below = scaled < one;
  const Fixed<3> sFixed = fraction_of<3>(below ? one - scaled : scaled - one, scaled + one);
  const uint128 s = (static_cast<uint128>(sFixed.word[1]) << 64) | sFixed.word[0];
  // atanh(s) = s + s q, q = s^2 (1/3 + s^2 (1/5 + ... s^2 / 17)); s < 2^-8.5,
  // so the terms left out are below 2^-150.
  const uint128 s2 = multiply_fractions(s, s);
  uint128 q = reciprocal[8];
  for (int k = 7; k >= 1; --k) q = multiply_fractions(q, s2) + reciprocal[static_cast<std::size_t>(k)];
  q = multiply_fractions(q, s2);
  const uint128 twoAtanh = (s + multiply_fractions(s, q)) << 1;
  Fixed<3> atanh;
  atanh.word[0] = static_cast<std::uint64_t>(twoAtanh);
  atanh.word[1] = static_cast<std::uint64_t>(twoAtanh >> 64);
  if (below) atanh = -atanh;
  const int multiple = exponent + 1;
  const std::uint64_t count = static_cast<std::uint64_t>(multiple < 0 ? -multiple : multiple);
  Fixed<3> sum = Fixed<3>::from_wider(t.ln2).times(count);
  if (multiple < 0) sum = -sum;
  sum = sum - Fixed<3>::from_wider(t.lnK[static_cast<std::size_t>(K - 256)]) + atanh;
  // As log_with: a few places for s and the series, 1025 per unit of
  // |E + 1| and 1025 for the table.
  return round_interval(sum, Fixed<3>::ulp(1024 * (count + 1) + 4096), out);
}

// e^x for x = (negative, exponent, significand), |x| < 2^14, x not tiny,
// with N - 1 fraction words; k is the power of two taken out.
template <int N>
bool exp_with(const tExtendedParts& x, long long k, tExtendedParts& out) {
  const Table& t = table();
  // x exactly: its significand placed so that bit 63 is worth 2^exponent.
  Fixed<N> value;
  const int shift = x.exponent - 63 + 64 * (N - 1);  // position of the significand's last bit
  for (int i = 0; i < 64; ++i) {
    if (!((x.significand >> i) & 1)) continue;
    const int b = shift + i;
    if (b >= 0) value.word[static_cast<std::size_t>(b / 64)] |= std::uint64_t{1} << (b % 64);
  }
  if (x.negative) value = -value;
  Fixed<N> kln2 = Fixed<N>::from_wider(t.ln2).times(static_cast<std::uint64_t>(k < 0 ? -k : k));
  if (k < 0) kln2 = -kln2;
  const Fixed<N> r = value - kln2;
  // e^r = sum of r^n / n!, |r| < 0.36: terms of a = |r|, alternating when r < 0.
  const bool rNegative = r.negative();
  const Fixed<N> a = rNegative ? -r : r;
  Fixed<N> term = Fixed<N>::integer(1);
  Fixed<N> sum = term;
  for (std::uint64_t n = 1;; ++n) {
    term = (term * a).divided(n);
    if (term.is_zero()) break;
    sum = (rNegative && (n & 1)) ? sum - term : sum + term;
  }
  // Truncations: k ln 2 (at most 1024 places per unit of |k|, as above), two
  // per term of the series (at most 200 terms).
  const std::uint64_t places = 1024 * (static_cast<std::uint64_t>(k < 0 ? -k : k) + 1) + 4096;
  if (!round_interval(sum, Fixed<N>::ulp(places), out)) return false;
  out.exponent += static_cast<int>(k);
  return true;
}

[[noreturn]] void undecided() { throw std::logic_error("extended logarithm or exponential undecided at 512 bits"); }

}  // namespace

extended log_x(extended x) {
  const tExtendedParts p = extended_parts(x);
  if (isnan_x(x) || isinf_x(x)) throw_extended_range("the logarithm of an infinity or NaN");
  if (p.significand == 0 || p.negative) throw_extended_range("the logarithm of zero or of a negative number");
  if ((p.significand >> 63) == 0) throw_extended_range("the logarithm of a subnormal number");
  if (p.exponent == 0 && p.significand == std::uint64_t{1} << 63) return 0;
  tExtendedParts r;
  if (!log_fast(p.exponent, p.significand, r) && !log_with<5>(p.exponent, p.significand, r) &&
      !log_with<kMaxWords>(p.exponent, p.significand, r))
    undecided();
  return extended_from_parts(r.negative, r.exponent, r.significand);
}

extended exp_x(extended x) {
  const tExtendedParts p = extended_parts(x);
  if (isnan_x(x) || isinf_x(x)) throw_extended_range("the exponential of an infinity or NaN");
  if (p.significand == 0) return 1;
  // Below 2^-66 in magnitude e^x rounds to 1 (1 + x is within a quarter of
  // an ulp of 1 on either side).
  if (p.exponent < -66) return 1;
  // e^x overflows from about 11356.52 on and leaves the normal range below
  // about -11355.14; beyond 2^14 both are certain.
  if (p.exponent >= 14) {
    if (p.negative) return 0;
    throw_extended_range("an overflow of the exponential");
  }
  const double approximate = static_cast<double>(x);
  const long long k = static_cast<long long>(std::nearbyint(approximate * 1.4426950408889634));
  tExtendedParts r;
  if (!exp_with<5>(p, k, r) && !exp_with<kMaxWords>(p, k, r)) undecided();
  if (r.exponent > SoftExtended::max_exponent) throw_extended_range("an overflow of the exponential");
  if (r.exponent < SoftExtended::min_exponent) return 0;
  return extended_from_parts(r.negative, r.exponent, r.significand);
}

}  // namespace numerics
