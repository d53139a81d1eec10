#include "cli/cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <istream>
#include <optional>
#include <sstream>

#include "cli/file_input.h"
#include "engine/fast_engine.h"
#include "engine/run.h"
#include "formats/matrix_text.h"
#include "formats/scores_text.h"
#include "model/ability.h"
#include "model/criteria.h"
#include "model/profile.h"
#include "numerics/format.h"
#include "numerics/normal_quantile.h"
#include "outputs/chart.h"
#include "outputs/criteria_report.h"
#include "outputs/profile_report.h"
#include "outputs/report.h"
#include "text/text.h"

namespace cli {
namespace {

constexpr const char* kProgram = "tessaline-cli";
constexpr int kWriteError = 1;
constexpr int kUsageError = 2;
constexpr int kNotPositiveDefinite = 3;

enum class Format { Report, Csv, Json };

struct Options {
  int level = simulation::defaultLevel;
  bool allLevels = false;
  std::vector<std::string> notes;
  Format format = Format::Report;
  std::int64_t trials = simulation::defaultTrialCount;
  int threads = 0;  // every core
  std::string matrixFile;
  bool repair = false;
  std::optional<std::string> scoresFile;
  std::optional<simulation::ScoreScale> scale;
  std::optional<std::string> plotFile;
  bool help = false;
  // Criteria beside the levels.
  bool levelGiven = false;
  std::optional<std::string> cutoff;            // P, a preset's name or z:VALUE
  std::optional<std::string> differenceCutoff;  // P or z:VALUE
  bool atOrBelow = false;
  bool weaknessesOnly = false;
  std::optional<std::string> abilityCorrelations;  // r1,r2,... or @FILE
  std::optional<double> ability;
  std::optional<std::pair<double, double>> abilityBand;
  simulation::AbilityScale abilityScale = simulation::AbilityScale::Z;
  bool abilityScaleGiven = false;
  std::vector<simulation::Rule> rules;
  std::vector<std::string> ruleTexts;
};

const std::string kMaxTrials = std::to_string(simulation::maxTrialCount);
const std::string kMaxThreads = std::to_string(simulation::maxThreads);

std::string usage() {
  std::string text =
      "Usage: tessaline-cli [--level N|all] [--notes TEXT]... [--format report|csv|json] [--trials N]\n"
      "                     [--threads N] [--repair] [--scores FILE [--scale z|T|index|scaled|percentile]]\n"
      "                     [--plot FILE] [--cutoff P [--at-or-below] [--difference-cutoff P]\n"
      "                     [--weaknesses-only]] [--rule J:P]... [--ability-correlations R1,...,Rk|@FILE\n"
      "                     (--ability A|--ability-band LO:HI) [--ability-scale z|index]] MATRIX_FILE\n"
      "\n"
      "Estimates, by a seeded Monte Carlo simulation, the percentage of the population with j or more\n"
      "abnormally low scores, abnormally large deviations from the individual's own mean, and abnormally\n"
      "large pairwise differences, on a battery of k correlated tests (2 to 20).\n"
      "\n"
      "MATRIX_FILE  the correlation matrix as text, '-' for standard input: its lower triangle (with\n"
      "             or without the diagonal of ones), its upper triangle or the full square, row by\n"
      "             row; numbers separated by blanks, commas, tabs or semicolons (with tabs or\n"
      "             semicolons a decimal comma may be used); an optional title line, an optional line\n"
      "             of the tests' names, and rows that may start with their test's name.\n"
      "--level N    the criterion of abnormality, 0 to 9 (default 5), or 'all' for the ten levels\n"
      "             from one simulation:\n";
  for (int level = 0; level < simulation::levelCount; ++level)
    text += "               " + std::to_string(level) + "  " +
            std::string(simulation::abnormality_level(level).caption) + "\n";
  text +=
      "--notes TEXT a line of notes for the report (repeat for more lines)\n"
      "--format F   report (default): the report text; csv: one row per j, with the standard error of\n"
      "             every percentage; json: inputs, results and standard errors\n"
      "--trials N   simulated individuals, 1 to " +
      kMaxTrials +
      " (default 1000000)\n"
      "--threads N  threads to simulate on, 1 to " +
      kMaxThreads +
      " (default: every core); the results do not depend on it\n"
      "--repair     when the matrix is not positive definite, use the nearest valid correlation matrix\n"
      "             (rounded to three decimals; its changes go to standard error)\n"
      "--scores F   one person's k scores in file F, '-' for standard input (unless the matrix\n"
      "             is read from it): one test per line, its score alone or after its name\n"
      "             (Vocabulary<TAB>38, Digit Span;31, Coding,62, Symbol Search 45), or the k\n"
      "             scores on one line (38 31 62 45); fields separated as in MATRIX_FILE. Adds\n"
      "             the profile: which scores are abnormally low, which deviations and pairwise\n"
      "             differences are abnormally large, and how common each count is (a report\n"
      "             section, a JSON 'profile' object, a second CSV block after a blank line; with\n"
      "             --level all, at every level)\n"
      "--scale S    the scale of the scores: z (default), T (mean 50, SD 10), index (100, 15),\n"
      "             scaled (10, 3), percentile (ranks strictly between 0 and 100)\n"
      "--plot F     also writes the chart of the percentages against j (with the person's counts\n"
      "             ringed when --scores is given) to file F, an SVG or a PNG picture by its extension;\n"
      "             one level only\n"
      "--cutoff P   also counts under a criterion of your own, in the same simulation: a score is\n"
      "             low below the P-th percentile (0 < P < 50; z:VALUE for a z cut-off, or a uniform\n"
      "             label: exceptionally-low (2nd), below-average (9th), low-average (25th)); with\n"
      "             --cutoff and no --level, only this criterion is reported\n"
      "--at-or-below  with --cutoff: low at or below the cut-off rather than strictly below\n"
      "--difference-cutoff P  with --cutoff: deviations and differences abnormal when exceeded by\n"
      "             fewer than P % of the population (two-tailed; z:VALUE for the cut-off itself);\n"
      "             by default the P of --cutoff\n"
      "--weaknesses-only  with --cutoff: a deviation counts only below the person's own mean,\n"
      "             beyond the one-tailed cut-off (relative weaknesses)\n"
      "--rule J:P   a rule: J or more scores below the P-th percentile (J:P:deviations or\n"
      "             J:P:differences for those); repeat for a set (at most 8); reports the\n"
      "             percentage meeting at least one rule\n"
      "--ability-correlations R1,...,Rk  the correlation of an ability measure with each test (or\n"
      "             @FILE holding them); with --ability A or --ability-band LO:HI adds the base rates\n"
      "             of people of that ability (a band: inclusive, e.g. 70:79) beside the population's\n"
      "--ability-scale S  z (default) or index (mean 100, SD 15)\n"
      "--help       this text\n"
      "\n"
      "A run that takes more than a few seconds shows its progress on standard error when that is a\n"
      "terminal.\n";
  return text;
}

bool parse_int(const std::string& text, std::int64_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// A decimal number with a point, as the command line writes one.
bool parse_real(const std::string& text, double& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty() && std::isfinite(value);
}

// A percentile strictly between 0 and 50.
bool parse_percentile(const std::string& text, double& value) {
  return parse_real(text, value) && value > 0 && value < 50;
}

// "z:-1.5": the cut-off itself.
std::optional<double> z_value(const std::string& text) {
  double z = 0;
  if (text.rfind("z:", 0) == 0 && parse_real(text.substr(2), z)) return z;
  return std::nullopt;
}

// The criterion options together: the criterion, the rules and the ability.
std::string check_criteria(Options& options) {
  if (!options.cutoff) {
    if (options.atOrBelow) return "--at-or-below needs --cutoff";
    if (options.weaknessesOnly) return "--weaknesses-only needs --cutoff";
    if (options.differenceCutoff) return "--difference-cutoff needs --cutoff";
  } else {
    const std::string& text = *options.cutoff;
    double p = 0;
    bool known = parse_percentile(text, p) || z_value(text).has_value();
    for (const auto& preset : simulation::criterionPresets) known = known || text == preset.name;
    if (!known)
      return "--cutoff must be a percentile strictly between 0 and 50, z:VALUE (below 0), exceptionally-low, "
             "below-average or low-average, not '" +
             text + "'";
    if (const auto z = z_value(text); z && !(*z < 0 && *z > -30))
      return "--cutoff z:VALUE needs a z cut-off between -30 and 0, not '" + text + "'";
    if (options.differenceCutoff) {
      const auto zd = z_value(*options.differenceCutoff);
      if (!parse_percentile(*options.differenceCutoff, p) && !(zd && *zd > 0 && *zd < 30))
        return "--difference-cutoff must be a percentile strictly between 0 and 50 or z:VALUE (above 0), not '" +
               *options.differenceCutoff + "'";
    }
    if (options.plotFile && !options.levelGiven) return "--plot draws the chart of a level; give --level with --cutoff";
    if (options.scoresFile && !options.levelGiven)
      return "--scores gives the profile at the levels; give --level with --cutoff";
  }
  if (options.ruleTexts.size() > static_cast<std::size_t>(simulation::maxRulesPerPass))
    return "at most " + std::to_string(simulation::maxRulesPerPass) + " --rule options";
  for (const std::string& text : options.ruleTexts) {
    simulation::Rule rule;
    const std::size_t first = text.find(':');
    const std::size_t second = first == std::string::npos ? std::string::npos : text.find(':', first + 1);
    std::int64_t j = 0;
    const std::string count = second == std::string::npos ? "" : text.substr(second + 1);
    const bool fine =
        first != std::string::npos && parse_int(text.substr(0, first), j) && j >= 1 && j <= simulation::maxPairs &&
        parse_percentile(text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1),
                         rule.percentile) &&
        (count.empty() || count == "low" || count == "deviations" || count == "differences");
    if (!fine)
      return "--rule needs J:P with J a whole number from 1 and P a percentile strictly between 0 and 50, "
             "optionally :deviations or :differences, not '" +
             text + "'";
    rule.atLeast = static_cast<int>(j);
    rule.count = count == "deviations"    ? simulation::RuleCount::Deviation
                 : count == "differences" ? simulation::RuleCount::Difference
                                          : simulation::RuleCount::Low;
    options.rules.push_back(rule);
  }
  const bool abilityGiven = options.ability || options.abilityBand;
  if (options.ability && options.abilityBand) return "give --ability or --ability-band, not both";
  if (abilityGiven && !options.abilityCorrelations)
    return "--ability and --ability-band need --ability-correlations: how the ability measure correlates with each "
           "test";
  if (options.abilityCorrelations && !abilityGiven)
    return "--ability-correlations needs --ability A or --ability-band LO:HI";
  if (options.abilityScaleGiven && !abilityGiven) return "--ability-scale needs --ability or --ability-band";
  return {};
}

// Fills `options`; returns an error message, empty when the arguments are fine.
std::string parse_arguments(const std::vector<std::string>& args, Options& options) {
  bool haveFile = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::optional<std::string> value;
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      value = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
    }
    auto take = [&]() -> std::optional<std::string> {
      if (value) return value;
      if (i + 1 < args.size()) return args[++i];
      return std::nullopt;
    };
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--level") {
      const auto v = take();
      std::int64_t level = 0;
      if (!v) return "--level needs a value, 0 to 9 or all";
      options.levelGiven = true;
      if (*v == "all") {
        options.allLevels = true;
      } else {
        if (!parse_int(*v, level) || level < 0 || level >= simulation::levelCount)
          return "--level must be a whole number from 0 to 9 or all, not '" + *v + "'";
        options.level = static_cast<int>(level);
        options.allLevels = false;
      }
    } else if (arg == "--notes") {
      const auto v = take();
      if (!v) return "--notes needs a text";
      options.notes.push_back(*v);
    } else if (arg == "--format") {
      const auto v = take();
      if (!v) return "--format needs a value: report, csv or json";
      if (*v == "report")
        options.format = Format::Report;
      else if (*v == "csv")
        options.format = Format::Csv;
      else if (*v == "json")
        options.format = Format::Json;
      else
        return "--format must be report, csv or json, not '" + *v + "'";
    } else if (arg == "--repair" && !value) {
      options.repair = true;
    } else if (arg == "--trials") {
      const auto v = take();
      std::int64_t trials = 0;
      if (!v) return "--trials needs a value, 1 to " + kMaxTrials;
      if (!parse_int(*v, trials) || trials < 1 || trials > simulation::maxTrialCount)
        return "--trials must be a whole number from 1 to " + kMaxTrials + ", not '" + *v + "'";
      options.trials = trials;
    } else if (arg == "--threads") {
      const auto v = take();
      std::int64_t threads = 0;
      if (!v) return "--threads needs a value, 1 to " + kMaxThreads;
      if (!parse_int(*v, threads) || threads < 1 || threads > simulation::maxThreads)
        return "--threads must be a whole number from 1 to " + kMaxThreads + ", not '" + *v + "'";
      options.threads = static_cast<int>(threads);
    } else if (arg == "--scores") {
      const auto v = take();
      if (!v || v->empty()) return "--scores needs a file, or '-' for standard input";
      options.scoresFile = *v;
    } else if (arg == "--scale") {
      const auto v = take();
      if (!v) return "--scale needs a value: z, T, index, scaled or percentile";
      options.scale = simulation::ScaleFromOption(*v);
      if (!options.scale) return "--scale must be z, T, index, scaled or percentile, not '" + *v + "'";
    } else if (arg == "--plot") {
      const auto v = take();
      if (!v || v->empty()) return "--plot needs a file name ending in .svg or .png";
      if (!simulation::ChartFileFormatOf(*v))
        return "--plot needs a file name ending in .svg or .png, not '" + *v + "'";
      options.plotFile = *v;
    } else if (arg == "--cutoff" || arg == "--difference-cutoff") {
      const auto v = take();
      if (!v || v->empty())
        return arg + " needs a percentile strictly between 0 and 50, or z:VALUE" +
               (arg == "--cutoff" ? ", or exceptionally-low, below-average or low-average" : "");
      (arg == "--cutoff" ? options.cutoff : options.differenceCutoff) = *v;
    } else if (arg == "--at-or-below" && !value) {
      options.atOrBelow = true;
    } else if (arg == "--weaknesses-only" && !value) {
      options.weaknessesOnly = true;
    } else if (arg == "--rule") {
      const auto v = take();
      if (!v) return "--rule needs J:P, such as 2:5 (two or more scores below the 5th percentile)";
      options.ruleTexts.push_back(*v);
    } else if (arg == "--ability-correlations") {
      const auto v = take();
      if (!v || v->empty()) return "--ability-correlations needs r1,r2,...,rk or @FILE";
      options.abilityCorrelations = *v;
    } else if (arg == "--ability") {
      const auto v = take();
      double a = 0;
      if (!v || !parse_real(*v, a)) return "--ability needs a number, not '" + v.value_or("") + "'";
      options.ability = a;
    } else if (arg == "--ability-band") {
      const auto v = take();
      const std::size_t colon = v ? v->find(':') : std::string::npos;
      double lo = 0, hi = 0;
      if (colon == std::string::npos || !parse_real(v->substr(0, colon), lo) || !parse_real(v->substr(colon + 1), hi) ||
          !(lo < hi))
        return "--ability-band needs LO:HI with LO below HI, such as 70:79, not '" + v.value_or("") + "'";
      options.abilityBand = std::make_pair(lo, hi);
    } else if (arg == "--ability-scale") {
      const auto v = take();
      if (v && *v == "z")
        options.abilityScale = simulation::AbilityScale::Z;
      else if (v && *v == "index")
        options.abilityScale = simulation::AbilityScale::Index;
      else
        return "--ability-scale must be z or index, not '" + v.value_or("") + "'";
      options.abilityScaleGiven = true;
    } else if (arg != "-" && arg.rfind("-", 0) == 0) {
      return "unknown option '" + args[i] + "'";
    } else if (value) {
      return "unknown option '" + args[i] + "'";
    } else if (haveFile) {
      return "only one MATRIX_FILE may be given ('" + options.matrixFile + "' and '" + arg + "')";
    } else {
      options.matrixFile = arg;
      haveFile = true;
    }
  }
  if (options.help) return {};
  if (!haveFile) return "no MATRIX_FILE given";
  if (options.scale && !options.scoresFile) return "--scale needs --scores: the scale is that of the scores";
  if (options.scoresFile == "-" && options.matrixFile == "-")
    return "standard input can hold the matrix or the scores, not both";
  if (options.plotFile && options.allLevels)
    return "--plot draws the chart of one level; give --level a number from 0 to 9 with it";
  return check_criteria(options);
}

