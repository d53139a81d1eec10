// libtessaline through its public header alone, held to the golden files and
// to tessaline-cli run as a user runs it: the same battery and criteria give
// the same report, tables, chart and profile byte for byte and the same
// numbers as values; the same bad input is refused with the same message;
// and calculations on several threads at once give each one's numbers.
#include <tessaline/tessaline.h>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

// Builds a path inside the source tree that the build names, so the tests run from any working
// folder.
std::string Source(const std::string& relative) { return std::string(TESSALINE_SOURCE_DIR) + "/" + relative; }

// Reads the whole file in binary, so line ends compare exactly; a file that cannot be opened reads
// as empty and fails the comparison that uses it.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A file of the test's own in the scratch folder.
std::string ScratchFile(const std::string& name, const std::string& content = {}) {
  // Short, so that messages show it whole; the process's own, as ctest runs
  // each test in a process of its own, several at once.
  const std::string path = testing::TempDir() + "/api" + std::to_string(::getpid()) + "." + name;
  // Truncates any earlier file of that name; the temporary stream closes at the end of this
  // statement, before the path is handed back.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// Wraps the text in single quotes for the shell and writes each quote inside as close, escaped
// quote, reopen: it's becomes 'it'\''s'. Paths with blanks or quotes then reach the program as one
// argument.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct CliRun {
  std::string out;
  std::string err;
  // The program's exit code, or -1 when it did not exit normally.
  int status = -1;
};

// tessaline-cli with `args`, as a user runs it.
CliRun RunCli(const std::vector<std::string>& args) {
  // Counts the runs in this process, so each run gets its own pair of files: cli1.out and
  // cli1.err, then cli2.out and cli2.err.
  static int runs = 0;
  const std::string out = ScratchFile("cli" + std::to_string(++runs) + ".out");
  // The scratch name ends in ".out", so dropping four characters leaves the stem that ".err" is
  // appended to.
  const std::string err = out.substr(0, out.size() - 4) + ".err";
  std::string command = ShellQuoted(TESSALINE_CLI_PROGRAM);
  for (const std::string& arg : args) command += " " + ShellQuoted(arg);
  command += " >" + ShellQuoted(out) + " 2>" + ShellQuoted(err);
  // std::system runs the line through the shell; WIFEXITED and WEXITSTATUS turn the wait status
  // into the exit code.
  const int status = std::system(command.c_str());
  return {ReadFile(out), ReadFile(err), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// One line per error, code then text, for assertion messages.
std::string Errors(const tessaline::Outcome& outcome) {
  std::string text;
  for (const tessaline::Message& error : outcome.errors()) text += error.code + ": " + error.text + "\n";
  return text;
}

// Skips the header line, so row 0 is the first data row. Fields split at every comma with no quote
// handling, so "a,,b" gives three fields with an empty middle one. This suits only tables whose
// fields hold no commas.
std::vector<std::vector<std::string>> CsvRows(const std::string& table) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(table);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    std::vector<std::string>& row = rows.emplace_back();
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
      row.push_back(line.substr(start, comma - start));
    row.push_back(line.substr(start));
  }
  return rows;
}

// A field of a table as the value it writes: nothing for an empty field.
template <class T>
std::optional<T> Value(const std::string& field) {
  // An empty field means no value, which matches an unset optional member. A bool field reads true
  // only from TRUE; any other text reads as false.
  if (field.empty()) return std::nullopt;
  if constexpr (std::is_same_v<T, bool>) {
    return field == "TRUE";
  } else {
    T value{};
    // from_chars must consume the whole field. For "1.5x" it stops early and the test records a
    // failure, but the value read so far is still returned.
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    EXPECT_TRUE(error == std::errc() && end == field.data() + field.size()) << field;
    return value;
  }
}

// The rates are the rows of tessaline-cli --format long, field by field,
// each number the same double.
void ExpectRatesAre(const std::vector<tessaline::Rate>& rates, const std::string& longTable) {
  const auto rows = CsvRows(longTable);
  // One rate per data row, in the same order; a size mismatch ends the check before any rows are
  // compared.
  ASSERT_EQ(rates.size(), rows.size());
  for (std::size_t n = 0; n < rows.size(); ++n) {
    const auto& f = rows[n];
    const tessaline::Rate& r = rates[n];
    // The normative interval's two columns in a run given the sample's size.
    ASSERT_TRUE(f.size() == 13u || f.size() == 15u) << f.size();
    SCOPED_TRACE("row " + std::to_string(n + 1));
    EXPECT_EQ(r.criterion, f[0]);
    EXPECT_EQ(r.level, Value<int>(f[1]));
    EXPECT_EQ(r.percentile, Value<double>(f[2]));
    EXPECT_EQ(r.lowCutoff, Value<double>(f[3]));
    EXPECT_EQ(r.twoTailedCutoff, Value<double>(f[4]));
    EXPECT_EQ(r.population, f[5]);
    EXPECT_EQ(r.measure, f[6]);
    EXPECT_EQ(r.j, Value<int>(f[7]));
    EXPECT_EQ(r.count, Value<std::int64_t>(f[8]));
    EXPECT_EQ(r.percent, Value<double>(f[9]));
    EXPECT_EQ(r.se, Value<double>(f[10]));
    EXPECT_EQ(r.ciLow, Value<double>(f[11]));
    EXPECT_EQ(r.ciHigh, Value<double>(f[12]));
    // The normative columns exist only in 15-field rows. For a 13-field row both members are
    // expected unset; the assert above rules out 14 fields.
    EXPECT_EQ(r.normativeLow, f.size() > 13 ? Value<double>(f[13]) : std::nullopt);
    EXPECT_EQ(r.normativeHigh, f.size() > 14 ? Value<double>(f[14]) : std::nullopt);
  }
}

// The profile rows are those of tessaline-cli --profile-csv.
void ExpectProfileIs(const std::vector<tessaline::ProfileRow>& profile, const std::string& table) {
  const auto rows = CsvRows(table);
  // One profile row per data row; each of the twelve columns is compared with its member as Value
  // reads it.
  ASSERT_EQ(profile.size(), rows.size());
  for (std::size_t n = 0; n < rows.size(); ++n) {
    const auto& f = rows[n];
    const tessaline::ProfileRow& r = profile[n];
    ASSERT_EQ(f.size(), 12u);
    SCOPED_TRACE("row " + std::to_string(n + 1));
    EXPECT_EQ(r.level, Value<int>(f[0]));
    EXPECT_EQ(r.row, f[1]);
    EXPECT_EQ(r.test, Value<int>(f[2]));
    EXPECT_EQ(r.name, f[3]);
    EXPECT_EQ(r.otherTest, Value<int>(f[4]));
    EXPECT_EQ(r.otherName, f[5]);
    EXPECT_EQ(r.z, Value<double>(f[6]));
    EXPECT_EQ(r.low, Value<bool>(f[7]));
    EXPECT_EQ(r.deviation, Value<double>(f[8]));
    EXPECT_EQ(r.deviationAbnormal, Value<bool>(f[9]));
    EXPECT_EQ(r.difference, Value<double>(f[10]));
    EXPECT_EQ(r.differenceAbnormal, Value<bool>(f[11]));
  }
}

