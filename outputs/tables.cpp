#include "outputs/tables.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>

#include "model/ability.h"
#include "model/criteria.h"
#include "numerics/format.h"
#include "numerics/normal_quantile.h"

namespace simulation {
namespace {

// Every double is written as its shortest text that reads back as the same
// double: exact, locale-free.
std::string number(double value) { return numerics::format_shortest(value); }

// The whole k x k matrix as JSON rows.
std::string square(int k, const CorrelationMatrix& R) {
  std::string text = "[";
  for (int i = 1; i <= k; ++i) {
    text += i > 1 ? ", [" : "[";
    for (int j = 1; j <= k; ++j) text += (j > 1 ? ", " : "") + number(R(i, j));
    text += "]";
  }
  return text + "]";
}

// A CSV field: in double quotes, its quotes doubled, when it holds a comma, a quote or a line end.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// A JSON string: quotes, backslashes and control characters escaped.
std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      quoted += "\\u00";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 15];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

void WriteCsvRows(std::ostream& out, int k, std::int64_t trials, const LevelResult& result, bool levelColumn) {
  const BaseRates& rates = result.rates;
  const Tallies& tallies = result.tallies;
  const int P = pairCount(k);
  for (int j = 1; j <= P; ++j) {
    if (levelColumn) out << result.level << ',';
    out << j << ',';
    if (j <= k) out << number(static_cast<double>(rates.lowScorePercent[j]));
    out << ',';
    if (j <= k) out << number(static_cast<double>(rates.deviationPercent[j]));
    out << ',' << number(rates.differencePercent[j]) << ',';
    if (j <= k) out << number(StandardError(tallies.low[j], trials));
    out << ',';
    if (j <= k) out << number(StandardError(tallies.deviation[j], trials));
    out << ',' << number(StandardError(tallies.difference[j], trials)) << '\n';
  }
}

// The profile's fields in their order, each as a JSON value; the CSV block
// writes the same values with lists separated by blanks and a pair "i-j".
std::vector<std::pair<std::string, std::string>> ProfileFields(const Profile& profile, bool json) {
  auto quote = [json](const std::string& text) { return json ? "\"" + text + "\"" : text; };
  auto list = [json](const std::vector<std::string>& items) {
    std::string text = json ? "[" : "";
    for (std::size_t n = 0; n < items.size(); ++n) text += (n ? (json ? ", " : " ") : "") + items[n];
    return json ? text + "]" : text;
  };
  std::vector<std::string> z, low, deviations, pairs;
  for (int i = 1; i <= profile.k; ++i) {
    const auto n = static_cast<std::size_t>(i);
    z.push_back(number(profile.z[n]));
    if (profile.low[n]) low.push_back(std::to_string(i));
    if (profile.deviationAbnormal[n]) deviations.push_back(std::to_string(i));
  }
  for (const ProfilePair& pair : profile.pairs)
    if (pair.abnormal)
      pairs.push_back(json ? "[" + std::to_string(pair.i) + ", " + std::to_string(pair.j) + "]"
                           : std::to_string(pair.i) + "-" + std::to_string(pair.j));
  std::vector<std::pair<std::string, std::string>> fields = {
      {"z", list(z)},
      {"abnormal_low", list(low)},
      {"abnormal_deviations", list(deviations)},
      {"abnormal_pairs", list(pairs)},
      {"low_count", std::to_string(profile.counts.low)},
      {"deviation_count", std::to_string(profile.counts.deviation)},
      {"difference_count", std::to_string(profile.counts.difference)},
      {"low_percent", number(static_cast<double>(profile.lowPercent))},
      {"deviation_percent", number(static_cast<double>(profile.deviationPercent))},
      {"difference_percent", number(profile.differencePercent)},
      {"scale", quote(std::string(scale_facts(profile.scale).option))}};
  // Scores on scales of their own: each test's scale, in the tests' order.
  if (std::any_of(profile.scales.begin(), profile.scales.end(),
                  [&](ScoreScale scale) { return scale != profile.scale; })) {
    std::vector<std::string> scales;
    for (ScoreScale scale : profile.scales) scales.push_back(quote(std::string(scale_facts(scale).option)));
    fields.emplace_back("scales", list(scales));
  }
  return fields;
}

// The user's criterion as a result among the levels': level -1.
constexpr int kCustomLevel = -1;

// The cut-offs of a result: its level's, or the user's criterion's.
Cutoffs cutoffs_of(const RunResult& run, const LevelResult& result) {
  return result.level == kCustomLevel ? run.criteria->criterion->cutoffs : LevelCutoffsOf(result.level);
}

// The results in the order they are written: the levels, then the user's criterion.
std::vector<LevelResult> results_of(const RunResult& run) {
  std::vector<LevelResult> results = run.levels;
  if (run.criteria && run.criteria->criterion) {
    LevelResult& custom = results.emplace_back();
    custom.level = kCustomLevel;
    custom.rates = run.criteria->custom.rates;
    custom.tallies = run.criteria->custom.tallies;
  }
  return results;
}

// The conditional rates of result n of results_of, when there are any.
const CriterionRates* conditional_of(const RunResult& run, std::size_t n) {
  if (!run.criteria || !run.criteria->ability || run.criteria->abilityFault != AbilityFault::None) return nullptr;
  return n < run.levels.size() ? &run.criteria->conditionalLevels[n] : &run.criteria->conditionalCustom;
}

std::string json_array(const std::vector<double>& values) {
  std::string text = "[";
  for (std::size_t n = 0; n < values.size(); ++n) text += (n ? ", " : "") + number(values[n]);
  return text + "]";
}

// Percentages and standard errors of the three analyses, as named fields.
std::vector<std::pair<std::string, std::string>> rate_fields(int k, std::int64_t trials, const BaseRates& rates,
                                                             const Tallies& tallies) {
  const int P = pairCount(k);
  std::vector<double> low, deviation, difference, lowSe, deviationSe, differenceSe;
  for (int j = 1; j <= k; ++j) {
    const auto n = static_cast<std::size_t>(j);
    low.push_back(static_cast<double>(rates.lowScorePercent[n]));
    deviation.push_back(static_cast<double>(rates.deviationPercent[n]));
    lowSe.push_back(StandardError(tallies.low[n], trials));
    deviationSe.push_back(StandardError(tallies.deviation[n], trials));
  }
  for (int j = 1; j <= P; ++j) {
    const auto n = static_cast<std::size_t>(j);
    difference.push_back(rates.differencePercent[n]);
    differenceSe.push_back(StandardError(tallies.difference[n], trials));
  }
  return {{"low_percent", json_array(low)},
          {"deviation_percent", json_array(deviation)},
          {"difference_percent", json_array(difference)},
          {"low_se", json_array(lowSe)},
          {"deviation_se", json_array(deviationSe)},
          {"difference_se", json_array(differenceSe)}};
}

// The fields a run object gains when the run has criteria beside its levels.
std::string criteria_json(int k, std::int64_t trials, const RunResult& run, const LevelResult& result, std::size_t n,
                          const std::string& in) {
  const CriteriaResults& criteria = *run.criteria;
  const Cutoffs c = cutoffs_of(run, result);
  const double percentile =
      result.level == kCustomLevel ? criteria.criterion->percentile : 100 * numerics::normal_cdf(c.lowCutoff);
  auto boolean = [](bool b) { return std::string(b ? "true" : "false"); };
  std::string text =
      ",\n" + in + "\"criterion\": {\"percentile\": " + number(percentile) +
      ", \"low_cutoff\": " + number(c.lowCutoff) + ", \"two_tailed_cutoff\": " + number(c.twoTailedCutoff) +
      ", \"at_or_below\": " + boolean(c.atOrBelow) + ", \"weaknesses_only\": " + boolean(c.weaknessesOnly);
  if (c.weaknessesOnly) text += ", \"weakness_cutoff\": " + number(c.weaknessCutoff);
  text += "}";
  const double N = static_cast<double>(trials);
  if (!criteria.rules.empty()) {
    text += ",\n" + in + "\"rules\": [";
    for (std::size_t r = 0; r < criteria.rules.size(); ++r) {
      const Rule& rule = criteria.rules[r];
      text += std::string(r ? ", " : "") + "{\"at_least\": " + std::to_string(rule.atLeast) +
              ", \"percentile\": " + number(rule.percentile) + ", \"count\": \"" +
              (rule.count == RuleCount::Low         ? "low"
               : rule.count == RuleCount::Deviation ? "deviations"
                                                    : "differences") +
              "\"}";
    }
    text += "],\n" + in + "\"rules_percent\": " + number(static_cast<double>(criteria.rulesMet) / N * 100) + ",\n" +
            in + "\"rules_se\": " + number(StandardError(criteria.rulesMet, trials));
  }
  if (const CriterionRates* given = conditional_of(run, n)) {
    const AbilityCondition& a = *criteria.ability;
    std::vector<double> r;
    for (int i = 1; i <= k; ++i) r.push_back(a.correlations[static_cast<std::size_t>(i)]);
    const std::string scale = a.scale == AbilityScale::Index ? "index" : "z";
    text += ",\n" + in + "\"ability\": {\n" + in + "  \"scale\": \"" + scale + "\",\n";
    if (a.isBand())
      text += in + "  \"band\": [" + number(AbilityOnScale(a.low, a.scale)) + ", " +
              number(AbilityOnScale(a.high, a.scale)) + "],\n" + in + "  \"z_band\": [" + number(a.low) + ", " +
              number(a.high) + "],\n";
    else
      text += in + "  \"value\": " + number(AbilityOnScale(a.low, a.scale)) + ",\n" + in + "  \"z\": " + number(a.low) +
              ",\n";
    text += in + "  \"correlations\": " + json_array(r);
    for (const auto& [field, value] : rate_fields(k, trials, given->rates, given->tallies))
      text += ",\n" + in + "  \"" + field + "\": " + value;
    if (!criteria.rules.empty())
      text += ",\n" + in +
              "  \"rules_percent\": " + number(static_cast<double>(criteria.conditionalRulesMet) / N * 100) + ",\n" +
              in + "  \"rules_se\": " + number(StandardError(criteria.conditionalRulesMet, trials));
    text += "\n" + in + "}";
  }
  return text;
}

// CSV of a run with criteria beside its levels: a "criterion" column (the
// level, or "custom"), given-ability columns when conditioned, then after a
// blank line the criteria's cut-offs and, with rules, their percentages, as
// "field,value" rows.
void WriteCsvCriteria(std::ostream& out, int k, std::int64_t trials, const RunResult& run) {
  const CriteriaResults& criteria = *run.criteria;
  const std::vector<LevelResult> results = results_of(run);
  const bool given = conditional_of(run, 0) != nullptr;
  out << "criterion,j,low_percent,deviation_percent,difference_percent,low_se,deviation_se,difference_se";
  if (given)
    out << ",given_low_percent,given_deviation_percent,given_difference_percent,given_low_se,given_deviation_se,"
           "given_difference_se";
  out << '\n';
  const int P = pairCount(k);
  for (std::size_t n = 0; n < results.size(); ++n) {
    const LevelResult& result = results[n];
    const CriterionRates* conditional = conditional_of(run, n);
    auto cells = [&](const BaseRates& rates, const Tallies& tallies, int j) {
      const auto i = static_cast<std::size_t>(j);
      if (j <= k) out << number(static_cast<double>(rates.lowScorePercent[i]));
      out << ',';
      if (j <= k) out << number(static_cast<double>(rates.deviationPercent[i]));
      out << ',' << number(rates.differencePercent[i]) << ',';
      if (j <= k) out << number(StandardError(tallies.low[i], trials));
      out << ',';
      if (j <= k) out << number(StandardError(tallies.deviation[i], trials));
      out << ',' << number(StandardError(tallies.difference[i], trials));
    };
    for (int j = 1; j <= P; ++j) {
      out << (result.level == kCustomLevel ? std::string("custom") : std::to_string(result.level)) << ',' << j << ',';
      cells(result.rates, result.tallies, j);
      if (conditional) {
        out << ',';
        cells(conditional->rates, conditional->tallies, j);
      }
      out << '\n';
    }
  }
  out << "\nfield,value\n";
  if (criteria.criterion) {
    const Criterion& c = *criteria.criterion;
    out << "percentile," << number(c.percentile) << "\nlow_cutoff," << number(c.cutoffs.lowCutoff)
        << "\ntwo_tailed_cutoff," << number(c.cutoffs.twoTailedCutoff) << "\nat_or_below,"
        << (c.cutoffs.atOrBelow ? "true" : "false") << "\nweaknesses_only,"
        << (c.cutoffs.weaknessesOnly ? "true" : "false") << '\n';
    if (c.cutoffs.weaknessesOnly) out << "weakness_cutoff," << number(c.cutoffs.weaknessCutoff) << '\n';
  }
  if (criteria.ability) {
    const AbilityCondition& a = *criteria.ability;
    out << "ability_scale," << (a.scale == AbilityScale::Index ? "index" : "z") << '\n';
    if (a.isBand())
      out << "ability_band," << number(AbilityOnScale(a.low, a.scale)) << ' ' << number(AbilityOnScale(a.high, a.scale))
          << '\n';
    else
      out << "ability," << number(AbilityOnScale(a.low, a.scale)) << '\n';
    out << "ability_correlations,";
    for (int i = 1; i <= k; ++i) out << (i > 1 ? " " : "") << number(a.correlations[static_cast<std::size_t>(i)]);
    out << '\n';
  }
  if (!criteria.rules.empty()) {
    out << "rules,";
    for (std::size_t r = 0; r < criteria.rules.size(); ++r)
      out << (r ? " " : "") << criteria.rules[r].atLeast << ':' << number(criteria.rules[r].percentile)
          << (criteria.rules[r].count == RuleCount::Deviation    ? ":deviations"
              : criteria.rules[r].count == RuleCount::Difference ? ":differences"
                                                                 : "");
    const double N = static_cast<double>(trials);
    out << "\nrules_percent," << number(static_cast<double>(criteria.rulesMet) / N * 100) << "\nrules_se,"
        << number(StandardError(criteria.rulesMet, trials)) << '\n';
    if (given)
      out << "given_rules_percent," << number(static_cast<double>(criteria.conditionalRulesMet) / N * 100)
          << "\ngiven_rules_se," << number(StandardError(criteria.conditionalRulesMet, trials)) << '\n';
  }
}

void WriteJsonObject(std::ostream& out, int k, std::int64_t trials, const CorrelationMatrix& R, bool repaired,
                     const RunResult& run, std::size_t n, const LevelResult& result, const Profile* profile,
                     const ChosenTests* chosen, const std::string& indent) {
  const Cutoffs level = cutoffs_of(run, result);
  const BaseRates& rates = result.rates;
  const Tallies& tallies = result.tallies;
  const int P = pairCount(k);
  auto array = [&](auto get, int count) {
    std::string text = "[";
    for (int j = 1; j <= count; ++j) text += (j > 1 ? ", " : "") + number(static_cast<double>(get(j)));
    return text + "]";
  };
  auto se = [&](const auto& tally) { return [&](int j) { return StandardError(tally[j], trials); }; };
  const std::string in = indent + "  ";
  out << indent << "{\n"
      << in << "\"k\": " << k << ",\n"
      << in << "\"level\": " << (result.level == kCustomLevel ? "null" : std::to_string(result.level)) << ",\n"
      << in << "\"low_cutoff\": " << number(level.lowCutoff) << ",\n"
      << in << "\"two_tailed_cutoff\": " << number(level.twoTailedCutoff) << ",\n"
      << in << "\"trials\": " << trials << ",\n"
      << in << "\"matrix\": " << square(k, R) << ",\n"
      << in << "\"repaired\": " << (repaired ? "true" : "false") << ",\n"
      << in << "\"low_percent\": " << array([&](int j) { return rates.lowScorePercent[j]; }, k) << ",\n"
      << in << "\"deviation_percent\": " << array([&](int j) { return rates.deviationPercent[j]; }, k) << ",\n"
      << in << "\"difference_percent\": " << array([&](int j) { return rates.differencePercent[j]; }, P) << ",\n"
      << in << "\"low_se\": " << array(se(tallies.low), k) << ",\n"
      << in << "\"deviation_se\": " << array(se(tallies.deviation), k) << ",\n"
      << in << "\"difference_se\": " << array(se(tallies.difference), P);
  if (run.criteria) out << criteria_json(k, trials, run, result, n, in);
  if (chosen) {
    out << ",\n" << in << "\"tests\": [";
    for (std::size_t t = 0; t < chosen->tests.size(); ++t)
      out << (t ? ", " : "") << (chosen->names.empty() ? std::string("null") : JsonString(chosen->names[t]));
    out << "],\n" << in << "\"matrix_tests\": [";
    for (std::size_t t = 0; t < chosen->tests.size(); ++t) out << (t ? ", " : "") << chosen->tests[t];
    out << "],\n" << in << "\"matrix_test_count\": " << chosen->of;
  }
  if (profile) {
    out << ",\n" << in << "\"profile\": {\n";
    const auto fields = ProfileFields(*profile, true);
    for (std::size_t f = 0; f < fields.size(); ++f)
      out << in << "  \"" << fields[f].first << "\": " << fields[f].second << (f + 1 < fields.size() ? ",\n" : "\n");
    out << in << "}";
  }
  out << "\n" << indent << "}";
}

}  // namespace