// Shortest text that reads back as the same double: exact, locale-free.
std::string number(double value) { return numerics::format_shortest(value); }

// The whole k x k matrix as JSON rows.
std::string square(int k, const simulation::CorrelationMatrix& R) {
  std::string text = "[";
  for (int i = 1; i <= k; ++i) {
    text += i > 1 ? ", [" : "[";
    for (int j = 1; j <= k; ++j) text += (j > 1 ? ", " : "") + number(R(i, j));
    text += "]";
  }
  return text + "]";
}

// "-0.287": the smallest eigenvalue to three significant digits.
std::string eigenvalue(double value) { return numerics::format_general(value, 0, 3); }

// The repair's changes, one line per changed cell below the diagonal, each
// value as a decimal text (15 significant digits: the text it was read from).
void write_changes(std::ostream& err, int k, const simulation::CorrelationMatrix& given,
                   const simulation::MatrixRepair& repair) {
  for (int i = 2; i <= k; ++i)
    for (int j = 1; j < i; ++j)
      if (repair.R(i, j) != given(i, j))
        err << "  row " << i << ", column " << j << ": " << numerics::format_general(given(i, j), 0, 15) << " -> "
            << numerics::format_fixed(repair.R(i, j), 0, 3) << "\n";
}

// The Monte Carlo standard error of a percentage from `tally` of `trials`
// individuals: 100 sqrt(p (1 - p) / N), p = tally / N.
double standard_error(std::int64_t tally, std::int64_t trials) {
  const double p = static_cast<double>(tally) / static_cast<double>(trials);
  return 100 * std::sqrt(p * (1 - p) / static_cast<double>(trials));
}