// The summaries are the "profile" of the runs of tessaline-cli --format json
// that have one, then the conditions of the first of them.
void ExpectSummariesAre(const std::vector<tessaline::ProfileSummary>& summaries, const std::string& json) {
  const nlohmann::json runs = nlohmann::json::parse(json).at("runs");
  // Compares the three counts and three percentages with the JSON keys that carry them.
  auto expect = [](const tessaline::ProfileSummary& s, const nlohmann::json& counts) {
    EXPECT_EQ(s.lowCount, counts.at("low_count").get<int>());
    EXPECT_EQ(s.deviationCount, counts.at("deviation_count").get<int>());
    EXPECT_EQ(s.differenceCount, counts.at("difference_count").get<int>());
    EXPECT_EQ(s.lowPercent, counts.at("low_percent").get<double>());
    EXPECT_EQ(s.deviationPercent, counts.at("deviation_percent").get<double>());
    EXPECT_EQ(s.differencePercent, counts.at("difference_percent").get<double>());
  };
  std::size_t n = 0;
  // Takes runs from the front for as long as each has a profile; the first run without one ends
  // the per-run summaries.
  for (; n < runs.size() && runs[n].contains("profile"); ++n) {
    SCOPED_TRACE("run " + std::to_string(n + 1));
    ASSERT_LT(n, summaries.size());
    const tessaline::ProfileSummary& s = summaries[n];
    const nlohmann::json& level = runs[n].at("level");
    // A run whose level is null ran under a criterion alone, so its summary's condition is
    // "criterion" and it has no level.
    EXPECT_EQ(s.condition, level.is_null() ? "criterion" : "level");
    EXPECT_EQ(s.level, level.is_null() ? std::nullopt : std::optional<int>(level.get<int>()));
    EXPECT_EQ(s.scale, runs[n].at("profile").at("scale").get<std::string>());
    expect(s, runs[n].at("profile"));
  }
  // At least the first run must have a profile, because the condition summaries are read from it.
  ASSERT_GT(n, 0u);
  const nlohmann::json& first = runs[0].at("profile");
  std::size_t conditions = 0;
  // Counts the criterion, ability and metric entries of the first profile. Criterion is skipped
  // when that run has no level, because the run's own summary already carries the condition
  // "criterion".
  for (const char* condition : {"criterion", "ability", "metric"})
    if (first.contains(condition) && !(runs[0].at("level").is_null() && std::string(condition) == "criterion"))
      ++conditions;
  // Per-run summaries plus the condition summaries, and nothing more.
  ASSERT_EQ(summaries.size(), n + conditions);
  for (std::size_t m = n; m < summaries.size(); ++m) {
    const tessaline::ProfileSummary& s = summaries[m];
    SCOPED_TRACE(s.condition);
    // Each condition summary is looked up under its own condition name, so the order of the
    // condition summaries is not checked.
    expect(s, first.at(s.condition));
    const nlohmann::json& level = runs[0].at("level");
    EXPECT_EQ(s.level,
              level.is_null() || s.condition == "criterion" ? std::nullopt : std::optional<int>(level.get<int>()));
  }
}

// The profile's sections are the report's own: their lines, in order, lines
// of the report, a heading among them.
void ExpectSectionsOf(const std::string& sections, const std::string& report) {
  // The sections must contain the one-person profile heading.
  EXPECT_NE(sections.find(" PROFILE OF ONE PERSON:"), std::string::npos);
  std::istringstream wanted(sections), lines(report);
  std::string line, reportLine;
  while (std::getline(wanted, line)) {
    bool found = false;
    while (!found && std::getline(lines, reportLine)) found = reportLine == line;
    ASSERT_TRUE(found) << "not in the report, or out of its order: " << line;
  }
}

// The appendix's version line as the golden files write it.
std::string GoldenVersion(const std::string& report) {
  std::istringstream lines(report);
  std::string line, text;
  while (std::getline(lines, line))
    text += (line.rfind(" Program: Tessaline ", 0) == 0 ? " Program: Tessaline @VERSION@" : line) + "\n";
  return text;
}

const std::string kBattery4 = Source("examples/battery4.txt");
const std::string kNotPositiveDefinite = Source("tests/api/data/not_positive_definite.txt");
// Most runs use this trial count, and the command line is given the same count, so the two outputs
// can match byte for byte.
constexpr std::int64_t kTrials = 20000;

TEST(Library, VersionsAreTheProgramsAndTheHeaders) {
  const std::string version = tessaline::Version();
  // The version is either the header's text or a development build of it; tessaline-cli --version
  // must print the library's version.
  EXPECT_TRUE(version == TESSALINE_VERSION_TEXT || version.starts_with(TESSALINE_VERSION_TEXT "-dev")) << version;
  EXPECT_EQ(tessaline::ApiVersion(), TESSALINE_API_VERSION);
  EXPECT_EQ(RunCli({"--version"}).out, "tessaline-cli " + tessaline::Version() + "\n");
}

TEST(Library, TheGoldenReports) {
  // The default request is compared with the golden report named for level 5 plus its appendix.
  const std::string golden = Source("tests/simulation/golden/");
  tessaline::Request request;
  request.battery = tessaline::ReadBattery(Source("tests/cli/data/k3.txt"));
  tessaline::Outcome outcome = tessaline::Calculate(request);
  ASSERT_TRUE(outcome.completed()) << Errors(outcome);
  EXPECT_EQ(GoldenVersion(outcome.report()),
            ReadFile(golden + "k3_level5.txt") + ReadFile(golden + "k3_level5_appendix.txt"));

  // The same request is reused, so the second run keeps the battery and changes only the level and
  // the notes.
  request.level = 7;
  request.notes = {"Patient 17, retest after six months", "Second line of notes"};
  outcome = tessaline::Calculate(request);
  ASSERT_TRUE(outcome.completed()) << Errors(outcome);
  EXPECT_EQ(GoldenVersion(outcome.report()),
            ReadFile(golden + "k3_level7_notes.txt") + ReadFile(golden + "k3_level7_appendix.txt"));
}

