#pragma once
// The ten levels of abnormality offered on the worksheet, 0..9.
//
// Each level fixes, for one run, the low cut-off (a score strictly below it is
// abnormally low), the two-tailed cut-off (a standardised deviation or
// difference whose absolute value is strictly above it is abnormally large)
// and the note lines the report prints under the headings of A, B and C. The
// cut-offs are fixed decimal constants, not computed from the normal
// distribution: the published tables were made with exactly these.
#include <array>
#include <string_view>

namespace simulation {

inline constexpr int levelCount = 10;
inline constexpr int defaultLevel = 5;

struct AbnormalityLevel {
  std::string_view caption;  // the radio item on the worksheet
  double lowCutoff;
  double twoTailedCutoff;
  std::string_view noteA;        // the single A note line
  std::string_view noteBSecond;  // the second of the three B note lines
  std::string_view noteCFirst;   // three variants that differ in trailing blanks
  std::string_view noteCSecond;
};

// The first and third B note lines, the same for every level.
inline constexpr std::string_view noteBFirst =
    " Note:         An abnormally large deviation from individuals' mean scores has been defined as a ";
inline constexpr std::string_view noteBThird = "               difference";

// The level's constants. Throws std::out_of_range outside 0..9.
const AbnormalityLevel& abnormality_level(int level);

}  // namespace simulation