void write_csv_rows(std::ostream& out, int k, std::int64_t trials, const simulation::LevelResult& result,
                    bool levelColumn) {
  const simulation::BaseRates& rates = result.rates;
  const simulation::Tallies& tallies = result.tallies;
  const int P = simulation::pairCount(k);
  for (int j = 1; j <= P; ++j) {
    if (levelColumn) out << result.level << ',';
    out << j << ',';
    if (j <= k) out << number(static_cast<double>(rates.lowScorePercent[j]));
    out << ',';
    if (j <= k) out << number(static_cast<double>(rates.deviationPercent[j]));
    out << ',' << number(rates.differencePercent[j]) << ',';
    if (j <= k) out << number(standard_error(tallies.low[j], trials));
    out << ',';
    if (j <= k) out << number(standard_error(tallies.deviation[j], trials));
    out << ',' << number(standard_error(tallies.difference[j], trials)) << '\n';
  }
}

// The user's criterion as a result among the levels': level -1.
constexpr int kCustomLevel = -1;

// The cut-offs of a result: its level's, or the user's criterion's.
simulation::Cutoffs cutoffs_of(const simulation::RunResult& run, const simulation::LevelResult& result) {
  return result.level == kCustomLevel ? run.criteria->criterion->cutoffs : simulation::LevelCutoffsOf(result.level);
}

