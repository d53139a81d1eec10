#include "outputs/tables.h"

#include <cmath>
#include <ostream>
#include <string>
#include <utility>

#include "model/criteria.h"
#include "numerics/format.h"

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
  return {{"z", list(z)},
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
}

void WriteJsonObject(std::ostream& out, int k, std::int64_t trials, const CorrelationMatrix& R, bool repaired,
                     const LevelResult& result, const Profile* profile, const std::string& indent) {
  const auto& level = abnormality_level(result.level);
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
      << in << "\"level\": " << result.level << ",\n"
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
  if (profile) {
    out << ",\n" << in << "\"profile\": {\n";
    const auto fields = ProfileFields(*profile, true);
    for (std::size_t n = 0; n < fields.size(); ++n)
      out << in << "  \"" << fields[n].first << "\": " << fields[n].second << (n + 1 < fields.size() ? ",\n" : "\n");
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

void WriteJson(std::ostream& out, int k, std::int64_t trials, const CorrelationMatrix& R, bool repaired,
               const RunResult& run, bool allLevels, const std::vector<Profile>& profiles) {
  auto profile = [&](std::size_t n) { return n < profiles.size() ? &profiles[n] : nullptr; };
  if (!allLevels) {
    WriteJsonObject(out, k, trials, R, repaired, run.levels.front(), profile(0), "");
    out << "\n";
    return;
  }
  out << "[\n";
  for (std::size_t n = 0; n < run.levels.size(); ++n) {
    WriteJsonObject(out, k, trials, R, repaired, run.levels[n], profile(n), "  ");
    out << (n + 1 < run.levels.size() ? ",\n" : "\n");
  }
  out << "]\n";
}

}  // namespace simulation
