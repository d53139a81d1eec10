/*
 * Writes one person's profile as report lines: a heading with the cut-offs used, a table of each
 * test's score, z and deviation with their flags, the abnormal pairwise differences, and the three
 * counts with their base rates. The cut-offs come from the user's criterion when the profile has
 * one, else from the abnormality level. The same Cutoffs drive both the heading text and
 * FormatAgainstCutoff, so a shown value never reads equal to a cut-off it differs from. Column
 * widths count UTF-8 characters, not bytes, so padding and clipping line up for accented names.
 * HowCommonLines quotes the report's own ResultLine for each count.
 */
#include "outputs/profile_report.h"

#include <algorithm>
#include <cmath>

#include "model/criteria.h"
#include "numerics/format.h"
#include "outputs/criteria_report.h"
#include "outputs/report.h"
#include "text/text.h"

namespace simulation {
namespace {

using numerics::extended;
using numerics::format_fixed;
using numerics::format_int;

// Characters, not bytes: names may be UTF-8.
std::size_t Width(std::string_view text) {
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), that is, one lead byte per
  // character; "é" is two bytes but width 1.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// At most `width` characters: a longer text keeps its start and ends in "...".
std::string Clipped(const std::string& text, std::size_t width) {
  // A text that fits is returned whole.
  if (Width(text) <= width) return text;
  std::size_t characters = 0, end = 0;
  while (end < text.size()) {
    // Stops at the lead byte of the character at index width - 3, so the kept prefix has width - 3
    // whole characters and "..." brings it to exactly width. With width 30, a 40-character name
    // keeps 27 characters.
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && characters++ == width - 3) break;
    ++end;
  }
  return text.substr(0, end) + "...";
}

std::string PadRight(std::string text, std::size_t width) {
  const std::size_t w = Width(text);
  // A text as wide as width or wider is left as it is, never cut.
  if (w < width) text.append(width - w, ' ');
  return text;
}

std::string PadLeft(std::string text, std::size_t width) {
  const std::size_t w = Width(text);
  if (w < width) text.insert(0, width - w, ' ');
  return text;
}

// The decimals `value` is written with in its shortest exact text.
int ShortestDecimals(double value) {
  const std::string text = numerics::format_shortest_fixed(value);
  const std::size_t point = text.find('.');
  // The digits after the point: "1.644854" gives 6, and a text with no point gives 0.
  return point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

// `text` in the middle of `width` columns (half a column to the right when
// it cannot be exactly in the middle).
std::string Centred(const std::string& text, std::size_t width) {
  const std::size_t w = Width(text);
  if (w >= width) return text;
  // The odd blank goes to the left: "yes" in 10 columns gets 4 blanks before and 3 after.
  return std::string((width - w + 1) / 2, ' ') + text + std::string((width - w) / 2, ' ');
}

// A cut-off with at least three decimals and at most `mostDecimals`: a
// level's exactly (-1.644854, -2.000); a criterion's quantile to the six
// decimals that matter (-1.475791, not -1.4757910281791706).
std::string CutoffText(double cutoff, char decimalSeparator, int mostDecimals = 17) {
  // Takes as many decimals as |cutoff|'s shortest text has, but at least 3 and at most
  // mostDecimals. So -2 prints as -2.000, 1.644854 keeps six decimals, and with mostDecimals 6 a
  // long quantile is cut to six.
  return format_fixed(cutoff, 0, std::clamp(ShortestDecimals(std::fabs(cutoff)), 3, std::max(3, mostDecimals)),
                      decimalSeparator);
}

// "1", "1 and 4", "1, 4 and 7".
std::string Enumeration(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t n = 0; n < items.size(); ++n) {
    // A comma goes before each item except the first and the last; " and " goes before the last.
    if (n > 0) text += n + 1 == items.size() ? " and " : ", ";
    text += items[n];
  }
  return text;
}

}  // namespace

std::string FormatAgainstCutoff(extended value, double cutoff, char decimalSeparator) {
  const extended magnitude = numerics::fabs_x(value);
  const extended cutoffMagnitude = numerics::fabs_x(static_cast<extended>(cutoff));
  // An exact tie, compared in extended, prints as the cut-off itself, so the reader sees that they
  // are equal.
  if (magnitude == cutoffMagnitude) return CutoffText(static_cast<double>(value), decimalSeparator);
  int decimals = 3;
  // Adds decimals until the magnitudes print differently, at most 9. For z -1.6449 against
  // 1.644854: at 3 decimals both read 1.645, at 4 both read 1.6449, and at 5 they read 1.64490 and
  // 1.64485, so the value prints as -1.64490.
  while (decimals < 9 && format_fixed(magnitude, 0, decimals, '.') == format_fixed(cutoffMagnitude, 0, decimals, '.'))
    ++decimals;
  return format_fixed(value, 0, decimals, decimalSeparator);
}

