#include "numerics/format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <vector>

namespace numerics {
namespace {

std::string pad_left(std::string text, int width) {
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

std::string with_separator(std::string text, char decimal_separator) {
  if (decimal_separator != '.') {
    for (char& c : text)
      if (c == '.') c = decimal_separator;
  }
  return text;
}

// A non-negative integer in base 10^9, least significant limb first.
class Big {
 public:
  static constexpr std::uint32_t base = 1000000000;

  explicit Big(std::uint64_t v = 0) {
    while (v != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(v % base));
      v /= base;
    }
  }
  bool is_zero() const { return limbs_.empty(); }

  // *this *= m, m <= 2^32.
  void multiply(std::uint64_t m) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t t = limb * m + carry;
      limb = static_cast<std::uint32_t>(t % base);
      carry = t / base;
    }
    while (carry != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(carry % base));
      carry /= base;
    }
  }
  void multiply_power(std::uint64_t factor, int count) {
    // factor^chunk stays at most 2^32.
    int chunk = 1;
    std::uint64_t power = factor;
    while (power * factor <= (std::uint64_t{1} << 32)) {
      power *= factor;
      ++chunk;
    }
    for (; count >= chunk; count -= chunk) multiply(power);
    for (; count > 0; --count) multiply(factor);
  }
  void add(const Big& b) {
    std::uint32_t carry = 0;
    if (limbs_.size() < b.limbs_.size()) limbs_.resize(b.limbs_.size(), 0);
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::uint32_t t = limbs_[i] + carry + (i < b.limbs_.size() ? b.limbs_[i] : 0);
      carry = t >= base ? 1 : 0;
      if (carry) t -= base;
      limbs_[i] = t;
      if (i >= b.limbs_.size() && !carry) break;
    }
    if (carry) limbs_.push_back(1);
  }
  // *this -= b, b <= *this.
  void subtract(const Big& b) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::int64_t t = static_cast<std::int64_t>(limbs_[i]) - borrow - (i < b.limbs_.size() ? b.limbs_[i] : 0);
      borrow = t < 0 ? 1 : 0;
      if (borrow) t += base;
      limbs_[i] = static_cast<std::uint32_t>(t);
      if (i >= b.limbs_.size() && !borrow) break;
    }
    trim();
  }
  friend int compare(const Big& a, const Big& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (std::size_t i = a.limbs_.size(); i-- > 0;)
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    return 0;
  }
  friend Big operator+(Big a, const Big& b) {
    a.add(b);
    return a;
  }
  std::string decimal() const {
    if (limbs_.empty()) return "0";
    std::string text = std::to_string(limbs_.back());
    for (std::size_t i = limbs_.size() - 1; i-- > 0;) {
      const std::string part = std::to_string(limbs_[i]);
      text += std::string(9 - part.size(), '0') + part;
    }
    return text;
  }

 private:
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<std::uint32_t> limbs_;
};

// An exact decimal: value = 0.d1 d2 d3 ... * 10^point, no trailing zeros in
// `digits` (empty for zero).
struct Decimal {
  std::string digits;
  int point = 0;
};

// significand * 2^power exactly.
Decimal exact_decimal(std::uint64_t significand, int power) {
  Decimal d;
  if (significand == 0) return d;
  Big n(significand);
  int fraction = 0;
  if (power >= 0) {
    n.multiply_power(2, power);
  } else {
    // m / 2^k = m 5^k / 10^k.
    n.multiply_power(5, -power);
    fraction = -power;
  }
  d.digits = n.decimal();
  d.point = static_cast<int>(d.digits.size()) - fraction;
  const auto last = d.digits.find_last_not_of('0');
  d.digits.erase(last + 1);
  return d;
}

// The first `keep` digits of d (keep may exceed their number or be <= 0),
// rounded to nearest on the exact expansion, ties to even. The result's
// digits are exactly `keep` long (zeros appended), or empty when keep <= 0
// and the value rounds to zero; a carry out of the first digit raises point.
Decimal round_to(const Decimal& d, int keep) {
  Decimal r;
  r.point = d.point;
  const int length = static_cast<int>(d.digits.size());
  if (keep >= length) {
    r.digits = d.digits + std::string(static_cast<std::size_t>(std::max(0, keep - length)), '0');
    return r;
  }
  bool up = false;
  if (keep >= 0) {
    const char next = d.digits[static_cast<std::size_t>(keep)];
    const bool rest = keep + 1 < length;  // no trailing zeros: anything after is non-zero
    const bool lastOdd = keep > 0 && ((d.digits[static_cast<std::size_t>(keep - 1)] - '0') & 1);
    up = next > '5' || (next == '5' && (rest || lastOdd));
  }
  r.digits = keep > 0 ? d.digits.substr(0, static_cast<std::size_t>(keep)) : std::string();
  if (up) {
    int i = keep - 1;
    while (i >= 0 && r.digits[static_cast<std::size_t>(i)] == '9') r.digits[static_cast<std::size_t>(i--)] = '0';
    if (i >= 0) {
      ++r.digits[static_cast<std::size_t>(i)];
    } else {
      // All nines (or nothing kept): one digit more, one place up.
      r.digits.insert(r.digits.begin(), '1');
      ++r.point;
      if (keep > 0) r.digits.pop_back();
    }
  }
  return r;
}