// The results in the order they are written: the levels, then the user's criterion.
std::vector<simulation::LevelResult> results_of(const simulation::RunResult& run) {
  std::vector<simulation::LevelResult> results = run.levels;
  if (run.criteria && run.criteria->criterion) {
    simulation::LevelResult& custom = results.emplace_back();
    custom.level = kCustomLevel;
    custom.rates = run.criteria->custom.rates;
    custom.tallies = run.criteria->custom.tallies;
  }
  return results;
}

// The conditional rates of result n of results_of, when there are any.
const simulation::CriterionRates* conditional_of(const simulation::RunResult& run, std::size_t n) {
  if (!run.criteria || !run.criteria->ability || run.criteria->abilityFault != simulation::AbilityFault::None)
    return nullptr;
  return n < run.levels.size() ? &run.criteria->conditionalLevels[n] : &run.criteria->conditionalCustom;
}

// CSV of a run with criteria beside its levels: a "criterion" column (the
// level, or "custom"), given-ability columns when conditioned, then after a
// blank line the criteria's cut-offs and, with rules, their percentages, as
// "field,value" rows.
void write_csv_criteria(std::ostream& out, int k, std::int64_t trials, const simulation::RunResult& run) {
  const simulation::CriteriaResults& criteria = *run.criteria;
  const std::vector<simulation::LevelResult> results = results_of(run);
  const bool given = conditional_of(run, 0) != nullptr;
  out << "criterion,j,low_percent,deviation_percent,difference_percent,low_se,deviation_se,difference_se";
  if (given)
    out << ",given_low_percent,given_deviation_percent,given_difference_percent,given_low_se,given_deviation_se,"
           "given_difference_se";
  out << '\n';
  const int P = simulation::pairCount(k);
  for (std::size_t n = 0; n < results.size(); ++n) {
    const simulation::LevelResult& result = results[n];
    const simulation::CriterionRates* conditional = conditional_of(run, n);
    auto cells = [&](const simulation::BaseRates& rates, const simulation::Tallies& tallies, int j) {
      const auto i = static_cast<std::size_t>(j);
      if (j <= k) out << number(static_cast<double>(rates.lowScorePercent[i]));
      out << ',';
      if (j <= k) out << number(static_cast<double>(rates.deviationPercent[i]));
      out << ',' << number(rates.differencePercent[i]) << ',';
      if (j <= k) out << number(standard_error(tallies.low[i], trials));
      out << ',';
      if (j <= k) out << number(standard_error(tallies.deviation[i], trials));
      out << ',' << number(standard_error(tallies.difference[i], trials));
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
    const simulation::Criterion& c = *criteria.criterion;
    out << "percentile," << number(c.percentile) << "\nlow_cutoff," << number(c.cutoffs.lowCutoff)
        << "\ntwo_tailed_cutoff," << number(c.cutoffs.twoTailedCutoff) << "\nat_or_below,"
        << (c.cutoffs.atOrBelow ? "true" : "false") << "\nweaknesses_only,"
        << (c.cutoffs.weaknessesOnly ? "true" : "false") << '\n';
    if (c.cutoffs.weaknessesOnly) out << "weakness_cutoff," << number(c.cutoffs.weaknessCutoff) << '\n';
  }
  if (criteria.ability) {
    const simulation::AbilityCondition& a = *criteria.ability;
    out << "ability_scale," << (a.scale == simulation::AbilityScale::Index ? "index" : "z") << '\n';
    if (a.isBand())
      out << "ability_band," << number(simulation::AbilityOnScale(a.low, a.scale)) << ' '
          << number(simulation::AbilityOnScale(a.high, a.scale)) << '\n';
    else
      out << "ability," << number(simulation::AbilityOnScale(a.low, a.scale)) << '\n';
    out << "ability_correlations,";
    for (int i = 1; i <= k; ++i) out << (i > 1 ? " " : "") << number(a.correlations[static_cast<std::size_t>(i)]);
    out << '\n';
  }
  if (!criteria.rules.empty()) {
    out << "rules,";
    for (std::size_t r = 0; r < criteria.rules.size(); ++r)
      out << (r ? " " : "") << criteria.rules[r].atLeast << ':' << number(criteria.rules[r].percentile)
          << (criteria.rules[r].count == simulation::RuleCount::Deviation    ? ":deviations"
              : criteria.rules[r].count == simulation::RuleCount::Difference ? ":differences"
                                                                             : "");
    const double N = static_cast<double>(trials);
    out << "\nrules_percent," << number(static_cast<double>(criteria.rulesMet) / N * 100) << "\nrules_se,"
        << number(standard_error(criteria.rulesMet, trials)) << '\n';
    if (given)
      out << "given_rules_percent," << number(static_cast<double>(criteria.conditionalRulesMet) / N * 100)
          << "\ngiven_rules_se," << number(standard_error(criteria.conditionalRulesMet, trials)) << '\n';
  }
}

void write_csv(std::ostream& out, int k, std::int64_t trials, const simulation::RunResult& run, bool allLevels) {
  if (run.criteria) {
    write_csv_criteria(out, k, trials, run);
    return;
  }
  if (allLevels) out << "level,";
  out << "j,low_percent,deviation_percent,difference_percent,low_se,deviation_se,difference_se\n";
  for (const simulation::LevelResult& result : run.levels) write_csv_rows(out, k, trials, result, allLevels);
}

// The profile's fields in their order, each as a JSON value; the CSV block
// writes the same values with lists separated by blanks and a pair "i-j".
std::vector<std::pair<std::string, std::string>> profile_fields(const simulation::Profile& profile, bool json) {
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
  for (const simulation::ProfilePair& pair : profile.pairs)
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
          {"difference_percent", number(profile.differencePercent)}};
}

