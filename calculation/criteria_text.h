#pragma once
// The one grammar of the criteria as people type them, for the command
// line's options, a JSON request's fields and the page's boxes alike:
//
//   cutoff             P (0 < P < 50), z:VALUE, or a preset's name
//                      (exceptionally-low, below-average, low-average)
//   difference cutoff  P, or z:VALUE
//   rule               J:P, J:P:low, J:P:deviations, J:P:differences,
//                      each optionally followed by :any-domain (within any
//                      one domain) or :domain=NAME (within that domain)
//   domain             NAME=TEST,TEST,... (names or numbers)
//   metric             z, T, index or scaled
//   band               LO:HI
//   ability            a decimal number
//   correlations       numbers separated by commas, blanks, tabs,
//                      semicolons or line ends
//   ability scale      z or index
//   scores' scale      z, T, index, scaled or percentile
//
// Each reader returns the refusal of a text that does not read so (empty
// when it reads), naming the field as the front end names it; what a value
// may be once read (a z's range, how many rules) is Validate's.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calculation/request.h"

namespace simulation {

// A decimal number with a point, finite, the whole text.
bool ReadDecimal(std::string_view text, double& value);

// A whole number, the whole text.
bool ReadWholeNumber(std::string_view text, std::int64_t& value);

// "9", "z:-1.5", "below-average".
std::string ReadCutoff(std::string_view text, Naming naming, CutoffChoice& into);

// "7", "z:2.5": a percentile strictly between 0 and 50, or a z above 0 and
// below 30.
std::string ReadDifferenceCutoff(std::string_view text, Naming naming, CutoffChoice& into);

// "2:5", "3:9:deviations".
std::string ReadRule(std::string_view text, Naming naming, Rule& into);

// "Memory=Logical Memory,Word Lists": a name and the tests, as the text
// gives them (Calculate finds the tests in the battery).
std::string ReadDomain(std::string_view text, Naming naming, DomainChoice& into);

// "z", "T", "index" or "scaled".
std::string ReadMetric(std::string_view text, Naming naming, ScoreScale& into);

// The normative sample's size: a whole number above 2 and at most
// maxNormativeN (whether it exceeds k + 1 is Validate's).
std::string ReadNormativeN(std::string_view text, Naming naming, std::int64_t& into);

// "70:79": LO below HI.
std::string ReadAbilityBand(std::string_view text, Naming naming, std::pair<double, double>& into);

// A level "0".."9" or "all".
std::string ReadLevel(std::string_view text, Naming naming, Request& into);

// "z" or "index".
std::string ReadAbilityScale(std::string_view text, Naming naming, AbilityScale& into);

// "z", "T", "index", "scaled" or "percentile", spelled so.
std::string ReadScoreScale(std::string_view text, Naming naming, ScoreScale& into);

// k ability correlations, each strictly between -1 and 1. The refusal
// leaves out where they come from ("expected 4 ability correlations, one
// per test, not 3"): the front end names its option or file in front.
std::string ReadAbilityCorrelations(std::string_view text, int k, std::vector<double>& into);

}  // namespace simulation