// The golden table of four batteries at three levels: its columns j and the
// three percentages.
TEST(Library, TheGoldenTables) {
  // Twelve runs: four battery sizes, each at three levels.
  for (const int k : {2, 5, 10, 20})
    for (const int level : {0, 5, 9}) {
      SCOPED_TRACE("k = " + std::to_string(k) + ", level " + std::to_string(level));
      tessaline::Request request;
      request.battery = tessaline::ReadBattery(Source("tests/data/golden/k" + std::to_string(k) + ".txt"));
      request.level = level;
      request.trials = kTrials;
      const tessaline::Outcome outcome = tessaline::Calculate(request);
      ASSERT_TRUE(outcome.completed()) << Errors(outcome);
      std::string columns;
      std::istringstream lines(outcome.csv());
      for (std::string line; std::getline(lines, line);) {
        std::size_t end = 0;
        // Each search starts one past the previous comma, so `end` lands on the fourth comma and
        // substr keeps the first four fields, header line included.
        for (int field = 0; field < 4; ++field) end = line.find(',', end + (field ? 1 : 0));
        columns += line.substr(0, end) + "\n";
      }
      // The trimmed columns must equal the golden CSV for that size and level, header included.
      EXPECT_EQ(columns, ReadFile(Source("tests/simulation/golden/csv/k" + std::to_string(k) + "_level" +
                                         std::to_string(level) + ".csv")));
    }
}

// Each member of a request does what its option does.
struct CliCase {
  const char* name;
  // The matrix path, read both by ReadBattery and by the command line.
  std::string matrix;
  std::vector<std::string> tests;  // --tests, as ReadBattery's choice
  std::vector<std::string> args;   // the options besides --trials, --tests and the matrix
  // Sets the request members that `args` set, on a request that already holds its battery and
  // trial count.
  std::function<void(tessaline::Request&)> fill;
  bool chart = true;  // --plot draws one level
  // The case passes --scores, so the profile CSV, the profile rows, the summaries and the report's
  // profile sections are compared.
  bool scores = false;
};

const std::vector<std::string> kCorrelations4 = {"--ability-correlations", "0.6,0.5,0.4,0.3"};

std::vector<CliCase> CliCases() {
  // Each case pairs command-line options with the request members meant to have the same effect.
  // Cases that run every level, or have no level, draw no chart.
  return {
      {"the defaults", kBattery4, {}, {}, [](tessaline::Request&) {}},
      {"the ten levels", kBattery4, {}, {"--level", "all"}, [](tessaline::Request& r) { r.allLevels = true; }, false},
      {"a criterion and rules without a level",
       kBattery4,
       {},
       {"--cutoff", "9", "--rule", "2:5", "--rule", "3:9:deviations"},
       [](tessaline::Request& r) {
         // With the level unset, the criterion and the rules alone define the run.
         r.level.reset();
         r.cutoff = "9";
         r.rules = {"2:5", "3:9:deviations"};
       },
       false},
      {"a z cut-off, weaknesses only, an ability band on the index scale",
       kBattery4,
       {},
       {"--level", "5", "--cutoff", "z:-1.5", "--difference-cutoff", "7", "--weaknesses-only", "--ability-correlations",
        "0.6,0.5,0.4,0.3", "--ability-band", "80:90", "--ability-scale", "index", "--rule", "2:5:differences"},
       [](tessaline::Request& r) {
         r.cutoff = "z:-1.5";
         r.differenceCutoff = "7";
         r.weaknessesOnly = true;
         // Mirrors the options: the four correlations, no single ability, and the band 80 to 90 on
         // the index scale.
         r.ability = tessaline::Ability{{0.6, 0.5, 0.4, 0.3}, std::nullopt, std::make_pair(80.0, 90.0), "index"};
         r.rules = {"2:5:differences"};
       }},
      {"a preset at or below, an ability in z",
       kBattery4,
       {},
       {"--level", "3", "--cutoff", "below-average", "--at-or-below", "--ability-correlations", "0.6,0.5,0.4,0.3",
        "--ability", "1.2"},
       [](tessaline::Request& r) {
         r.level = 3;
         r.cutoff = "below-average";
         r.atOrBelow = true;
         // An ability of 1.2 and no band; the request names the z scale, which the options leave
         // unstated.
         r.ability = tessaline::Ability{{0.6, 0.5, 0.4, 0.3}, 1.2, std::nullopt, "z"};
       }},
      {"a repair within its limit",
       kNotPositiveDefinite,
       {},
       {"--repair", "--repair-limit", "0.2"},
       [](tessaline::Request& r) {
         r.repair = true;
         // Given together with repair, as the repair limit needs the repair.
         r.repairLimit = 0.2;
       }},
      {"tests chosen by number from a larger matrix",
       Source("tests/data/batteries/battery25.txt"),
       {"1", "3", "5", "7"},
       {},
       [](tessaline::Request&) {}},
      {"tests chosen by name",
       Source("tests/data/batteries/battery25.txt"),
       {"Comprehension", "vocabulary", "Information"},
       {"--level", "9"},
       [](tessaline::Request& r) { r.level = 9; }},
      {"seeds, threads and notes",
       kBattery4,
       {},
       {"--seeds", "12345,67890", "--threads", "1", "--notes", "Patient 17", "--notes", "Second line"},
       [](tessaline::Request& r) {
         // The two seeds in the order --seeds lists them.
         r.seeds = {12345, 67890};
         r.threads = 1;
         r.notes = {"Patient 17", "Second line"};
       }},
      {"scores on scales of their own, at the ten levels",
       kBattery4,
       {},
       {"--level", "all", "--scale", "T", "--scores", Source("tests/api/data/scores4.txt")},
       [](tessaline::Request& r) {
         r.allLevels = true;
         // Spells out what --scores reads from the file: four scores as text, the common scale T,
         // the third score on its own scaled scale, and the tests' names.
         r.scores = tessaline::Scores{{"55", "45", "8", "38"},
                                      "T",
                                      {"", "", "scaled", ""},
                                      {"Vocabulary", "Similarities", "Digit Span", "Coding"}};
       },
       false,
       true},
      {"the scores' own metric, an ability and a criterion beside scores, the profile under each",
       kBattery4,
       {},
       {"--level", "4", "--cutoff", "9", "--metric", "T", "--ability-correlations", "0.6,0.5,0.4,0.3", "--ability",
        "0.5", "--scale", "T", "--scores", Source("tests/api/data/scores4.txt")},
       [](tessaline::Request& r) {
         r.level = 4;
         r.cutoff = "9";
         r.metric = "T";
         r.ability = tessaline::Ability{{0.6, 0.5, 0.4, 0.3}, 0.5, std::nullopt, "z"};
         r.scores = tessaline::Scores{{"55", "45", "8", "38"},
                                      "T",
                                      {"", "", "scaled", ""},
                                      {"Vocabulary", "Similarities", "Digit Span", "Coding"}};
       },
       true,
       true},
      {"scores under a criterion without a level",
       kBattery4,
       {},
       {"--cutoff", "below-average", "--scale", "T", "--scores", Source("tests/api/data/scores4.txt")},
       [](tessaline::Request& r) {
         r.level.reset();
         r.cutoff = "below-average";
         r.scores = tessaline::Scores{{"55", "45", "8", "38"},
                                      "T",
                                      {"", "", "scaled", ""},
                                      {"Vocabulary", "Similarities", "Digit Span", "Coding"}};
       },
       false,
       true},
      {"domains and rules within them, a normative sample",
       kBattery4,
       {},
       {"--domain", "Verbal=1,2", "--domain", "Speed=3,4", "--rule", "1:5:any-domain", "--rule", "2:9:domain=Speed",
        "--normative-n", "250", "--norms-from-sample"},
       [](tessaline::Request& r) {
         // Domains name their tests by number, as text, as --domain does.
         r.domains = {{"Verbal", {"1", "2"}}, {"Speed", {"3", "4"}}};
         r.rules = {"1:5:any-domain", "2:9:domain=Speed"};
         // The sample size of 250 and the norms taken from the sample, as --normative-n and
         // --norms-from-sample give them.
         r.normative = tessaline::Normative{250, true};
       }},
      {"scores at one level, with the chart",
       kBattery4,
       {},
       {"--level", "6", "--scores", Source("tests/api/data/scores4.txt"), "--scale", "T"},
       [](tessaline::Request& r) {
         r.level = 6;
         r.scores = tessaline::Scores{{"55", "45", "8", "38"},
                                      "T",
                                      {"", "", "scaled", ""},
                                      {"Vocabulary", "Similarities", "Digit Span", "Coding"}};
       },
       true,
       true},
  };
}

