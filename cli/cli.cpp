#include "cli/cli.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <istream>
#include <optional>
#include <sstream>

#include "cli/file_input.h"
#include "engine/fast_engine.h"
#include "engine/run.h"
#include "files/whole_file.h"
#include "formats/matrix_file.h"
#include "formats/matrix_text.h"
#include "formats/scores_text.h"
#include "formats/test_subset.h"
#include "model/ability.h"
#include "model/criteria.h"
#include "model/profile.h"
#include "numerics/format.h"
#include "numerics/normal_quantile.h"
#include "outputs/chart.h"
#include "outputs/criteria_report.h"
#include "outputs/profile_report.h"
#include "outputs/report.h"
#include "outputs/tables.h"
#include "text/text.h"

namespace cli {
namespace {

constexpr const char* kProgram = "tessaline-cli";
constexpr int kWriteError = 1;
constexpr int kUsageError = 2;
constexpr int kNotPositiveDefinite = 3;

enum class Format { Report, Csv, Long, Json };

// The largest change to one correlation that --repair makes without
// --repair-limit: a repair beyond it gives base rates of a different battery.
constexpr double kDefaultRepairLimit = 0.10;
constexpr double kMaxRepairLimit = 2;

struct Options {
  int level = simulation::defaultLevel;
  bool allLevels = false;
  std::vector<std::string> notes;
  Format format = Format::Report;
  std::int64_t trials = simulation::defaultTrialCount;
  int threads = 0;  // every core
  std::string matrixFile;
  bool repair = false;
  double repairLimit = kDefaultRepairLimit;
  bool repairLimitGiven = false;
  std::optional<std::string> scoresFile;
  std::optional<simulation::ScoreScale> scale;
  std::optional<std::string> plotFile;
  std::optional<std::string> profileCsvFile;
  std::optional<std::string> tests;  // the tests chosen from the matrix, by name or number
  std::string sheet;                 // the spreadsheet's sheet to read; empty: the first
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
  bool version = false;
};

const std::string kMaxTrials = std::to_string(simulation::maxTrialCount);
const std::string kMaxThreads = std::to_string(simulation::maxThreads);

std::string usage() {
  std::string text =
      "Usage: tessaline-cli [--level N|all] [--notes TEXT]... [--format report|csv|long|json] [--trials N]\n"
      "                     [--threads N] [--repair [--repair-limit X]]\n"
      "                     [--scores FILE [--scale z|T|index|scaled|percentile] [--profile-csv FILE]]\n"
      "                     [--plot FILE] [--tests NAME,NAME...|N,N...] [--sheet NAME]\n"
      "                     [--cutoff P [--at-or-below]\n"
      "                     [--difference-cutoff P] [--weaknesses-only]] [--rule J:P]...\n"
      "                     [--ability-correlations R1,...,Rk|@FILE (--ability A|--ability-band LO:HI)\n"
      "                     [--ability-scale z|index]] [--] MATRIX_FILE\n"
      "       tessaline-cli --help | --version\n"
      "\n"
      "Estimates, by a seeded Monte Carlo simulation, the percentage of the population with j or more\n"
      "abnormally low scores, abnormally large deviations from the individual's own mean, and abnormally\n"
      "large pairwise differences, on a battery of k correlated tests (2 to 20).\n"
      "\n"
      "MATRIX_FILE  the correlation matrix as text, '-' for standard input: its lower triangle (with\n"
      "             or without the diagonal of ones), its upper triangle or the full square, row by\n"
      "             row; numbers separated by blanks, commas, tabs or semicolons (with tabs or\n"
      "             semicolons a decimal comma may be used); an optional title line, an optional line\n"
      "             of the tests' names, and rows that may start with their test's name. Or a\n"
      "             spreadsheet (.xlsx, .ods): its first sheet, or the one --sheet names, laid out\n"
      "             as the text would be; a formula gives the value saved with it.\n"
      "--level N    the criterion of abnormality, 0 to 9 (default 5), or 'all' for the ten levels\n"
      "             from one simulation:\n";
  for (int level = 0; level < simulation::levelCount; ++level)
    text += "               " + std::to_string(level) + "  " +
            std::string(simulation::abnormality_level(level).caption) + "\n";
  text +=
      "--notes TEXT a line of notes for the report (repeat for more lines)\n"
      "--format F   report (default): the report text, with its appendix (version, trials, seeds,\n"
      "             criterion, each percentage's 95% interval); csv: one table, a row per j, with the\n"
      "             standard error of every percentage; long: one tidy table, a row per criterion,\n"
      "             measure and j, with counts, standard errors and 95% intervals; json: one document\n"
      "             {format_version, program_version, tests, runs} of inputs, results and errors\n"
      "--trials N   simulated individuals, 1 to " +
      kMaxTrials +
      " (default 1000000)\n"
      "--threads N  threads to simulate on, 1 to " +
      kMaxThreads +
      " (default: every core); the results do not depend on it\n"
      "--repair     when the matrix is not positive definite, use the nearest valid correlation matrix\n"
      "             (rounded to three decimals; its changes go to standard error, a warning names\n"
      "             each change above 0.05), unless it changes a value by more than the repair\n"
      "             limit (exit status 3)\n"
      "--repair-limit X  the largest change --repair may make to one correlation, above 0 and at\n"
      "             most 2 (default 0.1)\n"
      "--scores F   one person's k scores in file F, '-' for standard input (unless the matrix\n"
      "             is read from it): one test per line, its score alone or after its name\n"
      "             (Vocabulary<TAB>38, Digit Span;31, Coding,62, Symbol Search 45), or the k\n"
      "             scores on one line (38 31 62 45); fields separated as in MATRIX_FILE. Adds\n"
      "             the profile: which scores are abnormally low, which deviations and pairwise\n"
      "             differences are abnormally large, and how common each count is (a report\n"
      "             section, a JSON 'profile' object, the table of --profile-csv; with --level all,\n"
      "             at every level)\n"
      "--profile-csv F  with --scores: writes the profile as a CSV table to file F, one row per test\n"
      "             and one per pair, with their values and verdicts\n"
      "--scale S    the scale of the scores: z (default), T (mean 50, SD 10), index (100, 15),\n"
      "             scaled (10, 3), percentile (ranks strictly between 0 and 100)\n"
      "--tests LIST the battery's tests, chosen from the matrix's by name or number and separated by\n"
      "             commas (Vocabulary,Similarities or 1,3,5; a name that holds a comma in double\n"
      "             quotes): 2 to 20 of the up to 60 tests of the file, in the order given\n"
      "--sheet NAME the sheet of a spreadsheet MATRIX_FILE to read (default: its first sheet)\n"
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
      "--version    the program's version\n"
      "--           ends the options: what follows is the matrix file, even if it starts with '-'\n"
      "\n"
      "A run that takes more than a few seconds shows its progress on standard error when that is a\n"
      "terminal.\n"
      "\n"
      "TESSALINE_TARGETS, when set, limits the instruction sets the simulation may use to those named,\n"
      "separated by commas: scalar, ssse3, sse4, avx2, avx3, avx3_dl (as the processor runs them). The\n"
      "results are the same bits on every one.\n";
  return text;
}

bool parse_int(const std::string& text, std::int64_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// An option's value, quoted back as the program quotes every text from outside.
// An object, not a function: a call with a std::string never reaches
// std::quoted (which <filesystem> brings) by argument-dependent lookup.
const auto quoted = [](const std::string& text) { return simulation::text::QuoteText(text); };

// A whole number from `low` to `high` for the option `name`, or the refusal.
std::string set_whole_number(const std::string& v, const char* name, std::int64_t low, std::int64_t high,
                             const std::string& range, std::int64_t& value) {
  std::int64_t n = 0;
  if (!parse_int(v, n) || n < low || n > high)
    return std::string(name) + " must be a whole number from " + range + ", not " + quoted(v);
  value = n;
  return {};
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
             "below-average or low-average, not " +
             quoted(text);
    if (const auto z = z_value(text); z && !(*z < 0 && *z > -30))
      return "--cutoff z:VALUE needs a z cut-off between -30 and 0, not " + quoted(text);
    if (options.differenceCutoff) {
      const auto zd = z_value(*options.differenceCutoff);
      if (!parse_percentile(*options.differenceCutoff, p) && !(zd && *zd > 0 && *zd < 30))
        return "--difference-cutoff must be a percentile strictly between 0 and 50 or z:VALUE (above 0), not " +
               quoted(*options.differenceCutoff);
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
             "optionally :deviations or :differences, not " +
             quoted(text);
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

// How an option takes a value.
enum class Takes {
  Nothing,       // a flag; "--flag=value" is an unknown option
  AnyOrNothing,  // a flag that ignores a value given with '='
  Value,         // the value after '=' or the next argument, whatever it looks like
};

// One row of the table of options: its name, how it takes a value, the
// refusal when the value is missing (or empty, where `emptyIsMissing`), and
// what it does with the value, returning the refusal of a bad one.
struct OptionRow {
  std::string_view name;
  Takes takes;
  std::string missing;
  bool emptyIsMissing;
  std::string (*apply)(const std::string& value, Options& options);
};

const std::vector<OptionRow>& option_table() {
  static const std::vector<OptionRow> table = {
      {"--help",
       Takes::AnyOrNothing,
       {},
       false,
       [](const std::string&, Options& o) {
         o.help = true;
         return std::string();
       }},
      {"--version",
       Takes::Nothing,
       {},
       false,
       [](const std::string&, Options& o) {
         o.version = true;
         return std::string();
       }},
      {"-h",
       Takes::Nothing,
       {},
       false,
       [](const std::string&, Options& o) {
         o.help = true;
         return std::string();
       }},
      {"--level", Takes::Value, "--level needs a value, 0 to 9 or all", false,
       [](const std::string& v, Options& o) {
         o.levelGiven = true;
         if (v == "all") {
           o.allLevels = true;
           return std::string();
         }
         std::int64_t level = 0;
         if (!parse_int(v, level) || level < 0 || level >= simulation::levelCount)
           return "--level must be a whole number from 0 to 9 or all, not " + quoted(v);
         o.level = static_cast<int>(level);
         o.allLevels = false;
         return std::string();
       }},
      {"--notes", Takes::Value, "--notes needs a text", false,
       [](const std::string& v, Options& o) {
         o.notes.push_back(v);
         return std::string();
       }},
      {"--format", Takes::Value, "--format needs a value: report, csv, long or json", false,
       [](const std::string& v, Options& o) {
         static const std::pair<std::string_view, Format> formats[] = {
             {"report", Format::Report}, {"csv", Format::Csv}, {"long", Format::Long}, {"json", Format::Json}};
         for (const auto& [name, format] : formats)
           if (v == name) {
             o.format = format;
             return std::string();
           }
         return "--format must be report, csv, long or json, not " + quoted(v);
       }},
      {"--profile-csv", Takes::Value, "--profile-csv needs a file name", true,
       [](const std::string& v, Options& o) {
         o.profileCsvFile = v;
         return std::string();
       }},
      {"--repair",
       Takes::Nothing,
       {},
       false,
       [](const std::string&, Options& o) {
         o.repair = true;
         return std::string();
       }},
      {"--repair-limit", Takes::Value, "--repair-limit needs a value, above 0 and at most 2", false,
       [](const std::string& v, Options& o) {
         double limit = 0;
         const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), limit, std::chars_format::fixed);
         if (v.empty() || ec != std::errc() || end != v.data() + v.size() || !(limit > 0 && limit <= kMaxRepairLimit))
           return "--repair-limit must be a number above 0 and at most 2, not " + quoted(v);
         o.repairLimit = limit;
         o.repairLimitGiven = true;
         return std::string();
       }},
      {"--trials", Takes::Value, "--trials needs a value, 1 to " + kMaxTrials, false,
       [](const std::string& v, Options& o) {
         return set_whole_number(v, "--trials", 1, simulation::maxTrialCount, "1 to " + kMaxTrials, o.trials);
       }},
      {"--threads", Takes::Value, "--threads needs a value, 1 to " + kMaxThreads, false,
       [](const std::string& v, Options& o) {
         std::int64_t threads = o.threads;
         std::string problem =
             set_whole_number(v, "--threads", 1, simulation::maxThreads, "1 to " + kMaxThreads, threads);
         o.threads = static_cast<int>(threads);
         return problem;
       }},
      {"--scores", Takes::Value, "--scores needs a file, or '-' for standard input", true,
       [](const std::string& v, Options& o) {
         o.scoresFile = v;
         return std::string();
       }},
      {"--scale", Takes::Value, "--scale needs a value: z, T, index, scaled or percentile", false,
       [](const std::string& v, Options& o) {
         o.scale = simulation::ScaleFromOption(v);
         return o.scale ? std::string() : "--scale must be z, T, index, scaled or percentile, not " + quoted(v);
       }},
      {"--plot", Takes::Value, "--plot needs a file name ending in .svg or .png", true,
       [](const std::string& v, Options& o) {
         if (!simulation::ChartFileFormatOf(v))
           return "--plot needs a file name ending in .svg or .png, not " + quoted(v);
         o.plotFile = v;
         return std::string();
       }},
      {"--cutoff", Takes::Value,
       "--cutoff needs a percentile strictly between 0 and 50, or z:VALUE, or exceptionally-low, below-average or "
       "low-average",
       true,
       [](const std::string& v, Options& o) {
         o.cutoff = v;
         return std::string();
       }},
      {"--difference-cutoff", Takes::Value,
       "--difference-cutoff needs a percentile strictly between 0 and 50, or z:VALUE", true,
       [](const std::string& v, Options& o) {
         o.differenceCutoff = v;
         return std::string();
       }},
      {"--at-or-below",
       Takes::Nothing,
       {},
       false,
       [](const std::string&, Options& o) {
         o.atOrBelow = true;
         return std::string();
       }},
      {"--weaknesses-only",
       Takes::Nothing,
       {},
       false,
       [](const std::string&, Options& o) {
         o.weaknessesOnly = true;
         return std::string();
       }},
      {"--rule", Takes::Value, "--rule needs J:P, such as 2:5 (two or more scores below the 5th percentile)", false,
       [](const std::string& v, Options& o) {
         o.ruleTexts.push_back(v);
         return std::string();
       }},
      {"--ability-correlations", Takes::Value, "--ability-correlations needs r1,r2,...,rk or @FILE", true,
       [](const std::string& v, Options& o) {
         o.abilityCorrelations = v;
         return std::string();
       }},
      {"--ability", Takes::Value, "--ability needs a number", true,
       [](const std::string& v, Options& o) {
         double a = 0;
         if (!parse_real(v, a)) return "--ability needs a number, not " + quoted(v);
         o.ability = a;
         return std::string();
       }},
      {"--ability-band", Takes::Value, "--ability-band needs LO:HI, such as 70:79", true,
       [](const std::string& v, Options& o) {
         const std::size_t colon = v.find(':');
         double lo = 0, hi = 0;
         if (colon == std::string::npos || !parse_real(v.substr(0, colon), lo) ||
             !parse_real(v.substr(colon + 1), hi) || !(lo < hi))
           return "--ability-band needs LO:HI with LO below HI, such as 70:79, not " + quoted(v);
         o.abilityBand = std::make_pair(lo, hi);
         return std::string();
       }},
      {"--ability-scale", Takes::Value, "--ability-scale needs a value: z or index", false,
       [](const std::string& v, Options& o) {
         if (v == "z")
           o.abilityScale = simulation::AbilityScale::Z;
         else if (v == "index")
           o.abilityScale = simulation::AbilityScale::Index;
         else
           return "--ability-scale must be z or index, not " + quoted(v);
         o.abilityScaleGiven = true;
         return std::string();
       }},
      {"--tests", Takes::Value, "--tests needs a list of the tests' names or numbers, separated by commas", true,
       [](const std::string& v, Options& o) {
         o.tests = v;
         return std::string();
       }},
      {"--sheet", Takes::Value, "--sheet needs the name of a sheet of the spreadsheet", true,
       [](const std::string& v, Options& o) {
         o.sheet = v;
         return std::string();
       }},
  };
  return table;
}

// Fills `options`; returns an error message, empty when the arguments are
// fine. An argument "--name=value" gives the value with the name; the first
// fault met is the one told.
std::string parse_arguments(const std::vector<std::string>& args, Options& options) {
  bool haveFile = false;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (arg == "--" && !optionsEnded) {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded) {
      if (haveFile)
        return "only one MATRIX_FILE may be given (" + quoted(options.matrixFile) + " and " + quoted(arg) + ")";
      options.matrixFile = arg;
      haveFile = true;
      continue;
    }
    std::optional<std::string> value;
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      value = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
    }
    const auto& table = option_table();
    const auto row = std::find_if(table.begin(), table.end(), [&](const OptionRow& r) { return r.name == arg; });
    if (row != table.end()) {
      if (row->takes == Takes::Nothing && value) return "unknown option " + quoted(args[i]);
      if (row->takes == Takes::Value) {
        if (!value && i + 1 < args.size()) value = args[++i];
        if (!value || (row->emptyIsMissing && value->empty())) return row->missing;
      }
      if (std::string problem = row->apply(value.value_or(std::string()), options); !problem.empty()) return problem;
    } else if (arg != "-" && arg.rfind("-", 0) == 0) {
      return "unknown option " + quoted(args[i]);
    } else if (haveFile) {
      return "only one MATRIX_FILE may be given (" + quoted(options.matrixFile) + " and " + quoted(arg) + ")";
    } else {
      options.matrixFile = arg;
      haveFile = true;
    }
  }
  if (options.help || options.version) return {};
  if (!haveFile) return "no MATRIX_FILE given";
  if (options.scale && !options.scoresFile) return "--scale needs --scores: the scale is that of the scores";
  if (options.profileCsvFile && !options.scoresFile)
    return "--profile-csv needs --scores: the table is that of the person's profile";
  if (options.repairLimitGiven && !options.repair)
    return "--repair-limit needs --repair: the limit is that of the repair";
  if (options.scoresFile == "-" && options.matrixFile == "-")
    return "standard input can hold the matrix or the scores, not both";
  if (options.plotFile && options.allLevels)
    return "--plot draws the chart of one level; give --level a number from 0 to 9 with it";
  return check_criteria(options);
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

}  // namespace

std::string ProgressPercent(std::int64_t done, std::int64_t total) {
  // Tenths rounded down: a run shows 100.0% only when it is done.
  const auto tenths = static_cast<std::int64_t>(static_cast<long double>(done) * 1000 / total);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

namespace {

// "1 h 5 min", "3 min 20 s", "12 s".
std::string duration(double seconds) {
  const auto s = static_cast<std::int64_t>(std::ceil(seconds));
  if (s >= 3600) return std::to_string(s / 3600) + " h " + std::to_string(s % 3600 / 60) + " min";
  if (s >= 60) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
  return std::to_string(s) + " s";
}

#ifndef _WIN32
// The width of the progress line standard error shows, 0 when none shows:
// what a signal that ends the program wipes.
volatile std::sig_atomic_t shownProgressWidth = 0;

// Ends the program on SIGINT, SIGTERM or SIGHUP as the signal would, after
// wiping the progress line: only async-signal-safe calls (write, sigaction,
// raise), the default action restored, the signal raised again so that the
// program ends with its conventional status.
extern "C" void WipeProgressAndEnd(int signal) {
  static const char blanks[] = "                                                                ";
  const int width = shownProgressWidth;
  if (width > 0) {
    ssize_t ignored = ::write(STDERR_FILENO, "\r", 1);
    for (int left = width; left > 0; left -= static_cast<int>(sizeof blanks - 1))
      ignored = ::write(STDERR_FILENO, blanks, static_cast<std::size_t>(std::min<int>(left, sizeof blanks - 1)));
    ignored = ::write(STDERR_FILENO, "\r", 1);
    (void)ignored;
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  ::raise(signal);
}

constexpr int kWipedSignals[] = {SIGINT, SIGTERM, SIGHUP};
#endif

// The progress line on standard error: shown once a run has taken longer
// than `after`, redrawn in place a few times a second, in tenths of a percent
// ("12.3% done"), wiped at the end. With `wipeOnSignal` (standard error is
// the program's own), a signal that ends the program wipes it too.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, double after, bool wipeOnSignal)
      : err_(err), after_(after), start_(Clock::now()), wipeOnSignal_(wipeOnSignal) {
#ifdef _WIN32
    wipeOnSignal_ = false;  // the console ends the program without a handler of ours
#else
    if (!wipeOnSignal_) return;
    struct sigaction action {};
    action.sa_handler = WipeProgressAndEnd;
    sigemptyset(&action.sa_mask);
    for (std::size_t n = 0; n < std::size(kWipedSignals); ++n) ::sigaction(kWipedSignals[n], &action, &previous_[n]);
#endif
  }

  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  ~ProgressLine() {
    finish();
#ifndef _WIN32
    if (!wipeOnSignal_) return;
    for (std::size_t n = 0; n < std::size(kWipedSignals); ++n) ::sigaction(kWipedSignals[n], &previous_[n], nullptr);
#endif
  }

  void update(std::int64_t done, std::int64_t total) {
    const Clock::time_point now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    if (elapsed < after_ || done <= 0 || done >= total) return;
    if (shown_ && now - lastShown_ < std::chrono::milliseconds(250)) return;
    const double fraction = static_cast<double>(done) / static_cast<double>(total);
    const std::string text = std::string(kProgram) + ": " + ProgressPercent(done, total) + " done, about " +
                             duration(elapsed * (1 - fraction) / fraction) + " left";
    const std::size_t width = std::max(width_, text.size());
#ifndef _WIN32
    // Before the line shows: a signal that comes while it is written wipes it.
    if (wipeOnSignal_) shownProgressWidth = static_cast<std::sig_atomic_t>(width);
#endif
    err_ << '\r' << text << std::string(width - text.size(), ' ') << std::flush;
    width_ = width;
    shown_ = true;
    lastShown_ = now;
  }

  void finish() {
    if (shown_) err_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
#ifndef _WIN32
    if (wipeOnSignal_) shownProgressWidth = 0;
#endif
    shown_ = false;
  }

 private:
  using Clock = std::chrono::steady_clock;
  std::ostream& err_;
  double after_;
  Clock::time_point start_;
  Clock::time_point lastShown_;
  bool wipeOnSignal_;
#ifndef _WIN32
  struct sigaction previous_[std::size(kWipedSignals)]{};
#endif
  bool shown_ = false;
  std::size_t width_ = 0;
};

// How a message names the file `path`: "standard input" for '-', else the
// name as the program shows every text from outside.
std::string source_name(const std::string& path) {
  return path == "-" ? "standard input" : simulation::text::ShowText(path);
}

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
  const std::string name = source_name(path);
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

// Reads the battery's matrix named by `path` ('-': `in`). On a fault writes
// its message to `err` and returns false.
bool read_matrix(const std::string& path, const std::string& name, const std::string& sheet, std::istream& in,
                 simulation::MatrixText& matrix, std::ostream& err) {
  // A matrix text is read as a stream and never held whole; a spreadsheet,
  // recognised by its content, is read whole within its limits.
  simulation::MatrixTextError error;
  std::string refusal, readFailure;
  // Up to 60 tests are read, so that a battery can be chosen from a larger
  // matrix and a matrix of more than 20 without --tests is named as such.
  const auto read = [&](std::istream& stream) {
    simulation::MatrixFileOptions options;
    options.maxTests = simulation::maxReadableTests;
    options.sheet = sheet;
    return simulation::ReadMatrixFile(stream, path, matrix, error, options);
  };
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
  input = simulation::ProfileInput{options.scale.value_or(simulation::ScoreScale::Z), scores.scores, scores.names,
                                   scores.scales};
  const simulation::RunRecord battery{matrix.k,     matrix.R, options.level, options.trials,
                                      matrix.names, {},       std::nullopt};
  for (int i = 1; i <= matrix.k; ++i) {
    const std::string& text = scores.scores[static_cast<std::size_t>(i - 1)];
    const simulation::ScoreScale scale = simulation::ScaleOf(input, i);
    const simulation::ScoreFault fault = simulation::ScoreToZ(text, scale).fault;
    if (fault == simulation::ScoreFault::None) continue;
    err << kProgram << ": " << source_name(*options.scoresFile) << ":" << scores.lines[static_cast<std::size_t>(i - 1)]
        << ": score of test " << i << " (" << simulation::text::ShowText(simulation::TestName(battery, input, i))
        << "): " << simulation::DescribeScoreFault(fault, text, scale)
        << (fault == simulation::ScoreFault::Implausible
                ? "; give their scale with --scale z, T, index, scaled or percentile"
                : "")
        << "\n";
    return false;
  }
  return true;
}

// "row 3 (Coding), column 1 (Vocabulary)": a cell named by its numbers and,
// where the matrix names its tests, by their names.
std::string cell_name(const simulation::RunRequest& request, int row, int column) {
  auto name = [&](int i) {
    const auto n = static_cast<std::size_t>(i - 1);
    return n < request.names.size() && !request.names[n].empty()
               ? " (" + simulation::text::ShowText(request.names[n]) + ")"
               : std::string();
  };
  return "row " + std::to_string(row) + name(row) + ", column " + std::to_string(column) + name(column);
}

// A repaired value that moves more than this changes what the battery is:
// the user is warned and told which.
constexpr double kRepairWarning = 0.05;

// Runs `request`; a matrix that is not positive definite is reported and,
// with --repair, replaced by the nearest valid one, whose changes go to
// `err` (`repaired` then says what changed). Returns 0, or the exit status
// of the failure. Each message says first what is wrong and what to do,
// then the technical detail.
int run_with_repair(simulation::RunRequest& request, const Options& options, const std::string& name,
                    const Terminal& terminal, std::ostream& err, simulation::RunResult& run,
                    std::optional<simulation::RepairSummary>& repaired) {
  ProgressLine progress(err, terminal.progressAfterSeconds, terminal.errIsTerminal && terminal.wipeOnSignal);
  if (terminal.errIsTerminal)
    request.progress = [&progress](std::int64_t done, std::int64_t total) { progress.update(done, total); };
  run = simulation::RunBaseRates(request);
  progress.finish();
  repaired.reset();
  if (run.status == simulation::RunStatus::Completed) return 0;

  const simulation::MatrixRepair repair = run.repair;
  // What is wrong and what to do come first; the technical detail follows on
  // a line of its own.
  const std::string detail = "  Detail: the matrix is not positive definite: " + simulation::FailureText(run) +
                             " (smallest eigenvalue " + eigenvalue(repair.smallest_eigenvalue) + ")\n";
  err << kProgram << ": " << name
      << ": these correlations cannot all hold together in one population, so no base rates can be estimated "
         "from them. ";
  if (!options.repair || !repair.found) {
    err << "Check the values against their source (a typing error, a sign, or correlations taken from "
           "different samples)"
        << (repair.found ? ", or give --repair to use the nearest valid correlation matrix" : "") << ".\n"
        << detail;
    return kNotPositiveDefinite;
  }
  // A change is a difference of two decimals worked out in double: one that
  // is the limit in decimal (0.1 as 0.10000000000000003) is within it.
  constexpr double kSlack = 1e-12;
  if (repair.largest_change > options.repairLimit + kSlack) {
    // The smallest limit, in thousandths, that lets this repair through.
    double enough = std::ceil((repair.largest_change - kSlack) * 1000) / 1000;
    if (enough + kSlack < repair.largest_change) enough += 0.001;
    err << "The nearest valid correlation matrix changes "
        << cell_name(request, repair.change_row, repair.change_column) << " by "
        << numerics::format_fixed(repair.largest_change, 0, 3) << ", more than the repair limit of "
        << numerics::format_shortest(options.repairLimit)
        << "; its base rates would be those of a different battery. Check the values against their source; to use "
           "it all the same, give --repair-limit "
        << numerics::format_fixed(enough, 0, 3) << " (at most 2).\n"
        << detail;
    return kNotPositiveDefinite;
  }
  err << "Using the nearest valid correlation matrix instead, rounded to three decimals (smallest eigenvalue "
      << eigenvalue(repair.repaired_smallest_eigenvalue) << "; largest change "
      << numerics::format_fixed(repair.largest_change, 0, 3) << ", at row " << repair.change_row << ", column "
      << repair.change_column << "); its changes:\n";
  write_changes(err, request.k, request.R, repair);
  err << detail;
  // The changes that alter the battery itself, named so they can be checked.
  std::vector<std::string> large;
  for (int i = 2; i <= request.k; ++i)
    for (int j = 1; j < i; ++j)
      if (std::abs(repair.R(i, j) - request.R(i, j)) > kRepairWarning + kSlack)
        large.push_back(cell_name(request, i, j) + ": " + numerics::format_general(request.R(i, j), 0, 15) + " -> " +
                        numerics::format_fixed(repair.R(i, j), 0, 3));
  if (!large.empty()) {
    err << kProgram << ": warning: the repair changes " << large.size()
        << (large.size() == 1 ? " correlation" : " correlations")
        << " by more than 0.05, enough to change what the battery measures; check "
        << (large.size() == 1 ? "it" : "them") << " against the source:\n";
    for (const std::string& change : large) err << "  " << change << "\n";
  }
  repaired = simulation::SummarizeRepair(request.k, request.R, repair.R);
  request.R = repair.R;
  run = simulation::RunBaseRates(request);
  progress.finish();
  if (run.status == simulation::RunStatus::Completed) return 0;
  err << kProgram << ": " << name
      << ": the repaired matrix cannot be simulated either; check the values against their source.\n  Detail: "
      << simulation::FailureText(run) << "\n";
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
// "The battery's tests, chosen from the matrix's 25: Vocabulary (1), Similarities (3), ..."
std::string chosen_tests_note(const simulation::ChosenTests& chosen) {
  std::string text = "The battery's tests, chosen from the matrix's " + std::to_string(chosen.of) + ":";
  for (std::size_t n = 0; n < chosen.tests.size(); ++n) {
    text += n ? ", " : " ";
    text += chosen.names.empty() ? "test " + std::to_string(chosen.tests[n])
                                 : chosen.names[n] + " (" + std::to_string(chosen.tests[n]) + ")";
  }
  return text;
}

simulation::TablesInput tables_input(const Options& options, const simulation::RunRequest& request,
                                     const std::optional<simulation::RepairSummary>& repaired,
                                     const simulation::RunResult& run, const std::vector<simulation::Profile>& profiles,
                                     const simulation::ChosenTests* chosen) {
  simulation::TablesInput input;
  input.k = request.k;
  input.trials = options.trials;
  input.R = &request.R;
  input.run = &run;
  input.allLevels = options.allLevels;
  input.names = request.names;
  input.repair = repaired;
  input.profiles = profiles;
  input.chosen = chosen;
  return input;
}

std::string format_results(const Options& options, const simulation::RunRequest& request,
                           const std::optional<simulation::RepairSummary>& repaired, const simulation::RunResult& run,
                           const std::vector<simulation::Profile>& profiles, const simulation::ChosenTests* chosen) {
  std::ostringstream result;
  const simulation::TablesInput tables = tables_input(options, request, repaired, run, profiles, chosen);
  switch (options.format) {
    case Format::Report: {
      simulation::ReportLayout layout;
      layout.notes = options.notes;
      layout.repair = repaired;
      if (chosen) layout.notes.push_back(chosen_tests_note(*chosen));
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
      for (const std::string& line : simulation::CriterionAppendixLines(request, run, layout)) result << line << '\n';
      break;
    }
    case Format::Csv:
      simulation::WriteCsv(result, tables);
      break;
    case Format::Long:
      simulation::WriteLong(result, tables);
      break;
    case Format::Json:
      simulation::WriteJson(result, tables);
      break;
  }
  return result.str();
}

// Readies the PNG encoder when --plot names a PNG file, before the run: 0,
// or the exit status after the message that says why no PNG can be drawn.
int ready_png_encoder(const Options& options, const PngEncoder& encodePng, std::ostream& err) {
  if (!options.plotFile || simulation::ChartFileFormatOf(*options.plotFile) != simulation::ChartFileFormat::Png)
    return 0;
  if (!encodePng.encode) {
    err << kProgram << ": this tessaline-cli was built without Qt and writes SVG charts only; use a name ending in "
        << ".svg\n";
    return kUsageError;
  }
  if (encodePng.load)
    if (const std::optional<std::string> problem = encodePng.load()) {
      err << kProgram << ": " << *problem << "\n";
      return kUsageError;
    }
  return 0;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
           const Terminal& terminal, const PngEncoder& encodePng) {
  Options options;
  if (const std::string problem = parse_arguments(args, options); !problem.empty()) {
    err << kProgram << ": " << problem << "\n"
        << "Try 'tessaline-cli --help'.\n";
    return kUsageError;
  }
  if (options.help || options.version) {
    out << (options.help ? usage() : std::string(kProgram) + " " + TESSALINE_VERSION + "\n");
    out.flush();
    if (!out) {
      err << kProgram << ": could not write the " << (options.help ? "help text" : "version") << "\n";
      return kWriteError;
    }
    return 0;
  }
  if (const int status = ready_png_encoder(options, encodePng, err); status != 0) return status;

  if (const std::string problem = simulation::FastEngineTargetsProblem(); !problem.empty()) {
    err << kProgram << ": " << problem << "\n";
    return kUsageError;
  }

  const std::string name = source_name(options.matrixFile);
  simulation::MatrixText matrix;
  if (!read_matrix(options.matrixFile, name, options.sheet, in, matrix, err)) return kUsageError;
  // What was read past in a table copied from a PDF is said, not hidden.
  if (!matrix.cleaned.empty()) err << kProgram << ": " << name << ": " << matrix.cleaned << "\n";
  std::optional<simulation::ChosenTests> chosen;
  if (options.tests) {
    simulation::ChosenTests& subset = chosen.emplace();
    std::string problem;
    if (!simulation::ReadTestChoice(*options.tests, matrix, subset.tests, problem)) {
      err << kProgram << ": --tests: " << problem << "\n";
      return kUsageError;
    }
    subset.of = matrix.k;
    matrix = simulation::SelectTests(matrix, subset.tests);
    subset.names = matrix.names;
  } else if (matrix.k > numerics::max_tests) {
    err << kProgram << ": " << name << ": the matrix holds " << matrix.k << " tests, and at most "
        << numerics::max_tests << " can be simulated: choose the battery's tests with --tests NAME,NAME... or "
        << "--tests 1,3,5...\n";
    return kUsageError;
  }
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
  std::optional<simulation::RepairSummary> repaired;
  if (const int status = run_with_repair(request, options, name, terminal, err, run, repaired); status != 0)
    return status;
  if (run.criteria && run.criteria->abilityFault != simulation::AbilityFault::None) {
    err << kProgram << ": " << name << ": "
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

  // The chart is drawn and staged beside its place before the results are
  // written, so a chart that cannot be written is told before any result,
  // and it is put in its place only once the results are written: a run
  // that fails leaves no new file.
  std::optional<files::StagedFile> chart;
  if (options.plotFile) {
    const std::string svg = simulation::ChartSvg(
        simulation::DescribeBaseRateChart(run.record, profiles.empty() ? nullptr : &profiles.front()));
    std::optional<std::string> bytes = svg;
    if (simulation::ChartFileFormatOf(*options.plotFile) == simulation::ChartFileFormat::Png)
      bytes = encodePng.encode(svg);
    if (!bytes) {
      err << kProgram << ": " << simulation::text::ShowText(*options.plotFile) << ": the chart could not be drawn\n";
      return kWriteError;
    }
    if (const std::optional<files::Failure> failure = chart.emplace(*options.plotFile).Stage(*bytes)) {
      err << kProgram << ": " << simulation::text::ShowText(*options.plotFile) << ": " << files::Describe(*failure)
          << "\n";
      return kWriteError;
    }
  }

  // The profile's table is staged the same way.
  std::optional<files::StagedFile> profileCsv;
  if (options.profileCsvFile) {
    std::ostringstream table;
    simulation::WriteProfileCsv(table,
                                tables_input(options, request, repaired, run, profiles, chosen ? &*chosen : nullptr));
    if (const std::optional<files::Failure> failure = profileCsv.emplace(*options.profileCsvFile).Stage(table.str())) {
      err << kProgram << ": " << simulation::text::ShowText(*options.profileCsvFile) << ": "
          << files::Describe(*failure) << "\n";
      return kWriteError;
    }
  }

  out << format_results(options, request, repaired, run, profiles, chosen ? &*chosen : nullptr);
  out.flush();
  if (!out) {
    err << kProgram << ": could not write the results\n";
    return kWriteError;
  }
  if (chart) {
    if (const std::optional<files::Failure> failure = chart->Commit()) {
      err << kProgram << ": " << simulation::text::ShowText(*options.plotFile) << ": " << files::Describe(*failure)
          << "\n";
      return kWriteError;
    }
  }
  if (profileCsv) {
    if (const std::optional<files::Failure> failure = profileCsv->Commit()) {
      err << kProgram << ": " << simulation::text::ShowText(*options.profileCsvFile) << ": "
          << files::Describe(*failure) << "\n";
      return kWriteError;
    }
  }
  return 0;
}

}  // namespace cli
