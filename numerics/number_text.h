#pragma once
// Text to number, for every number a user types or a file holds. Each grammar
// has exactly one reader; where two readers differ, they differ on purpose:
//
//   scan_typed_number    matrix cells, the k field and every matrix text: the
//                        value of a typed correlation is defined digit by digit,
//                        so typing, pasting and loading give the same bits.
//   read_nearest_double  a number in exponent notation (no cell can hold one):
//                        the correctly rounded nearest double.
//   StateFile::ParseNumber and StateFile::ToWholeNumber (forms/StateFile.h): the
//                        state file's own token rules, which decide whether a
//                        stored file is accepted.
//   option values of tessaline-cli: whole numbers by std::from_chars, no blanks.
#include <string_view>

namespace numerics {

// The outcome of scan_typed_number: the value read up to the first character
// the scan cannot take, and whether it met one (the value is then 0).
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

}  // namespace numerics
