#include "cli/cli.h"

#include <charconv>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>

#include "cli/matrix_file.h"
#include "numerics/format.h"
#include "simulation/criteria.h"
#include "simulation/run.h"

namespace cli {
namespace {

constexpr const char* kProgram = "tessaline-cli";
constexpr int kUsageError = 2;
constexpr int kNotPositiveDefinite = 3;

enum class Format { Report, Csv, Json };

struct Options {
  int level = simulation::defaultLevel;
  std::vector<std::string> notes;
  Format format = Format::Report;
  std::int64_t trials = simulation::defaultTrialCount;
  std::string matrixFile;
  bool help = false;
};

std::string usage() {
  std::string text =
      "Usage: tessaline-cli [--level N] [--notes TEXT]... [--format report|csv|json] [--trials N] MATRIX_FILE\n"
      "\n"
      "Estimates, by a seeded Monte Carlo simulation, the percentage of the population with j or more\n"
      "abnormally low scores, abnormally large deviations from the individual's own mean, and abnormally\n"
      "large pairwise differences, on a battery of k correlated tests (2 to 20).\n"
      "\n"
      "MATRIX_FILE  the lower triangle of the correlation matrix, row by row, diagonal included;\n"
      "             numbers separated by blanks, tabs or commas; an optional first line that is not\n"
      "             numeric is a title. '-' reads standard input.\n"
      "--level N    the criterion of abnormality, 0 to 9 (default 5):\n";
  for (int level = 0; level < simulation::levelCount; ++level)
    text += "               " + std::to_string(level) + "  " +
            std::string(simulation::abnormality_level(level).caption) + "\n";
  text +=
      "--notes TEXT a line of notes for the report (repeat for more lines)\n"
      "--format F   report (default): the report text; csv: one row per j; json: inputs and results\n"
      "--trials N   simulated individuals (default 1000000)\n"
      "--help       this text\n";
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
      if (!v) return "--level needs a value, 0 to 9";
      if (!parse_int(*v, level) || level < 0 || level >= simulation::levelCount)
        return "--level must be a whole number from 0 to 9, not '" + *v + "'";
      options.level = static_cast<int>(level);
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
    } else if (arg == "--trials") {
      const auto v = take();
      std::int64_t trials = 0;
      if (!v) return "--trials needs a value";
      if (!parse_int(*v, trials) || trials < 1)
        return "--trials must be a whole number of at least 1, not '" + *v + "'";
      options.trials = trials;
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
  if (!options.help && !haveFile) return "no MATRIX_FILE given";
  return {};
}

// Shortest text that reads back as the same double: exact, locale-free.
std::string number(double value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  return std::string(buffer, end);
}

void write_csv(std::ostream& out, int k, const simulation::BaseRates& rates) {
  out << "j,low_percent,deviation_percent,difference_percent\n";
  const int P = simulation::pairCount(k);
  for (int j = 1; j <= P; ++j) {
    out << j << ',';
    if (j <= k) out << number(static_cast<double>(rates.lowScorePercent[j]));
    out << ',';
    if (j <= k) out << number(static_cast<double>(rates.deviationPercent[j]));
    out << ',' << number(rates.differencePercent[j]) << '\n';
  }
}

void write_json(std::ostream& out, int k, const Options& options, const simulation::BaseRates& rates) {
  const auto& level = simulation::abnormality_level(options.level);
  auto array = [&](auto get, int count) {
    std::string text = "[";
    for (int j = 1; j <= count; ++j) text += (j > 1 ? ", " : "") + number(static_cast<double>(get(j)));
    return text + "]";
  };
  out << "{\n"
      << "  \"k\": " << k << ",\n"
      << "  \"level\": " << options.level << ",\n"
      << "  \"low_cutoff\": " << number(level.lowCutoff) << ",\n"
      << "  \"two_tailed_cutoff\": " << number(level.twoTailedCutoff) << ",\n"
      << "  \"trials\": " << options.trials << ",\n"
      << "  \"low_percent\": " << array([&](int j) { return rates.lowScorePercent[j]; }, k) << ",\n"
      << "  \"deviation_percent\": " << array([&](int j) { return rates.deviationPercent[j]; }, k) << ",\n"
      << "  \"difference_percent\": "
      << array([&](int j) { return rates.differencePercent[j]; }, simulation::pairCount(k)) << "\n"
      << "}\n";
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  Options options;
  if (const std::string problem = parse_arguments(args, options); !problem.empty()) {
    err << kProgram << ": " << problem << "\n"
        << "Try 'tessaline-cli --help'.\n";
    return kUsageError;
  }
  if (options.help) {
    out << usage();
    return 0;
  }

  std::string text;
  std::string name = options.matrixFile;
  if (options.matrixFile == "-") {
    name = "standard input";
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    std::ifstream file(options.matrixFile, std::ios::binary);
    if (!file) {
      err << kProgram << ": " << options.matrixFile << ": cannot open the file\n";
      return kUsageError;
    }
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) {
      err << kProgram << ": " << options.matrixFile << ": cannot read the file\n";
      return kUsageError;
    }
  }

  MatrixFile matrix;
  MatrixFileError error;
  if (!ParseMatrixFile(text, name, matrix, error)) {
    err << kProgram << ": " << error.message << "\n";
    return kUsageError;
  }

  simulation::RunRequest request;
  request.k = matrix.k;
  request.R = matrix.R;
  request.level = options.level;
  request.trialCount = options.trials;
  request.layout.notes = options.notes;
  const simulation::RunResult run = simulation::RunBaseRates(request);
  if (run.status != simulation::RunStatus::Completed) {
    err << kProgram << ": " << name << ": the correlation matrix is not positive definite: " << run.failureText << "\n";
    return kNotPositiveDefinite;
  }

  std::ostringstream result;
  switch (options.format) {
    case Format::Report:
      for (const std::string& line : run.reportLines) result << line << '\n';
      break;
    case Format::Csv:
      write_csv(result, matrix.k, run.rates);
      break;
    case Format::Json:
      write_json(result, matrix.k, options, run.rates);
      break;
  }
  out << result.str();
  out.flush();
  if (!out) {
    err << kProgram << ": could not write the results\n";
    return 1;
  }
  return 0;
}

}  // namespace cli
