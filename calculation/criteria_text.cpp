/*
 * Parses the criteria typed on the command line, in a JSON request or in the page's boxes into
 * request values. Each reader builds its result in a local, writes the target only when the whole
 * text reads, and otherwise returns a refusal that names the field through FieldName and quotes
 * the text. ReadDecimal and ReadWholeNumber are the shared number readers, and ReadPercentile and
 * ReadZ build the cut-offs and rules on them. The readers share no state and may be called in any
 * order.
 */
#include "calculation/criteria_text.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "engine/normative.h"
#include "text/text.h"

namespace simulation {
namespace {

std::string Quoted(std::string_view text) { return text::QuoteText(std::string(text)); }

// Both bounds are strict: "0" and "50" are refused, while "0.5" and "49.9" read.
bool ReadPercentile(std::string_view text, double& value) {
  return ReadDecimal(text, value) && value > 0 && value < 50;
}

// "z:-1.5": the cut-off itself, any finite z.
bool ReadZ(std::string_view text, double& value) {
  // Only the prefix is checked here, so "z:-1.5" and "z:2" both read. Any range on the z is the
  // caller's.
  return text.substr(0, 2) == "z:" && ReadDecimal(text.substr(2), value);
}

}  // namespace

bool ReadDecimal(std::string_view text, double& value) {
  // std::from_chars reads without the locale and takes no leading blank or plus sign. The end must
  // reach the text's end, so "1.5x" is refused. isfinite refuses the "inf" and "nan" that
  // from_chars accepts, and a value beyond double's range is refused through ec.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty() && std::isfinite(value);
}

bool ReadWholeNumber(std::string_view text, std::int64_t& value) {
  // The same whole-text rule as ReadDecimal: "12" reads, but "12.0" and " 12" do not, and a number
  // beyond int64 fails through ec.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::string ReadCutoff(std::string_view text, Naming naming, CutoffChoice& into) {
  CutoffChoice choice;
  choice.text = std::string(text);
  bool known = false;
  // Preset names are tried first, then a percentile, then a z. A preset stores its percentile as
  // the value, so it is counted like a percentile while its kind stays Preset.
  for (const auto& preset : criterionPresets)
    if (text == preset.name) {
      choice.kind = CutoffChoice::Kind::Preset;
      choice.value = preset.percentile;
      known = true;
    }
  // The known flag stops later readers from overriding an earlier match. For example, "9" reads as
  // percentile 9 and never reaches ReadZ.
  if (!known && ReadPercentile(text, choice.value)) {
    choice.kind = CutoffChoice::Kind::Percentile;
    known = true;
  }
  if (!known && ReadZ(text, choice.value)) {
    choice.kind = CutoffChoice::Kind::Z;
    known = true;
  }
  if (!known)
    return FieldName(Field::Cutoff, naming) +
           " must be a percentile strictly between 0 and 50, z:VALUE (below 0), exceptionally-low, "
           "below-average or low-average, not " +
           Quoted(text);
  into = choice;
  return {};
}

std::string ReadDifferenceCutoff(std::string_view text, Naming naming, CutoffChoice& into) {
  CutoffChoice choice;
  choice.text = std::string(text);
  // A percentile is tried first. A z must lie above 0 and below 30, so "z:2.5" reads while "z:0"
  // and "z:-1" are refused.
  if (ReadPercentile(text, choice.value)) {
    choice.kind = CutoffChoice::Kind::Percentile;
  } else if (ReadZ(text, choice.value) && choice.value > 0 && choice.value < 30) {
    choice.kind = CutoffChoice::Kind::Z;
  } else {
    return FieldName(Field::DifferenceCutoff, naming) +
           " must be a percentile strictly between 0 and 50 or z:VALUE (above 0), not " + Quoted(text);
  }
  into = choice;
  return {};
}

std::string ReadRule(std::string_view whole, Naming naming, Rule& into) {
  Rule rule;
  // Where the rule counts: after the count, if any.
  std::string_view text = whole;
  // The scope suffix is removed first so that the colons of J:P:count can be split afterwards.
  // ":domain=" is found anywhere, and all the text after it becomes the domain name, colons
  // included.
  static constexpr std::string_view kDomain = ":domain=", kAnyDomain = ":any-domain";
  if (const std::size_t at = text.find(kDomain); at != std::string_view::npos) {
    rule.scope = RuleScope::Domain;
    rule.domain = std::string(text.substr(at + kDomain.size()));
    text = text.substr(0, at);
  } else if (text.ends_with(kAnyDomain)) {
    rule.scope = RuleScope::AnyDomain;
    text.remove_suffix(kAnyDomain.size());
  }
  // Trace "3:9:deviations:domain=Memory": the domain is Memory and the text becomes
  // "3:9:deviations". Then first is 1, second is 3, J reads 3, P reads "9" and the count is
  // "deviations". Without a second colon the count is empty, which means low scores.
  const std::size_t first = text.find(':');
  const std::size_t second = first == std::string_view::npos ? std::string_view::npos : text.find(':', first + 1);
  std::int64_t j = 0;
  const std::string_view count = second == std::string_view::npos ? std::string_view() : text.substr(second + 1);
  // J must lie from 1 to maxPairs. A count word, when given, must be one of the three, and a
  // domain scope needs a name that is not blank after trimming.
  const bool fine =
      first != std::string_view::npos && ReadWholeNumber(text.substr(0, first), j) && j >= 1 && j <= maxPairs &&
      ReadPercentile(
          text.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1),
          rule.percentile) &&
      (second == std::string_view::npos || count == "low" || count == "deviations" || count == "differences") &&
      !(rule.scope == RuleScope::Domain && text::TrimWhiteSpace(rule.domain).empty());
  if (!fine)
    return FieldName(Field::Rules, naming) +
           " needs J:P with J a whole number from 1 and P a percentile strictly between 0 and 50, optionally "
           ":deviations or :differences, not " +
           Quoted(whole);
  rule.atLeast = static_cast<int>(j);
  rule.count = count == "deviations"    ? RuleCount::Deviation
               : count == "differences" ? RuleCount::Difference
                                        : RuleCount::Low;
  into = rule;
  return {};
}