// The second CSV block: "field,value" rows, after a level column when the
// run has all ten levels.
void write_csv_profiles(std::ostream& out, const std::vector<simulation::Profile>& profiles, bool levelColumn) {
  out << (levelColumn ? "level," : "") << "field,value\n";
  for (const simulation::Profile& profile : profiles)
    for (const auto& [field, value] : profile_fields(profile, false))
      out << (levelColumn ? std::to_string(profile.level) + "," : "") << field << ',' << value << '\n';
}

std::string json_array(const std::vector<double>& values) {
  std::string text = "[";
  for (std::size_t n = 0; n < values.size(); ++n) text += (n ? ", " : "") + number(values[n]);
  return text + "]";
}

// Percentages and standard errors of the three analyses, as named fields.
std::vector<std::pair<std::string, std::string>> rate_fields(int k, std::int64_t trials,
                                                             const simulation::BaseRates& rates,
                                                             const simulation::Tallies& tallies) {
  const int P = simulation::pairCount(k);
  std::vector<double> low, deviation, difference, lowSe, deviationSe, differenceSe;
  for (int j = 1; j <= k; ++j) {
    const auto n = static_cast<std::size_t>(j);
    low.push_back(static_cast<double>(rates.lowScorePercent[n]));
    deviation.push_back(static_cast<double>(rates.deviationPercent[n]));
    lowSe.push_back(standard_error(tallies.low[n], trials));
    deviationSe.push_back(standard_error(tallies.deviation[n], trials));
  }
  for (int j = 1; j <= P; ++j) {
    const auto n = static_cast<std::size_t>(j);
    difference.push_back(rates.differencePercent[n]);
    differenceSe.push_back(standard_error(tallies.difference[n], trials));
  }
  return {{"low_percent", json_array(low)},
          {"deviation_percent", json_array(deviation)},
          {"difference_percent", json_array(difference)},
          {"low_se", json_array(lowSe)},
          {"deviation_se", json_array(deviationSe)},
          {"difference_se", json_array(differenceSe)}};
}

// The fields a run object gains when the run has criteria beside its levels.
std::string criteria_json(int k, std::int64_t trials, const simulation::RunResult& run,
                          const simulation::LevelResult& result, std::size_t n, const std::string& in) {
  const simulation::CriteriaResults& criteria = *run.criteria;
  const simulation::Cutoffs c = cutoffs_of(run, result);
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
      const simulation::Rule& rule = criteria.rules[r];
      text += std::string(r ? ", " : "") + "{\"at_least\": " + std::to_string(rule.atLeast) +
              ", \"percentile\": " + number(rule.percentile) + ", \"count\": \"" +
              (rule.count == simulation::RuleCount::Low         ? "low"
               : rule.count == simulation::RuleCount::Deviation ? "deviations"
                                                                : "differences") +
              "\"}";
    }
    text += "],\n" + in + "\"rules_percent\": " + number(static_cast<double>(criteria.rulesMet) / N * 100) + ",\n" +
            in + "\"rules_se\": " + number(standard_error(criteria.rulesMet, trials));
  }
  if (const simulation::CriterionRates* given = conditional_of(run, n)) {
    const simulation::AbilityCondition& a = *criteria.ability;
    std::vector<double> r;
    for (int i = 1; i <= k; ++i) r.push_back(a.correlations[static_cast<std::size_t>(i)]);
    const std::string scale = a.scale == simulation::AbilityScale::Index ? "index" : "z";
    text += ",\n" + in + "\"ability\": {\n" + in + "  \"scale\": \"" + scale + "\",\n";
    if (a.isBand())
      text += in + "  \"band\": [" + number(simulation::AbilityOnScale(a.low, a.scale)) + ", " +
              number(simulation::AbilityOnScale(a.high, a.scale)) + "],\n" + in + "  \"z_band\": [" + number(a.low) +
              ", " + number(a.high) + "],\n";
    else
      text += in + "  \"value\": " + number(simulation::AbilityOnScale(a.low, a.scale)) + ",\n" + in +
              "  \"z\": " + number(a.low) + ",\n";
    text += in + "  \"correlations\": " + json_array(r);
    for (const auto& [field, value] : rate_fields(k, trials, given->rates, given->tallies))
      text += ",\n" + in + "  \"" + field + "\": " + value;
    if (!criteria.rules.empty())
      text += ",\n" + in +
              "  \"rules_percent\": " + number(static_cast<double>(criteria.conditionalRulesMet) / N * 100) + ",\n" +
              in + "  \"rules_se\": " + number(standard_error(criteria.conditionalRulesMet, trials));
    text += "\n" + in + "}";
  }
  return text;
}

void write_json_object(std::ostream& out, int k, std::int64_t trials, const simulation::CorrelationMatrix& R,
                       bool repaired, const simulation::RunResult& run, std::size_t n,
                       const simulation::LevelResult& result, const simulation::Profile* profile,
                       const std::string& indent) {
  const simulation::Cutoffs cutoffs =
      result.level == kCustomLevel ? cutoffs_of(run, result) : simulation::LevelCutoffsOf(result.level);
  const simulation::BaseRates& rates = result.rates;
  const simulation::Tallies& tallies = result.tallies;
  const int P = simulation::pairCount(k);
  auto array = [&](auto get, int count) {
    std::string text = "[";
    for (int j = 1; j <= count; ++j) text += (j > 1 ? ", " : "") + number(static_cast<double>(get(j)));
    return text + "]";
  };
  auto se = [&](const auto& tally) { return [&](int j) { return standard_error(tally[j], trials); }; };
  const std::string in = indent + "  ";
  out << indent << "{\n"
      << in << "\"k\": " << k << ",\n"
      << in << "\"level\": " << (result.level == kCustomLevel ? "null" : std::to_string(result.level)) << ",\n"
      << in << "\"low_cutoff\": " << number(cutoffs.lowCutoff) << ",\n"
      << in << "\"two_tailed_cutoff\": " << number(cutoffs.twoTailedCutoff) << ",\n"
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
  if (profile) {
    out << ",\n" << in << "\"profile\": {\n";
    const auto fields = profile_fields(*profile, true);
    for (std::size_t f = 0; f < fields.size(); ++f)
      out << in << "  \"" << fields[f].first << "\": " << fields[f].second << (f + 1 < fields.size() ? ",\n" : "\n");
    out << in << "}";
  }
  out << "\n" << indent << "}";
}

