#include "outputs/tables.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "model/ability.h"
#include "model/criteria.h"
#include "numerics/format.h"
#include "numerics/number_text.h"
#include "text/text.h"

namespace simulation {
namespace {

// Every double is written as its shortest text that reads back as the same
// double: exact, locale-free.
std::string number(double value) { return numerics::format_shortest(value); }

// `text` in double quotes, its quotes doubled, when it holds `separator`,
// a quote or a line end, or begins with the apostrophe of a text kept from
// running as a formula; else as it is.
std::string Quoted(const std::string& text, char separator) {
  const char special[] = {separator, '"', '\r', '\n', '\0'};
  if (text.find_first_of(special) == std::string::npos && !text.starts_with('\'')) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// A CSV field as written: quoted when it must be.
std::string CsvField(const std::string& text) { return Quoted(text, ','); }

// A test's name as every CSV holds it: cleaned as every output cleans a
// name (no control; well-formed UTF-8, a byte that is not UTF-8 being
// U+FFFD, so that pandas and R read the file as UTF-8), and kept from
// running as a formula in a spreadsheet that opens the file. A name a
// spreadsheet would take for a formula (one beginning, after any blanks,
// with =, +, - or @; a leading tab or carriage return is a blank or '?' once
// cleaned) gets a leading apostrophe, which spreadsheets show as the mark of
// a text and never run, and its field is quoted (Quoted). A name that reads
// as one plain number ("-12", "+3", "-1.5e2") is left as it is: a
// spreadsheet reads it as that number and runs nothing, and a program gets
// back the name as it was given.
std::string CsvText(std::string_view text) {
  std::string clean = text::WithoutControls(text);
  const std::size_t first = clean.find_first_not_of(' ');
  if (first == std::string::npos) return clean;
  const char lead = clean[first];
  const bool formula = lead == '=' || lead == '+' || lead == '-' || lead == '@';
  double value = 0;
  if (!formula || numerics::read_nearest_double(clean, value) == numerics::tNearest_double::ok) return clean;
  return '\'' + clean;
}

using Json = nlohmann::ordered_json;

// What the tables are written from: the outcome's parts as the writers
// read them.
struct TablesInput {
  int k = 0;
  std::int64_t trials = 0;
  const CorrelationMatrix* R = nullptr;            // the matrix the run used (after a repair, the repaired one)
  const RunResult* run = nullptr;                  // completed
  bool allLevels = false;                          // the ten levels: a level column, its percentile and cut-offs
  std::vector<std::string> names;                  // the k tests' names, or empty
  std::optional<RepairSummary> repair;             // when the run used a repaired matrix
  const std::vector<Profile>* profiles = nullptr;  // the person's profile at each level run, or none
  const ChosenTests* chosen = nullptr;             // the tests chosen from a larger matrix
  Seeds seeds;
  std::string programVersion;                                 // empty: ProgramVersion()
  std::optional<NormativeDesign> normative;                   // the normative sample, when the run was given one
  const std::vector<ProfileCondition>* conditions = nullptr;  // the first profile under the run's conditions
};

TablesInput InputOf(const Outcome& outcome) {
  TablesInput input;
  input.k = outcome.run.k;
  input.trials = outcome.run.trialCount;
  input.R = &outcome.run.R;
  input.run = &outcome.result;
  input.allLevels = outcome.levels == LevelChoice::All;
  input.names = outcome.run.names;
  input.repair = outcome.repaired;
  input.profiles = &outcome.profiles;
  input.chosen = outcome.chosen ? &*outcome.chosen : nullptr;
  input.seeds = outcome.seeds;
  input.normative = outcome.run.normative;
  input.conditions = &outcome.profileConditions;
  return input;
}

// "TRUE" or "FALSE", as R's read.csv and pandas read them.
const char* logical(bool value) { return value ? "TRUE" : "FALSE"; }

// A field of a table that a row may not have: empty when it has none.
std::string optional_field(const std::optional<int>& value) { return value ? std::to_string(*value) : std::string(); }
std::string optional_field(const std::optional<double>& value) { return value ? number(*value) : std::string(); }
std::string optional_field(const std::optional<bool>& value) { return value ? logical(*value) : ""; }

// The user's criterion as a result among the levels': level -1.
constexpr int kCustomLevel = -1;

// The cut-offs of a result: its level's, or the user's criterion's.
Cutoffs cutoffs_of(const RunResult& run, const LevelResult& result) {
  return result.level == kCustomLevel ? run.criteria->criterion->cutoffs : LevelCutoffsOf(result.level);
}

// The percentile of a result's low cut-off: the level's, or the user's.
double percentile_of(const RunResult& run, const LevelResult& result) {
  return result.level == kCustomLevel ? run.criteria->criterion->percentile : LevelPercentile(result.level);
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

// The 95 % Wilson interval in percent, unrounded, as doubles.
struct Interval {
  double low;
  double high;
};
Interval interval(std::int64_t count, std::int64_t trials) {
  const PercentInterval i = WilsonInterval(count, trials, -1);
  return {static_cast<double>(i.low), static_cast<double>(i.high)};
}

// The repair's columns of a CSV row.
std::string repair_cells(const RepairSummary& r) {
  return ',' + std::to_string(r.changed) + ',' + number(r.largestChange) + ',' + std::to_string(r.row) + ',' +
         std::to_string(r.column);
}

// A percentage of `count` in `trials`, worked as the run's percentages are.
double percent_of(std::int64_t count, std::int64_t trials) {
  return static_cast<double>(numerics::extended(count) * 100 / numerics::extended(trials));
}

// The chosen tests' columns of a CSV row: their names and their numbers in
// the matrix, each list in one cell separated by semicolons. A name is
// CsvText's, and in double quotes, its quotes doubled, when it holds a
// semicolon or a quote, so the list splits back as a CSV line separated by
// semicolons does.
std::string chosen_cells(const ChosenTests& chosen) {
  std::string names, tests;
  for (std::size_t n = 0; n < chosen.tests.size(); ++n) {
    if (n) {
      names += ';';
      tests += ';';
    }
    if (n < chosen.names.size()) names += Quoted(CsvText(chosen.names[n]), ';');
    tests += std::to_string(chosen.tests[n]);
  }
  return ',' + CsvField(names) + ',' + tests;
}

// The header of the normative intervals' columns, in a run given the
// normative sample's size.
constexpr const char* kNormativeColumns =
    ",low_normative_low,low_normative_high,deviation_normative_low,deviation_normative_high,"
    "difference_normative_low,difference_normative_high";

// The normative intervals' cells of row j of result n (the levels, then the
// user's criterion); none in a run without them.
std::string normative_cells(const TablesInput& in, std::size_t n, int j) {
  const RunResult& run = *in.run;
  if (!run.normative) return {};
  if (n >= run.normative->criteria.size()) return ",,,,,,";
  const NormativeIntervals& intervals = run.normative->criteria[n];
  const auto i = static_cast<std::size_t>(j);
  auto pair = [](const PercentRange& r) { return ',' + number(r.low) + ',' + number(r.high); };
  return (j <= in.k ? pair(intervals.low[i]) + pair(intervals.deviation[i]) : std::string(",,,,")) +
         pair(intervals.difference[i]);
}

void WriteCsvRows(std::ostream& out, const TablesInput& in, std::size_t n, const LevelResult& result) {
  const BaseRates& rates = result.rates;
  const Tallies& tallies = result.tallies;
  const int k = in.k;
  const std::int64_t trials = in.trials;
  const int P = pairCount(k);
  const Cutoffs c = LevelCutoffsOf(result.level);
  for (int j = 1; j <= P; ++j) {
    if (in.allLevels)
      out << result.level << ',' << number(LevelPercentile(result.level)) << ',' << number(c.lowCutoff) << ','
          << number(c.twoTailedCutoff) << ',';
    out << j << ',';
    if (j <= k) out << number(static_cast<double>(rates.lowScorePercent[j]));
    out << ',';
    if (j <= k) out << number(static_cast<double>(rates.deviationPercent[j]));
    out << ',' << number(rates.differencePercent[j]) << ',';
    if (j <= k) out << number(StandardError(tallies.low[j], trials));
    out << ',';
    if (j <= k) out << number(StandardError(tallies.deviation[j], trials));
    out << ',' << number(StandardError(tallies.difference[j], trials));
    if (in.repair) out << repair_cells(*in.repair);
    if (in.chosen) out << chosen_cells(*in.chosen);
    out << normative_cells(in, n, j) << '\n';
  }
}

// CSV of a run with criteria beside its levels, one table: a "criterion"
// column (the level, or "custom"), the percentages, the given-ability
// columns when conditioned, then on every row what the row's criterion is
// (percentile, cut-offs, at or below, weaknesses only), the ability and,
// with rules, the percentage meeting at least one (the same on every row of
// the run).
void WriteCsvCriteria(std::ostream& out, const TablesInput& in) {
  const int k = in.k;
  const std::int64_t trials = in.trials;
  const RunResult& run = *in.run;
  const CriteriaResults& criteria = *run.criteria;
  const std::vector<LevelResult> results = results_of(run);
  const bool given = conditional_of(run, 0) != nullptr;
  const bool rules = !criteria.rules.empty();
  out << "criterion,j,low_percent,deviation_percent,difference_percent,low_se,deviation_se,difference_se";
  if (given)
    out << ",given_low_percent,given_deviation_percent,given_difference_percent,given_low_se,given_deviation_se,"
           "given_difference_se";
  out << ",percentile,low_cutoff,two_tailed_cutoff,at_or_below,weaknesses_only,weakness_cutoff";
  if (criteria.ability) out << ",ability_scale,ability_low,ability_high";
  if (rules) out << ",rules_percent,rules_se";
  if (rules && given) out << ",given_rules_percent,given_rules_se";
  if (in.repair) out << ",repaired_values,largest_change,change_row,change_column";
  if (in.chosen) out << ",tests,matrix_tests";
  if (run.normative) out << kNormativeColumns;
  out << '\n';

  // The cells that are the same on every row of the run.
  std::string tail;
  if (criteria.ability) {
    const AbilityCondition& a = *criteria.ability;
    tail += std::string(",") + (a.scale == AbilityScale::Index ? "index" : "z") + ',' +
            number(AbilityOnScale(a.low, a.scale)) + ',' + number(AbilityOnScale(a.high, a.scale));
  }
  if (rules)
    tail +=
        ',' + number(percent_of(criteria.rulesMet, trials)) + ',' + number(StandardError(criteria.rulesMet, trials));
  if (rules && given)
    tail += ',' + number(percent_of(criteria.conditionalRulesMet, trials)) + ',' +
            number(StandardError(criteria.conditionalRulesMet, trials));
  if (in.repair) tail += repair_cells(*in.repair);
  if (in.chosen) tail += chosen_cells(*in.chosen);

  const int P = pairCount(k);
  for (std::size_t n = 0; n < results.size(); ++n) {
    const LevelResult& result = results[n];
    const CriterionRates* conditional = conditional_of(run, n);
    const Cutoffs c = cutoffs_of(run, result);
    const std::string criterion = ',' + number(percentile_of(run, result)) + ',' + number(c.lowCutoff) + ',' +
                                  number(c.twoTailedCutoff) + ',' + logical(c.atOrBelow) + ',' +
                                  logical(c.weaknessesOnly) + ',' +
                                  (c.weaknessesOnly ? number(c.weaknessCutoff) : std::string());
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
      out << criterion << tail << normative_cells(in, n, j) << '\n';
    }
  }
}

const char* rule_count_name(RuleCount count) {
  return count == RuleCount::Low ? "low" : count == RuleCount::Deviation ? "deviations" : "differences";
}

// The percentages of one criterion in one population, with their standard
// errors, counts and 95 % intervals.
void add_rates(Json& object, int k, std::int64_t trials, const BaseRates& rates, const Tallies& tallies) {
  const int P = pairCount(k);
  Json low = Json::array(), deviation = Json::array(), difference = Json::array();
  Json lowSe = Json::array(), deviationSe = Json::array(), differenceSe = Json::array();
  Json lowCount = Json::array(), deviationCount = Json::array(), differenceCount = Json::array();
  Json lowCi = Json::array(), deviationCi = Json::array(), differenceCi = Json::array();
  auto pair = [&](std::int64_t count) {
    const auto [lo, hi] = interval(count, trials);
    return Json::array({lo, hi});
  };
  for (int j = 1; j <= k; ++j) {
    const auto n = static_cast<std::size_t>(j);
    low.push_back(static_cast<double>(rates.lowScorePercent[n]));
    deviation.push_back(static_cast<double>(rates.deviationPercent[n]));
    lowSe.push_back(StandardError(tallies.low[n], trials));
    deviationSe.push_back(StandardError(tallies.deviation[n], trials));
    lowCount.push_back(tallies.low[n]);
    deviationCount.push_back(tallies.deviation[n]);
    lowCi.push_back(pair(tallies.low[n]));
    deviationCi.push_back(pair(tallies.deviation[n]));
  }
  for (int j = 1; j <= P; ++j) {
    const auto n = static_cast<std::size_t>(j);
    difference.push_back(rates.differencePercent[n]);
    differenceSe.push_back(StandardError(tallies.difference[n], trials));
    differenceCount.push_back(tallies.difference[n]);
    differenceCi.push_back(pair(tallies.difference[n]));
  }
  object["low_percent"] = low;
  object["deviation_percent"] = deviation;
  object["difference_percent"] = difference;
  object["low_se"] = lowSe;
  object["deviation_se"] = deviationSe;
  object["difference_se"] = differenceSe;
  object["low_count"] = lowCount;
  object["deviation_count"] = deviationCount;
  object["difference_count"] = differenceCount;
  object["low_ci"] = lowCi;
  object["deviation_ci"] = deviationCi;
  object["difference_ci"] = differenceCi;
}

// The metric's rates of result n (the levels, then the user's criterion),
// and given the ability when the run has one.
const CriterionRates* metric_of(const RunResult& run, std::size_t n, bool given) {
  if (!run.metric) return nullptr;
  const MetricResults& m = *run.metric;
  if (given && m.givenLevels.empty()) return nullptr;
  if (n < run.levels.size()) return given ? &m.givenLevels[n] : &m.levels[n];
  return given ? &m.givenCustom : &m.custom;
}

// The scale of each test's metric: one name for a battery on one scale.
Json metric_scale_json(int k, const MetricScales& scales) {
  bool uniform = true;
  for (int i = 2; i <= k; ++i) uniform = uniform && scales[static_cast<std::size_t>(i)] == scales[1];
  if (uniform) return std::string(scale_facts(scales[1]).option);
  Json each = Json::array();
  for (int i = 1; i <= k; ++i) each.push_back(std::string(scale_facts(scales[static_cast<std::size_t>(i)]).option));
  return each;
}

Json normative_json(int k, const NormativeDesign& design, const NormativeResult& result, std::size_t n) {
  const NormativeIntervals& intervals = result.criteria[n];
  Json low = Json::array(), deviation = Json::array(), difference = Json::array();
  for (int j = 1; j <= k; ++j) {
    const auto i = static_cast<std::size_t>(j);
    low.push_back(Json::array({intervals.low[i].low, intervals.low[i].high}));
    deviation.push_back(Json::array({intervals.deviation[i].low, intervals.deviation[i].high}));
  }
  for (int j = 1; j <= pairCount(k); ++j) {
    const auto i = static_cast<std::size_t>(j);
    difference.push_back(Json::array({intervals.difference[i].low, intervals.difference[i].high}));
  }
  return {{"n", design.n},
          {"norms_from_sample", design.normsFromSample},
          {"draws", result.draws},
          {"individuals", result.individuals},
          {"low_percent_interval", low},
          {"deviation_percent_interval", deviation},
          {"difference_percent_interval", difference}};
}

Json profile_json(const Profile& profile) {
  Json z = Json::array(), low = Json::array(), deviations = Json::array(), pairs = Json::array();
  for (int i = 1; i <= profile.k; ++i) {
    const auto n = static_cast<std::size_t>(i);
    z.push_back(profile.z[n]);
    if (profile.low[n]) low.push_back(i);
    if (profile.deviationAbnormal[n]) deviations.push_back(i);
  }
  for (const ProfilePair& pair : profile.pairs)
    if (pair.abnormal) pairs.push_back(Json::array({pair.i, pair.j}));
  Json object = Json::object();
  object["z"] = z;
  object["abnormal_low"] = low;
  object["abnormal_deviations"] = deviations;
  object["abnormal_pairs"] = pairs;
  const ProfileSummary summary = SummaryOf(profile);
  object["low_count"] = summary.lowCount;
  object["deviation_count"] = summary.deviationCount;
  object["difference_count"] = summary.differenceCount;
  object["low_percent"] = summary.lowPercent;
  object["deviation_percent"] = summary.deviationPercent;
  object["difference_percent"] = summary.differencePercent;
  object["scale"] = summary.scale;
  // Scores on scales of their own: each test's scale, in the tests' order.
  if (std::any_of(profile.scales.begin(), profile.scales.end(),
                  [&](ScoreScale scale) { return scale != profile.scale; })) {
    Json scales = Json::array();
    for (ScoreScale scale : profile.scales) scales.push_back(std::string(scale_facts(scale).option));
    object["scales"] = scales;
  }
  return object;
}

Json run_json(const TablesInput& in, std::size_t n, const LevelResult& result, const Profile* profile) {
  const RunResult& run = *in.run;
  const int k = in.k;
  const std::int64_t trials = in.trials;
  const Cutoffs c = cutoffs_of(run, result);
  Json object = Json::object();
  object["k"] = k;
  object["level"] = result.level == kCustomLevel ? Json(nullptr) : Json(result.level);
  object["low_cutoff"] = c.lowCutoff;
  object["two_tailed_cutoff"] = c.twoTailedCutoff;
  object["trials"] = trials;
  object["seeds"] = Json::array({in.seeds.first, in.seeds.second});
  Json matrix = Json::array();
  for (int i = 1; i <= k; ++i) {
    Json row = Json::array();
    for (int j = 1; j <= k; ++j) row.push_back((*in.R)(i, j));
    matrix.push_back(row);
  }
  object["matrix"] = matrix;
  object["repaired"] = in.repair.has_value();
  if (in.repair) {
    const RepairSummary& r = *in.repair;
    object["repair"] = {
        {"changed", r.changed}, {"largest_change", r.largestChange}, {"row", r.row},
        {"column", r.column},   {"given_value", r.givenValue},       {"repaired_value", r.repairedValue}};
    if (r.floor > 0) {
      object["repair"]["eigenvalue_floor"] = r.floor;
      object["repair"]["smallest_eigenvalue"] = r.smallestEigenvalue;
      if (r.shift)
        object["repair"]["least_floor"] = {{"floor", r.shift->leastFloor},
                                           {"trials", r.shift->trials},
                                           {"deviation_percent", r.shift->deviation},
                                           {"least_deviation_percent", r.shift->leastDeviation},
                                           {"difference_percent", r.shift->difference},
                                           {"least_difference_percent", r.shift->leastDifference}};
    }
  } else {
    object["repair"] = nullptr;
  }
  Json criterion = {{"percentile", percentile_of(run, result)},
                    {"low_cutoff", c.lowCutoff},
                    {"two_tailed_cutoff", c.twoTailedCutoff},
                    {"at_or_below", c.atOrBelow},
                    {"weaknesses_only", c.weaknessesOnly}};
  if (c.weaknessesOnly) criterion["weakness_cutoff"] = c.weaknessCutoff;
  Json rates = Json::object();
  add_rates(rates, k, trials, result.rates, result.tallies);
  for (auto& [key, value] : rates.items()) object[key] = value;
  object["criterion"] = criterion;
  if (run.criteria && !run.criteria->rules.empty()) {
    const CriteriaResults& criteria = *run.criteria;
    Json rules = Json::array();
    for (const Rule& rule : criteria.rules) {
      Json r = {{"at_least", rule.atLeast}, {"percentile", rule.percentile}, {"count", rule_count_name(rule.count)}};
      if (rule.scope == RuleScope::AnyDomain) r["within"] = "any-domain";
      if (rule.scope == RuleScope::Domain) r["within"] = rule.domain;
      rules.push_back(r);
    }
    object["rules"] = rules;
    object["rules_percent"] = percent_of(criteria.rulesMet, in.trials);
    object["rules_se"] = StandardError(criteria.rulesMet, trials);
  }
  if (const CriterionRates* given = conditional_of(run, n)) {
    const CriteriaResults& criteria = *run.criteria;
    const AbilityCondition& a = *criteria.ability;
    Json ability = Json::object();
    ability["scale"] = a.scale == AbilityScale::Index ? "index" : "z";
    if (a.isBand()) {
      ability["band"] = {AbilityOnScale(a.low, a.scale), AbilityOnScale(a.high, a.scale)};
      ability["z_band"] = {a.low, a.high};
    } else {
      ability["value"] = AbilityOnScale(a.low, a.scale);
      ability["z"] = a.low;
    }
    Json r = Json::array();
    for (int i = 1; i <= k; ++i) r.push_back(a.correlations[static_cast<std::size_t>(i)]);
    ability["correlations"] = r;
    add_rates(ability, k, trials, given->rates, given->tallies);
    if (!criteria.rules.empty()) {
      ability["rules_percent"] = percent_of(criteria.conditionalRulesMet, in.trials);
      ability["rules_se"] = StandardError(criteria.conditionalRulesMet, trials);
    }
    object["ability"] = ability;
  }
  if (in.chosen) {
    Json tests = Json::array(), numbers = Json::array();
    for (std::size_t t = 0; t < in.chosen->tests.size(); ++t) {
      tests.push_back(in.chosen->names.empty() ? Json(nullptr) : Json(in.chosen->names[t]));
      numbers.push_back(in.chosen->tests[t]);
    }
    object["tests"] = tests;
    object["matrix_tests"] = numbers;
    object["matrix_test_count"] = in.chosen->of;
  }
  if (const CriterionRates* metric = metric_of(run, n, false)) {
    Json m = Json::object();
    m["scale"] = metric_scale_json(k, run.metric->scales);
    add_rates(m, k, trials, metric->rates, metric->tallies);
    if (run.criteria && !run.criteria->rules.empty()) {
      m["rules_percent"] = percent_of(run.metric->rulesMet, in.trials);
      m["rules_se"] = StandardError(run.metric->rulesMet, trials);
    }
    if (const CriterionRates* given = metric_of(run, n, true)) {
      Json g = Json::object();
      add_rates(g, k, trials, given->rates, given->tallies);
      if (run.criteria && !run.criteria->rules.empty()) {
        g["rules_percent"] = percent_of(run.metric->givenRulesMet, in.trials);
        g["rules_se"] = StandardError(run.metric->givenRulesMet, trials);
      }
      m["given_ability"] = g;
    }
    object["metric"] = m;
  }
  if (run.normative && in.normative && n < run.normative->criteria.size())
    object["normative"] = normative_json(k, *in.normative, *run.normative, n);
  if (profile) {
    Json p = profile_json(*profile);
    // The first profile, under each condition of the run that quotes other rates.
    if (n == 0 && in.conditions)
      for (const ProfileCondition& condition : *in.conditions) {
        const ProfileSummary under = SummaryOf(condition.profile);
        p[ConditionName(condition.kind)] = {{"low_count", under.lowCount},
                                            {"deviation_count", under.deviationCount},
                                            {"difference_count", under.differenceCount},
                                            {"low_percent", under.lowPercent},
                                            {"deviation_percent", under.deviationPercent},
                                            {"difference_percent", under.differencePercent}};
      }
    object["profile"] = p;
  }
  return object;
}

}  // namespace

double StandardError(std::int64_t tally, std::int64_t trials) {
  const double p = static_cast<double>(tally) / static_cast<double>(trials);
  return 100 * std::sqrt(p * (1 - p) / static_cast<double>(trials));
}

void WriteCsv(std::ostream& out, const Outcome& outcome) {
  const TablesInput in = InputOf(outcome);
  if (in.run->criteria) {
    WriteCsvCriteria(out, in);
    return;
  }
  if (in.allLevels) out << "level,percentile,low_cutoff,two_tailed_cutoff,";
  out << "j,low_percent,deviation_percent,difference_percent,low_se,deviation_se,difference_se";
  if (in.repair) out << ",repaired_values,largest_change,change_row,change_column";
  if (in.chosen) out << ",tests,matrix_tests";
  if (in.run->normative) out << kNormativeColumns;
  out << '\n';
  for (std::size_t n = 0; n < in.run->levels.size(); ++n) WriteCsvRows(out, in, n, in.run->levels[n]);
}

std::vector<LongRow> LongRows(const Outcome& outcome) {
  const TablesInput in = InputOf(outcome);
  const RunResult& run = *in.run;
  const int k = in.k;
  const int P = pairCount(k);
  std::vector<LongRow> rows;
  const std::vector<LevelResult> results = results_of(run);
  for (std::size_t n = 0; n < results.size(); ++n) {
    const LevelResult& result = results[n];
    const Cutoffs c = cutoffs_of(run, result);
    LongRow lead;
    lead.criterion = result.level == kCustomLevel ? "custom" : "level";
    if (result.level != kCustomLevel) lead.level = result.level;
    lead.percentile = percentile_of(run, result);
    lead.lowCutoff = c.lowCutoff;
    lead.twoTailedCutoff = c.twoTailedCutoff;
    // The percentage is the run's own (the report's and the CSV's number).
    auto row = [&](const char* population, const char* measure, int j, double percent, std::int64_t count) {
      LongRow& r = rows.emplace_back(lead);
      r.population = population;
      r.measure = measure;
      r.j = j;
      r.count = count;
      r.percent = percent;
      r.se = StandardError(count, in.trials);
      const auto [lo, hi] = interval(count, in.trials);
      r.ciLow = lo;
      r.ciHigh = hi;
    };
    auto population = [&](const char* name, const BaseRates& rates, const Tallies& tallies) {
      for (int j = 1; j <= k; ++j) {
        const auto i = static_cast<std::size_t>(j);
        row(name, "low", j, static_cast<double>(rates.lowScorePercent[i]), tallies.low[i]);
      }
      for (int j = 1; j <= k; ++j) {
        const auto i = static_cast<std::size_t>(j);
        row(name, "deviation", j, static_cast<double>(rates.deviationPercent[i]), tallies.deviation[i]);
      }
      for (int j = 1; j <= P; ++j) {
        const auto i = static_cast<std::size_t>(j);
        row(name, "difference", j, rates.differencePercent[i], tallies.difference[i]);
      }
    };
    const std::size_t first = rows.size();
    population("all", result.rates, result.tallies);
    if (run.normative && n < run.normative->criteria.size()) {
      const NormativeIntervals& intervals = run.normative->criteria[n];
      for (std::size_t r = first; r < rows.size(); ++r) {
        const auto j = static_cast<std::size_t>(*rows[r].j);
        const PercentRange& range = rows[r].measure == "low"         ? intervals.low[j]
                                    : rows[r].measure == "deviation" ? intervals.deviation[j]
                                                                     : intervals.difference[j];
        rows[r].normativeLow = range.low;
        rows[r].normativeHigh = range.high;
      }
    }
    if (const CriterionRates* given = conditional_of(run, n)) population("given_ability", given->rates, given->tallies);
    if (const CriterionRates* metric = metric_of(run, n, false)) population("metric", metric->rates, metric->tallies);
    if (const CriterionRates* metric = metric_of(run, n, true))
      population("metric_given_ability", metric->rates, metric->tallies);
  }
  // The rules are one criterion of their own: the share meeting any of them.
  if (run.criteria && !run.criteria->rules.empty()) {
    const CriteriaResults& criteria = *run.criteria;
    auto row = [&](const char* population, std::int64_t count) {
      LongRow& r = rows.emplace_back();
      r.criterion = "rules";
      r.population = population;
      r.measure = "rules";
      r.count = count;
      r.percent = percent_of(count, in.trials);
      r.se = StandardError(count, in.trials);
      const auto [lo, hi] = interval(count, in.trials);
      r.ciLow = lo;
      r.ciHigh = hi;
    };
    row("all", criteria.rulesMet);
    if (conditional_of(run, 0)) row("given_ability", criteria.conditionalRulesMet);
    if (run.metric) {
      row("metric", run.metric->rulesMet);
      if (!run.metric->givenLevels.empty()) row("metric_given_ability", run.metric->givenRulesMet);
    }
  }
  return rows;
}

void WriteLong(std::ostream& out, const Outcome& outcome) {
  // The normative interval's columns only in a run given the sample's size.
  const bool normative = outcome.result.normative.has_value();
  out << "criterion,level,percentile,low_cutoff,two_tailed_cutoff,population,measure,j,count,percent,se,ci_low,"
         "ci_high"
      << (normative ? ",normative_low,normative_high" : "") << '\n';
  for (const LongRow& r : LongRows(outcome)) {
    out << r.criterion << ',' << optional_field(r.level) << ',' << optional_field(r.percentile) << ','
        << optional_field(r.lowCutoff) << ',' << optional_field(r.twoTailedCutoff) << ',' << r.population << ','
        << r.measure << ',' << optional_field(r.j) << ',' << r.count << ',' << number(r.percent) << ',' << number(r.se)
        << ',' << number(r.ciLow) << ',' << number(r.ciHigh);
    if (normative) out << ',' << optional_field(r.normativeLow) << ',' << optional_field(r.normativeHigh);
    out << '\n';
  }
}

std::vector<ProfileRow> ProfileRows(const Outcome& outcome) {
  std::vector<ProfileRow> rows;
  for (const Profile& profile : outcome.profiles) {
    auto name = [&](int i) { return profile.names[static_cast<std::size_t>(i - 1)]; };
    for (int i = 1; i <= profile.k; ++i) {
      const auto n = static_cast<std::size_t>(i);
      ProfileRow& r = rows.emplace_back();
      r.level = profile.level;
      r.row = "test";
      r.test = i;
      r.name = name(i);
      r.z = profile.z[n];
      r.low = profile.low[n];
      r.deviation = static_cast<double>(profile.deviation[n]);
      r.deviationAbnormal = profile.deviationAbnormal[n];
    }
    for (const ProfilePair& pair : profile.pairs) {
      ProfileRow& r = rows.emplace_back();
      r.level = profile.level;
      r.row = "pair";
      r.test = pair.i;
      r.name = name(pair.i);
      r.otherTest = pair.j;
      r.otherName = name(pair.j);
      r.difference = pair.value;
      r.differenceAbnormal = pair.abnormal;
    }
  }
  return rows;
}

ProfileSummary SummaryOf(const Profile& profile) {
  ProfileSummary summary;
  summary.level = profile.level;
  summary.scale = std::string(scale_facts(profile.scale).option);
  summary.lowCount = profile.counts.low;
  summary.deviationCount = profile.counts.deviation;
  summary.differenceCount = profile.counts.difference;
  summary.lowPercent = static_cast<double>(profile.lowPercent);
  summary.deviationPercent = static_cast<double>(profile.deviationPercent);
  summary.differencePercent = profile.differencePercent;
  return summary;
}

std::vector<ProfileSummary> ProfileSummaries(const Outcome& outcome) {
  const std::vector<LevelResult>& levels = outcome.result.levels;
  std::vector<ProfileSummary> summaries;
  for (const Profile& profile : outcome.profiles) {
    ProfileSummary& summary = summaries.emplace_back(SummaryOf(profile));
    // Without a level, the profile is the one under the criterion.
    if (levels.empty()) {
      summary.condition = ConditionName(ProfileCondition::Kind::Criterion);
      summary.level.reset();
    }
  }
  for (const ProfileCondition& condition : outcome.profileConditions) {
    if (condition.kind == ProfileCondition::Kind::Criterion && levels.empty()) continue;
    ProfileSummary& summary = summaries.emplace_back(SummaryOf(condition.profile));
    summary.condition = ConditionName(condition.kind);
    if (condition.kind == ProfileCondition::Kind::Criterion || levels.empty()) {
      summary.level.reset();
    } else {
      summary.level = levels.front().level;
    }
  }
  return summaries;
}

void WriteProfileCsv(std::ostream& out, const Outcome& outcome) {
  out << "level,row,test,name,other_test,other_name,z,low,deviation,deviation_abnormal,difference,"
         "difference_abnormal\n";
  for (const ProfileRow& r : ProfileRows(outcome))
    out << r.level << ',' << r.row << ',' << r.test << ',' << CsvField(CsvText(r.name)) << ','
        << optional_field(r.otherTest) << ',' << CsvField(CsvText(r.otherName)) << ',' << optional_field(r.z) << ','
        << optional_field(r.low) << ',' << optional_field(r.deviation) << ',' << optional_field(r.deviationAbnormal)
        << ',' << optional_field(r.difference) << ',' << optional_field(r.differenceAbnormal) << '\n';
}

void WriteJson(std::ostream& out, const Outcome& outcome, const std::string& programVersion) {
  TablesInput in = InputOf(outcome);
  in.programVersion = programVersion;
  Json document = Json::object();
  document["format_version"] = jsonFormatVersion;
  document["program_version"] = in.programVersion.empty() ? ProgramVersion() : in.programVersion;
  Json tests = Json::array();
  for (int i = 1; i <= in.k; ++i) {
    const auto n = static_cast<std::size_t>(i - 1);
    tests.push_back(n < in.names.size() && !in.names[n].empty() ? Json(in.names[n]) : Json(nullptr));
  }
  document["tests"] = tests;
  Json runs = Json::array();
  const std::vector<LevelResult> results = results_of(*in.run);
  for (std::size_t n = 0; n < results.size(); ++n)
    runs.push_back(run_json(in, n, results[n], n < in.profiles->size() ? &(*in.profiles)[n] : nullptr));
  document["runs"] = runs;
  out << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

std::string CsvOf(const Outcome& outcome) {
  std::ostringstream out;
  WriteCsv(out, outcome);
  return out.str();
}

std::string LongOf(const Outcome& outcome) {
  std::ostringstream out;
  WriteLong(out, outcome);
  return out.str();
}

std::string JsonOf(const Outcome& outcome, const std::string& programVersion) {
  std::ostringstream out;
  WriteJson(out, outcome, programVersion);
  return out.str();
}

std::string ProfileCsvOf(const Outcome& outcome) {
  std::ostringstream out;
  WriteProfileCsv(out, outcome);
  return out.str();
}

}  // namespace simulation