TEST(Library, EveryOutputIsTheCommandLines) {
  // For each case, every library output is compared with a separate command-line run that has the
  // same options, trial count and matrix.
  for (const CliCase& c : CliCases()) {
    SCOPED_TRACE(c.name);
    tessaline::Request request;
    request.battery = tessaline::ReadBattery(c.matrix, c.tests);
    request.trials = kTrials;
    c.fill(request);
    const tessaline::Outcome outcome = tessaline::Calculate(request);
    ASSERT_TRUE(outcome.completed()) << Errors(outcome);

    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--trials", std::to_string(kTrials)});
    if (!c.tests.empty()) {
      std::string list;
      // Joins the chosen tests with commas for --tests, in the order the case gives them.
      for (const std::string& test : c.tests) list += (list.empty() ? "" : ",") + test;
      args.insert(args.end(), {"--tests", list});
    }
    // Each output format is a separate run. The "--" before the matrix ends the options, so the
    // path cannot be read as an option.
    auto run = [&](std::vector<std::string> more) {
      std::vector<std::string> all = args;
      all.insert(all.end(), more.begin(), more.end());
      all.insert(all.end(), {"--", c.matrix});
      const CliRun cli = RunCli(all);
      EXPECT_EQ(cli.status, 0) << cli.err;
      return cli.out;
    };
    // Both scratch files are created empty for each case, so nothing left from an earlier case can
    // pass a comparison.
    const std::string chart = ScratchFile("chart.svg");
    const std::string profile = ScratchFile("profile.csv");
    std::vector<std::string> files;
    if (c.chart) files.insert(files.end(), {"--plot", chart});
    if (c.scores) files.insert(files.end(), {"--profile-csv", profile});
    // The plain report run is the only one given --plot and --profile-csv, so the files read below
    // are that run's.
    EXPECT_EQ(outcome.report(), run(files));
    EXPECT_EQ(outcome.csv(), run({"--format", "csv"}));
    EXPECT_EQ(outcome.json(), run({"--format", "json"}));
    const std::string longTable = run({"--format", "long"});
    EXPECT_EQ(outcome.longTable(), longTable);
    // Beyond matching byte for byte, each rate member must equal its field parsed as a value.
    ExpectRatesAre(outcome.rates(), longTable);
    if (c.chart) {
      EXPECT_EQ(outcome.chartSvg(), ReadFile(chart));
    }
    if (c.scores) {
      EXPECT_EQ(outcome.profileCsv(), ReadFile(profile));
      ExpectProfileIs(outcome.profiles(), ReadFile(profile));
      ExpectSummariesAre(outcome.profileSummaries(), outcome.json());
      ExpectSectionsOf(outcome.profileReport(), outcome.report());
    } else {
      // Without scores, the outcome carries no profile rows, no summaries and no profile report.
      EXPECT_TRUE(outcome.profiles().empty());
      EXPECT_TRUE(outcome.profileSummaries().empty());
      EXPECT_EQ(outcome.profileReport(), "");
    }
  }
}

// What a refusal says, thrown or in the outcome.
struct Refusal {
  std::string code;
  std::string field;
  std::string text;
  int line = 0;
  // A thrown refusal keeps this default, because only an outcome carries a status.
  tessaline::Status status = tessaline::Status::Refused;
};

// The first refusal of reading `matrix` and running it as `fill` says.
Refusal RefusalOf(const std::string& matrix, const std::vector<std::string>& tests,
                  const std::function<void(tessaline::Request&)>& fill) {
  // A completed outcome gives the default Refusal, whose empty code fails the expected code.
  try {
    tessaline::Request request;
    request.battery = tessaline::ReadBattery(matrix, tests);
    request.trials = kTrials;
    fill(request);
    const tessaline::Outcome outcome = tessaline::Calculate(request);
    if (outcome.completed()) return {};
    // Only the first error is compared.
    const tessaline::Message error = outcome.errors().at(0);
    return {error.code, error.field, error.text, error.line, outcome.status()};
  } catch (const tessaline::Error& error) {
    // Throws come from ReadBattery, since Calculate refuses through its outcome instead.
    return {error.code(), error.field(), error.what(), error.line()};
  }
}

std::string Replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& words) {
  // Replaces every occurrence and resumes after the inserted text, so a replacement that contains
  // its pattern is not replaced again: "tests: " becomes "--tests: " once.
  for (const auto& [from, to] : words)
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
      text.replace(at, from.size(), to);
  return text;
}