// Fixed notation of d with exactly `decimals` decimals.
std::string fixed_text(const Decimal& d, int decimals) {
  const Decimal r = round_to(d, d.point + decimals);
  std::string text;
  // r.digits holds the digits from position r.point down to -decimals.
  const int total = r.point + decimals;  // digits expected in r.digits when non-empty
  std::string all = r.digits;
  if (static_cast<int>(all.size()) < total) all += std::string(static_cast<std::size_t>(total) - all.size(), '0');
  if (r.point > 0) {
    text = all.substr(0, static_cast<std::size_t>(r.point));
  } else {
    text = "0";
  }
  if (decimals > 0) {
    text += '.';
    std::string fraction;
    if (r.point < 0) fraction = std::string(static_cast<std::size_t>(std::min(-r.point, decimals)), '0');
    fraction += all.substr(static_cast<std::size_t>(std::max(r.point, 0)));
    fraction.resize(static_cast<std::size_t>(decimals), '0');
    text += fraction;
  }
  return text;
}

std::string exponent_text(int exponent) {
  std::string text = exponent < 0 ? "e-" : "e+";
  const std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
  if (digits.size() < 2) text += '0';
  return text + digits;
}

// "%.<precision>g" of d, without the sign.
std::string general_text(const Decimal& d, int precision) {
  if (precision == 0) precision = 1;
  if (d.digits.empty()) return "0";
  const Decimal r = round_to(d, precision);
  const int X = r.point - 1;
  std::string digits = r.digits;
  const auto last = digits.find_last_not_of('0');
  digits.erase(last + 1);
  const int length = static_cast<int>(digits.size());
  if (X < precision && X >= -4) {
    if (X >= length - 1) return digits + std::string(static_cast<std::size_t>(X + 1 - length), '0');
    if (X >= 0)
      return digits.substr(0, static_cast<std::size_t>(X + 1)) + "." + digits.substr(static_cast<std::size_t>(X + 1));
    return "0." + std::string(static_cast<std::size_t>(-X - 1), '0') + digits;
  }
  std::string text = digits.substr(0, 1);
  if (length > 1) text += "." + digits.substr(1);
  return text + exponent_text(X);
}

Decimal decimal_of(extended value) {
  const tExtendedParts p = extended_parts(value);
  return exact_decimal(p.significand, p.exponent - 63);
}

// The shortest digits that read back as `value` (finite, positive), the
// nearest to it when several are as short (ties to even): Burger and
// Dybvig's free-format algorithm on exact integers. value = 0.digits * 10^point.
Decimal shortest_digits(double value) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const int field = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t f = bits & ((std::uint64_t{1} << 52) - 1);
  int e;
  if (field == 0) {
    e = -1074;
  } else {
    f |= std::uint64_t{1} << 52;
    e = field - 1075;
  }
  // The midpoints to the neighbours read back as value when f is even.
  const bool inclusive = (f & 1) == 0;
  const bool unequalGaps = f == (std::uint64_t{1} << 52) && field > 1;
  // value = r / s, upper midpoint (r + mPlus) / s, lower (r - mMinus) / s.
  Big r(f), s(1), mPlus(1), mMinus(1);
  if (e >= 0) {
    r.multiply_power(2, e + (unequalGaps ? 2 : 1));
    s = Big(unequalGaps ? 4 : 2);
    mPlus.multiply_power(2, e + (unequalGaps ? 1 : 0));
    mMinus.multiply_power(2, e);
  } else {
    r.multiply(unequalGaps ? 4 : 2);
    s.multiply_power(2, (unequalGaps ? 2 : 1) - e);
    if (unequalGaps) mPlus = Big(2);
  }
  // The smallest k with high <= 10^k (< when the bound is excluded).
  int k = 0;
  {
    // Compare (r + m+) 10^max(-k, 0) with s 10^max(k, 0), from an estimate
    // of k corrected upwards here and downwards below.
    Big high = r + mPlus;
    Big scaled = s;
    k = static_cast<int>(std::floor(std::log10(value))) + 1;
    if (k >= 0)
      scaled.multiply_power(10, k);
    else
      high.multiply_power(10, -k);
    while (!(inclusive ? compare(high, scaled) < 0 : compare(high, scaled) <= 0)) {
      scaled.multiply(10);
      ++k;
    }
  }
  // Scale so that the digits start right after the point: value = r / s < 1.
  if (k >= 0) {
    s.multiply_power(10, k);
  } else {
    r.multiply_power(10, -k);
    mPlus.multiply_power(10, -k);
    mMinus.multiply_power(10, -k);
  }
  // Whether 10^(k-1) already bounds high (the estimate was too large).
  for (;;) {
    Big high = r + mPlus;
    high.multiply(10);
    const int c = compare(high, s);
    if (inclusive ? c < 0 : c <= 0) {
      r.multiply(10);
      mPlus.multiply(10);
      mMinus.multiply(10);
      --k;
    } else {
      break;
    }
  }
  Decimal d;
  d.point = k;
  for (;;) {
    r.multiply(10);
    mPlus.multiply(10);
    mMinus.multiply(10);
    int digit = 0;
    while (compare(r, s) >= 0) {
      r.subtract(s);
      ++digit;
    }
    const int lowCompare = compare(r, mMinus);
    const bool lowOk = inclusive ? lowCompare <= 0 : lowCompare < 0;
    const int highCompare = compare(r + mPlus, s);
    const bool highOk = inclusive ? highCompare >= 0 : highCompare > 0;
    if (!lowOk && !highOk) {
      d.digits += static_cast<char>('0' + digit);
      continue;
    }
    bool up;
    if (lowOk && !highOk) {
      up = false;
    } else if (!lowOk && highOk) {
      up = true;
    } else {
      const int c = compare(r + r, s);
      up = c > 0 || (c == 0 && (digit & 1));
    }
    if (up) ++digit;
    if (digit == 10) {
      // Carry into the digits already written.
      int i = static_cast<int>(d.digits.size()) - 1;
      while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') d.digits[static_cast<std::size_t>(i--)] = '0';
      if (i >= 0) {
        ++d.digits[static_cast<std::size_t>(i)];
      } else {
        d.digits.insert(d.digits.begin(), '1');
        ++d.point;
      }
      d.digits += '0';
    } else {
      d.digits += static_cast<char>('0' + digit);
    }
    break;
  }
  const auto last = d.digits.find_last_not_of('0');
  d.digits.erase(last + 1);
  return d;
}

