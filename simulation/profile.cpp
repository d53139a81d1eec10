/*
 * Reads one person's scores on one of five scales, turns each into a z score, counts the
 * abnormally low scores, deviations and pairwise differences under one level's cut-offs, and
 * writes the profile as report lines. EvaluateProfile converts every text with ScoreToZ and stops
 * at the first faulty score. It then records each value and verdict through a Recorder and looks
 * up, in the run's rates, how common each nonzero count was. ProfileReportLines lays out the test
 * table, the abnormal pairs and the three counts from that Profile and the same RunRecord. Widths
 * are counted in UTF-8 characters, not bytes, so columns line up for non-ASCII names.
 */
#include "simulation/profile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "numerics/distrib.h"
#include "numerics/format.h"
#include "numerics/number_text.h"
#include "simulation/criteria.h"
#include "simulation/matrix_text.h"
#include "simulation/report.h"

namespace simulation {
namespace {

using numerics::extended;
using numerics::format_fixed;
using numerics::format_int;

// scale_facts indexes this array by the enum's value, so each entry must sit at the position of
// its scale. Percentile's mean and SD of 0 are never used, because ScoreToZ takes a separate path
// for ranks.
constexpr std::array<ScaleFacts, scaleCount> kScales{{
    {ScoreScale::Z, "z", "z scores", 0, 1},
    {ScoreScale::T, "T", "T scores (mean 50, SD 10)", 50, 10},
    {ScoreScale::Index, "index", "index scores (mean 100, SD 15)", 100, 15},
    {ScoreScale::Scaled, "scaled", "scaled scores (mean 10, SD 3)", 10, 3},
    {ScoreScale::Percentile, "percentile", "percentile ranks", 0, 0},
}};

// Repeated multiplication gives 10^exponent exactly in 128 bits. An exponent of 0 or less gives 1.
constexpr numerics::int128 powerOfTen(int exponent) {
  numerics::int128 power = 1;
  for (int i = 0; i < exponent; ++i) power *= 10;
  return power;
}

// Only spaces and tabs are stripped, at both ends: "  85\t" gives "85". Empty or all-blank text
// gives an empty string.
std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// Characters, not bytes: names may be UTF-8.
std::size_t Width(std::string_view text) {
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so the two bytes of "é"
  // count as one.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// At most `width` characters: a longer text keeps its start and ends in "...".
std::string Clipped(const std::string& text, std::size_t width) {
  if (Width(text) <= width) return text;
  std::size_t characters = 0, end = 0;
  while (end < text.size()) {
    // The loop breaks on the lead byte of character number width - 3, counting from 0. With width
    // 30, it keeps 27 characters, and the "..." brings the text to 30.
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && characters++ == width - 3) break;
    ++end;
  }
  return text.substr(0, end) + "...";
}

// The width is counted in characters. A text already at or beyond it is returned unchanged.
std::string PadRight(std::string text, std::size_t width) {
  const std::size_t w = Width(text);
  if (w < width) text.append(width - w, ' ');
  return text;
}

// Pads on the left so numbers right-align. A longer text is returned unchanged, not cut.
std::string PadLeft(std::string text, std::size_t width) {
  const std::size_t w = Width(text);
  if (w < width) text.insert(0, width - w, ' ');
  return text;
}

// The decimals `value` is written with in its shortest exact text.
int ShortestDecimals(double value) {
  char buffer[64];
  // With chars_format::fixed and no precision, to_chars writes the shortest text that reads back
  // to the same double. So 1.644854 gives 6 decimals and 2 gives 0. A failed conversion counts as
  // 0.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return 0;
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t point = text.find('.');
  return point == std::string_view::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

// `text` in the middle of `width` columns (half a column to the right when
// it cannot be exactly in the middle).
std::string Centred(const std::string& text, std::size_t width) {
  const std::size_t w = Width(text);
  if (w >= width) return text;
  // The left side gets the odd blank: "yes" in 10 columns has 4 blanks before it and 3 after.
  return std::string((width - w + 1) / 2, ' ') + text + std::string((width - w) / 2, ' ');
}

// A cut-off exactly, with at least three decimals: -1.644854, -2.000.
std::string CutoffText(double cutoff, char decimalSeparator) {
  return format_fixed(cutoff, 0, std::max(3, ShortestDecimals(std::fabs(cutoff))), decimalSeparator);
}

// "1", "1 and 4", "1, 4 and 7".
std::string Enumeration(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t n = 0; n < items.size(); ++n) {
    // Every item after the first is preceded by ", ", except the last, which gets " and ". An
    // empty list gives an empty text.
    if (n > 0) text += n + 1 == items.size() ? " and " : ", ";
    text += items[n];
  }
  return text;
}

}  // namespace

const ScaleFacts& scale_facts(ScoreScale scale) { return kScales[static_cast<std::size_t>(scale)]; }

std::optional<ScoreScale> ScaleFromOption(std::string_view option) {
  // The match is exact and case-sensitive, so "t" does not find the T scale. An unknown option
  // gives nullopt.
  for (const ScaleFacts& facts : kScales)
    if (facts.option == option) return facts.scale;
  return std::nullopt;
}

ScoreReading ScoreToZ(std::string_view text, ScoreScale scale) {
  ScoreReading reading;
  numerics::tDecimal decimal;
  // Each read result other than ok returns at once with its fault, leaving z at the reading's
  // default.
  switch (numerics::read_decimal(text, decimal)) {
    case numerics::tDecimal_read::ok:
      break;
    case numerics::tDecimal_read::empty:
      reading.fault = ScoreFault::Missing;
      return reading;
    case numerics::tDecimal_read::not_a_number:
      reading.fault = ScoreFault::NotANumber;
      return reading;
    case numerics::tDecimal_read::too_many_digits:
      reading.fault = ScoreFault::TooManyDigits;
      return reading;
  }
  // At most 10^17 digits and 10^20 for the unit: every term below is far
  // inside the quotient's range.
  const numerics::int128 unit = powerOfTen(decimal.scale);
  const numerics::int128 scaled = decimal.negative ? -decimal.digits : decimal.digits;
  const ScaleFacts& facts = scale_facts(scale);
  if (scale != ScoreScale::Percentile) {
    // Numerator and denominator are both exact integers, so the scale's mean and SD are applied
    // without a rounded intermediate. An index score of "85.5" has digits 855 and unit 10, giving
    // (855 - 1000) / 150.
    reading.z = numerics::nearest_double_of_ratio(scaled - facts.mean * unit, facts.sd * unit);
    return reading;
  }
  const double rank = numerics::nearest_double_of_ratio(scaled, unit);
  // Written as a negation so that a NaN rank also fails. Ranks of exactly 0 and 100 are rejected
  // too.
  if (!(rank > 0 && rank < 100)) {
    reading.fault = ScoreFault::PercentileOutside;
    return reading;
  }
  extended z = 0;
  try {
    z = numerics::tNormal_distribution(0, 1).quantile(static_cast<extended>(rank) / 100);
  } catch (const numerics::EArgumentError&) {
    z = numerics::unbounded;
  }
  // Within 5e-12 of 0 or 1 the quantile gives the end of the support.
  if (!(std::fabs(z) < numerics::unbounded)) {
    reading.fault = ScoreFault::PercentileTooClose;
    return reading;
  }
  reading.z = static_cast<double>(z);
  return reading;
}

// The text is trimmed before it is quoted, so the message shows the score as the table would.
// Fault None gives an empty message.
std::string DescribeScoreFault(ScoreFault fault, std::string_view text, ScoreScale scale) {
  const std::string quoted = QuoteText(Trimmed(text));
  switch (fault) {
    case ScoreFault::None:
      return {};
    case ScoreFault::Missing:
      return "the score is missing";
    case ScoreFault::NotANumber:
      return quoted + " is not a number" +
             (scale == ScoreScale::Percentile ? " (a percentile rank such as 2.5)" : " (such as -1.25 or 85)");
    case ScoreFault::TooManyDigits:
      return quoted + " has too many digits (at most " + format_int(numerics::max_significant_digits) + ", and " +
             format_int(numerics::max_decimals) + " after the decimal separator)";
    case ScoreFault::PercentileOutside:
      return quoted + " is not a percentile rank strictly between 0 and 100 (0 and 100 have no z score)";
    case ScoreFault::PercentileTooClose:
      return quoted + " is too close to 0 or 100: the normal distribution gives it no z score";
  }
  return {};
}

// The test number i counts from 1. The name comes from the profile's entered name first. Next
// comes the run's name, only when the run has one name per test. Otherwise it is "Test i".
std::string TestName(const RunRecord& run, const ProfileInput& input, int i) {
  const auto n = static_cast<std::size_t>(i - 1);
  std::string name = n < input.names.size() ? Trimmed(input.names[n]) : std::string();
  if (name.empty() && static_cast<int>(run.names.size()) == run.k && n < run.names.size()) name = Trimmed(run.names[n]);
  return name.empty() ? "Test " + format_int(i) : name;
}

// Sizes that do not match the battery are the caller's error and throw. A bad score is the user's
// error and returns false with error filled in. profile is assigned only on success, so after a
// failure it keeps its earlier contents.
bool EvaluateProfile(const RunRecord& run, const ProfileInput& input, Profile& profile, ProfileError& error) {
  const int k = run.k;
  if (static_cast<int>(input.scores.size()) != k)
    throw std::invalid_argument("a profile needs one score for each of the battery's tests");
  if (!input.names.empty() && static_cast<int>(input.names.size()) != k)
    throw std::invalid_argument("a profile's names must be one for each of the battery's tests");

  Profile result;
  result.k = k;
  result.level = run.level;
  result.scale = input.scale;
  for (int i = 1; i <= k; ++i) {
    const std::string& text = input.scores[static_cast<std::size_t>(i - 1)];
    const ScoreReading reading = ScoreToZ(text, input.scale);
    if (reading.fault != ScoreFault::None) {
      // error holds the 1-based test number, the fault and the trimmed text. Scores after the
      // first faulty one are not read.
      error = {i, reading.fault, Trimmed(text)};
      return false;
    }
    // z is indexed from 1 like the tests, while scores and names are vectors indexed from 0.
    result.z[i] = reading.z;
    result.scores.push_back(Trimmed(text));
    // The same fallback as TestName: entered name, then the run's name when it has one per test,
    // then "Test i".
    std::string name = input.names.empty() ? std::string() : Trimmed(input.names[static_cast<std::size_t>(i - 1)]);
    if (name.empty() && static_cast<int>(run.names.size()) == k)
      name = Trimmed(run.names[static_cast<std::size_t>(i - 1)]);
    if (name.empty()) name = "Test " + format_int(i);
    result.names.push_back(std::move(name));
  }

  // The scores, held as the engine holds a simulated individual's.
  numerics::tVector x;
  for (int i = 1; i <= k; ++i) x[i] = result.z[i];
  // Holds a reference to result and stores every value and verdict it is told. Pairs are appended
  // in the order they are reported.
  struct Recorder {
    Profile& p;
    void mean(double value) { p.mean = value; }
    void score(int i, bool low) { p.low[static_cast<std::size_t>(i)] = low; }
    void deviation(int i, extended value, bool abnormal) {
      p.deviation[static_cast<std::size_t>(i)] = value;
      p.deviationAbnormal[static_cast<std::size_t>(i)] = abnormal;
    }
    void difference(int i, int j, double value, bool abnormal) { p.pairs.push_back({i, j, value, abnormal}); }
  };
  const AbnormalityLevel& level = abnormality_level(run.level);
  const PreparedBattery battery = PrepareBattery(k, run.R);
  // The Recorder refers to result, which is moved into profile only after this call has returned.
  result.counts = CountAbnormal(k, x, battery.deviationSD, battery.differenceSD, level.lowCutoff, level.twoTailedCutoff,
                                Recorder{result});

  // The rate tables are indexed by the count itself. A count of 0 leaves the profile's percent at
  // its default.
  if (result.counts.low > 0) result.lowPercent = run.rates.lowScorePercent[static_cast<std::size_t>(result.counts.low)];
  if (result.counts.deviation > 0)
    result.deviationPercent = run.rates.deviationPercent[static_cast<std::size_t>(result.counts.deviation)];
  if (result.counts.difference > 0)
    result.differencePercent = run.rates.differencePercent[static_cast<std::size_t>(result.counts.difference)];
  profile = std::move(result);
  return true;
}

// Shows a value with just enough decimals that it cannot look equal to the cut-off when it is not.
// With a value of -1.6448 against -1.644854, both round to 1.645 at 3 decimals but differ at 4, so
// 4 are shown. Magnitudes are compared, so a negative deviation is measured against a positive
// two-tailed cut-off. Decimals stop at 9.
std::string FormatAgainstCutoff(extended value, double cutoff, char decimalSeparator) {
  const extended magnitude = std::fabs(value);
  const extended cutoffMagnitude = std::fabs(static_cast<extended>(cutoff));
  if (magnitude == cutoffMagnitude) return CutoffText(static_cast<double>(value), decimalSeparator);
  int decimals = 3;
  while (decimals < 9 && format_fixed(magnitude, 0, decimals, '.') == format_fixed(cutoffMagnitude, 0, decimals, '.'))
    ++decimals;
  return format_fixed(value, 0, decimals, decimalSeparator);
}

std::vector<std::string> ProfileReportLines(const Profile& profile, const RunRecord& run, char decimalSeparator) {
  const AbnormalityLevel& level = abnormality_level(profile.level);
  const char sep = decimalSeparator;
  const int k = profile.k;
  const int P = pairCount(k);
  const std::string lowCutoff = CutoffText(level.lowCutoff, sep);
  // The two-tailed cut-off is written as a magnitude and given both signs in the text below.
  const std::string twoTailedCutoff = CutoffText(std::fabs(level.twoTailedCutoff), sep);

  std::vector<std::string> lines;
  auto add = [&lines](std::string line) { lines.push_back(std::move(line)); };

  // Set off from the report above as the report sets off its analyses.
  add(std::string(30, ' ') + std::string(37, '-'));
  add("");
  add("");
  add(" PROFILE OF ONE PERSON:  ABNORMAL SCORES, DEVIATIONS AND PAIRWISE DIFFERENCES");
  add(" Battery: the " + format_int(k) +
      " tests of the report above. Level of abnormality: " + std::string(level.caption));
  add(" An abnormally low score has a z below " + lowCutoff + "; an abnormally large deviation or pairwise difference");
  add(" has a standardised value above " + twoTailedCutoff + " or below -" + twoTailedCutoff + ".");
  add(" Scores entered as " + std::string(scale_facts(profile.scale).caption) + ".");
  add("");

  // The table of the k tests.
  // Names that only repeat the tests' numbers ("Test 3") are left out.
  bool named = false;
  // Names are shown in the table only if at least one differs from its default "Test i". In that
  // case every name is shown, clipped to 30 characters.
  for (int i = 1; i <= k; ++i)
    named = named || profile.names[static_cast<std::size_t>(i - 1)] != "Test " + format_int(i);
  auto name = [&](int i) {
    return named ? Clipped(profile.names[static_cast<std::size_t>(i - 1)], 30) : std::string();
  };
  std::size_t nameWidth = 0;
  for (int i = 1; i <= k; ++i) nameWidth = std::max(nameWidth, Width(name(i)));
  // At least 5 columns, the width of the "Score" heading.
  std::size_t scoreWidth = 5;
  for (const std::string& score : profile.scores) scoreWidth = std::max(scoreWidth, Width(score));
  auto row = [&](const std::string& test, const std::string& score, const std::string& z, const std::string& low,
                 const std::string& deviation, const std::string& abnormal) {
    // The test column is at least 4 wide, for "Test". With names, it holds 3 for the number, 2
    // blanks and the widest name: a name 12 wide makes it 17.
    std::string line = " " + PadRight(test, std::max<std::size_t>(4, 3 + (named ? 2 + nameWidth : 0))) + "  " +
                       PadLeft(score, scoreWidth) + "  " + PadLeft(z, 9) + "  " + Centred(low, 10) + "  " +
                       PadLeft(deviation, 9) + "  " + Centred(abnormal, 9);
    // No blanks at the end of a line.
    while (line.back() == ' ') line.pop_back();
    add(std::move(line));
  };
  row("Test", "Score", "z", "Abnormally", "Deviation", "Abnormal");
  row("", "", "", "low", "from mean", "deviation");
  // profile.scores counts from 0, while z, low, deviation and deviationAbnormal count from 1 like
  // the tests.
  for (int i = 1; i <= k; ++i) {
    const auto n = static_cast<std::size_t>(i);
    row(format_int(i, 3) + (named ? "  " + name(i) : std::string()), profile.scores[n - 1],
        FormatAgainstCutoff(profile.z[n], level.lowCutoff, sep), profile.low[n] ? "yes" : "",
        FormatAgainstCutoff(profile.deviation[n], level.twoTailedCutoff, sep),
        profile.deviationAbnormal[n] ? "yes" : "");
  }
  add("");
  add(" Mean z = " + format_fixed(profile.mean, 0, 3, sep) +
      ". A deviation is (z - mean z) divided by the standard deviation of");
  add(" that difference in the population, worked out from the correlation matrix.");
  add("");

  // The abnormal pairs.
  std::vector<const ProfilePair*> abnormalPairs;
  for (const ProfilePair& pair : profile.pairs)
    if (pair.abnormal) abnormalPairs.push_back(&pair);
  const std::string pairs = " Pairwise differences, (z_i - z_j) / sqrt(2 - 2 r_ij): ";
  const std::size_t abnormalCount = abnormalPairs.size();
  // Separate wording when there is just one pair, so the text never reads "1 of the 1 pairs".
  if (P == 1) {
    add(pairs + (abnormalCount == 0 ? "the one pair is not abnormally large." : "the one pair is abnormally large:"));
  } else if (abnormalCount == 0) {
    add(pairs + "none of the " + format_int(P) + " pairs is abnormally large.");
  } else {
    add(pairs + format_int(static_cast<long long>(abnormalCount)) + " of the " + format_int(P) + " pairs " +
        (abnormalCount == 1 ? "is" : "are") + " abnormally large:");
  }
  for (const ProfilePair* pair : abnormalPairs) {
    std::string line = " " + format_int(pair->i, 3) + " - " + PadRight(format_int(pair->j), 2) + "  ";
    if (named) line += PadRight(name(pair->i) + " - " + name(pair->j), 2 * nameWidth + 3) + "  ";
    add(line + PadLeft(FormatAgainstCutoff(pair->value, level.twoTailedCutoff, sep), 9));
  }
  add("");

  // The three counts and how common they are.
  add(" HOW COMMON IS THIS PROFILE?");
  // Takes a predicate on the 1-based test number and returns "test 3" for one match, or "tests 1,
  // 4 and 7" for several.
  auto tests = [&](auto flagged) {
    std::vector<std::string> numbers;
    for (int i = 1; i <= k; ++i)
      if (flagged(static_cast<std::size_t>(i))) numbers.push_back(format_int(i));
    return (numbers.size() == 1 ? "test " : "tests ") + Enumeration(numbers);
  };
  // A zero count gives a single line with the number possible. A nonzero count adds the rate line
  // that ResultLine builds from the run's rates.
  auto countLine = [&](const char* label, int count, const std::string& singular, const std::string& plural,
                       const std::string& which, Analysis analysis, int possible) {
    if (count == 0) {
      add(" " + std::string(label) + " No " + singular + " (0 of " + format_int(possible) + ").");
      return;
    }
    add(" " + std::string(label) + " " + format_int(count) + " " + (count == 1 ? singular : plural) + which + ":");
    add("    " + ResultLine(analysis, count, run.rates, sep));
  };
  countLine("(A)", profile.counts.low, "abnormally low score", "abnormally low scores",
            " (" + tests([&](std::size_t n) { return profile.low[n]; }) + ")", Analysis::LowScores, k);
  countLine("(B)", profile.counts.deviation, "abnormally large deviation", "abnormally large deviations",
            " (" + tests([&](std::size_t n) { return profile.deviationAbnormal[n]; }) + ")", Analysis::Deviations, k);
  // No list of pairs follows the count here, as the abnormal pairs are already listed above.
  countLine("(C)", profile.counts.difference, "abnormally large pairwise difference",
            "abnormally large pairwise differences", "", Analysis::Differences, P);
  return lines;
}

}  // namespace simulation
