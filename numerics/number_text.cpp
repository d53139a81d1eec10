#include "numerics/number_text.h"

#include <locale.h>
#include <stdlib.h>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace numerics {

tNumber_scan scan_typed_number(std::string_view text, bool comma_is_separator) {
  // The order of the operations defines the value: a library conversion
  // would round some decimals to a neighbouring double.
  static constexpr double powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  tNumber_scan scan;
  double v = 0;
  bool negative = false;
  bool no_separator_yet = true;
  int j = 0;
  for (std::size_t index = 0; index < text.size(); ++index) {
    const char c = text[index];
    if (c == ' ') continue;
    if (c == '-') {
      if (index == 0) {
        negative = true;
        continue;
      }
      v = 0;
      scan.invalid = true;
      break;
    }
    if (c == '.' || (comma_is_separator && c == ',')) {
      if (!no_separator_yet) {
        scan.invalid = true;
        break;
      }
      no_separator_yet = false;
      j = 1;
      continue;
    }
    if (c >= '0' && c <= '9') {
      const double d = c - '0';
      if (no_separator_yet) {
        v = 10 * v + d;
      } else {
        v = v + d / (j < 23 ? powers_of_ten[j] : std::pow(10.0, j));
        ++j;
      }
      continue;
    }
    v = 0;
    scan.invalid = true;
    break;
  }
  scan.value = negative ? -v : v;
  return scan;
}

tNearest_double read_nearest_double(std::string_view text, double& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') {
    ++first;
    if (first != last && (*first == '+' || *first == '-')) return tNearest_double::not_a_number;
  }
  // from_chars would also take "inf" and "nan": only decimal numbers here.
  for (const char* p = first; p != last; ++p) {
    const char c = *p;
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return tNearest_double::not_a_number;
  }
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (end != last) return tNearest_double::not_a_number;
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone here; the C conversion in the "C"
    // locale (whatever locale the windows' toolkit set) gives the nearest
    // double, a subnormal or zero, or infinity.
#ifdef _WIN32
    static const _locale_t c_locale = _create_locale(LC_ALL, "C");
    value = _strtod_l(std::string(first, last).c_str(), nullptr, c_locale);
#else
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    value = strtod_l(std::string(first, last).c_str(), nullptr, c_locale);
#endif
    return std::isfinite(value) ? tNearest_double::ok : tNearest_double::out_of_range;
  }
  return ec == std::errc() && std::isfinite(value) ? tNearest_double::ok : tNearest_double::not_a_number;
}

tDecimal_read read_decimal(std::string_view text, tDecimal& value) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return tDecimal_read::empty;
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);

  tDecimal read;
  std::size_t index = 0;
  if (text[0] == '+' || text[0] == '-') {
    read.negative = text[0] == '-';
    index = 1;
  }
  int digitCount = 0, significant = 0;
  bool separatorSeen = false;
  for (; index < text.size(); ++index) {
    const char c = text[index];
    if (c == '.' || c == ',') {
      if (separatorSeen) return tDecimal_read::not_a_number;
      separatorSeen = true;
    } else if (c >= '0' && c <= '9') {
      ++digitCount;
      if (read.digits > 0 || c != '0') ++significant;
      if (separatorSeen) ++read.scale;
      read.digits = 10 * read.digits + (c - '0');
      if (significant > max_significant_digits || read.scale > max_decimals) {
        // The rest must still be a number for the fault to be its length.
        for (++index; index < text.size(); ++index) {
          const char rest = text[index];
          if (rest == '.' || rest == ',') {
            if (separatorSeen) return tDecimal_read::not_a_number;
            separatorSeen = true;
          } else if (rest < '0' || rest > '9') {
            return tDecimal_read::not_a_number;
          }
        }
        return tDecimal_read::too_many_digits;
      }
    } else {
      return tDecimal_read::not_a_number;
    }
  }
  if (digitCount == 0) return tDecimal_read::not_a_number;
  value = read;
  return tDecimal_read::ok;
}

double nearest_double_of_ratio(int128 numerator, int128 denominator) {
  const int128 limit = static_cast<int128>(1) << 120;
  if (denominator < 1 || denominator >= limit || numerator >= 64 * limit || numerator <= -64 * limit)
    throw std::invalid_argument("the quotient's terms are out of range");
  // The quotient q = n / d is written out to 130 decimals and read by the
  // correctly rounding reader; a nonzero remainder adds a last digit 1.
  //
  // This reads as q does: a midpoint h between two neighbouring doubles lies
  // neither between the truncated expansion and q nor on the expansion. If q
  // equals h, then h = H / 2^m with 2^m dividing d < 2^120, so h has at most
  // 120 decimals and the expansion is exact (no digit added). Otherwise
  // |q - h| >= 1 / (d 2^m), where q is 0 or at least 2^-120 in magnitude, so
  // m < 53 + 120 + 1 and |q - h| > 2^-294 > 10^-89, far more than the
  // 10^-130 the truncation moves.
  const bool negative = numerator < 0;
  const int128 n = negative ? -numerator : numerator;
  std::string whole;
  for (int128 part = n / denominator; part > 0 || whole.empty(); part /= 10)
    whole.insert(whole.begin(), static_cast<char>('0' + static_cast<int>(part % 10)));
  std::string text = (negative ? "-" : "") + whole + '.';
  int128 remainder = n % denominator;  // below 2^120, so 10 times it fits
  for (int place = 0; place < 130; ++place) {
    remainder *= 10;
    text += static_cast<char>('0' + static_cast<int>(remainder / denominator));
    remainder %= denominator;
  }
  if (remainder != 0) text += '1';
  double value = 0;
  read_nearest_double(text, value);
  return value;
}

}  // namespace numerics
