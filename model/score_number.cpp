/*
 * Reads a score's text as an exact decimal when it fits, otherwise as the nearest double. Text
 * without "e" or "E" goes straight to read_decimal. Otherwise the mantissa is read as a decimal
 * and the exponent is folded into its scale. If that scale cannot be held, the whole text is read
 * again as a double.
 */
#include "model/score_number.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "text/text.h"

namespace simulation {

numerics::tDecimal_read ReadScoreNumber(std::string_view text, ScoreNumber& number) {
  using numerics::tDecimal_read;
  const std::string_view trimmed = text::Trim(text);
  const std::size_t e = trimmed.find_first_of("eE");
  number = ScoreNumber{};
  if (e == std::string_view::npos) return numerics::read_decimal(trimmed, number.decimal);
  // A mantissa as the decimals are read, then an exponent: a sign and digits.
  const std::string_view mantissa = trimmed.substr(0, e);
  std::string_view exponentText = trimmed.substr(e + 1);
  // A blank just before the exponent mark is refused, so "1 e5" is not a number.
  if (mantissa.empty() || text::IsSpace(mantissa.back())) return tDecimal_read::not_a_number;
  const tDecimal_read read = numerics::read_decimal(mantissa, number.decimal);
  // An exponent with nothing readable before it is not a number rather than empty.
  if (read != tDecimal_read::ok) return read == tDecimal_read::empty ? tDecimal_read::not_a_number : read;
  const bool negativeExponent = !exponentText.empty() && exponentText.front() == '-';
  if (!exponentText.empty() && (exponentText.front() == '-' || exponentText.front() == '+'))
    exponentText.remove_prefix(1);
  if (exponentText.empty() ||
      !std::all_of(exponentText.begin(), exponentText.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return tDecimal_read::not_a_number;
  // Beyond 10^6 either way the value is far outside every bound below.
  long long exponent = 0;
  // The clamp keeps exponent * 10 from overflowing on long digit strings.
  for (const char c : exponentText) exponent = std::min<long long>(exponent * 10 + (c - '0'), 1000000);
  if (negativeExponent) exponent = -exponent;

  constexpr int kMaxExactScale = 35;
  constexpr std::int64_t kMaxExactDigits = 1000000000000000000;  // 10^18
  // "2.5E3": digits 25, scale 1 - 3 = -2; the loop gives 2500 with scale 0. "1e-40": scale 40
  // exceeds 35, so the double path takes it.
  long long scale = number.decimal.scale - exponent;
  std::int64_t digits = number.decimal.digits;
  while (scale < 0 && digits <= kMaxExactDigits / 10) {
    digits *= 10;
    ++scale;
  }
  // Zero is exact whatever its exponent, as in "0e-99".
  if (digits == 0) scale = 0;
  if (scale >= 0 && scale <= kMaxExactScale) {
    number.decimal.digits = digits;
    number.decimal.scale = static_cast<int>(scale);
    return tDecimal_read::ok;
  }
  // No decimal here holds it: the nearest double, a decimal comma read as a point.
  std::string pointed(trimmed);
  std::replace(pointed.begin(), pointed.end(), ',', '.');
  number.exact = false;
  // The full text, exponent included, is reread.
  switch (numerics::read_nearest_double(pointed, number.nearest)) {
    case numerics::tNearest_double::ok:
      return tDecimal_read::ok;
    case numerics::tNearest_double::out_of_range:
      number.nearest = number.decimal.negative ? -HUGE_VAL : HUGE_VAL;
      return tDecimal_read::ok;
    case numerics::tNearest_double::not_a_number:
      break;
  }
  return tDecimal_read::not_a_number;
}

}  // namespace simulation
