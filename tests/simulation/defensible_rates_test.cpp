// What a calculation adds for a base rate a clinician can defend, through
// the one road every front end takes: the scores' own metric (asked for, or
// taken from a person's whole scores), rules within domains, intervals for
// the normative sample's size, the profile quoted under the run's
// conditions, whole index bands, and a repair whose matrix can be
// conditioned on an ability. The engines' counts themselves are checked
// against exact integrals and independent samplers in metric_domain_test
// and normative_test; here the request's fields reach them, are refused
// with the field named when they cannot hold, and come back labelled.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "calculation/calculate.h"
#include "calculation/criteria_text.h"
#include "numerics/nearest_correlation.h"
#include "outputs/outcome_report.h"
#include "outputs/tables.h"

namespace {

using simulation::Field;
using simulation::MessageCode;
using simulation::Naming;

simulation::MatrixText Matrix(const std::string& text) {
  simulation::MatrixText matrix;
  simulation::MatrixTextError error;
  EXPECT_TRUE(simulation::ReadMatrixText(text, matrix, error)) << error.message;
  return matrix;
}

// Two domains of three tests, correlated within more than across.
const std::string kSixTests =
    "Vocabulary\tSimilarities\tInformation\tCoding\tSymbol Search\tCancellation\n"
    "1\n0.60 1\n0.55 0.50 1\n0.25 0.20 0.22 1\n0.22 0.25 0.20 0.55 1\n0.20 0.18 0.24 0.50 0.45 1\n";

simulation::Request SixTests() {
  simulation::Request request;
  request.battery = Matrix(kSixTests);
  request.trials = 20000;
  return request;
}

simulation::Rule RuleOf(const std::string& text) {
  simulation::Rule rule;
  EXPECT_EQ(simulation::ReadRule(text, Naming::Option, rule), "");
  return rule;
}

std::string Report(const simulation::Outcome& outcome) { return simulation::ReportText(outcome); }

// Each problem of the new fields is refused naming its field, before any run.
TEST(DefensibleRates, FieldsThatCannotHoldAreRefusedByName) {
  struct Case {
    const char* name;
    void (*change)(simulation::Request&);
    Field field;
    const char* text;
  };
  const Case cases[] = {
      {"a rule within a domain without domains", [](simulation::Request& r) { r.rules = {RuleOf("2:16:any-domain")}; },
       Field::Domains, "--rule within a domain needs --domain NAME=TEST,TEST,...: the battery's domains"},
      {"a rule naming no domain",
       [](simulation::Request& r) {
         r.domains = {{"Verbal", "1,2,3"}};
         r.rules = {RuleOf("2:16:domain=Speed")};
       },
       Field::Rules, "--rule: no domain is named 'Speed'; the domains are 'Verbal'"},
      {"a domain named twice",
       [](simulation::Request& r) {
         r.domains = {{"Verbal", "1,2"}, {"Verbal", "3,4"}};
       },
       Field::Domains, "--domain: the domain 'Verbal' is named twice"},
      {"a domain of a test the battery lacks",
       [](simulation::Request& r) {
         r.domains = {{"Verbal", "1,2,9"}};
       },
       Field::Domains, "--domain 'Verbal': there is no test '9': the matrix has tests 1 to 6"},
      {"a normative sample no larger than k + 1",
       [](simulation::Request& r) {
         r.normative = simulation::NormativeChoice{7, false};
       },
       Field::NormativeN,
       "--normative-n must be above k + 1 = 7 for a battery of 6 tests (a smaller sample cannot estimate its "
       "correlations), not '7'"},
      {"scores without a level or a criterion",
       [](simulation::Request& r) {
         r.levels = simulation::LevelChoice::None;
         r.rules = {RuleOf("2:5")};
         r.scores = simulation::ScoresRequest{};
         r.scores->scores = {"0", "0", "0", "0", "0", "0"};
       },
       Field::Scores, "--scores gives the profile at a level or under a criterion; give --level or --cutoff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simulation::Request request = SixTests();
    c.change(request);
    const simulation::Outcome outcome = simulation::Calculate(request);
    ASSERT_FALSE(outcome.completed());
    ASSERT_FALSE(outcome.errors.empty());
    EXPECT_EQ(outcome.errors.front().field, c.field);
    EXPECT_EQ(outcome.errors.front().text, c.text);
  }
}

TEST(DefensibleRates, TheTextsOfTheNewFieldsReadOrAreRefused) {
  simulation::Rule rule;
  EXPECT_EQ(simulation::ReadRule("2:16:deviations:domain=Working memory", Naming::Option, rule), "");
  EXPECT_EQ(rule.count, simulation::RuleCount::Deviation);
  EXPECT_EQ(rule.scope, simulation::RuleScope::Domain);
  EXPECT_EQ(rule.domain, "Working memory");
  EXPECT_EQ(simulation::ReadRule("2:16:any-domain", Naming::Option, rule), "");
  EXPECT_EQ(rule.scope, simulation::RuleScope::AnyDomain);
  for (const char* bad : {"2:16:domain=", "2:16:some-domain", "2:16:any-domain:low"})
    EXPECT_NE(simulation::ReadRule(bad, Naming::Option, rule), "") << bad;
  simulation::DomainChoice domain;
  EXPECT_EQ(simulation::ReadDomain(" Speed = Coding, 5 ", Naming::Option, domain), "");
  EXPECT_EQ(domain.name, "Speed");
  EXPECT_EQ(domain.tests, "Coding, 5");
  for (const char* bad : {"Speed", "=1,2", "Speed="})
    EXPECT_NE(simulation::ReadDomain(bad, Naming::Option, domain), "");
  simulation::ScoreScale scale{};
  EXPECT_EQ(simulation::ReadMetric("scaled", Naming::Option, scale), "");
  EXPECT_EQ(scale, simulation::ScoreScale::Scaled);
  EXPECT_EQ(simulation::ReadMetric("percentile", Naming::Option, scale),
            "--metric must be z, T, index or scaled, not 'percentile'");
  std::int64_t n = 0;
  EXPECT_EQ(simulation::ReadNormativeN("2200", Naming::Option, n), "");
  EXPECT_EQ(n, 2200);
  EXPECT_NE(simulation::ReadNormativeN("2", Naming::Option, n), "");
  EXPECT_NE(simulation::ReadNormativeN("1e3", Naming::Option, n), "");
}

// A rule within any one domain is met by no more people than the same rule
// anywhere, and within one named domain by no more than within any; the
// domains' tests are found by name or number.
TEST(DefensibleRates, RulesWithinDomainsCountInTheDomainsNamed) {
  auto met = [](const std::string& rule) {
    simulation::Request request = SixTests();
    request.domains = {{"Verbal", "Vocabulary,Similarities,Information"}, {"Speed", "4,5,6"}};
    request.rules = {RuleOf(rule)};
    const simulation::Outcome outcome = simulation::Calculate(request);
    EXPECT_TRUE(outcome.completed());
    return outcome.result.criteria->rulesMet;
  };
  const std::int64_t anywhere = met("2:16"), within = met("2:16:any-domain"), speed = met("2:16:domain=Speed");
  EXPECT_LT(within, anywhere);
  EXPECT_LT(speed, within);
  EXPECT_GT(speed, 0);
  simulation::Request request = SixTests();
  request.domains = {{"Verbal", "1,2,3"}, {"Speed", "4,5,6"}};
  request.rules = {RuleOf("2:16:any-domain")};
  const std::string report = Report(simulation::Calculate(request));
  EXPECT_NE(report.find("   2 or more scores below the 16th percentile within any one domain\n"), std::string::npos);
  EXPECT_NE(report.find(" Domains: Verbal (tests 1, 2, 3); Speed (tests 4, 5, 6)\n"), std::string::npos);
}

// The metric's run is an addition: the continuous numbers stay the bits
// they were, the report, long table and JSON label the metric's.
TEST(DefensibleRates, TheMetricAddsItsRatesAndChangesNoneOfTheOthers) {
  const simulation::Outcome plain = simulation::Calculate(SixTests());
  simulation::Request request = SixTests();
  request.metric = simulation::ScoreScale::Scaled;
  const simulation::Outcome metric = simulation::Calculate(request);
  ASSERT_TRUE(metric.completed());
  ASSERT_TRUE(metric.result.metric);
  EXPECT_EQ(metric.result.levels.front().tallies.low, plain.result.levels.front().tallies.low);
  EXPECT_EQ(metric.result.levels.front().tallies.difference, plain.result.levels.front().tallies.difference);
  // At the 5th percentile a scaled score of 5 (z = -1.667) is low: whole
  // scores are low more often than the continuous ones.
  EXPECT_GT(metric.result.metric->levels.front().tallies.low[1], plain.result.levels.front().tallies.low[1]);
  const std::string report = Report(metric);
  EXPECT_EQ(report.rfind(Report(plain).substr(0, Report(plain).find(" APPENDIX")), 0), 0u);
  EXPECT_NE(report.find(" ON THE SCORES' OWN METRIC"), std::string::npos);
  EXPECT_NE(report.find("whole scaled scores (1 to 19)"), std::string::npos);
  const std::string json = simulation::JsonOf(metric);
  EXPECT_NE(json.find("\"metric\": {\n        \"scale\": \"scaled\""), std::string::npos);
  const std::vector<simulation::LongRow> rows = simulation::LongRows(metric);
  EXPECT_TRUE(
      std::any_of(rows.begin(), rows.end(), [](const simulation::LongRow& r) { return r.population == "metric"; }));
  // z leaves it out.
  request.metric = simulation::ScoreScale::Z;
  EXPECT_FALSE(simulation::Calculate(request).result.metric);
}

// A person's whole scores on a whole-number scale are counted on that
// metric, and the profile quotes its base rates; decimal scores, or z
// scores, are not.
TEST(DefensibleRates, WholeScoresOnWholeScalesQuoteTheMetricsRates) {
  struct Case {
    std::vector<std::string> scores;
    simulation::ScoreScale scale;
    bool metric;
  };
  const Case cases[] = {
      {{"10", "9", "5", "11", "4", "10"}, simulation::ScoreScale::Scaled, true},
      {{"10", "9", "5.5", "11", "4", "10"}, simulation::ScoreScale::Scaled, false},
      {{"0", "-0.3", "-1.7", "0.3", "-2", "0"}, simulation::ScoreScale::Z, false},
      {{"50", "47", "33", "53", "30", "50"}, simulation::ScoreScale::T, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scores[2]);
    simulation::Request request = SixTests();
    request.scores = simulation::ScoresRequest{};
    request.scores->scores = c.scores;
    request.scores->scale = c.scale;
    const simulation::Outcome outcome = simulation::Calculate(request);
    ASSERT_TRUE(outcome.completed());
    EXPECT_EQ(outcome.result.metric.has_value(), c.metric);
    EXPECT_EQ(outcome.metricFromScores, c.metric);
    const auto condition = std::find_if(
        outcome.profileConditions.begin(), outcome.profileConditions.end(),
        [](const simulation::ProfileCondition& p) { return p.kind == simulation::ProfileCondition::Kind::Metric; });
    ASSERT_EQ(condition != outcome.profileConditions.end(), c.metric);
    if (!c.metric) continue;
    const simulation::Profile& person = outcome.profiles.front();
    EXPECT_EQ(condition->profile.counts.low, person.counts.low);
    const int j = person.counts.low;
    ASSERT_GT(j, 0);
    EXPECT_EQ(condition->profile.lowPercent, outcome.result.metric->levels.front().rates.lowScorePercent[j]);
    EXPECT_NE(Report(outcome).find(" On the scores' own metric, "), std::string::npos);
  }
}

// With a criterion of the user's own and no level, the profile is counted
// under that criterion; with an ability, the profile quotes the rates of
// people of that ability for its own counts.
TEST(DefensibleRates, TheProfileIsQuotedUnderTheRunsConditions) {
  simulation::Request request = SixTests();
  request.levels = simulation::LevelChoice::None;
  request.cutoff = simulation::CutoffChoice{simulation::CutoffChoice::Kind::Percentile, 9, "9"};
  request.scores = simulation::ScoresRequest{};
  request.scores->scores = {"0", "-0.3", "-1.5", "0.3", "-2", "0"};
  request.ability = simulation::AbilityRequest{
      true, {0.6, 0.6, 0.6, 0.5, 0.5, 0.4}, 85.0, std::nullopt, simulation::AbilityScale::Index};
  const simulation::Outcome outcome = simulation::Calculate(request);
  ASSERT_TRUE(outcome.completed()) << (outcome.errors.empty() ? "" : outcome.errors.front().text);
  ASSERT_EQ(outcome.profiles.size(), 1u);
  const simulation::Profile& person = outcome.profiles.front();
  EXPECT_EQ(person.counts.low, 2);  // -1.5 and -2 are below the 9th percentile (z = -1.341)
  EXPECT_EQ(person.lowPercent, outcome.result.criteria->custom.rates.lowScorePercent[2]);
  ASSERT_EQ(outcome.profileConditions.size(), 2u);
  EXPECT_EQ(outcome.profileConditions[1].kind, simulation::ProfileCondition::Kind::Ability);
  EXPECT_EQ(outcome.profileConditions[1].profile.lowPercent,
            outcome.result.criteria->conditionalCustom.rates.lowScorePercent[2]);
  const std::string report = Report(outcome);
  EXPECT_NE(report.find(" PROFILE OF ONE PERSON"), std::string::npos);
  EXPECT_NE(report.find(" Among people of ability index 85, under the criterion:"), std::string::npos);
  // The criterion's quantile to the decimals that matter, not its 17 digits.
  EXPECT_NE(report.find(" An abnormally low score has a z below -1.340755;"), std::string::npos) << report;
  const std::string json = simulation::JsonOf(outcome);
  EXPECT_NE(json.find("\"ability\": {\n          \"low_count\": 2"), std::string::npos);
}

// A band of whole index scores holds every score that rounds into it; a
// band with decimals, or in z, is taken as given.
TEST(DefensibleRates, ABandOfWholeIndexScoresCoversTheScoresThatRoundIntoIt) {
  struct Case {
    std::pair<double, double> band;
    simulation::AbilityScale scale;
    double low, high;  // the band simulated, in z
  };
  const Case cases[] = {
      {{70, 79}, simulation::AbilityScale::Index, (69.5 - 100) / 15, (79.5 - 100) / 15},
      {{70.5, 79}, simulation::AbilityScale::Index, (70.5 - 100) / 15.0, (79 - 100) / 15.0},
      {{-2, -1}, simulation::AbilityScale::Z, -2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.band.first);
    simulation::Request request = SixTests();
    request.ability = simulation::AbilityRequest{true, {0.6, 0.6, 0.6, 0.5, 0.5, 0.4}, std::nullopt, c.band, c.scale};
    const simulation::Outcome outcome = simulation::Calculate(request);
    ASSERT_TRUE(outcome.completed());
    EXPECT_DOUBLE_EQ(outcome.run.ability->low, c.low);
    EXPECT_DOUBLE_EQ(outcome.run.ability->high, c.high);
  }
  simulation::Request request = SixTests();
  request.ability = simulation::AbilityRequest{
      true, {0.6, 0.6, 0.6, 0.5, 0.5, 0.4}, std::nullopt, std::make_pair(70.0, 79.0), simulation::AbilityScale::Index};
  EXPECT_NE(Report(simulation::Calculate(request))
                .find(" Ability: from index 69.5 to index 79.5 (the whole index scores 70 to 79;"),
            std::string::npos);
}

// A taken repair keeps the repaired matrix's eigenvalues at the floor or
// above, so that a plausible ability still conditions it, and says how far
// the deviations and differences move at the least floor.
TEST(DefensibleRates, ARepairedMatrixCanBeConditionedOnAnAbility) {
  // Ten tests of two domains with one correlation misread (0.83 for 0.25):
  // smallest eigenvalue -0.012.
  const std::string misread =
      "1\n0.39 1\n0.42 0.46 1\n0.45 0.49 0.53 1\n0.48 0.52 0.56 0.60 1\n"
      "0.19 0.20 0.22 0.23 0.83 1\n0.20 0.22 0.24 0.26 0.27 0.44 1\n0.22 0.23 0.25 0.27 0.29 0.45 0.49 1\n"
      "0.23 0.25 0.27 0.29 0.31 0.48 0.53 0.56 1\n0.21 0.23 0.25 0.26 0.28 0.43 0.48 0.50 0.55 1\n";
  simulation::Request request;
  request.battery = Matrix(misread);
  request.trials = 20000;
  request.repair.take = true;
  request.ability = simulation::AbilityRequest{true, std::vector<double>(10, 0.3), 85.0, std::nullopt,
                                               simulation::AbilityScale::Index};
  const simulation::Outcome outcome = simulation::Calculate(request);
  ASSERT_TRUE(outcome.completed()) << (outcome.errors.empty() ? "" : outcome.errors.front().text);
  ASSERT_TRUE(outcome.repaired);
  EXPECT_EQ(outcome.repaired->floor, numerics::repair_eigenvalue_floor);
  EXPECT_GE(outcome.repaired->smallestEigenvalue, 0.045);
  ASSERT_TRUE(outcome.result.criteria && outcome.result.criteria->abilityFault == simulation::AbilityFault::None);
  ASSERT_TRUE(outcome.repaired->shift);
  // Nearer to singular, fewer deviations and differences are abnormal.
  EXPECT_LT(outcome.repaired->shift->leastDifference, outcome.repaired->shift->difference);
  const std::string report = Report(outcome);
  EXPECT_NE(report.find("The repair raised every eigenvalue to 0.05 or more"), std::string::npos);
  EXPECT_NE(simulation::JsonOf(outcome).find("\"eigenvalue_floor\": 0.05"), std::string::npos);
  const auto taken = std::find_if(outcome.warnings.begin(), outcome.warnings.end(),
                                  [](const simulation::Message& m) { return m.code == MessageCode::RepairTaken; });
  ASSERT_NE(taken, outcome.warnings.end());
  EXPECT_NE(taken->text.find("Keeping only 0.000"), std::string::npos);
}

// Given the normative sample's size, each rate of the level gets an
// interval that holds it, in the long table and the JSON; a larger sample
// gives a narrower one.
TEST(DefensibleRates, TheNormativeIntervalsReachEveryOutput) {
  auto run = [](std::int64_t n) {
    simulation::Request request = SixTests();
    request.normative = simulation::NormativeChoice{n, false, 40};
    return simulation::Calculate(request);
  };
  const simulation::Outcome small = run(60), large = run(2000);
  ASSERT_TRUE(small.completed() && large.completed());
  const simulation::PercentRange s = small.result.normative->criteria.front().low[1];
  const simulation::PercentRange l = large.result.normative->criteria.front().low[1];
  const double rate = static_cast<double>(small.result.levels.front().rates.lowScorePercent[1]);
  EXPECT_LE(s.low, rate);
  EXPECT_GE(s.high, rate);
  EXPECT_LT(l.high - l.low, s.high - s.low);
  const std::string csv = simulation::CsvOf(small);
  EXPECT_NE(csv.find(",difference_normative_low,difference_normative_high\n"), std::string::npos);
  const std::string longTable = simulation::LongOf(small);
  EXPECT_NE(longTable.find(",ci_low,ci_high,normative_low,normative_high\n"), std::string::npos);
  EXPECT_NE(simulation::JsonOf(small).find("\"low_percent_interval\""), std::string::npos);
  EXPECT_NE(Report(small).find(" HOW SURE THE BASE RATES ARE, GIVEN A NORMATIVE SAMPLE OF 60 PEOPLE"),
            std::string::npos);
  // The chart shades each series by its intervals, and says so.
  const std::string chart = simulation::ChartSvgOf(small);
  for (const char* band : {"id=\"band-A\"", "id=\"band-B\"", "id=\"band-C\"", "a normative sample of 60 people"})
    EXPECT_NE(chart.find(band), std::string::npos) << band;
  // Without a sample's size, the long table keeps its columns and the chart its lines.
  const simulation::Outcome plain = simulation::Calculate(SixTests());
  EXPECT_EQ(simulation::LongOf(plain).find("normative"), std::string::npos);
  EXPECT_EQ(simulation::CsvOf(plain).find("normative"), std::string::npos);
  EXPECT_EQ(simulation::ChartSvgOf(plain).find("band-"), std::string::npos);
}

}  // namespace
