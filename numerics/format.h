#pragma once
// printf-style number formatting that never reads a locale.
//
// The windows pass the user's decimal separator, the state file always the
// full stop. Qt sets the C library's locale from the environment at start-up,
// so snprintf would silently follow it; std::to_chars does not.
#include <string>

namespace numerics {

// "%<width>.<precision>f" with `decimal_separator` in place of the point.
std::string format_fixed(long double value, int width, int precision, char decimal_separator = '.');

// "%<width>d".
std::string format_int(long long value, int width = 0);

// "%<width>.<precision>g" with `decimal_separator` in place of the point.
std::string format_general(long double value, int width, int precision, char decimal_separator = '.');

// The shortest text that reads back as the same double ("0.57",
// "0.5700000000000001", "1e-07"), with a full stop: what CSV and JSON hold.
std::string format_shortest(double value);

}  // namespace numerics