// The same bad input is refused with the command line's message: the same
// words, the library naming a field as a program's request does ("tests")
// where the command line names its option ("--tests").
TEST(Library, BadInputIsRefusedAsTheCommandLineRefusesIt) {
  struct Case {
    const char* name;
    std::string matrixText;  // written to a file; empty: examples/battery4.txt
    std::vector<std::string> tests;
    std::vector<std::string> args;
    std::function<void(tessaline::Request&)> fill;
    const char* code;
    const char* field;
    int line;
    // The command line's exit status; 3 pairs with the outcome status MatrixRefused, and any other
    // value with Refused.
    int cliStatus;
    // The command line's words for the library's, and what the command
    // line puts before the message beyond its name.
    std::vector<std::pair<std::string, std::string>> words;
    // The command line puts the matrix path and ": " before the message.
    bool namesTheFile;
    // The option name the command line puts before the message, or nothing.
    const char* cliSource;
  };
  const auto none = [](tessaline::Request&) {};
  const Case cases[] = {
      {"a correlation out of range", "1\n1.5 1\n", {}, {}, none, "bad_matrix", "battery", 2, 2, {}, false, ""},
      {"a matrix of one test", "1\n", {}, {}, none, "bad_matrix", "battery", 0, 2, {}, false, ""},
      {"a full matrix that is not symmetric",
       "1 0.5 0.2\n0.4 1 0.3\n0.2 0.3 1\n",
       {},
       {},
       none,
       "bad_matrix",
       "battery",
       2,
       2,
       {},
       false,
       ""},
      {"one test chosen",
       "",
       {"2"},
       {"--tests", "2"},
       none,
       "bad_test_choice",
       "tests",
       0,
       2,
       {{"tests: ", "--tests: "}},
       false,
       ""},
      {"a test chosen that the matrix lacks",
       "",
       {"1", "5"},
       {"--tests", "1,5"},
       none,
       "bad_test_choice",
       "tests",
       0,
       2,
       {{"tests: ", "--tests: "}},
       false,
       ""},
      {"too few ability correlations",
       "",
       {},
       {"--ability-correlations", "0.6,0.5,0.4", "--ability", "1"},
       [](tessaline::Request& r) {
         // Three correlations for a four-test battery.
         r.ability = tessaline::Ability{{0.6, 0.5, 0.4}, 1.0, std::nullopt, "z"};
       },
       "bad_value",
       "ability_correlations",
       0,
       2,
       {},
       false,
       "--ability-correlations: "},
      {"not positive definite",
       "Vocabulary\tCoding\tMatrices\n1\n0.9\t1\n0.1\t0.9\t1\n",
       {},
       {},
       none,
       "not_positive_definite",
       "battery",
       0,
       3,
       {{", or use the nearest valid correlation matrix offered",
         ", or give --repair to use the nearest valid correlation matrix"}},
       true,
       ""},
      {"a repair beyond its limit",
       "Vocabulary\tCoding\tMatrices\n1\n0.9\t1\n0.1\t0.9\t1\n",
       {},
       {"--repair"},
       [](tessaline::Request& r) { r.repair = true; },
       "repair_beyond_limit",
       "repair_limit",
       0,
       3,
       {{"give repair_limit", "give --repair-limit"}},
       true,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case with matrix text writes it to the same scratch name, overwriting the previous
    // case's file.
    const std::string matrix = c.matrixText.empty() ? kBattery4 : ScratchFile("matrix.txt", c.matrixText);
    const Refusal refusal = RefusalOf(matrix, c.tests, c.fill);
    EXPECT_EQ(refusal.code, c.code);
    EXPECT_EQ(refusal.field, c.field);
    EXPECT_EQ(refusal.line, c.line);
    // The outcome's status must match what the command line's exit status stands for.
    EXPECT_EQ(refusal.status, c.cliStatus == 3 ? tessaline::Status::MatrixRefused : tessaline::Status::Refused);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--", matrix});
    const CliRun cli = RunCli(args);
    EXPECT_EQ(cli.status, c.cliStatus);
    // The expected command-line error is the program name, then the path if the case names the
    // file, the option prefix, and the library's text with its words swapped for the command
    // line's.
    EXPECT_EQ(cli.err, "tessaline-cli: " + std::string(c.namesTheFile ? matrix + ": " : "") + c.cliSource +
                           Replaced(refusal.text, c.words) + "\n");
  }
}

// Each member of a request that does not hold is refused by its name, as a
// program's request names it; Calculate never throws for it.
TEST(Library, RequestsThatDoNotHoldAreRefusedByField) {
  struct Case {
    const char* name;
    std::function<void(tessaline::Request&)> change;
    const char* code;
    const char* field;
    const char* text;
  };
  const Case cases[] = {
      {"trials", [](tessaline::Request& r) { r.trials = 0; }, "bad_value", "trials",
       "trials must be a whole number from 1 to 1000000000000, not '0'"},
      {"a level beyond 9", [](tessaline::Request& r) { r.level = 10; }, "bad_value", "level",
       "level must be a whole number from 0 to 9 or all, not '10'"},
      {"no level, criterion or rule", [](tessaline::Request& r) { r.level.reset(); }, "needs_field", "level",
       "a run reports a level, a criterion of one's own (cutoff) or rules (rules); none is given"},
      {"a cut-off that does not read", [](tessaline::Request& r) { r.cutoff = "fifty"; }, "bad_value", "cutoff",
       "cutoff must be a percentile strictly between 0 and 50, z:VALUE (below 0), exceptionally-low, below-average or "
       "low-average, not 'fifty'"},
      {"a difference cut-off alone", [](tessaline::Request& r) { r.differenceCutoff = "7"; }, "needs_field",
       "difference_cutoff", "difference_cutoff needs cutoff"},
      {"a rule that does not read", [](tessaline::Request& r) { r.rules = {"2"}; }, "bad_value", "rules",
       "rules needs J:P with J a whole number from 1 and P a percentile strictly between 0 and 50, optionally "
       ":deviations or :differences, not '2'"},
      {"an ability scale unknown",
       [](tessaline::Request& r) {
         r.ability = tessaline::Ability{{0.5, 0.5, 0.5, 0.5}, 100.0, std::nullopt, "iq"};
       },
       "bad_value", "ability_scale", "ability_scale must be z or index, not 'iq'"},
      {"an ability band upside down",
       [](tessaline::Request& r) {
         r.ability = tessaline::Ability{{0.5, 0.5, 0.5, 0.5}, std::nullopt, std::make_pair(90.0, 80.0), "index"};
       },
       "bad_value", "ability_band", "ability_band needs LO:HI with LO below HI, such as 70:79, not '90:80'"},
      {"a scale of scores unknown",
       [](tessaline::Request& r) {
         r.scores = tessaline::Scores{{"1", "2", "3", "4"}, "stanine", {}, {}};
       },
       "bad_value", "scale", "scale must be z, T, index, scaled or percentile, not 'stanine'"},
      {"a score's own scale unknown",
       [](tessaline::Request& r) {
         r.scores = tessaline::Scores{{"1", "2", "3", "4"}, "z", {"", "", "Z", ""}, {}};
       },
       "bad_value", "scores", "score of test 3: scale must be z, T, index, scaled or percentile, not 'Z'"},
      {"a score on another scale",
       [](tessaline::Request& r) {
         r.scores = tessaline::Scores{{"1", "2", "38", "4"}, "z", {}, {}};
       },
       "bad_score", "scores",
       "score of test 3 (Test 3): '38' is implausible as one of the z scores: it gives z = 38, beyond 10 either way; "
       "the scores may be on another scale; give their scale with scale z, T, index, scaled or percentile"},
      {"too few scores",
       [](tessaline::Request& r) {
         // Two scores for a four-test battery.
         r.scores = tessaline::Scores{{"1", "2"}, "z", {}, {}};
       },
       "bad_value", "scores", "expected 4 scores, one per test, not 2"},
      {"seeds out of range",
       [](tessaline::Request& r) {
         r.seeds = {0, 1};
       },
       "bad_value", "seeds",
       "seeds must be two whole numbers, the first from 1 to 2147483562 and the second from 1 to 2147483398, not "
       "'0,1'"},
      {"a repair limit without the repair", [](tessaline::Request& r) { r.repairLimit = 0.3; }, "needs_field",
       "repair_limit", "repair_limit needs repair: the limit is that of the repair"},
      {"threads beyond 64", [](tessaline::Request& r) { r.threads = 65; }, "bad_value", "threads",
       "threads must be a whole number from 1 to 64, not '65'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tessaline::Request request;
    request.battery = tessaline::ReadBattery(kBattery4);
    request.trials = kTrials;
    c.change(request);
    const tessaline::Outcome outcome = tessaline::Calculate(request);
    // A refused request still returns an outcome; no exception is expected.
    EXPECT_EQ(outcome.status(), tessaline::Status::Refused);
    ASSERT_FALSE(outcome.errors().empty());
    const tessaline::Message error = outcome.errors().front();
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.field, c.field);
    EXPECT_EQ(error.text, c.text);
    // A refusal carries no rates and an empty report.
    EXPECT_TRUE(outcome.rates().empty());
    EXPECT_EQ(outcome.report(), "");
  }
}

// A battery a program builds is held to the rules of a matrix file: the
// outcome refuses one that does not hold, and Nearest throws the same.
TEST(Library, BatteriesThatDoNotHold) {
  // A 2 x 2 matrix, row by row, with a correlation of 0.5.
  const std::vector<double> valid = {1, 0.5, 0.5, 1};
  struct Case {
    const char* name;
    tessaline::Battery battery;
    const char* text;
  };
  const Case cases[] = {
      {"k beside its values", {3, valid, {}, {}, 0}, "battery: expected 3 x 3 = 9 values, row by row, not 4"},
      {"one test", {1, {1}, {}, {}, 0}, "battery: the matrix holds 1 tests; expected 2 to 20"},
      {"more tests than a run simulates",
       {21, std::vector<double>(441, 0), {}, {}, 0},
       "battery: the matrix holds 21 tests; expected 2 to 20"},
      {"names beside k", {2, valid, {"A"}, {}, 0}, "battery: expected 2 names, one for each test, or none, not 1"},
      {"an empty name", {2, valid, {"A", " "}, {}, 0}, "battery: test 2 has no name; name every test or none"},
      {"a diagonal of 0.9",
       {2, {1, 0.5, 0.5, 0.9}, {}, {}, 0},
       "battery: row 2, column 2: the diagonal value must be 1, not '0.9'"},
      {"a correlation of 1",
       {2, {1, 1, 1, 1}, {}, {}, 0},
       "battery: row 1, column 2: '1' is not strictly between -1 and 1"},
      {"a correlation that is not a number",
       {2, {1, 0.5, std::nan(""), 1}, {}, {}, 0},
       "battery: row 2, column 1: 'nan' is not strictly between -1 and 1"},
      {"a correlation kept as 1",
       {2, {1, 0.9996, 0.9996, 1}, {}, {}, 0},
       "battery: row 1, column 2: '0.9996' is kept as 1.000 with three decimals; values off the diagonal must stay "
       "strictly between -1 and 1 (0.999 at most)"},
      {"halves that differ",
       {2, {1, 0.5, 0.51, 1}, {}, {}, 0},
       "battery: row 2, column 1 holds '0.51' but row 1, column 2 holds '0.5': a full matrix must be symmetric (the "
       "two may differ by at most 0.0005)"},
      {"tests chosen beside k",
       {
           2,
           valid,
           {},
           {3},
           25,
       },
       "battery: the tests chosen from a larger matrix must be 2 numbers from 1 to the number of its tests "
       "(matrixTestCount, at most 60)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tessaline::Request request;
    request.battery = c.battery;
    const tessaline::Outcome outcome = tessaline::Calculate(request);
    ASSERT_EQ(outcome.status(), tessaline::Status::Refused);
    EXPECT_EQ(outcome.errors().at(0).code, "bad_value");
    EXPECT_EQ(outcome.errors().at(0).field, "battery");
    EXPECT_EQ(outcome.errors().at(0).text, c.text);
    // A refused battery leaves the outcome's battery empty, with k at 0.
    EXPECT_EQ(outcome.battery().k, 0);
    try {
      // Nearest checks the battery by the same rules and throws the outcome's refusal.
      tessaline::Nearest(c.battery);
      ADD_FAILURE() << "Nearest took it";
    } catch (const tessaline::Error& error) {
      EXPECT_EQ(error.code(), "bad_value");
      EXPECT_EQ(error.field(), "battery");
      EXPECT_EQ(std::string(error.what()), c.text);
    }
  }
  // Halves within 0.0005 of each other: the lower triangle's value is used.
  tessaline::Request request;
  // 0.5 above the diagonal and 0.5004 below it differ by 0.0004, which is within 0.0005, so the
  // run goes on.
  request.battery = {2, {1, 0.5, 0.5004, 1}, {"A", "B"}, {}, 0};
  request.trials = kTrials;
  const tessaline::Outcome outcome = tessaline::Calculate(request);
  ASSERT_TRUE(outcome.completed()) << Errors(outcome);
  // Both halves take the lower triangle's 0.5004.
  EXPECT_EQ(outcome.battery().matrix, (std::vector<double>{1, 0.5004, 0.5004, 1}));
}

// The readers take every source the command line takes, and throw what the
// command line says of one it cannot read.
TEST(Library, TheReadersTakeWhatTheCommandLineTakes) {
  const std::string batteries = Source("tests/data/batteries/");
  const tessaline::Battery text = tessaline::ReadBattery(batteries + "battery10.txt");
  ASSERT_EQ(text.k, 10);
  EXPECT_EQ(text.matrix.size(), 100u);
  const tessaline::Battery csv = tessaline::ReadBattery(batteries + "battery10-quoted.csv");
  EXPECT_EQ(csv.names.size(), 10u);
  // Each source must read to the plain text's matrix; names are compared for every source except
  // the PDF text.
  std::vector<std::string> sources = {"battery10-pdf.txt", "battery10-quoted.csv"};
#ifdef TESSALINE_SPREADSHEETS
  // Spreadsheet sources are checked only when the build includes spreadsheet reading.
  sources.insert(sources.end(), {"battery10.xlsx", "battery10.ods"});
#endif
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    const tessaline::Battery battery = tessaline::ReadBattery(batteries + source);
    EXPECT_EQ(battery.matrix, text.matrix);
    if (source != "battery10-pdf.txt") {
      EXPECT_EQ(battery.names, csv.names);
    }
  }
  // Reading text in memory gives the same matrix as reading the file.
  EXPECT_EQ(tessaline::ReadBatteryText(ReadFile(batteries + "battery10.txt")).matrix, text.matrix);
  // A name that holds a comma is one test's.
  const tessaline::Battery two =
      tessaline::ReadBattery(batteries + "battery10-quoted.csv", {"Digit Span, forward", "2"});
  // The chosen tests keep the order given; matrixTests holds their numbers in the larger matrix.
  EXPECT_EQ(two.names, (std::vector<std::string>{"Digit Span, forward", "Similarities"}));
  EXPECT_EQ(two.matrixTests, (std::vector<int>{5, 2}));

  // Tests chosen by name (letter case aside where it leaves one) or by number.
  const tessaline::Battery byName =
      tessaline::ReadBattery(batteries + "battery25.txt", {"comprehension", "Vocabulary", "Information"});
  const tessaline::Battery byNumber = tessaline::ReadBattery(batteries + "battery25.txt", {"4", "1", "3"});
  // A choice by name and a choice by number in the same order give the same three tests.
  EXPECT_EQ(byName.k, 3);
  EXPECT_EQ(byName.matrix, byNumber.matrix);
  EXPECT_EQ(byName.names, (std::vector<std::string>{"Comprehension", "Vocabulary", "Information"}));
  // Names take the file's letter case, and the order of choice is kept.
  EXPECT_EQ(byName.matrixTests, (std::vector<int>{4, 1, 3}));
  EXPECT_EQ(byName.matrixTestCount, 25);

  struct Case {
    const char* name;
    std::string path;
    const char* code;
  };
  const std::string folder = testing::TempDir();
  const std::string missing = folder + "/no such battery.txt";
  // A missing file, a six-byte file with zero bytes, and a battery larger than a run allows; each
  // must throw with the field "battery".
  const Case cases[] = {
      {"a missing file", missing, "cannot_read_file"},
      {"a UTF-16 text",
       ScratchFile("utf16.txt", std::string("\xFF\xFE"
                                            "1\0\n\0",
                                            6)),
       "bad_matrix"},
      {"more tests than a run simulates", batteries + "battery25.txt", "battery_too_large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      tessaline::ReadBattery(c.path);
      ADD_FAILURE() << "read";
    } catch (const tessaline::Error& error) {
      EXPECT_EQ(error.code(), c.code);
      EXPECT_EQ(error.field(), "battery");
      if (c.path == missing) {
        // Only the missing file's message is fixed exactly here, with the system's text for the
        // failed open.
        EXPECT_EQ(std::string(error.what()), missing + ": cannot open the file: No such file or directory");
      }
      // The command line exits with 2 and prints the library's message, with the request's wording
      // for chosen tests swapped for its options.
      const CliRun cli = RunCli({"--", c.path});
      EXPECT_EQ(cli.status, 2);
      EXPECT_EQ(cli.err,
                "tessaline-cli: " +
                    Replaced(error.what(), {{" tests NAME,NAME... or tests ", " --tests NAME,NAME... or --tests "}}) +
                    "\n");
    }
  }
  // A folder is no matrix file.
  try {
    // A folder given as the battery is refused as a file that cannot be read.
    tessaline::ReadBattery(folder);
    ADD_FAILURE() << "read";
  } catch (const tessaline::Error& error) {
    EXPECT_EQ(error.code(), "cannot_read_file");
    EXPECT_EQ(std::string(error.what()), folder + ": is a folder, not a regular file");
  }
  try {
    tessaline::ReadBatteryText("1\n0.5 1\n0.2 x 1\n");
    ADD_FAILURE() << "read";
  } catch (const tessaline::Error& error) {
    EXPECT_EQ(error.code(), "bad_matrix");
    EXPECT_EQ(error.line(), 3);
    EXPECT_EQ(std::string(error.what()), "line 3: row 3, column 2: 'x' is not a number");
  }
}

// The repair Nearest offers is the one a run refuses the matrix with and the
// one it takes with Request::repair.
TEST(Library, NearestIsTheRepairOfTheRun) {
  const tessaline::Battery given = tessaline::ReadBattery(kNotPositiveDefinite);
  const tessaline::NearestCorrelation nearest = tessaline::Nearest(given);
  ASSERT_TRUE(nearest.needed);
  ASSERT_TRUE(nearest.repair.found);
  // The repaired matrix's smallest eigenvalue must rise from below zero to above it.
  EXPECT_LT(nearest.repair.smallestEigenvalue, 0);
  EXPECT_GT(nearest.repair.repairedSmallestEigenvalue, 0);
  EXPECT_EQ(nearest.battery.names, given.names);
  EXPECT_EQ(nearest.battery.matrix, nearest.repair.matrix);

  tessaline::Request request;
  request.battery = given;
  request.trials = kTrials;
  // Without repair, the run refuses with MatrixRefused yet offers the same repair Nearest gives,
  // keeps the given matrix and has no rates.
  const tessaline::Outcome refused = tessaline::Calculate(request);
  ASSERT_EQ(refused.status(), tessaline::Status::MatrixRefused);
  ASSERT_TRUE(refused.repair());
  EXPECT_EQ(refused.repair()->matrix, nearest.repair.matrix);
  EXPECT_EQ(refused.battery().matrix, given.matrix);
  EXPECT_TRUE(refused.rates().empty());

  // With the repair and a limit of 0.2, the run completes on the repaired matrix with two warnings
  // in this order.
  request.repair = true;
  request.repairLimit = 0.2;
  const tessaline::Outcome taken = tessaline::Calculate(request);
  ASSERT_TRUE(taken.completed()) << Errors(taken);
  EXPECT_EQ(taken.battery().matrix, nearest.repair.matrix);
  ASSERT_EQ(taken.warnings().size(), 2u);
  EXPECT_EQ(taken.warnings()[0].code, "repair_taken");
  EXPECT_EQ(taken.warnings()[1].code, "repair_large_change");
  // What the repair changed, as tessaline-cli's CSV gives it on every row.
  const auto row = CsvRows(RunCli({"--format", "csv", "--trials", "20000", "--repair", "--repair-limit", "0.2",
                                   kNotPositiveDefinite})
                               .out)
                       .at(0);
  // Fields 7 to 10 of the first CSV data row give the repair's count, its largest change and that
  // change's row and column.
  const tessaline::Repair repair = *taken.repair();
  EXPECT_EQ(repair.changed, Value<int>(row.at(7)));
  EXPECT_EQ(repair.largestChange, Value<double>(row.at(8)));
  EXPECT_EQ(repair.row, Value<int>(row.at(9)));
  EXPECT_EQ(repair.column, Value<int>(row.at(10)));

  // The cells it changes: as many as it counts, the largest where it says,
  // every other correlation as given.
  const std::vector<tessaline::Change> changes = tessaline::RepairChanges(given, nearest.repair);
  // One change per changed cell, as the repair counts them.
  ASSERT_EQ(static_cast<int>(changes.size()), nearest.repair.changed);
  const int k = given.k;
  // Indexes the row-major matrix with 1-based row and column: with k = 4, row 2, column 1 is index
  // 4.
  auto at = [k](const std::vector<double>& m, int row, int column) {
    return m[static_cast<std::size_t>((row - 1) * k + column - 1)];
  };
  std::size_t n = 0;
  // Walks the lower triangle row by row, left to right. Listed changes must come in exactly this
  // order, and every cell not listed must equal the given value.
  for (int row = 2; row <= k; ++row)
    for (int column = 1; column < row; ++column) {
      if (n < changes.size() && changes[n].row == row && changes[n].column == column) {
        EXPECT_EQ(changes[n].given, at(given.matrix, row, column));
        EXPECT_EQ(changes[n].repaired, at(nearest.repair.matrix, row, column));
        EXPECT_NE(changes[n].given, changes[n].repaired);
        if (row == nearest.repair.row && column == nearest.repair.column) {
          EXPECT_EQ(std::abs(changes[n].repaired - changes[n].given), nearest.repair.largestChange);
        }
        ++n;
      } else {
        EXPECT_EQ(at(given.matrix, row, column), at(nearest.repair.matrix, row, column));
      }
    }
  EXPECT_EQ(n, changes.size()) << "the changes are in row order";
  // RepairChanges throws when the repair is paired with a battery it was not made for.
  EXPECT_THROW(tessaline::RepairChanges(tessaline::ReadBattery(kBattery4), nearest.repair), tessaline::Error);

  // A matrix that needs no repair gets none, keeps its values and has no changes.
  const tessaline::NearestCorrelation none = tessaline::Nearest(tessaline::ReadBattery(kBattery4));
  EXPECT_FALSE(none.needed);
  EXPECT_FALSE(none.repair.found);
  EXPECT_EQ(none.battery.matrix, tessaline::ReadBattery(kBattery4).matrix);
  EXPECT_TRUE(tessaline::RepairChanges(none.battery, none.repair).empty());
}

// Two calculations at once, on two threads, each with its own battery,
// level and seeds, give what each gives alone. They run first in the
// process, so both make the engine's first call at once.
TEST(Library, CalculationsOnSeveralThreadsAtOnce) {
  // The two requests differ in battery, trials, levels and seeds, so their JSON differs and a
  // swapped result would show.
  std::vector<tessaline::Request> requests(2);
  requests[0].battery = tessaline::ReadBattery(Source("tests/data/golden/k10.txt"));
  requests[0].trials = 200000;
  requests[1].battery = tessaline::ReadBattery(kBattery4);
  requests[1].trials = 300000;
  requests[1].allLevels = true;
  requests[1].seeds = {12345, 67890};
  std::vector<std::string> together(2);
  std::vector<std::thread> threads;
  for (std::size_t n = 0; n < 2; ++n)
    threads.emplace_back([&, n] { together[n] = tessaline::Calculate(requests[n]).json(); });
  for (std::thread& thread : threads) thread.join();

  std::vector<std::string> alone;
  for (const tessaline::Request& request : requests) alone.push_back(tessaline::Calculate(request).json());
  // Both concurrent results must equal the same requests run one after the other.
  EXPECT_EQ(together, alone);
  EXPECT_NE(alone[0], alone[1]);
}

// The progress a calculation reports: the individuals done of the whole,
// never more, never going back, on one of the engine's threads at a time.
// A function that throws stops its calls, not the calculation.
TEST(Library, ProgressCountsTheIndividuals) {
  tessaline::Request request;
  request.battery = tessaline::ReadBattery(kBattery4);
  request.trials = 2000000;
  std::vector<std::pair<std::int64_t, std::int64_t>> calls;
  // Two million trials, so that progress is reported during the run.
  const tessaline::Outcome outcome = tessaline::Calculate(
      request, [&calls](std::int64_t done, std::int64_t total) { calls.emplace_back(done, total); });
  ASSERT_TRUE(outcome.completed());
  ASSERT_FALSE(calls.empty());
  std::int64_t last = 0;
  // Every call reports the whole trial count as the total, and a done count that never falls and
  // never passes the total.
  for (const auto& [done, total] : calls) {
    EXPECT_EQ(total, request.trials);
    EXPECT_GE(done, last);
    EXPECT_LE(done, total);
    last = done;
  }

  int thrown = 0;
  // The function throws on its first call, so it is called just once.
  const tessaline::Outcome despite = tessaline::Calculate(request, [&thrown](std::int64_t, std::int64_t) {
    ++thrown;
    throw std::runtime_error("interrupted");
  });
  EXPECT_EQ(thrown, 1);
  // The calculation still completes, with the same JSON as the run whose progress function did not
  // throw.
  EXPECT_EQ(despite.json(), outcome.json());
}

}  // namespace