void write_json(std::ostream& out, int k, std::int64_t trials, const simulation::CorrelationMatrix& R, bool repaired,
                const simulation::RunResult& run, bool allLevels, const std::vector<simulation::Profile>& profiles) {
  auto profile = [&](std::size_t n) { return n < profiles.size() ? &profiles[n] : nullptr; };
  const std::vector<simulation::LevelResult> results = results_of(run);
  if (!allLevels && results.size() == 1) {
    write_json_object(out, k, trials, R, repaired, run, 0, results.front(), profile(0), "");
    out << "\n";
    return;
  }
  out << "[\n";
  for (std::size_t n = 0; n < results.size(); ++n) {
    write_json_object(out, k, trials, R, repaired, run, n, results[n], profile(n), "  ");
    out << (n + 1 < results.size() ? ",\n" : "\n");
  }
  out << "]\n";
}

// "1 h 5 min", "3 min 20 s", "12 s".
std::string duration(double seconds) {
  const auto s = static_cast<std::int64_t>(std::ceil(seconds));
  if (s >= 3600) return std::to_string(s / 3600) + " h " + std::to_string(s % 3600 / 60) + " min";
  if (s >= 60) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
  return std::to_string(s) + " s";
}

// The progress line on standard error: shown once a run has taken longer
// than `after`, redrawn in place a few times a second, wiped at the end.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, double after) : err_(err), after_(after), start_(Clock::now()) {}

  void update(std::int64_t done, std::int64_t total) {
    const Clock::time_point now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    if (elapsed < after_ || done <= 0 || done >= total) return;
    if (shown_ && now - lastShown_ < std::chrono::milliseconds(250)) return;
    const double fraction = static_cast<double>(done) / static_cast<double>(total);
    const std::string text = std::string(kProgram) + ": " + std::to_string(static_cast<int>(fraction * 100)) +
                             "% done, about " + duration(elapsed * (1 - fraction) / fraction) + " left";
    err_ << '\r' << text << std::string(width_ > text.size() ? width_ - text.size() : 0, ' ') << std::flush;
    width_ = std::max(width_, text.size());
    shown_ = true;
    lastShown_ = now;
  }

  void finish() {
    if (shown_) err_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
  }

 private:
  using Clock = std::chrono::steady_clock;
  std::ostream& err_;
  double after_;
  Clock::time_point start_;
  Clock::time_point lastShown_;
  bool shown_ = false;
  std::size_t width_ = 0;
};

// Hands `path` ('-': `in`) as a stream to `read`, which returns whether it
// accepted the text. A file that cannot be opened, or a folder, is refused
// with its message in `refusal`; a stream that failed while it was read
// leaves its reason in `readFailure`.
template <class Read>
bool read_input(const std::string& path, const std::string& name, std::istream& in, const char* expected, Read read,
                std::string& refusal, std::string& readFailure) {
  if (path == "-") {
    const bool accepted = read(in);
    if (const auto* source = dynamic_cast<const FileInput*>(in.rdbuf()); source && source->error() != 0)
      readFailure = source->readFailure();
    return accepted;
  }
  FileInput file(path);
  if (!file.isOpen()) {
    refusal = name + ": cannot open the file: " + file.errorText();
    return false;
  }
  if (file.isFolder()) {
    refusal = name + ": is a folder; expected " + expected;
    return false;
  }
  std::istream stream(&file);
  const bool accepted = read(stream);
  if (file.error() != 0) readFailure = file.readFailure();
  return accepted;
}

// Reads the scores of a battery of k tests from `path` ('-': `in`). On a
// fault writes its message to `err` and returns false.
bool read_scores(const std::string& path, std::istream& in, int k, simulation::ScoresText& scores, std::ostream& err) {
  simulation::ScoresTextError error;
  const std::string name = path == "-" ? "standard input" : path;
  std::string refusal, readFailure;
  const auto read = [&](std::istream& stream) { return simulation::ReadScoresText(stream, k, scores, error); };
  if (read_input(path, name, in, "a file of scores", read, refusal, readFailure)) return true;
  if (!refusal.empty())
    err << kProgram << ": " << refusal << "\n";
  else if (!readFailure.empty())
    err << kProgram << ": " << name << readFailure << "\n";
  else
    err << kProgram << ": " << name << (error.line > 0 ? ":" + std::to_string(error.line) : "") << ": " << error.message
        << "\n";
  return false;
}

// Writes `content` to `path` completely or not at all: into a new file
// beside it, then renamed over it. Returns an error text, empty on success.
std::string write_whole_file(const std::string& path, const std::string& content) {
  const std::size_t slash = path.find_last_of('/');
  std::string temporary =
      (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".tessaline-XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return "cannot create the file: " + std::string(std::strerror(errno));
  std::size_t written = 0;
  int failure = 0;
  while (written < content.size()) {
    const ssize_t count = ::write(fd, content.data() + written, content.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      failure = count < 0 ? errno : ENOSPC;
      break;
    }
    written += static_cast<std::size_t>(count);
  }
  // mkstemp makes the file readable by its owner only; a chart is a file
  // like any other the user makes.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (failure == 0) ::fchmod(fd, 0666 & ~mask);
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) failure = errno;
  if (failure == 0) return {};
  ::unlink(temporary.c_str());
  return "cannot write the file: " + std::string(std::strerror(failure));
}