std::vector<std::string> ProfileReportLines(const Profile& profile, const RunRecord& run, char decimalSeparator) {
  const AbnormalityLevel& level = abnormality_level(profile.level);
  // The user's own criterion, when the profile is counted under one; else
  // the level's cut-offs, as the lines below have always written them.
  const Cutoffs cutoffs = profile.criterion ? profile.criterion->cutoffs : LevelCutoffsOf(profile.level);
  // With weaknesses only, deviations are flagged against the one-sided weakness cut-off; otherwise
  // against the two-tailed one.
  const double deviationCutoff = cutoffs.weaknessesOnly ? cutoffs.weaknessCutoff : cutoffs.twoTailedCutoff;
  const char sep = decimalSeparator;
  const int k = profile.k;
  const int P = pairCount(k);
  // A criterion's cut-offs are quantiles, so they print with six decimals; a level's print with
  // all their shortest decimals.
  const int mostDecimals = profile.criterion ? 6 : 17;
  const std::string lowCutoff = CutoffText(cutoffs.lowCutoff, sep, mostDecimals);
  // Kept as a magnitude; the lines below write the minus sign of the lower bound themselves.
  const std::string twoTailedCutoff = CutoffText(std::fabs(cutoffs.twoTailedCutoff), sep, mostDecimals);

  std::vector<std::string> lines;
  auto add = [&lines](std::string line) { lines.push_back(std::move(line)); };

  // Set off from the report above as the report sets off its analyses.
  add(std::string(30, ' ') + std::string(37, '-'));
  add("");
  add("");
  add(" PROFILE OF ONE PERSON:  ABNORMAL SCORES, DEVIATIONS AND PAIRWISE DIFFERENCES");
  if (!profile.criterion) {
    add(" Battery: the " + format_int(k) +
        " tests of the report above. Level of abnormality: " + std::string(level.caption));
    add(" An abnormally low score has a z below " + lowCutoff +
        "; an abnormally large deviation or pairwise difference");
    add(" has a standardised value above " + twoTailedCutoff + " or below -" + twoTailedCutoff + ".");
  } else {
    add(" Battery: the " + format_int(k) +
        " tests of the report above. Your criterion: " + DescribeCriterion(*profile.criterion, sep));
    add(std::string(" An abnormally low score has a z ") + (cutoffs.atOrBelow ? "at or below " : "below ") + lowCutoff +
        ";");
    if (cutoffs.weaknessesOnly)
      add(" an abnormal deviation is a relative weakness, a standardised deviation below " +
          CutoffText(cutoffs.weaknessCutoff, sep, mostDecimals) + ";");
    add(std::string(cutoffs.weaknessesOnly ? " an abnormally large pairwise difference"
                                           : " an abnormally large deviation or pairwise difference") +
        " has a standardised value above " + twoTailedCutoff + " or below -" + twoTailedCutoff + ".");
  }
  // Scores on scales of their own show each scale beside the score.
  const bool ownScales = std::any_of(profile.scales.begin(), profile.scales.end(),
                                     [&](ScoreScale scale) { return scale != profile.scale; });
  auto scoreText = [&](int i) {
    const auto n = static_cast<std::size_t>(i - 1);
    // Here n is i - 1 because scores, scales and names are 0-based; z, low and deviation below are
    // read at i.
    return ownScales ? profile.scores[n] + " " + std::string(scale_facts(profile.scales[n]).option) : profile.scores[n];
  };
  if (ownScales)
    add(" Scores entered on the scale named beside each: z, T (mean 50, SD 10), index (100, 15), scaled (10, 3),"
        " percentile.");
  else
    add(" Scores entered as " + std::string(scale_facts(profile.scale).caption) + ".");
  add("");

  // The table of the k tests.
  // Names that only repeat the tests' numbers ("Test 3") are left out; a
  // name shows its characters only, never a control that would move the
  // table's columns or act on a terminal.
  bool named = false;
  // The profile counts as named once any name differs from its default, and then every row shows
  // its name, default ones included.
  for (int i = 1; i <= k; ++i) named = named || profile.names[static_cast<std::size_t>(i - 1)] != DefaultTestName(i);
  auto name = [&](int i) {
    // Controls are removed before clipping to 30 characters, so the width measured is the width
    // printed.
    return named ? Clipped(text::WithoutControls(profile.names[static_cast<std::size_t>(i - 1)]), 30) : std::string();
  };
  std::size_t nameWidth = 0;
  for (int i = 1; i <= k; ++i) nameWidth = std::max(nameWidth, Width(name(i)));
  // The score column is at least as wide as "Score".
  std::size_t scoreWidth = 5;
  for (int i = 1; i <= k; ++i) scoreWidth = std::max(scoreWidth, Width(scoreText(i)));
  auto row = [&](const std::string& test, const std::string& score, const std::string& z, const std::string& low,
                 const std::string& deviation, const std::string& abnormal) {
    // The test column is at least 4 wide for "Test": 3 for the number, plus two blanks and the
    // widest name when the profile is named.
    std::string line = " " + PadRight(test, std::max<std::size_t>(4, 3 + (named ? 2 + nameWidth : 0))) + "  " +
                       PadLeft(score, scoreWidth) + "  " + PadLeft(z, 9) + "  " + Centred(low, 10) + "  " +
                       PadLeft(deviation, 9) + "  " + Centred(abnormal, 9);
    // No blanks at the end of a line.
    while (line.back() == ' ') line.pop_back();
    add(std::move(line));
  };
  // The two heading rows go through row too, so they line up with the values.
  row("Test", "Score", "z", "Abnormally", "Deviation", "Abnormal");
  row("", "", "", "low", "from mean", "deviation");
  for (int i = 1; i <= k; ++i) {
    // z, low, deviation and deviationAbnormal are indexed by test number from 1.
    const auto n = static_cast<std::size_t>(i);
    row(format_int(i, 3) + (named ? "  " + name(i) : std::string()), scoreText(i),
        FormatAgainstCutoff(profile.z[n], cutoffs.lowCutoff, sep), profile.low[n] ? "yes" : "",
        FormatAgainstCutoff(profile.deviation[n], deviationCutoff, sep), profile.deviationAbnormal[n] ? "yes" : "");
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
  // A single pair gets its own wording; otherwise the line gives the count out of P pairs with a
  // singular or plural verb.
  if (P == 1) {
    add(pairs + (abnormalCount == 0 ? "the one pair is not abnormally large." : "the one pair is abnormally large:"));
  } else if (abnormalCount == 0) {
    add(pairs + "none of the " + format_int(P) + " pairs is abnormally large.");
  } else {
    add(pairs + format_int(static_cast<long long>(abnormalCount)) + " of the " + format_int(P) + " pairs " +
        (abnormalCount == 1 ? "is" : "are") + " abnormally large:");
  }
  for (const ProfilePair* pair : abnormalPairs) {
    // The second test number is padded to two columns, so names and values line up while j stays
    // below 100.
    std::string line = " " + format_int(pair->i, 3) + " - " + PadRight(format_int(pair->j), 2) + "  ";
    // The names column is two name widths plus the 3 characters of " - ".
    if (named) line += PadRight(name(pair->i) + " - " + name(pair->j), 2 * nameWidth + 3) + "  ";
    // Differences are two-tailed, so they are written against the two-tailed cut-off.
    add(line + PadLeft(FormatAgainstCutoff(pair->value, cutoffs.twoTailedCutoff, sep), 9));
  }
  add("");

  // The three counts and how common they are.
  add(" HOW COMMON IS THIS PROFILE?");
  // The percentages quoted are the run record's, the ones the report above printed.
  for (std::string& line : HowCommonLines(profile, run.rates, sep)) add(std::move(line));
  return lines;
}

std::vector<std::string> HowCommonLines(const Profile& profile, const BaseRates& rates, char sep) {
  std::vector<std::string> lines;
  auto add = [&](std::string line) { lines.push_back(std::move(line)); };
  const int k = profile.k;
  const int P = pairCount(k);
  // Lists the numbers of the flagged tests: "test 3" or "tests 1, 4 and 7".
  auto tests = [&](auto flagged) {
    std::vector<std::string> numbers;
    for (int i = 1; i <= k; ++i)
      if (flagged(static_cast<std::size_t>(i))) numbers.push_back(format_int(i));
    return (numbers.size() == 1 ? "test " : "tests ") + Enumeration(numbers);
  };
  auto countLine = [&](const char* label, int count, const std::string& singular, const std::string& plural,
                       const std::string& which, Analysis analysis, int possible) {
    // A zero count quotes no percentage; the line says none of the possible k tests or P pairs was
    // flagged.
    if (count == 0) {
      add(" " + std::string(label) + " No " + singular + " (0 of " + format_int(possible) + ").");
      return;
    }
    add(" " + std::string(label) + " " + format_int(count) + " " + (count == 1 ? singular : plural) + which + ":");
    // The count serves as the j of the report's line, so the quoted percentage is for count or
    // more.
    add("    " + ResultLine(analysis, count, rates, sep));
  };
  countLine("(A)", profile.counts.low, "abnormally low score", "abnormally low scores",
            " (" + tests([&](std::size_t n) { return profile.low[n]; }) + ")", Analysis::LowScores, k);
  countLine("(B)", profile.counts.deviation, "abnormally large deviation", "abnormally large deviations",
            " (" + tests([&](std::size_t n) { return profile.deviationAbnormal[n]; }) + ")", Analysis::Deviations, k);
  // Pairs get no list of numbers here, because the table above already names each abnormal pair.
  countLine("(C)", profile.counts.difference, "abnormally large pairwise difference",
            "abnormally large pairwise differences", "", Analysis::Differences, P);
  return lines;
}

}  // namespace simulation
