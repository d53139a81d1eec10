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
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// What one individual is counted against. A level gives the first two values
// and leaves the rest at their defaults:
//   low score       x < lowCutoff, or x <= lowCutoff when atOrBelow
//   deviation       |d| > twoTailedCutoff, or d < weaknessCutoff (a relative
//                   weakness only) when weaknessesOnly; d is the standardised
//                   deviation from the individual's own mean
//   difference      |e| > twoTailedCutoff, always two-tailed
struct Cutoffs {
  double lowCutoff = 0;
  double twoTailedCutoff = 0;
  bool atOrBelow = false;
  bool weaknessesOnly = false;
  double weaknessCutoff = 0;

  friend bool operator==(const Cutoffs&, const Cutoffs&) = default;
};

// The cut-offs of a level, with its strict, two-tailed relations.
Cutoffs LevelCutoffsOf(int level);

// The percentile a level's caption names (25, 15.87, ..., 1): the share of
// the population below its low cut-off, as the caption rounds it. Throws
// std::out_of_range outside 0..9.
double LevelPercentile(int level);

// The smallest percentile a criterion or a rule takes: its cut-offs,
// Phi^-1(P / 100) and Phi^-1(P / 200), then lie within 30 standard deviations
// of the mean, as a z cut-off's must (200 Phi(-30) is 9.8e-196).
inline constexpr double minPercentile = 1e-195;

// The smallest two-tailed z cut-off: the share of the population beyond it,
// 200 Phi(-z) %, stays below 100 % as a double (it rounds to 100 % below about
// 7e-17), so that its one-tailed cut-off Phi^-1(D / 100) exists.
inline constexpr double minTwoTailedZ = 1e-15;

// A criterion chosen by its percentiles rather than among the levels.
struct Criterion {
  double percentile = 0;            // of the low cut-off, 0 < P < 50
  double differencePercentile = 0;  // of the deviation and difference cut-offs, 0 < P < 50
  Cutoffs cutoffs;
};

// The criterion "below the P-th percentile": lowCutoff = Phi^-1(P / 100);
// twoTailedCutoff = -Phi^-1(D / 200), exceeded in either direction by D % of
// the population; weaknessCutoff = Phi^-1(D / 100), the one-tailed cut-off
// for D; D is `differencePercentile`, P when not given. Every quantile is
// within one ulp (numerics::normal_quantile). Throws std::invalid_argument
// unless minPercentile <= P < 50 and minPercentile <= D < 50.
Criterion CriterionForPercentile(double percentile, std::optional<double> differencePercentile = std::nullopt,
                                 bool atOrBelow = false, bool weaknessesOnly = false);

// The criterion of a z cut-off (below 0) and, when given, a two-tailed
// cut-off for deviations and differences (above 0; by default the two-tailed
// cut-off of the same tail share). The cut-offs are used as given, the
// percentiles worked out from them. Throws std::invalid_argument unless
// -30 < lowCutoff < 0 and minTwoTailedZ <= twoTailedCutoff < 30.
Criterion CriterionForZ(double lowCutoff, std::optional<double> twoTailedCutoff = std::nullopt, bool atOrBelow = false,
                        bool weaknessesOnly = false);

// The uniform labels of performance below average of the American Academy of
// Clinical Neuropsychology's consensus (Guilmette et al., 2020).
struct CriterionPreset {
  std::string_view name;   // as the command line takes it
  std::string_view label;  // as the report prints it
  double percentile;
};
inline constexpr std::array<CriterionPreset, 3> criterionPresets{{
    {"exceptionally-low", "exceptionally low (below the 2nd percentile)", 2},
    {"below-average", "below average (below the 9th percentile)", 9},
    {"low-average", "low average (below the 25th percentile)", 25},
}};

// What a rule counts.
enum class RuleCount { Low, Deviation, Difference };

// A set of tests of a battery: bit i - 1 for test i.
using TestSet = std::uint32_t;

// "atLeast or more scores below the percentile-th percentile" (or abnormal
// deviations or differences under that percentile's criterion), over the
// whole battery or, with `domains`, within any one of them.
// Where a rule counts: the whole battery, within any one of the battery's
// domains, or within the domain it names.
enum class RuleScope { Battery, AnyDomain, Domain };

struct Rule {
  int atLeast = 1;
  double percentile = 0;
  RuleCount count = RuleCount::Low;
  std::vector<TestSet> domains{};  // the domains counted within; empty for the whole battery
  RuleScope scope = RuleScope::Battery;
  std::string domain{};  // RuleScope::Domain: the domain's name as given
};

}  // namespace simulation