// Reads the battery's matrix named by `path` ('-': `in`). On a fault writes
// its message to `err` and returns false.
bool read_matrix(const std::string& path, const std::string& name, std::istream& in, simulation::MatrixText& matrix,
                 std::ostream& err) {
  // The matrix text is read as a stream and never held whole.
  simulation::MatrixTextError error;
  std::string refusal, readFailure;
  const auto read = [&](std::istream& stream) { return simulation::ReadMatrixText(stream, matrix, error); };
  if (read_input(path, name, in, "a matrix file", read, refusal, readFailure)) return true;
  if (!refusal.empty())
    err << kProgram << ": " << refusal << "\n";
  else if (error.fault == simulation::MatrixTextFault::Unreadable)
    err << kProgram << ": " << name << (readFailure.empty() ? ": cannot be read" : readFailure) << "\n";
  else
    err << kProgram << ": " << simulation::DescribeMatrixTextError(error, name) << "\n";
  return false;
}

// Reads and checks the person's scores before the simulation, so a mistake is
// told at once. On a fault writes its message to `err` and returns false.
bool read_profile_input(const Options& options, std::istream& in, const simulation::MatrixText& matrix,
                        simulation::ProfileInput& input, std::ostream& err) {
  simulation::ScoresText scores;
  if (!read_scores(*options.scoresFile, in, matrix.k, scores, err)) return false;
  input = simulation::ProfileInput{options.scale.value_or(simulation::ScoreScale::Z), scores.scores, scores.names};
  const simulation::RunRecord battery{matrix.k, matrix.R, options.level, options.trials, matrix.names, {}};
  for (int i = 1; i <= matrix.k; ++i) {
    const std::string& text = scores.scores[static_cast<std::size_t>(i - 1)];
    const simulation::ScoreFault fault = simulation::ScoreToZ(text, input.scale).fault;
    if (fault == simulation::ScoreFault::None) continue;
    err << kProgram << ": " << (*options.scoresFile == "-" ? "standard input" : *options.scoresFile) << ":"
        << scores.lines[static_cast<std::size_t>(i - 1)] << ": score of test " << i << " ("
        << simulation::TestName(battery, input, i) << "): " << simulation::DescribeScoreFault(fault, text, input.scale)
        << "\n";
    return false;
  }
  return true;
}

// Runs `request`; a matrix that is not positive definite is reported and,
// with --repair, replaced by the nearest valid one, whose changes go to
// `err`. Returns 0, or the exit status of the failure.
int run_with_repair(simulation::RunRequest& request, const Options& options, const std::string& name,
                    const Terminal& terminal, std::ostream& err, simulation::RunResult& run, bool& repaired) {
  ProgressLine progress(err, terminal.progressAfterSeconds);
  if (terminal.errIsTerminal)
    request.progress = [&progress](std::int64_t done, std::int64_t total) { progress.update(done, total); };
  run = simulation::RunBaseRates(request);
  progress.finish();
  repaired = false;
  if (run.status == simulation::RunStatus::Completed) return 0;

  const simulation::MatrixRepair repair = run.repair;
  err << kProgram << ": " << name
      << ": the correlation matrix is not positive definite: " << simulation::FailureText(run)
      << " (smallest eigenvalue " << eigenvalue(repair.smallest_eigenvalue) << ")";
  if (!options.repair || !repair.found) {
    err << (repair.found ? "; --repair uses the nearest valid correlation matrix" : "") << "\n";
    return kNotPositiveDefinite;
  }
  err << "\n"
      << kProgram << ": " << name
      << ": using the nearest valid correlation matrix instead, rounded to three decimals (smallest eigenvalue "
      << eigenvalue(repair.repaired_smallest_eigenvalue) << "; largest change "
      << numerics::format_fixed(repair.largest_change, 0, 3) << ", at row " << repair.change_row << ", column "
      << repair.change_column << "); its changes:\n";
  write_changes(err, request.k, request.R, repair);
  request.R = repair.R;
  run = simulation::RunBaseRates(request);
  progress.finish();
  repaired = true;
  if (run.status == simulation::RunStatus::Completed) return 0;
  err << kProgram << ": " << name
      << ": the repaired matrix is not positive definite either: " << simulation::FailureText(run) << "\n";
  return kNotPositiveDefinite;
}

