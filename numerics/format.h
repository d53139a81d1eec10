#pragma once
// printf-style number formatting that never reads a locale and never uses
// the C library's or the standard library's floating-point conversions: the
// text of a value is worked out from its exact binary value (significand and
// power of two) in integer arithmetic, so it is the same on every target.
//
// The windows pass the user's decimal separator, the state file always the
// full stop. The texts are those of printf in the C locale (and of
// std::to_chars on x86-64): rounding is to nearest on the exact decimal
// expansion, ties to even.
#include <cmath>
#include <string>
#include <type_traits>

#include "numerics/extended.h"

namespace numerics {

// "%<width>.<precision>f" with `decimal_separator` in place of the point.
// A negative value keeps its sign when it rounds to zero ("-0.000").
std::string format_fixed(extended value, int width, int precision, char decimal_separator = '.');

// "%<width>d".
std::string format_int(long long value, int width = 0);

// "%<width>.<precision>g" with `decimal_separator` in place of the point.
std::string format_general(extended value, int width, int precision, char decimal_separator = '.');

// Other numbers (doubles, integers) through the extended value they convert
// to exactly; a double's infinities and NaN as "inf", "-inf", "nan".
std::string format_special(double value, int width);
template <class T>
requires std::is_arithmetic_v<T> std::string format_fixed(T value, int width, int precision,
                                                          char decimal_separator = '.') {
  if constexpr (std::is_floating_point_v<T>)
    if (!std::isfinite(value)) return format_special(static_cast<double>(value), width);
  return format_fixed(static_cast<extended>(value), width, precision, decimal_separator);
}
template <class T>
requires std::is_arithmetic_v<T> std::string format_general(T value, int width, int precision,
                                                            char decimal_separator = '.') {
  if constexpr (std::is_floating_point_v<T>)
    if (!std::isfinite(value)) return format_special(static_cast<double>(value), width);
  return format_general(static_cast<extended>(value), width, precision, decimal_separator);
}

// The shortest text that reads back as the same double, as
// std::to_chars(value) writes it: the fewest significant digits (the nearest
// such number when several have as few, ties to even), in fixed notation
// unless scientific ("1.5e-07", "1e+22") is shorter; a whole number written
// in fixed notation shows its exact value. "inf", "-inf", "nan" otherwise.
std::string format_shortest(double value);

// The same digits always in fixed notation, as
// std::to_chars(value, std::chars_format::fixed) writes them.
std::string format_shortest_fixed(double value);

}  // namespace numerics
