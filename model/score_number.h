#pragma once
// The number a score's text holds, read by one rule wherever a score is
// read: the scores reader (formats/scores_text) decides with it which fields
// are scores, and ScoreToZ (model/profile) turns the same number into z.
#include <string_view>

#include "numerics/number_text.h"

namespace simulation {

// A score's text as a number: a decimal with "." or "," and an optional
// exponent ("1e1", "-2.5E-1"), held exactly where a decimal of at most 18
// digits and 35 decimals can hold it, else as the nearest double.
struct ScoreNumber {
  numerics::tDecimal decimal;  // the exact value, when `exact`
  bool exact = true;
  double nearest = 0;  // the nearest double, when not `exact` (may be infinite)
};

// Reads `text` (blanks around it skipped) as a score's number: ok, empty,
// not_a_number (also "nan" and "inf"), or too_many_digits.
numerics::tDecimal_read ReadScoreNumber(std::string_view text, ScoreNumber& number);

}  // namespace simulation
