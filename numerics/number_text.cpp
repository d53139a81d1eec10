#include "numerics/number_text.h"

#include <locale.h>
#include <stdlib.h>
#include <charconv>
#include <cmath>
#include <cstdlib>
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
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    value = strtod_l(std::string(first, last).c_str(), nullptr, c_locale);
    return std::isfinite(value) ? tNearest_double::ok : tNearest_double::out_of_range;
  }
  return ec == std::errc() && std::isfinite(value) ? tNearest_double::ok : tNearest_double::not_a_number;
}

}  // namespace numerics