// The ability correlations r1,...,rk from the option's text or, after '@',
// from a file (numbers separated by commas, blanks or line ends).
bool read_ability_correlations(const std::string& option, int k, std::istream& in, simulation::AbilityCondition& into,
                               std::ostream& err) {
  std::string text = option;
  std::string source = "--ability-correlations";
  if (!option.empty() && option.front() == '@') {
    const std::string path = option.substr(1);
    source = path == "-" ? "standard input" : path;
    std::string refusal, readFailure;
    const auto read = [&](std::istream& stream) {
      text.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
      return true;
    };
    if (!read_input(path, source, in, "a file of correlations", read, refusal, readFailure) || !readFailure.empty()) {
      err << kProgram << ": " << (refusal.empty() ? source + readFailure : refusal) << "\n";
      return false;
    }
  }
  std::vector<std::string> fields;
  std::string field;
  for (const char c : text + ",") {
    if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ';') {
      if (!field.empty()) fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  if (static_cast<int>(fields.size()) != k) {
    err << kProgram << ": " << source << ": expected " << k << " ability correlations, one per test, not "
        << fields.size() << "\n";
    return false;
  }
  for (int i = 1; i <= k; ++i) {
    double r = 0;
    const std::string& f = fields[static_cast<std::size_t>(i - 1)];
    if (!parse_real(f, r) || !(r > -1 && r < 1)) {
      err << kProgram << ": " << source << ": the ability correlation of test " << i
          << " must be a number strictly between -1 and 1, not " << simulation::text::QuoteText(f) << "\n";
      return false;
    }
    into.correlations[static_cast<std::size_t>(i)] = r;
  }
  return true;
}

// Adds the criterion, the rules and the ability of the options to `request`.
// Returns 0, or the exit status of a fault after writing its message.
int add_criteria(const Options& options, const std::string& name, std::istream& in, simulation::RunRequest& request,
                 std::ostream& err) {
  if (options.cutoff) {
    const std::string& text = *options.cutoff;
    double p = 0;
    for (const auto& preset : simulation::criterionPresets)
      if (text == preset.name) p = preset.percentile;
    const bool percentile = p > 0 || parse_percentile(text, p);
    std::optional<double> dp;
    std::optional<double> dz;
    if (options.differenceCutoff) {
      double value = 0;
      if (parse_percentile(*options.differenceCutoff, value))
        dp = value;
      else
        dz = z_value(*options.differenceCutoff);
    }
    simulation::Criterion criterion;
    if (percentile && !dz) {
      criterion = simulation::CriterionForPercentile(p, dp, options.atOrBelow, options.weaknessesOnly);
    } else {
      const double low = percentile ? numerics::normal_quantile(p / 100) : *z_value(text);
      const std::optional<double> t = dz ? dz : (dp ? std::optional(-numerics::normal_quantile(*dp / 200)) : dz);
      criterion = simulation::CriterionForZ(low, t, options.atOrBelow, options.weaknessesOnly);
      if (percentile) criterion.percentile = p;
      if (dp) criterion.differencePercentile = *dp;
    }
    request.criterion = criterion;
    request.includeLevels = options.levelGiven;
  }
  request.rules = options.rules;
  if (options.abilityCorrelations) {
    simulation::AbilityCondition condition;
    if (!read_ability_correlations(*options.abilityCorrelations, request.k, in, condition, err)) return kUsageError;
    condition.scale = options.abilityScale;
    const auto [lo, hi] = options.abilityBand.value_or(std::make_pair(*options.ability, *options.ability));
    condition.low = simulation::AbilityZ(lo, options.abilityScale);
    condition.high = simulation::AbilityZ(hi, options.abilityScale);
    // A matrix the engine refuses is reported (and perhaps repaired) by the
    // run first; the run checks the ability again against what it runs.
    int test = 0;
    const simulation::AbilityFault fault =
        simulation::EngineAccepts(request.k, request.R)
            ? simulation::CheckAbilityCondition(request.k, request.R, condition, test)
            : simulation::AbilityFault::None;
    if (fault != simulation::AbilityFault::None) {
      err << kProgram << ": " << name << ": " << simulation::DescribeAbilityFault(fault, test) << "\n";
      return kUsageError;
    }
    request.ability = condition;
  }
  return 0;
}

// The results in the chosen format.
std::string format_results(const Options& options, const simulation::RunRequest& request, bool repaired,
                           const simulation::RunResult& run, const std::vector<simulation::Profile>& profiles) {
  std::ostringstream result;
  switch (options.format) {
    case Format::Report: {
      simulation::ReportLayout layout;
      layout.notes = options.notes;
      const auto reports = simulation::RunReports(request, run, layout);
      // Ten levels: the ten reports one after another, every one after the
      // first opening with the rule line, as ten runs fill the results window;
      // each followed by the profile at its level, as "Profile..." adds it.
      for (std::size_t n = 0; n < run.levels.size(); ++n) {
        for (const std::string& line : reports[n]) result << line << '\n';
        if (n < profiles.size())
          for (const std::string& line : simulation::ProfileReportLines(profiles[n], run.levels[n].record))
            result << line << '\n';
      }
      for (const std::string& line : simulation::CriteriaReportLines(request, run)) result << line << '\n';
      break;
    }
    case Format::Csv:
      write_csv(result, request.k, options.trials, run, options.allLevels);
      if (!profiles.empty()) {
        result << '\n';
        write_csv_profiles(result, profiles, options.allLevels);
      }
      break;
    case Format::Json:
      write_json(result, request.k, options.trials, request.R, repaired, run, options.allLevels, profiles);
      break;
  }
  return result.str();
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
           const Terminal& terminal, const PngWriter& writePng) {
  Options options;
  if (const std::string problem = parse_arguments(args, options); !problem.empty()) {
    err << kProgram << ": " << problem << "\n"
        << "Try 'tessaline-cli --help'.\n";
    return kUsageError;
  }
  if (options.help) {
    out << usage();
    out.flush();
    if (!out) {
      err << kProgram << ": could not write the help text\n";
      return kWriteError;
    }
    return 0;
  }
  if (options.plotFile && simulation::ChartFileFormatOf(*options.plotFile) == simulation::ChartFileFormat::Png &&
      !writePng) {
    err << kProgram << ": this tessaline-cli was built without Qt and writes SVG charts only; use a name ending in "
        << ".svg\n";
    return kUsageError;
  }

  const std::string name = options.matrixFile == "-" ? "standard input" : options.matrixFile;
  simulation::MatrixText matrix;
  if (!read_matrix(options.matrixFile, name, in, matrix, err)) return kUsageError;
  std::optional<simulation::ProfileInput> profileInput;
  if (options.scoresFile && !read_profile_input(options, in, matrix, profileInput.emplace(), err)) return kUsageError;

  simulation::RunRequest request;
  request.k = matrix.k;
  request.R = matrix.R;
  request.level = options.level;
  request.allLevels = options.allLevels;
  request.trialCount = options.trials;
  request.threads = options.threads;
  request.names = matrix.names;
  if (const int status = add_criteria(options, name, in, request, err); status != 0) return status;
  simulation::RunResult run;
  bool repaired = false;
  if (const int status = run_with_repair(request, options, name, terminal, err, run, repaired); status != 0)
    return status;
  if (run.criteria && run.criteria->abilityFault != simulation::AbilityFault::None) {
    err << kProgram << ": "
        << simulation::DescribeAbilityFault(run.criteria->abilityFault, run.criteria->abilityFaultTest) << "\n";
    return kUsageError;
  }

  // The profile at every level run, from that level's record.
  std::vector<simulation::Profile> profiles;
  if (profileInput)
    for (const simulation::LevelResult& level : run.levels) {
      simulation::ProfileError profileError;
      // Every score was checked above.
      if (!simulation::EvaluateProfile(level.record, *profileInput, profiles.emplace_back(), profileError))
        return kUsageError;
    }

  if (options.plotFile) {
    const std::string svg = simulation::ChartSvg(
        simulation::DescribeBaseRateChart(run.record, profiles.empty() ? nullptr : &profiles.front()));
    const std::string problem = simulation::ChartFileFormatOf(*options.plotFile) == simulation::ChartFileFormat::Svg
                                    ? write_whole_file(*options.plotFile, svg)
                                    : writePng(svg, *options.plotFile);
    if (!problem.empty()) {
      err << kProgram << ": " << *options.plotFile << ": " << problem << "\n";
      return kWriteError;
    }
  }

  out << format_results(options, request, repaired, run, profiles);
  out.flush();
  if (!out) {
    err << kProgram << ": could not write the results\n";
    return kWriteError;
  }
  return 0;
}

}  // namespace cli
