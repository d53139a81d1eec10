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
#include "formats/test_subset.h"
#include "model/criteria.h"
#include "model/profile.h"
#include "numerics/format.h"
#include "outputs/chart.h"
#include "outputs/profile_report.h"
#include "outputs/report.h"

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
  std::optional<std::string> tests;  // the tests chosen from the matrix, by name or number
  bool help = false;
};

// The tests a run simulates when --tests chose them from a larger matrix.
struct ChosenTests {
  int of = 0;                      // the tests the matrix holds
  std::vector<int> tests;          // their numbers in the matrix, in the order chosen
  std::vector<std::string> names;  // their names, or empty when the matrix has none
};

const std::string kMaxTrials = std::to_string(simulation::maxTrialCount);
const std::string kMaxThreads = std::to_string(simulation::maxThreads);

std::string usage() {
  std::string text =
      "Usage: tessaline-cli [--level N|all] [--notes TEXT]... [--format report|csv|json] [--trials N]\n"
      "                     [--threads N] [--repair] [--scores FILE [--scale z|T|index|scaled|percentile]]\n"
      "                     [--plot FILE] [--tests NAME,NAME...|N,N...] MATRIX_FILE\n"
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
      "--tests LIST the battery's tests, chosen from the matrix's by name or number and separated by\n"
      "             commas (Vocabulary,Similarities or 1,3,5; a name that holds a comma in double\n"
      "             quotes): 2 to 20 of the up to 60 tests of the file, in the order given\n"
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
    } else if (arg == "--tests") {
      const auto v = take();
      if (!v || v->empty()) return "--tests needs a list of the tests' names or numbers, separated by commas";
      options.tests = *v;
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
  return {};
}

// Shortest text that reads back as the same double: exact, locale-free.
std::string number(double value) { return numerics::format_shortest(value); }

// A CSV field: in double quotes, its quotes doubled, when it holds a comma, a quote or a line end.
std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// A JSON string: quotes, backslashes and control characters escaped.
std::string json_string(const std::string& text) {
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

void write_csv(std::ostream& out, int k, std::int64_t trials, const simulation::RunResult& run, bool allLevels) {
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

void write_json_object(std::ostream& out, int k, std::int64_t trials, const simulation::CorrelationMatrix& R,
                       bool repaired, const simulation::LevelResult& result, const simulation::Profile* profile,
                       const ChosenTests* chosen, const std::string& indent) {
  const auto& level = simulation::abnormality_level(result.level);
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
  if (chosen) {
    // The chosen tests: their names (null when the matrix has none) and their numbers in the matrix.
    out << ",\n" << in << "\"tests\": [";
    for (std::size_t n = 0; n < chosen->tests.size(); ++n)
      out << (n ? ", " : "") << (chosen->names.empty() ? std::string("null") : json_string(chosen->names[n]));
    out << "],\n" << in << "\"matrix_tests\": [";
    for (std::size_t n = 0; n < chosen->tests.size(); ++n) out << (n ? ", " : "") << chosen->tests[n];
    out << "],\n" << in << "\"matrix_test_count\": " << chosen->of;
  }
  if (profile) {
    out << ",\n" << in << "\"profile\": {\n";
    const auto fields = profile_fields(*profile, true);
    for (std::size_t n = 0; n < fields.size(); ++n)
      out << in << "  \"" << fields[n].first << "\": " << fields[n].second << (n + 1 < fields.size() ? ",\n" : "\n");
    out << in << "}";
  }
  out << "\n" << indent << "}";
}

void write_json(std::ostream& out, int k, std::int64_t trials, const simulation::CorrelationMatrix& R, bool repaired,
                const simulation::RunResult& run, bool allLevels, const std::vector<simulation::Profile>& profiles,
                const ChosenTests* chosen) {
  auto profile = [&](std::size_t n) { return n < profiles.size() ? &profiles[n] : nullptr; };
  if (!allLevels) {
    write_json_object(out, k, trials, R, repaired, run.levels.front(), profile(0), chosen, "");
    out << "\n";
    return;
  }
  out << "[\n";
  for (std::size_t n = 0; n < run.levels.size(); ++n) {
    write_json_object(out, k, trials, R, repaired, run.levels[n], profile(n), chosen, "  ");
    out << (n + 1 < run.levels.size() ? ",\n" : "\n");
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
  // Up to 60 tests are read, so that a battery can be chosen from a larger
  // matrix and a matrix of more than 20 without --tests is named as such.
  const auto read = [&](std::istream& stream) {
    return simulation::ReadMatrixText(stream, matrix, error, {simulation::maxReadableTests});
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

// The results in the chosen format.
// "Tests 1, 3 and 5 of the matrix's 25: Vocabulary (1), Similarities (3), ..."
std::string chosen_tests_note(const ChosenTests& chosen) {
  std::string text = "The battery's tests, chosen from the matrix's " + std::to_string(chosen.of) + ":";
  for (std::size_t n = 0; n < chosen.tests.size(); ++n) {
    text += n ? ", " : " ";
    text += chosen.names.empty() ? "test " + std::to_string(chosen.tests[n])
                                 : chosen.names[n] + " (" + std::to_string(chosen.tests[n]) + ")";
  }
  return text;
}

std::string format_results(const Options& options, const simulation::RunRequest& request, bool repaired,
                           const simulation::RunResult& run, const std::vector<simulation::Profile>& profiles,
                           const ChosenTests* chosen) {
  std::ostringstream result;
  switch (options.format) {
    case Format::Report: {
      simulation::ReportLayout layout;
      layout.notes = options.notes;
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
      break;
    }
    case Format::Csv:
      write_csv(result, request.k, options.trials, run, options.allLevels);
      if (!profiles.empty()) {
        result << '\n';
        write_csv_profiles(result, profiles, options.allLevels);
      }
      if (chosen) {
        result << "\ntest,name,matrix_test\n";
        for (std::size_t n = 0; n < chosen->tests.size(); ++n)
          result << n + 1 << ',' << (chosen->names.empty() ? std::string() : csv_field(chosen->names[n])) << ','
                 << chosen->tests[n] << '\n';
      }
      break;
    case Format::Json:
      write_json(result, request.k, options.trials, request.R, repaired, run, options.allLevels, profiles, chosen);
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
  // What was read past in a table copied from a PDF is said, not hidden.
  if (!matrix.cleaned.empty()) err << kProgram << ": " << name << ": " << matrix.cleaned << "\n";
  std::optional<ChosenTests> chosen;
  if (options.tests) {
    ChosenTests& subset = chosen.emplace();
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
  simulation::RunResult run;
  bool repaired = false;
  if (const int status = run_with_repair(request, options, name, terminal, err, run, repaired); status != 0)
    return status;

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

  out << format_results(options, request, repaired, run, profiles, chosen ? &*chosen : nullptr);
  out.flush();
  if (!out) {
    err << kProgram << ": could not write the results\n";
    return kWriteError;
  }
  return 0;
}

}  // namespace cli
