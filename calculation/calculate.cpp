/*
 * Checks a simulation request, builds the engine's run request from it, runs the base rates and
 * gathers what the user is told. Calculate drives everything. Validate runs the battery-free
 * checks in CheckChoices, then BatteryOf, then the checks that need the test count; each check
 * appends Message values to a shared vector. Calculate then turns the request into a RunRequest
 * and refuses the first bad score or unfitting ability. It runs the engine, and on a refused
 * matrix it either stops with messages or reruns on the repaired matrix. Last, MeasureRepairShift
 * and EvaluateProfiles fill in the Outcome.
 */
#include "calculation/calculate.h"

#include <algorithm>
#include <cmath>

#include "calculation/criteria_text.h"
#include "engine/fast_engine.h"
#include "model/metric.h"
#include "numerics/format.h"
#include "numerics/nearest_correlation.h"
#include "numerics/normal_quantile.h"
#include "text/text.h"

namespace simulation {
namespace {

// Whether every score on a scale of whole scores is typed as a whole number,
// and at least one test has such a scale: the scores are as a profile of
// reported scores gives them.
bool WholeScoresOnWholeScales(const ProfileInput& input, int k) {
  // Tracks whether at least one test reports whole scores; tests on other scales are skipped and
  // cannot make the answer false.
  bool any = false;
  for (int i = 1; i <= k; ++i) {
    const ScoreScale scale = ScaleOf(input, i);
    if (!ReportsWholeScores(scale)) continue;
    any = true;
    std::int64_t whole = 0;
    // Tests are numbered from 1 and scores are held from 0, so scores must hold at least k
    // entries. Validate has refused any other count before this runs. The first trimmed score that
    // ReadWholeNumber does not accept makes the whole answer false.
    if (!ReadWholeNumber(text::TrimWhiteSpace(input.scores[static_cast<std::size_t>(i - 1)]), whole)) return false;
  }
  return any;
}

// Every refusal and warning in this file is built here; field ties the message to the input it
// concerns, and subject stays None unless a caller names one.
Message Problem(MessageCode code, Field field, std::string text, Subject subject = Subject::None) {
  Message message;
  message.code = code;
  message.field = field;
  message.subject = subject;
  message.text = std::move(text);
  return message;
}

std::string Quoted(const std::string& text) { return text::QuoteText(text); }

// The text of a typed number, as a refusal quotes it.
std::string Shown(double value) { return numerics::format_shortest(value); }

// The text of a cut-off given as a value rather than typed.
std::string CutoffText(const CutoffChoice& choice) {
  // Text the user typed wins, so the refusal quotes exactly what was given. Otherwise it is
  // rebuilt: a Z cut-off is prefixed with "z:" and anything else shows as the bare number.
  if (!choice.text.empty()) return choice.text;
  return choice.kind == CutoffChoice::Kind::Z ? "z:" + Shown(choice.value) : Shown(choice.value);
}

// A rule as it is typed: "2:5", "3:9:deviations".
std::string RuleText(const Rule& rule) {
  // Plain low-score rules carry no count suffix.
  const char* count = rule.count == RuleCount::Deviation    ? ":deviations"
                      : rule.count == RuleCount::Difference ? ":differences"
                                                            : "";
  // A battery-wide rule carries no scope suffix; a named domain adds its name after ":domain=".
  const std::string within = rule.scope == RuleScope::AnyDomain ? ":any-domain"
                             : rule.scope == RuleScope::Domain  ? ":domain=" + rule.domain
                                                                : "";
  // For example, atLeast 3 with percentile 9, counted as deviations over the battery, gives
  // "3:9:deviations".
  return std::to_string(rule.atLeast) + ":" + Shown(rule.percentile) + count + within;
}

// The range of a percentile that reads as one but is too small for a
// cut-off (model/criteria.h, minPercentile).
std::string PercentileRange() {
  return "a percentile from " + Shown(minPercentile) + " (a cut-off 30 standard deviations from the mean) to below 50";
}

// Refusals about the cut-off, its difference cut-off and its modifiers are appended to problems;
// nothing is returned or thrown.
void CheckCutoffs(const Request& request, Naming naming, std::vector<Message>& problems) {
  auto name = [naming](Field field) { return FieldName(field, naming); };
  // Without a cut-off, the options that only refine one are refused one by one, so the user sees
  // every such option at once.
  if (!request.cutoff) {
    if (request.atOrBelow)
      problems.push_back(
          Problem(MessageCode::NeedsField, Field::AtOrBelow, name(Field::AtOrBelow) + " needs " + name(Field::Cutoff)));
    if (request.weaknessesOnly)
      problems.push_back(Problem(MessageCode::NeedsField, Field::WeaknessesOnly,
                                 name(Field::WeaknessesOnly) + " needs " + name(Field::Cutoff)));
    if (request.differenceCutoff)
      problems.push_back(Problem(MessageCode::NeedsField, Field::DifferenceCutoff,
                                 name(Field::DifferenceCutoff) + " needs " + name(Field::Cutoff)));
    // With no level, no cut-off and no rules, a run would count nothing.
    if (request.levels == LevelChoice::None && request.rules.empty())
      problems.push_back(Problem(MessageCode::NeedsField, Field::Level,
                                 "a run reports a level, a criterion of one's own (" + name(Field::Cutoff) +
                                     ") or rules (" + name(Field::Rules) + "); none is given"));
    // Rules alone are not enough for scores: a profile is only given at a level or under the
    // user's criterion.
    if (request.scores && request.levels == LevelChoice::None)
      problems.push_back(Problem(MessageCode::Conflict, Field::Scores,
                                 name(Field::Scores) + " gives the profile at a level or under a criterion; give " +
                                     name(Field::Level) + " or " + name(Field::Cutoff)));
    // The checks below all read the cut-off, so they are skipped when none is given.
    return;
  }
  const CutoffChoice& cutoff = *request.cutoff;
  // The negated range test also refuses NaN, because every comparison with NaN is false. A z
  // cut-off must lie strictly between -30 and 0, so -2 passes while 0 and -30 are refused.
  if (cutoff.kind == CutoffChoice::Kind::Z && !(cutoff.value < 0 && cutoff.value > -30))
    problems.push_back(Problem(
        MessageCode::BadValue, Field::Cutoff,
        name(Field::Cutoff) + " z:VALUE needs a z cut-off between -30 and 0, not " + Quoted(CutoffText(cutoff))));
  else if (cutoff.kind != CutoffChoice::Kind::Z && !(cutoff.value > 0 && cutoff.value < 50))
    problems.push_back(Problem(MessageCode::BadValue, Field::Cutoff,
                               name(Field::Cutoff) +
                                   " must be a percentile strictly between 0 and 50, z:VALUE (below 0), "
                                   "exceptionally-low, below-average or low-average, not " +
                                   Quoted(CutoffText(cutoff))));
  else if (cutoff.kind != CutoffChoice::Kind::Z && cutoff.value < minPercentile)
    problems.push_back(
        Problem(MessageCode::BadValue, Field::Cutoff,
                name(Field::Cutoff) + " must be " + PercentileRange() + ", not " + Quoted(CutoffText(cutoff))));
  // The difference cut-off is two-tailed, so its z must be above 0. For example, z:2 passes and
  // z:-2 is refused, the opposite sign from the main cut-off.
  if (request.differenceCutoff) {
    const CutoffChoice& d = *request.differenceCutoff;
    const bool z = d.kind == CutoffChoice::Kind::Z;
    // The negated form of the test again sends NaN to a refusal.
    const bool fine = z ? d.value > 0 && d.value < 30 : d.value > 0 && d.value < 50;
    if (!fine)
      problems.push_back(Problem(MessageCode::BadValue, Field::DifferenceCutoff,
                                 name(Field::DifferenceCutoff) +
                                     " must be a percentile strictly between 0 and 50 or z:VALUE (above 0), not " +
                                     Quoted(CutoffText(d))));
    else if (z && d.value < minTwoTailedZ)
      problems.push_back(Problem(MessageCode::BadValue, Field::DifferenceCutoff,
                                 name(Field::DifferenceCutoff) + " z:VALUE needs a z cut-off from " +
                                     Shown(minTwoTailedZ) + " to below 30, not " + Quoted(CutoffText(d))));
    else if (!z && d.value < minPercentile)
      problems.push_back(
          Problem(MessageCode::BadValue, Field::DifferenceCutoff,
                  name(Field::DifferenceCutoff) + " must be " + PercentileRange() + ", not " + Quoted(CutoffText(d))));
  }
}

// Too many rules gives one refusal, and each rule is still checked on its own.
void CheckRules(const Request& request, Naming naming, std::vector<Message>& problems) {
  if (request.rules.size() > static_cast<std::size_t>(maxRulesPerPass))
    problems.push_back(Problem(
        MessageCode::BadValue, Field::Rules,
        "at most " + std::to_string(maxRulesPerPass) + (naming == Naming::Option ? " --rule options" : " rules")));
  for (const Rule& rule : request.rules) {
    // A rule in shape has J from 1 to maxPairs and a percentile strictly between 0 and 50. Whether
    // J fits the battery is checked later in Validate, once k is known.
    if (rule.atLeast >= 1 && rule.atLeast <= maxPairs && rule.percentile > 0 && rule.percentile < 50) {
      // In shape but too small to serve as a cut-off.
      if (rule.percentile < minPercentile)
        problems.push_back(
            Problem(MessageCode::BadValue, Field::Rules,
                    FieldName(Field::Rules, naming) + " " + Quoted(RuleText(rule)) + " needs " + PercentileRange()));
      continue;
    }
    // The refusal of the same rule typed.
    Rule ignored;
    const std::string text = std::to_string(rule.atLeast) + ":" + Shown(rule.percentile);
    problems.push_back(Problem(MessageCode::BadValue, Field::Rules, ReadRule(text, naming, ignored)));
  }
}

// The cut-offs of one pass, once the levels, the criterion and the rules
// are each fine: the engine counts at most maxLevelsPerPass at once.
void CheckPass(const Request& request, Naming naming, std::vector<Message>& problems) {
  // Builds the same pass Calculate would build, so CutoffsInPass counts exactly the criteria the
  // engine would be asked for.
  RunRequest pass;
  pass.includeLevels = request.levels != LevelChoice::None;
  pass.allLevels = request.levels == LevelChoice::All;
  pass.level = request.level;
  // CriterionOf dereferences the cut-off, so it is only called when one is given.
  if (request.cutoff) pass.criterion = CriterionOf(request);
  pass.rules = request.rules;
  const int count = CutoffsInPass(pass);
  if (count <= maxLevelsPerPass) return;
  auto name = [naming](Field field) { return FieldName(field, naming); };
  // given names the sources of criteria other than rules. For example, all levels plus a cut-off
  // reads "the ten levels, " followed by the cut-off's field name.
  std::string given = pass.allLevels ? "the ten levels" : pass.includeLevels ? "the level" : "";
  if (request.cutoff) given += (given.empty() ? "" : ", ") + name(Field::Cutoff);
  // With nothing but rules the text reads "the rules' percentiles make N criteria". Dropping all
  // levels is only suggested when all levels were asked for.
  problems.push_back(Problem(MessageCode::BadValue, Field::Rules,
                             name(Field::Rules) + ": " + given + (given.empty() ? "the" : " and the") +
                                 " rules' percentiles make " + std::to_string(count) +
                                 " criteria, and one run counts at most " + std::to_string(maxLevelsPerPass) +
                                 "; give the rules fewer different percentiles" +
                                 (pass.allLevels ? ", or " + name(Field::Level) + " one level" : std::string())));
}

// Rules within a domain need the domains, and a domain named by a rule must
// be one of them; the domains' names are told apart.
void CheckDomains(const Request& request, Naming naming, std::vector<Message>& problems) {
  auto name = [naming](Field field) { return FieldName(field, naming); };
  if (request.domains.size() > static_cast<std::size_t>(maxDomains))
    problems.push_back(
        Problem(MessageCode::BadValue, Field::Domains,
                "at most " + std::to_string(maxDomains) + " domains, not " + std::to_string(request.domains.size())));
  // Each pair of names is compared once, with b below a. A name typed three times therefore gives
  // three refusals: for pairs (1,0), (2,0) and (2,1).
  for (std::size_t a = 0; a < request.domains.size(); ++a)
    for (std::size_t b = 0; b < a; ++b)
      if (request.domains[a].name == request.domains[b].name)
        problems.push_back(
            Problem(MessageCode::BadValue, Field::Domains,
                    name(Field::Domains) + ": the domain " + Quoted(request.domains[a].name) + " is named twice"));
  // Battery-wide rules need no domains.
  for (const Rule& rule : request.rules) {
    if (rule.scope == RuleScope::Battery) continue;
    // The first rule that needs domains when none are given produces one refusal and returns, so
    // the same refusal is not repeated for each rule. Earlier refusals for count and duplicates
    // stay in place.
    if (request.domains.empty()) {
      problems.push_back(Problem(MessageCode::NeedsField, Field::Domains,
                                 name(Field::Rules) + " within a domain needs " + name(Field::Domains) +
                                     " NAME=TEST,TEST,...: the battery's domains"));
      return;
    }
    // An any-domain rule only needs some domain to exist; only a named domain has to match.
    if (rule.scope != RuleScope::Domain) continue;
    const bool known = std::any_of(request.domains.begin(), request.domains.end(),
                                   [&](const DomainChoice& d) { return d.name == rule.domain; });
    if (!known) {
      std::string names;
      // The refusal lists every domain name so the user can pick the intended one.
      for (const DomainChoice& d : request.domains) names += (names.empty() ? "" : ", ") + Quoted(d.name);
      problems.push_back(
          Problem(MessageCode::BadValue, Field::Rules,
                  name(Field::Rules) + ": no domain is named " + Quoted(rule.domain) + "; the domains are " + names));
    }
  }
}

void CheckNormative(const Request& request, Naming naming, std::vector<Message>& problems) {
  if (!request.normative) return;
  const NormativeChoice& n = *request.normative;
  // This is the battery-free bound only; Validate later also requires n above k + 1.
  if (n.n < 3 || n.n > maxNormativeN)
    problems.push_back(Problem(MessageCode::BadValue, Field::NormativeN,
                               FieldName(Field::NormativeN, naming) + " must be a whole number from 3 to " +
                                   std::to_string(maxNormativeN) + " (the people of the normative sample), not " +
                                   Quoted(std::to_string(n.n))));
  // The draw count is refused under the NormativeN field.
  if (n.draws < 1 || n.draws > maxNormativeDraws)
    problems.push_back(Problem(MessageCode::BadValue, Field::NormativeN,
                               "the normative samples drawn must be from 1 to " + std::to_string(maxNormativeDraws) +
                                   ", not " + std::to_string(n.draws)));
}

void CheckAbility(const Request& request, Naming naming, std::vector<Message>& problems) {
  if (!request.ability) return;
  auto name = [naming](Field field) { return FieldName(field, naming); };
  const AbilityRequest& a = *request.ability;
  // given is true when an ability is stated either as one value or as a band.
  const bool given = a.value || a.band;
  if (a.value && a.band)
    problems.push_back(Problem(MessageCode::Conflict, Field::AbilityBand,
                               "give " + name(Field::Ability) + " or " + name(Field::AbilityBand) + ", not both"));
  // A value or band means nothing without the correlations that tie the ability to each test.
  if (given && !a.correlationsGiven)
    problems.push_back(Problem(MessageCode::NeedsField, Field::AbilityCorrelations,
                               name(Field::Ability) + " and " + name(Field::AbilityBand) + " need " +
                                   name(Field::AbilityCorrelations) +
                                   ": how the ability measure correlates with each test"));
  // Correlations alone give no ability to condition on.
  if (a.correlationsGiven && !given)
    problems.push_back(Problem(MessageCode::NeedsField, Field::Ability,
                               name(Field::AbilityCorrelations) + " needs " + name(Field::Ability) + " A or " +
                                   name(Field::AbilityBand) + " LO:HI"));
  if (a.scale && !given)
    problems.push_back(
        Problem(MessageCode::NeedsField, Field::AbilityScale,
                name(Field::AbilityScale) + " needs " + name(Field::Ability) + " or " + name(Field::AbilityBand)));
  // A non-finite value is refused here, and the distance check below is skipped for it.
  if (a.value && !std::isfinite(*a.value))
    problems.push_back(Problem(MessageCode::BadValue, Field::Ability, name(Field::Ability) + " needs a number"));
  // Both ends must be finite and strictly increasing: 70:79 passes, while 79:70 and 70:70 are
  // refused.
  const bool bandFine =
      a.band && std::isfinite(a.band->first) && std::isfinite(a.band->second) && a.band->first < a.band->second;
  if (a.band && !bandFine)
    problems.push_back(Problem(MessageCode::BadValue, Field::AbilityBand,
                               name(Field::AbilityBand) + " needs LO:HI with LO below HI, such as 70:79, not " +
                                   Quoted(Shown(a.band->first) + ":" + Shown(a.band->second))));
  // An ability request holding none of value, band, correlations or scale is refused as empty.
  if (!given && !a.correlationsGiven && !a.scale)
    problems.push_back(Problem(MessageCode::NeedsField, Field::Ability,
                               "an ability needs " + name(Field::AbilityCorrelations) + " and " + name(Field::Ability) +
                                   " A or " + name(Field::AbilityBand) + " LO:HI"));

  // An ability, or a band's end, within maxAbilityZ of the mean on its scale;
  // a z beyond it that reads as an index score is most likely one.
  const AbilityScale scale = a.scale.value_or(AbilityScale::Z);
  // beyond converts the value to z on the chosen scale. The negated comparison also treats a NaN z
  // as beyond.
  const auto beyond = [scale](double value) { return !(std::fabs(AbilityZ(value, scale)) <= maxAbilityZ); };
  // The refusal states the allowed range on the user's scale, computed by converting -maxAbilityZ
  // and +maxAbilityZ back through AbilityOnScale.
  const auto refuseBeyond = [&](Field field, const std::string& shown, std::initializer_list<double> values) {
    std::string text = name(field) + " " + Quoted(shown) + " lies more than " + Shown(maxAbilityZ) +
                       " standard deviations from the mean on the " + (scale == AbilityScale::Index ? "index" : "z") +
                       " scale, which allows " + Shown(AbilityOnScale(-maxAbilityZ, scale)) + " to " +
                       Shown(AbilityOnScale(maxAbilityZ, scale));
    // The hint to switch to the index scale is added only when the scale was z and every value
    // would fall within range if read as an index score.
    const bool index = std::all_of(values.begin(), values.end(), [](double value) {
      return std::fabs(AbilityZ(value, AbilityScale::Index)) <= maxAbilityZ;
    });
    if (scale == AbilityScale::Z && index)
      text += "; as index scores (mean 100, SD 15), give " + name(Field::AbilityScale) + " index";
    problems.push_back(Problem(MessageCode::BadValue, field, text));
  };
  // Only finite values reach this check, since non-finite ones were refused above.
  if (a.value && std::isfinite(*a.value) && beyond(*a.value)) refuseBeyond(Field::Ability, Shown(*a.value), {*a.value});
  // A band gets at most one distance refusal, even when both ends lie beyond the limit.
  if (bandFine && (beyond(a.band->first) || beyond(a.band->second)))
    refuseBeyond(Field::AbilityBand, Shown(a.band->first) + ":" + Shown(a.band->second),
                 {a.band->first, a.band->second});
}

void CheckRun(const Request& request, Naming naming, std::vector<Message>& problems) {
  auto name = [naming](Field field) { return FieldName(field, naming); };
  // The level is only checked when one level is chosen; levelCount bounds it from above.
  if (request.levels == LevelChoice::One && (request.level < 0 || request.level >= levelCount))
    problems.push_back(Problem(MessageCode::BadValue, Field::Level,
                               name(Field::Level) + " must be a whole number from 0 to 9 or all, not " +
                                   Quoted(std::to_string(request.level))));
  if (request.trials < 1 || request.trials > maxTrialCount)
    problems.push_back(Problem(MessageCode::BadValue, Field::Trials,
                               name(Field::Trials) + " must be a whole number from 1 to " +
                                   std::to_string(maxTrialCount) + ", not " + Quoted(std::to_string(request.trials))));
  if (request.threads < 0 || request.threads > maxThreads)
    problems.push_back(Problem(MessageCode::BadValue, Field::Threads,
                               name(Field::Threads) + " must be a whole number from 1 to " +
                                   std::to_string(maxThreads) + ", not " + Quoted(std::to_string(request.threads))));
  const Seeds& s = request.seeds;
  // Both seeds are checked together, so one refusal quotes the pair as typed.
  if (s.first < 1 || s.first > maxFirstSeed || s.second < 1 || s.second > maxSecondSeed)
    problems.push_back(Problem(MessageCode::BadValue, Field::Seeds,
                               name(Field::Seeds) + " must be two whole numbers, the first from 1 to " +
                                   std::to_string(maxFirstSeed) + " and the second from 1 to " +
                                   std::to_string(maxSecondSeed) + ", not " +
                                   Quoted(std::to_string(s.first) + "," + std::to_string(s.second))));
  // A repair limit given without asking for a repair is refused.
  if (request.repair.limitGiven && !request.repair.take)
    problems.push_back(
        Problem(MessageCode::NeedsField, Field::RepairLimit,
                name(Field::RepairLimit) + " needs " + name(Field::Repair) + ": the limit is that of the repair"));
  // The limit is checked whether or not it was typed, and the negated form refuses NaN.
  if (!(request.repair.limit > 0 && request.repair.limit <= maxRepairLimit))
    problems.push_back(Problem(MessageCode::BadValue, Field::RepairLimit,
                               name(Field::RepairLimit) + " must be a number above 0 and at most 2, not " +
                                   Quoted(Shown(request.repair.limit))));
}

// "row 3 (Coding), column 1 (Vocabulary)": a cell named by its numbers and,
// where the battery names its tests, by their names.
std::string CellName(const std::vector<std::string>& names, int row, int column) {
  // Tests are numbered from 1. A missing or empty name adds nothing, so row 3 with names A, B,
  // Coding reads "row 3 (Coding)".
  auto name = [&](int i) {
    const auto n = static_cast<std::size_t>(i - 1);
    return n < names.size() && !names[n].empty() ? " (" + text::ShowText(names[n]) + ")" : std::string();
  };
  return "row " + std::to_string(row) + name(row) + ", column " + std::to_string(column) + name(column);
}

// "-0.287": an eigenvalue to three significant digits.
std::string Eigenvalue(double value, char sep) { return numerics::format_general(value, 0, 3, sep); }

// What is wrong with a matrix the engine refuses, before what to do.
constexpr const char* kCannotHold =
    "these correlations cannot all hold together in one population, so no base rates can be estimated from them. ";

// A repaired value that moves more than this changes what the battery is:
// the user is warned and told which.
constexpr double kRepairWarning = 0.05;
// A change is a difference of two decimals worked out in double: one that is
// the limit in decimal (0.1 as 0.10000000000000003) is within it.
constexpr double kSlack = 1e-12;

// This detail line ends both the refusal of a matrix and the warning when a repair is taken.
std::string Detail(const RunResult& run, double smallestEigenvalue, char sep) {
  return "  Detail: the matrix is not positive definite: " + FailureText(run, sep) + " (smallest eigenvalue " +
         Eigenvalue(smallestEigenvalue, sep) + ")";
}

// The messages of a matrix the engine refused, and with the repair taken
// within its limit, the repaired matrix for a second run (true).
bool AnswerRefusedMatrix(const Request& request, const CalculationContext& context, Outcome& outcome) {
  const RunResult& run = outcome.result;
  const MatrixRepair& repair = outcome.repair;
  const char sep = context.decimalSeparator;
  const Naming naming = context.naming;
  const std::vector<std::string>& names = outcome.run.names;
  const std::string detail = Detail(run, repair.smallest_eigenvalue, sep);
  // With no repair asked for, or none found, the matrix is refused. A repair is mentioned only
  // when one exists, worded for options or for an offered choice.
  if (!request.repair.take || !repair.found) {
    std::string text = std::string(kCannotHold) +
                       "Check the values against their source (a typing error, a sign, or correlations taken from "
                       "different samples)";
    if (repair.found)
      text += naming == Naming::Option ? ", or give --repair to use the nearest valid correlation matrix"
                                       : ", or use the nearest valid correlation matrix offered";
    outcome.errors.push_back(
        Problem(MessageCode::NotPositiveDefinite, Field::Battery, text + ".\n" + detail, Subject::Battery));
    return false;
  }
  // kSlack lets a change that equals the limit in decimal pass, even when double arithmetic puts
  // it a hair above.
  if (repair.largest_change > request.repair.limit + kSlack) {
    // The smallest limit, in thousandths, that lets this repair through.
    double enough = std::ceil((repair.largest_change - kSlack) * 1000) / 1000;
    // If rounding in double left the suggested limit still short of the change, it is raised by
    // one thousandth so that the suggestion always lets the repair through.
    if (enough + kSlack < repair.largest_change) enough += 0.001;
    outcome.errors.push_back(Problem(
        MessageCode::RepairBeyondLimit, Field::RepairLimit,
        std::string(kCannotHold) + "The nearest valid correlation matrix changes " +
            CellName(names, repair.change_row, repair.change_column) + " by " +
            numerics::format_fixed(repair.largest_change, 0, 3, sep) + ", more than the repair limit of " +
            numerics::format_shortest(request.repair.limit) +
            "; its base rates would be those of a different battery. Check the values against their source; to use "
            "it all the same, give " +
            FieldName(Field::RepairLimit, naming) + " " + numerics::format_fixed(enough, 0, 3, sep) +
            " (at most 2).\n" + detail,
        Subject::Battery));
    return false;
  }
  // Repair is taken: every changed cell is listed in one warning.
  const int k = outcome.run.k;
  const CorrelationMatrix& given = outcome.given;
  std::string taken = std::string(kCannotHold) +
                      "Using the nearest valid correlation matrix instead, rounded to three decimals (smallest "
                      "eigenvalue " +
                      Eigenvalue(repair.repaired_smallest_eigenvalue, sep) + "; largest change " +
                      numerics::format_fixed(repair.largest_change, 0, 3, sep) + ", at row " +
                      std::to_string(repair.change_row) + ", column " + std::to_string(repair.change_column) +
                      "); its changes:\n";
  // One line per changed cell below the diagonal, the given value as a
  // decimal text (15 significant digits: the text it was read from).
  std::vector<std::string> large;
  // Only cells strictly below the diagonal are walked, with i from 2 and j below i, so each pair
  // is listed once.
  for (int i = 2; i <= k; ++i)
    for (int j = 1; j < i; ++j) {
      // Exact equality: any cell the repair left bit-for-bit unchanged is left out of the list.
      if (repair.R(i, j) == given(i, j)) continue;
      const std::string change = numerics::format_general(given(i, j), 0, 15, sep) + " -> " +
                                 numerics::format_fixed(repair.R(i, j), 0, 3, sep);
      taken += "  row " + std::to_string(i) + ", column " + std::to_string(j) + ": " + change + "\n";
      // Changes larger than kRepairWarning are also collected, by name, for a separate warning.
      if (std::abs(repair.R(i, j) - given(i, j)) > kRepairWarning + kSlack)
        large.push_back(CellName(names, i, j) + ": " + change);
    }
  // This warning is found again by its code in Calculate, which appends the floor text to it.
  outcome.warnings.push_back(Problem(MessageCode::RepairTaken, Field::Battery, taken + detail, Subject::Battery));
  if (!large.empty()) {
    std::string text = "warning: the repair changes " + std::to_string(large.size()) +
                       (large.size() == 1 ? " correlation" : " correlations") +
                       " by more than 0.05, enough to change what the battery measures; check " +
                       (large.size() == 1 ? "it" : "them") + " against the source:";
    for (const std::string& change : large) text += "\n  " + change;
    outcome.warnings.push_back(Problem(MessageCode::RepairLargeChange, Field::Battery, text));
  }
  // true tells Calculate to rerun on repair.R.
  return true;
}

// The individuals of the short runs that tell how much a repair's floor
// moves the base rates.
constexpr std::int64_t kShiftTrials = 100000;

// Outcome::repaired->shift, and a line of it in the repair's message: the
// first level's (or the criterion's) B and C of j = 1 or more, from the
// matrix repaired at the floor used and at the least floor, each from the
// same seeds.
void MeasureRepairShift(Outcome& outcome) {
  // The caller sets outcome.repaired before calling; this function only reads and extends it.
  RepairSummary& repaired = *outcome.repaired;
  // A floor already at the least value leaves nothing to compare against.
  if (repaired.floor <= numerics::least_eigenvalue_floor) return;
  // The second repair starts from the given matrix, not the one the user first typed, so both
  // repairs start from the same input.
  const MatrixRepair least = RepairCorrelationMatrix(outcome.run.k, outcome.given, numerics::least_eigenvalue_floor);
  // Without a repair at a lower floor there is no shift to measure, and shift stays empty.
  if (!least.found || least.eigenvalue_floor >= repaired.floor) return;
  RunRequest shortRun;
  shortRun.k = outcome.run.k;
  shortRun.level = outcome.run.level;
  shortRun.includeLevels = outcome.run.includeLevels;
  shortRun.criterion = outcome.run.criterion;
  // Trials are capped: a run of 1,000,000 measures the shift from 100,000 individuals, while a run
  // of 50,000 keeps 50,000.
  shortRun.trialCount = std::min(outcome.run.trialCount, kShiftTrials);
  shortRun.threads = outcome.run.threads;
  // Both short runs share the run's seeds, so the difference in rates comes from the matrices
  // rather than from sampling.
  shortRun.seeds = outcome.run.seeds;
  // shortRun is reused and only its matrix changes between calls. The first level's rates are
  // taken, or the criterion's when no level was run. A run that does not complete yields nothing.
  auto rates = [&](const CorrelationMatrix& R) -> std::optional<BaseRates> {
    shortRun.R = R;
    const RunResult result = RunBaseRates(shortRun);
    if (result.status != RunStatus::Completed) return std::nullopt;
    return result.levels.empty() ? result.criteria->custom.rates : result.levels.front().rates;
  };
  // By now Calculate has set run.R to the repaired matrix, so used is the repair at the floor
  // actually used.
  const std::optional<BaseRates> used = rates(outcome.run.R), nearest = rates(least.R);
  // If either short run fails, shift stays unset and no floor line about it is added.
  if (!used || !nearest) return;
  RepairShift& shift = repaired.shift.emplace();
  shift.leastFloor = least.eigenvalue_floor;
  shift.trials = shortRun.trialCount;
  // Index 1 of the percent arrays is j = 1, that is, at least one low score, deviation or
  // difference.
  shift.deviation = static_cast<double>(used->deviationPercent[1]);
  shift.leastDeviation = static_cast<double>(nearest->deviationPercent[1]);
  shift.difference = used->differencePercent[1];
  shift.leastDifference = nearest->differencePercent[1];
}

// The person's profile at each level run and, for the first, under each
// condition of the run: the user's criterion (the profile itself when no
// level is run), the ability, the scores' own metric. Every score was
// checked before the run.
void EvaluateProfiles(const ProfileInput& input, Outcome& outcome) {
  const RunResult& result = outcome.result;
  const RunRequest& run = outcome.run;
  ProfileError ignored;
  // One profile per level, in the same order as the levels. Errors are ignored because every score
  // was turned into a z before the run.
  for (const LevelResult& level : result.levels)
    EvaluateProfile(level.record, input, outcome.profiles.emplace_back(), ignored);
  const CriteriaResults* criteria = result.criteria ? &*result.criteria : nullptr;
  const bool custom = criteria && criteria->criterion;
  // Without levels and without a criterion of the user's own, there are no further conditions to
  // add.
  if (result.levels.empty() && !custom) return;
  // base holds the run's matrix and trial count with no rates or criterion yet. It is used for
  // conditions under the user's criterion.
  const RunRecord base{run.k, run.R, run.level, run.trialCount, run.names, {}, std::nullopt};
  // Copies base or the first level's record, swaps in the given rates, and adds the user's
  // criterion when asked.
  auto record = [&](const BaseRates& rates, bool underCriterion) {
    RunRecord r = underCriterion ? base : result.levels.front().record;
    r.rates = rates;
    if (underCriterion) r.criterion = criteria->criterion;
    return r;
  };
  auto add = [&](ProfileCondition::Kind kind, const RunRecord& r, const Profile& person) {
    outcome.profileConditions.push_back({kind, r, ProfileUnder(person, r)});
  };
  // When no level ran, the profile under the criterion becomes profiles.front(); otherwise the
  // first level's profile is reused.
  if (custom) {
    const RunRecord r = record(criteria->custom.rates, true);
    if (result.levels.empty()) EvaluateProfile(r, input, outcome.profiles.emplace_back(), ignored);
    add(ProfileCondition::Kind::Criterion, r, outcome.profiles.front());
  }
  // The further conditions at the profile's own criterion: the first
  // level's, or the user's when no level is run.
  const bool atCriterion = result.levels.empty();
  const Profile& person = outcome.profiles.front();
  // The ability condition is shown only when the engine conditioned on it without a fault.
  if (criteria && criteria->ability && criteria->abilityFault == AbilityFault::None)
    add(ProfileCondition::Kind::Ability,
        record(atCriterion ? criteria->conditionalCustom.rates : criteria->conditionalLevels.front().rates,
               atCriterion),
        person);
  // Each condition picks the custom rates when no level ran, and the first level's rates
  // otherwise.
  if (result.metric)
    add(ProfileCondition::Kind::Metric,
        record(atCriterion ? result.metric->custom.rates : result.metric->levels.front().rates, atCriterion), person);
}

}  // namespace

// Runs only the checks that do not need the battery's test count, so all such refusals reach the
// user together.
std::vector<Message> CheckChoices(const Request& request, Naming naming) {
  std::vector<Message> problems;
  CheckRun(request, naming, problems);
  CheckCutoffs(request, naming, problems);
  CheckRules(request, naming, problems);
  // The pass is counted from criteria that are each fine.
  const bool criteriaFine = std::none_of(problems.begin(), problems.end(), [](const Message& problem) {
    return problem.field == Field::Level || problem.field == Field::Cutoff ||
           problem.field == Field::DifferenceCutoff || problem.field == Field::AtOrBelow ||
           problem.field == Field::WeaknessesOnly || problem.field == Field::Rules;
  });
  // Any refusal on a level, cut-off or rule leaves the pass uncounted.
  if (criteriaFine) CheckPass(request, naming, problems);
  CheckAbility(request, naming, problems);
  CheckDomains(request, naming, problems);
  CheckNormative(request, naming, problems);
  return problems;
}

// On success, fills battery with the matrix to simulate and chosen with the selected tests, if
// any. On failure, fills problem and returns false.
bool BatteryOf(const Request& request, Naming naming, MatrixText& battery, std::optional<ChosenTests>& chosen,
               Message& problem) {
  const MatrixText& matrix = request.battery;
  // chosen is cleared first, so a failure or a full battery never leaves a stale selection behind.
  chosen.reset();
  // A chosen subset returns here and never reaches the size checks below.
  if (request.tests) {
    ChosenTests subset;
    std::string error;
    if (!ReadTestChoice(*request.tests, matrix, subset.tests, error)) {
      problem = Problem(MessageCode::BadTestChoice, Field::Tests, FieldName(Field::Tests, naming) + ": " + error);
      return false;
    }
    // of keeps the test count of the full matrix the subset came from.
    subset.of = matrix.k;
    battery = SelectTests(matrix, subset.tests);
    subset.names = battery.names;
    chosen = std::move(subset);
    return true;
  }
  // An oversized battery is refused with the two ways to choose tests.
  if (matrix.k > numerics::max_tests) {
    problem = Problem(MessageCode::BatteryTooLarge, Field::Battery,
                      "the matrix holds " + std::to_string(matrix.k) + " tests, and at most " +
                          std::to_string(numerics::max_tests) + " can be simulated: choose the battery's tests with " +
                          FieldName(Field::Tests, naming) + " NAME,NAME... or " + FieldName(Field::Tests, naming) +
                          " 1,3,5...",
                      Subject::Battery);
    return false;
  }
  if (matrix.k < minTests) {
    problem = Problem(MessageCode::BadValue, Field::Battery,
                      "the battery holds " + std::to_string(matrix.k) + " tests; a run needs " +
                          std::to_string(minTests) + " to " + std::to_string(numerics::max_tests),
                      Subject::Battery);
    return false;
  }
  // The whole matrix is used as it stands.
  battery = matrix;
  return true;
}

// Refusals come in three stages. If CheckChoices finds any, only those are returned. Next a
// battery refusal is returned alone. Otherwise all the checks below, which need k, accumulate.
std::vector<Message> Validate(const Request& request, Naming naming) {
  std::vector<Message> problems = CheckChoices(request, naming);
  if (!problems.empty()) return problems;
  MatrixText battery;
  std::optional<ChosenTests> chosen;
  Message problem;
  if (!BatteryOf(request, naming, battery, chosen, problem)) return {problem};
  const int k = battery.k;
  // A rule asks for at most as many low scores or deviations as the battery
  // has tests, and as many differences as it has pairs.
  for (const Rule& rule : request.rules) {
    const bool pairs = rule.count == RuleCount::Difference;
    // For example, with k = 4 a rule "5:9" counting scores is refused with J from 1 to 4. A
    // difference rule is bounded by pairCount(4) instead.
    const int most = pairs ? pairCount(k) : k;
    if (rule.atLeast <= most) continue;
    const char* what = pairs ? " pairwise differences" : rule.count == RuleCount::Deviation ? " deviations" : " scores";
    problems.push_back(Problem(MessageCode::BadValue, Field::Rules,
                               FieldName(Field::Rules, naming) + " " + Quoted(RuleText(rule)) +
                                   " cannot be met: the battery of " + std::to_string(k) + " tests has " +
                                   std::to_string(most) + what + ", so J must be from 1 to " + std::to_string(most)));
  }
  // The correlation count is only checked when correlations were given; CheckAbility has already
  // required them for a value or band.
  if (request.ability && request.ability->correlationsGiven &&
      static_cast<int>(request.ability->correlations.size()) != k)
    problems.push_back(Problem(MessageCode::BadValue, Field::AbilityCorrelations,
                               "expected " + std::to_string(k) + " ability correlations, one per test, not " +
                                   std::to_string(request.ability->correlations.size()),
                               Subject::AbilityCorrelations));
  // Each correlation must lie strictly between -1 and 1, and the negated test also refuses NaN.
  if (request.ability)
    for (std::size_t i = 0; i < request.ability->correlations.size(); ++i) {
      const double r = request.ability->correlations[i];
      if (!(r > -1 && r < 1))
        problems.push_back(Problem(MessageCode::BadValue, Field::AbilityCorrelations,
                                   "the ability correlation of test " + std::to_string(i + 1) +
                                       " must be a number strictly between -1 and 1, not " + Quoted(Shown(r)),
                                   Subject::AbilityCorrelations));
    }
  // The tests of each domain that reads, for the rules within domains.
  std::vector<std::pair<std::string, int>> domainTests;
  // Domains are read against the selected battery, so test names and numbers refer to the chosen
  // tests.
  for (const DomainChoice& domain : request.domains) {
    std::vector<int> tests;
    std::string error;
    if (!ReadTestChoice(domain.tests, battery, tests, error))
      problems.push_back(Problem(MessageCode::BadTestChoice, Field::Domains,
                                 FieldName(Field::Domains, naming) + " " + Quoted(domain.name) + ": " + error));
    else
      domainTests.emplace_back(domain.name, static_cast<int>(tests.size()));
  }
  // A rule within a domain asks for at most as many low scores or
  // deviations as the domain has tests (within any domain: the largest),
  // and as many differences as it has pairs of its own.
  if (domainTests.size() == request.domains.size())
    for (const Rule& rule : request.rules) {
      if (rule.scope == RuleScope::Battery) continue;
      // For an any-domain rule the bound is the largest domain; among equal sizes, the first one
      // found is used.
      const auto largest = std::max_element(domainTests.begin(), domainTests.end(),
                                            [](const auto& a, const auto& b) { return a.second < b.second; });
      const auto named =
          std::find_if(domainTests.begin(), domainTests.end(), [&](const auto& d) { return d.first == rule.domain; });
      const auto domain = rule.scope == RuleScope::Domain ? named : largest;
      // A rule naming an unknown domain was already refused in CheckDomains, so it is skipped
      // here.
      if (domain == domainTests.end()) continue;
      const bool pairs = rule.count == RuleCount::Difference;
      const int most = pairs ? pairCount(domain->second) : domain->second;
      if (rule.atLeast <= most) continue;
      const char* what = pairs                                ? " pairwise differences"
                         : rule.count == RuleCount::Deviation ? " deviations"
                                                              : " scores";
      problems.push_back(
          Problem(MessageCode::BadValue, Field::Rules,
                  FieldName(Field::Rules, naming) + " " + Quoted(RuleText(rule)) + " cannot be met: " +
                      (rule.scope == RuleScope::Domain ? "the domain " + Quoted(domain->first)
                                                       : "the largest domain, " + Quoted(domain->first) + ",") +
                      " has " + std::to_string(most) + what + ", so J must be from 1 to " + std::to_string(most)));
    }
  // With k = 5, n must be at least 7.
  if (request.normative && request.normative->n <= k + 1)
    problems.push_back(Problem(MessageCode::BadValue, Field::NormativeN,
                               FieldName(Field::NormativeN, naming) + " must be above k + 1 = " +
                                   std::to_string(k + 1) + " for a battery of " + std::to_string(k) +
                                   " tests (a smaller sample cannot estimate its correlations), not " +
                                   Quoted(std::to_string(request.normative->n))));
  // The score count must equal k. Names and scales are each either empty or exactly one per test.
  if (request.scores) {
    const ScoresRequest& s = *request.scores;
    const auto count = static_cast<int>(s.scores.size());
    if (count != k)
      problems.push_back(Problem(
          MessageCode::BadValue, Field::Scores,
          "expected " + std::to_string(k) + " scores, one per test, not " + std::to_string(count), Subject::Scores));
    else if ((!s.names.empty() && static_cast<int>(s.names.size()) != k) ||
             (!s.scales.empty() && static_cast<int>(s.scales.size()) != k))
      problems.push_back(Problem(MessageCode::BadValue, Field::Scores,
                                 "the scores' names and scales must be one per test", Subject::Scores));
  }
  return problems;
}

// Precondition: request.cutoff is set.
Criterion CriterionOf(const Request& request) {
  const CutoffChoice& cutoff = *request.cutoff;
  const bool percentile = cutoff.kind != CutoffChoice::Kind::Z;
  std::optional<double> dp;
  std::optional<double> dz;
  // The difference cut-off goes to dz or dp according to its kind.
  if (request.differenceCutoff)
    (request.differenceCutoff->kind == CutoffChoice::Kind::Z ? dz : dp) = request.differenceCutoff->value;
  // With a percentile cut-off and no z anywhere, the percentile form of the criterion is built.
  if (percentile && !dz) return CriterionForPercentile(cutoff.value, dp, request.atOrBelow, request.weaknessesOnly);
  // A percentile becomes a z: 2 becomes normal_quantile(0.02), about -2.054.
  const double low = percentile ? numerics::normal_quantile(cutoff.value / 100) : cutoff.value;
  // A difference percentile is two-tailed: 5 becomes -normal_quantile(0.025), about 1.96.
  const std::optional<double> t = dz ? dz : (dp ? std::optional(-numerics::normal_quantile(*dp / 200)) : dz);
  Criterion criterion = CriterionForZ(low, t, request.atOrBelow, request.weaknessesOnly);
  // The percentiles are kept so the criterion can be reported as the user gave it.
  if (percentile) criterion.percentile = cutoff.value;
  if (dp) criterion.differencePercentile = *dp;
  return criterion;
}

Outcome Calculate(const Request& request, const CalculationContext& context) {
  Outcome outcome;
  outcome.notes = request.notes;
  outcome.seeds = request.seeds;
  outcome.levels = request.levels;
  const Naming naming = context.naming;
  // Validate fills errors; any refusal returns with no run made.
  outcome.errors = Validate(request, naming);
  if (!outcome.errors.empty()) return outcome;

  MatrixText battery;
  Message problem;
  // Validate has already accepted the battery, so the result is not checked. The call rebuilds the
  // battery and fills outcome.chosen.
  BatteryOf(request, naming, battery, outcome.chosen, problem);
  RunRequest& run = outcome.run;
  run.k = battery.k;
  run.R = battery.R;
  run.names = battery.names;
  run.level = request.level;
  run.allLevels = request.levels == LevelChoice::All;
  run.includeLevels = request.levels != LevelChoice::None;
  run.trialCount = request.trials;
  run.threads = request.threads;
  run.seeds = request.seeds;
  run.hooks = context.hooks;
  run.progress = context.progress;
  run.rules = request.rules;
  // Each domain's tests become a bit set, with test t as bit t - 1. For example, tests 1 and 3
  // give 0b101, which is 5.
  if (!request.domains.empty()) {
    std::vector<std::pair<std::string, TestSet>> domains;
    for (const DomainChoice& domain : request.domains) {
      std::vector<int> tests;
      std::string ignored;
      ReadTestChoice(domain.tests, battery, tests, ignored);  // checked by Validate
      TestSet set = 0;
      for (const int test : tests) set |= TestSet{1} << (test - 1);
      domains.emplace_back(domain.name, set);
    }
    // An any-domain rule receives every domain's set; a domain rule receives only the set of the
    // domain it names.
    for (Rule& rule : run.rules)
      for (const auto& [name, set] : domains)
        if (rule.scope == RuleScope::AnyDomain || (rule.scope == RuleScope::Domain && rule.domain == name))
          rule.domains.push_back(set);
    outcome.domains = std::move(domains);
  }
  if (request.cutoff) run.criterion = CriterionOf(request);
  if (request.normative)
    run.normative = NormativeDesign{request.normative->n, request.normative->normsFromSample, request.normative->draws};
  // given is the battery as selected, before any repair.
  outcome.given = battery.R;
  // What a repair changed is counted from the matrix the user gave: the
  // one a repair taken before this request was made of, else the battery.
  const CorrelationMatrix& original = request.repairedFrom ? *request.repairedFrom : outcome.given;

  // Each score gives a z, or the request is refused before anything is run.
  std::optional<ProfileInput> profileInput;
  if (request.scores) {
    const ScoresRequest& s = *request.scores;
    profileInput = ProfileInput{s.scale, s.scores, s.names, s.scales};
    // This record is used only to name tests in a refusal.
    const RunRecord record{run.k, run.R, run.level, run.trialCount, run.names, {}, std::nullopt};
    for (int i = 1; i <= run.k; ++i) {
      const std::string& text = s.scores[static_cast<std::size_t>(i - 1)];
      const ScoreScale scale = ScaleOf(*profileInput, i);
      const ScoreFault fault = ScoreToZ(text, scale).fault;
      // The first score that gives no z refuses the request, with the test number and, where
      // known, its source line.
      if (fault == ScoreFault::None) continue;
      Message refusal = Problem(
          MessageCode::BadScore, Field::Scores,
          "score of test " + std::to_string(i) + " (" + text::ShowText(TestName(record, *profileInput, i)) +
              "): " + DescribeScoreFault(fault, text, scale) +
              (fault == ScoreFault::Implausible
                   ? "; give their scale with " + FieldName(Field::Scale, naming) + " z, T, index, scaled or percentile"
                   : ""),
          Subject::Scores);
      refusal.test = i;
      if (static_cast<std::size_t>(i - 1) < s.lines.size()) refusal.line = s.lines[static_cast<std::size_t>(i - 1)];
      outcome.errors.push_back(std::move(refusal));
      return outcome;
    }
  }

  // The scores' own metric: the one asked for, a test whose score names its
  // own scale on that scale. Without one, a person's whole scores on
  // whole-number scales are counted on their scales, so that the profile's
  // counts and the base rates it quotes are the same event.
  if (request.metric || (profileInput && WholeScoresOnWholeScales(*profileInput, run.k))) {
    // Scale slots are indexed from 1, matching the test numbers.
    MetricScales scales = UniformMetric(request.metric.value_or(ScoreScale::Z));
    if (profileInput)
      for (int i = 1; i <= run.k; ++i)
        if (!request.metric || (!profileInput->scales.empty() && profileInput->scales[static_cast<std::size_t>(i - 1)]))
          scales[static_cast<std::size_t>(i)] = ScaleOf(*profileInput, i);
    // A metric is only set when some test's scale is whole; metricFromScores records that it came
    // from the scores.
    if (AnyWholeScores(run.k, scales)) {
      run.metric = scales;
      outcome.metricFromScores = !request.metric;
    }
  }

  if (request.ability) {
    const AbilityRequest& a = *request.ability;
    AbilityCondition condition;
    // Correlations are stored 1-based. Validate has ensured one per test.
    for (int i = 1; i <= run.k; ++i)
      condition.correlations[static_cast<std::size_t>(i)] = a.correlations[static_cast<std::size_t>(i - 1)];
    condition.scale = a.scale.value_or(AbilityScale::Z);
    // A single value becomes a band of zero width; CheckAbility ensured a value exists when no
    // band does.
    auto [lo, hi] = a.band.value_or(std::make_pair(*a.value, *a.value));
    // A band of whole index scores holds every score that rounds into it.
    if (a.band && condition.scale == AbilityScale::Index && lo == std::floor(lo) && hi == std::floor(hi)) {
      condition.wholeScores = true;
      lo -= 0.5;
      hi += 0.5;
    }
    condition.low = AbilityZ(lo, condition.scale);
    condition.high = AbilityZ(hi, condition.scale);
    run.ability = condition;
  }

  // An ability that does not fit the battery is told before the trials,
  // when the engine takes the matrix; the run checks again what it runs.
  auto refuseAbility = [&outcome](AbilityFault fault, int test) {
    Message refusal = Problem(MessageCode::AbilityDoesNotFit, Field::AbilityCorrelations,
                              DescribeAbilityFault(fault, test), Subject::Battery);
    refusal.test = test;
    outcome.errors.push_back(std::move(refusal));
    outcome.status = OutcomeStatus::Refused;
  };
  // Checked early only when the engine accepts the matrix. Otherwise the run refuses or repairs
  // first, and the engine's own fault is read after the run.
  if (run.ability && EngineAccepts(run.k, run.R)) {
    int test = 0;
    const AbilityFault fault = CheckAbilityCondition(run.k, run.R, *run.ability, test);
    if (fault != AbilityFault::None) {
      refuseAbility(fault, test);
      return outcome;
    }
  }

  outcome.result = RunBaseRates(run);
  if (outcome.result.status != RunStatus::Completed) {
    // The repair the engine found is kept, whether or not it is used.
    outcome.repair = outcome.result.repair;
    outcome.status = OutcomeStatus::MatrixRefused;
    if (!AnswerRefusedMatrix(request, context, outcome)) return outcome;
    // What the repair changed is summarized against the matrix the user first gave.
    outcome.repaired = SummarizeRepair(run.k, original, outcome.repair.R);
    outcome.repaired->floor = outcome.repair.eigenvalue_floor;
    outcome.repaired->smallestEigenvalue = outcome.repair.repaired_smallest_eigenvalue;
    // run.R now holds the repaired matrix, which MeasureRepairShift later reads as the matrix
    // used.
    run.R = outcome.repair.R;
    outcome.result = RunBaseRates(run);
    if (outcome.result.status != RunStatus::Completed) {
      outcome.errors.push_back(Problem(MessageCode::RepairRefused, Field::Battery,
                                       "the repaired matrix cannot be simulated either; check the values against "
                                       "their source.\n  Detail: " +
                                           FailureText(outcome.result, context.decimalSeparator),
                                       Subject::Battery));
      return outcome;
    }
  }
  // Only a positive floor gets its shift measured and described.
  if (outcome.repaired && outcome.repaired->floor > 0) {
    MeasureRepairShift(outcome);
    // The repair's message says what its floor did.
    for (Message& warning : outcome.warnings)
      if (warning.code == MessageCode::RepairTaken)
        warning.text += "\n  " + RepairFloorText(*outcome.repaired, context.decimalSeparator);
  }
  // The engine's own ability check on the matrix it ran refuses the request here.
  if (outcome.result.criteria && outcome.result.criteria->abilityFault != AbilityFault::None) {
    refuseAbility(outcome.result.criteria->abilityFault, outcome.result.criteria->abilityFaultTest);
    return outcome;
  }

  if (profileInput) EvaluateProfiles(*profileInput, outcome);
  // A repair carried in from an earlier request is reported against the first matrix, and only
  // when it changed some cell.
  if (request.repairedFrom && !outcome.repaired) {
    const RepairSummary summary = SummarizeRepair(run.k, original, battery.R);
    if (summary.changed > 0) outcome.repaired = summary;
  }
  // Completed is set only after every refusal path above has returned.
  outcome.status = OutcomeStatus::Completed;
  return outcome;
}

}  // namespace simulation