std::string ReadDomain(std::string_view text, Naming naming, DomainChoice& into) {
  // The text is split at the first '=', so the tests' part may hold more '=' signs. Both halves
  // are trimmed and must be non-empty. For example, "Memory=Logical Memory,Word Lists" keeps
  // "Logical Memory,Word Lists" as one unsplit string.
  const std::size_t equals = text.find('=');
  const std::string_view name =
      equals == std::string_view::npos ? std::string_view() : text::TrimWhiteSpace(text.substr(0, equals));
  const std::string_view tests =
      equals == std::string_view::npos ? std::string_view() : text::TrimWhiteSpace(text.substr(equals + 1));
  if (name.empty() || tests.empty())
    return FieldName(Field::Domains, naming) +
           " needs NAME=TEST,TEST,... (the domain's name, then its tests' names or numbers), not " + Quoted(text);
  into = DomainChoice{std::string(name), std::string(tests)};
  return {};
}

std::string ReadMetric(std::string_view text, Naming naming, ScoreScale& into) {
  const std::optional<ScoreScale> scale = ScaleFromOption(text);
  // ScaleFromOption also knows percentile, which a metric may not be.
  if (!scale || *scale == ScoreScale::Percentile)
    return FieldName(Field::Metric, naming) + " must be z, T, index or scaled, not " + Quoted(text);
  into = *scale;
  return {};
}

std::string ReadNormativeN(std::string_view text, Naming naming, std::int64_t& into) {
  std::int64_t n = 0;
  // The accepted range is 3 to maxNormativeN inclusive. A text such as "3.0" already fails in
  // ReadWholeNumber.
  if (!ReadWholeNumber(text, n) || n < 3 || n > maxNormativeN)
    return FieldName(Field::NormativeN, naming) + " must be a whole number from 3 to " + std::to_string(maxNormativeN) +
           " (the people of the normative sample), not " + Quoted(text);
  into = n;
  return {};
}

std::string ReadAbilityBand(std::string_view text, Naming naming, std::pair<double, double>& into) {
  const std::size_t colon = text.find(':');
  double lo = 0, hi = 0;
  // The text is split at the first colon: "70:79" gives 70 and 79. The strict comparison refuses
  // both "79:70" and "70:70".
  if (colon == std::string_view::npos || !ReadDecimal(text.substr(0, colon), lo) ||
      !ReadDecimal(text.substr(colon + 1), hi) || !(lo < hi))
    return FieldName(Field::AbilityBand, naming) + " needs LO:HI with LO below HI, such as 70:79, not " + Quoted(text);
  into = {lo, hi};
  return {};
}

std::string ReadLevel(std::string_view text, Naming naming, Request& into) {
  // "all" sets only levels, and level keeps whatever it held. A number must lie from 0 to
  // levelCount - 1.
  if (text == "all") {
    into.levels = LevelChoice::All;
    return {};
  }
  std::int64_t level = 0;
  if (!ReadWholeNumber(text, level) || level < 0 || level >= levelCount)
    return FieldName(Field::Level, naming) + " must be a whole number from 0 to 9 or all, not " + Quoted(text);
  into.levels = LevelChoice::One;
  into.level = static_cast<int>(level);
  return {};
}

std::string ReadAbilityScale(std::string_view text, Naming naming, AbilityScale& into) {
  if (text == "z")
    into = AbilityScale::Z;
  else if (text == "index")
    into = AbilityScale::Index;
  else
    return FieldName(Field::AbilityScale, naming) + " must be z or index, not " + Quoted(text);
  return {};
}

std::string ReadScoreScale(std::string_view text, Naming naming, ScoreScale& into) {
  const std::optional<ScoreScale> scale = ScaleFromOption(text);
  if (!scale)
    return FieldName(Field::Scale, naming) + " must be z, T, index, scaled or percentile, not " + Quoted(text);
  into = *scale;
  return {};
}

std::string ReadAbilityCorrelations(std::string_view text, int k, std::vector<double>& into) {
  std::vector<std::string> fields;
  std::string field;
  // Runs of separators count as one and no empty field is kept, so "0.5, 0.6" and "0.5;;0.6" both
  // give two fields.
  const auto separates = [](char c) { return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ';'; };
  for (const char c : text) {
    if (separates(c)) {
      if (!field.empty()) fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  if (!field.empty()) fields.push_back(field);
  // The count is checked before any value is read, so a wrong count is the refusal even when some
  // values are also bad.
  if (static_cast<int>(fields.size()) != k)
    return "expected " + std::to_string(k) + " ability correlations, one per test, not " +
           std::to_string(fields.size());
  std::vector<double> correlations;
  // Tests are numbered from 1 in the refusal. The first bad value stops the reading, and into is
  // set only when all k values read.
  for (int i = 1; i <= k; ++i) {
    double r = 0;
    const std::string& f = fields[static_cast<std::size_t>(i - 1)];
    if (!ReadDecimal(f, r) || !(r > -1 && r < 1))
      return "the ability correlation of test " + std::to_string(i) +
             " must be a number strictly between -1 and 1, not " + Quoted(f);
    correlations.push_back(r);
  }
  into = correlations;
  return {};
}

}  // namespace simulation
