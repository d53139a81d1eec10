#include "numerics/format.h"

#include <charconv>
#include <cmath>
#include <system_error>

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

}  // namespace

std::string format_fixed(long double value, int width, int precision, char decimal_separator) {
  if (std::isnan(value)) return pad_left("nan", width);
  if (std::isinf(value)) return pad_left(value < 0 ? "-inf" : "inf", width);
  // 4950 digits before the point is the most an extended value can need.
  char buffer[5200];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
  if (ec != std::errc()) return pad_left("?", width);
  return pad_left(with_separator(std::string(buffer, end), decimal_separator), width);
}

std::string format_int(long long value, int width) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  return pad_left(std::string(buffer, end), width);
}

std::string format_general(long double value, int width, int precision, char decimal_separator) {
  if (std::isnan(value)) return pad_left("nan", width);
  if (std::isinf(value)) return pad_left(value < 0 ? "-inf" : "inf", width);
  char buffer[128];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
  if (ec != std::errc()) return pad_left("?", width);
  return pad_left(with_separator(std::string(buffer, end), decimal_separator), width);
}

std::string format_shortest(double value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return "?";
  return std::string(buffer, end);
}

}  // namespace numerics