// The shortest digits in fixed notation; a whole number whose shortest
// digits end before its units shows its exact value instead.
std::string shortest_fixed_text(double magnitude, const Decimal& d) {
  const int length = static_cast<int>(d.digits.size());
  if (d.point > length) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(magnitude);
    const int field = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t f = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const Decimal exact = exact_decimal(f, field - 1075);  // a whole number
    return fixed_text(exact, 0);
  }
  return fixed_text(d, std::max(0, length - d.point));
}

std::string special_text(double value) {
  if (value != value) return "nan";
  return value < 0 ? "-inf" : "inf";
}

}  // namespace

std::string format_fixed(extended value, int width, int precision, char decimal_separator) {
  if (isnan_x(value)) return pad_left("nan", width);
  if (isinf_x(value)) return pad_left(value < 0 ? "-inf" : "inf", width);
  const bool negative = extended_parts(value).negative;
  std::string text = (negative ? "-" : "") + fixed_text(decimal_of(value), precision);
  return pad_left(with_separator(std::move(text), decimal_separator), width);
}

std::string format_special(double value, int width) { return pad_left(special_text(value), width); }

std::string format_int(long long value, int width) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  return pad_left(std::string(buffer, end), width);
}

std::string format_general(extended value, int width, int precision, char decimal_separator) {
  if (isnan_x(value)) return pad_left("nan", width);
  if (isinf_x(value)) return pad_left(value < 0 ? "-inf" : "inf", width);
  const bool negative = extended_parts(value).negative;
  std::string text = (negative ? "-" : "") + general_text(decimal_of(value), precision);
  return pad_left(with_separator(std::move(text), decimal_separator), width);
}

std::string format_shortest(double value) {
  if (!std::isfinite(value)) return special_text(value);
  const std::string sign = std::signbit(value) ? "-" : "";
  if (value == 0) return sign + "0";
  const double magnitude = std::fabs(value);
  const Decimal d = shortest_digits(magnitude);
  const int L = static_cast<int>(d.digits.size());
  const int X = d.point - 1;
  const int fixedLength = X >= L - 1 ? X + 1 : (X >= 0 ? L + 1 : L + 1 - X);
  const int scientificLength = L + (L > 1 ? 1 : 0) + 2 + (X >= 100 || X <= -100 ? 3 : 2);
  if (fixedLength <= scientificLength) return sign + shortest_fixed_text(magnitude, d);
  std::string text = d.digits.substr(0, 1);
  if (L > 1) text += "." + d.digits.substr(1);
  return sign + text + exponent_text(X);
}

std::string format_shortest_fixed(double value) {
  if (!std::isfinite(value)) return special_text(value);
  const std::string sign = std::signbit(value) ? "-" : "";
  if (value == 0) return sign + "0";
  const double magnitude = std::fabs(value);
  return sign + shortest_fixed_text(magnitude, shortest_digits(magnitude));
}
}  // namespace numerics
