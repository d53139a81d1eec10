#include "outputs/profile_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "model/criteria.h"
#include "numerics/format.h"
#include "outputs/report.h"
#include "text/text.h"

namespace simulation {
namespace {

using numerics::extended;
using numerics::format_fixed;
using numerics::format_int;

// Characters, not bytes: names may be UTF-8.
std::size_t Width(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// At most `width` characters: a longer text keeps its start and ends in "...".
std::string Clipped(const std::string& text, std::size_t width) {
  if (Width(text) <= width) return text;
  std::size_t characters = 0, end = 0;
  while (end < text.size()) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && characters++ == width - 3) break;
    ++end;
  }
  return text.substr(0, end) + "...";
}

std::string PadRight(std::string text, std::size_t width) {
  const std::size_t w = Width(text);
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
  char buffer[64];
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
    if (n > 0) text += n + 1 == items.size() ? " and " : ", ";
    text += items[n];
  }
  return text;
}

}  // namespace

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
  // Names that only repeat the tests' numbers ("Test 3") are left out; a
  // name shows its characters only, never a control that would move the
  // table's columns or act on a terminal.
  bool named = false;
  for (int i = 1; i <= k; ++i) named = named || profile.names[static_cast<std::size_t>(i - 1)] != DefaultTestName(i);
  auto name = [&](int i) {
    return named ? Clipped(text::WithoutControls(profile.names[static_cast<std::size_t>(i - 1)]), 30) : std::string();
  };
  std::size_t nameWidth = 0;
  for (int i = 1; i <= k; ++i) nameWidth = std::max(nameWidth, Width(name(i)));
  std::size_t scoreWidth = 5;
  for (const std::string& score : profile.scores) scoreWidth = std::max(scoreWidth, Width(score));
  auto row = [&](const std::string& test, const std::string& score, const std::string& z, const std::string& low,
                 const std::string& deviation, const std::string& abnormal) {
    std::string line = " " + PadRight(test, std::max<std::size_t>(4, 3 + (named ? 2 + nameWidth : 0))) + "  " +
                       PadLeft(score, scoreWidth) + "  " + PadLeft(z, 9) + "  " + Centred(low, 10) + "  " +
                       PadLeft(deviation, 9) + "  " + Centred(abnormal, 9);
    // No blanks at the end of a line.
    while (line.back() == ' ') line.pop_back();
    add(std::move(line));
  };
  row("Test", "Score", "z", "Abnormally", "Deviation", "Abnormal");
  row("", "", "", "low", "from mean", "deviation");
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
  auto tests = [&](auto flagged) {
    std::vector<std::string> numbers;
    for (int i = 1; i <= k; ++i)
      if (flagged(static_cast<std::size_t>(i))) numbers.push_back(format_int(i));
    return (numbers.size() == 1 ? "test " : "tests ") + Enumeration(numbers);
  };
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
  countLine("(C)", profile.counts.difference, "abnormally large pairwise difference",
            "abnormally large pairwise differences", "", Analysis::Differences, P);
  return lines;
}

}  // namespace simulation
