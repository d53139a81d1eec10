#pragma once
// Text to number, for every number a user types or a file holds. Each grammar
// has exactly one reader; where two readers differ, they differ on purpose:
//
//   scan_typed_number    matrix cells, the k field and every matrix text: the
//                        value of a typed correlation is defined digit by digit,
//                        so typing, pasting and loading give the same bits.
//   read_nearest_double  a number in exponent notation (no cell can hold one):
//                        the correctly rounded nearest double.
//   StateFile::ParseNumber and StateFile::ToWholeNumber (formats/state_file.h):
//                        the state file's own token rules, which decide whether
//                        a stored file is accepted.
//   read_decimal         the scores of one person's profile (through
//                        model/score_number.h, which adds exponents): the exact
//                        decimal typed, so that a score converts to the same z
//                        on every scale that can express it (T 33.55 and
//                        z -1.645).
//   ReadDecimal and ReadWholeNumber (calculation/criteria_text.h): the values of
//                        tessaline-cli's options and of a JSON request's text
//                        fields, by std::from_chars, the whole text, no blanks.
#include <cstdint>
#include <string_view>

namespace numerics {

// The outcome of scan_typed_number: the value read up to the first character
// the scan cannot take, and whether it met one. The value is then 0, except
// at a second decimal separator, where it keeps what was read before it
// ("1.2.3" gives 1.2).
struct tNumber_scan {
  double value = 0;
  bool invalid = false;
};

// Blanks are skipped anywhere, a minus sign counts only as the very first
// character, one decimal separator ("." and, when `comma_is_separator`, ","),
// digits. Digit by digit in double precision: v := 10 v + d before the
// separator, v := v + d / 10^j after it. An empty text reads as 0.
tNumber_scan scan_typed_number(std::string_view text, bool comma_is_separator);

enum class tNearest_double { ok, not_a_number, out_of_range };

// A decimal number with optional sign, point and exponent, correctly rounded
// to the nearest double, never depending on a locale ("inf" and "nan" are not
// numbers here). A value too small for a double reads as the nearest double
// (0 or a subnormal); one too large is out of range.
tNearest_double read_nearest_double(std::string_view text, double& value);

// A decimal number held exactly: (negative ? -1 : 1) * digits / 10^scale.
struct tDecimal {
  bool negative = false;
  std::int64_t digits = 0;
  int scale = 0;  // the number of digits after the decimal separator
};

// Enough for the shortest text of every double that is not tiny.
inline constexpr int max_significant_digits = 17;
inline constexpr int max_decimals = 20;

enum class tDecimal_read { ok, empty, not_a_number, too_many_digits };

// Blanks around the number are skipped; then an optional sign ("+" or "-"),
// digits with at most one decimal separator ("." or ","), and at least one
// digit. No exponent, no grouping. At most max_significant_digits digits
// from the first nonzero one, and at most max_decimals after the separator.
tDecimal_read read_decimal(std::string_view text, tDecimal& value);

__extension__ using int128 = __int128;

// The double nearest to numerator / denominator, correctly rounded (ties to
// even). Throws std::invalid_argument unless 1 <= denominator < 2^120 and
// |numerator| < 2^126.
double nearest_double_of_ratio(int128 numerator, int128 denominator);

}  // namespace numerics