double StandardError(std::int64_t tally, std::int64_t trials) {
  const double p = static_cast<double>(tally) / static_cast<double>(trials);
  return 100 * std::sqrt(p * (1 - p) / static_cast<double>(trials));
}

void WriteCsv(std::ostream& out, int k, std::int64_t trials, const RunResult& run, bool allLevels) {
  if (run.criteria) {
    WriteCsvCriteria(out, k, trials, run);
    return;
  }
  if (allLevels) out << "level,";
  out << "j,low_percent,deviation_percent,difference_percent,low_se,deviation_se,difference_se\n";
  for (const LevelResult& result : run.levels) WriteCsvRows(out, k, trials, result, allLevels);
}

void WriteCsvProfiles(std::ostream& out, const std::vector<Profile>& profiles, bool levelColumn) {
  out << (levelColumn ? "level," : "") << "field,value\n";
  for (const Profile& profile : profiles)
    for (const auto& [field, value] : ProfileFields(profile, false))
      out << (levelColumn ? std::to_string(profile.level) + "," : "") << field << ',' << value << '\n';
}

void WriteCsvChosenTests(std::ostream& out, const ChosenTests& chosen) {
  out << "test,name,matrix_test\n";
  for (std::size_t n = 0; n < chosen.tests.size(); ++n)
    out << n + 1 << ',' << (chosen.names.empty() ? std::string() : CsvField(chosen.names[n])) << ',' << chosen.tests[n]
        << '\n';
}

void WriteJson(std::ostream& out, int k, std::int64_t trials, const CorrelationMatrix& R, bool repaired,
               const RunResult& run, bool allLevels, const std::vector<Profile>& profiles, const ChosenTests* chosen) {
  auto profile = [&](std::size_t n) { return n < profiles.size() ? &profiles[n] : nullptr; };
  const std::vector<LevelResult> results = results_of(run);
  if (!allLevels && results.size() == 1) {
    WriteJsonObject(out, k, trials, R, repaired, run, 0, results.front(), profile(0), chosen, "");
    out << "\n";
    return;
  }
  out << "[\n";
  for (std::size_t n = 0; n < results.size(); ++n) {
    WriteJsonObject(out, k, trials, R, repaired, run, n, results[n], profile(n), chosen, "  ");
    out << (n + 1 < results.size() ? ",\n" : "\n");
  }
  out << "]\n";
}

}  // namespace simulation
