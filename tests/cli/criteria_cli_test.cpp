// The command line's criteria beside the levels: the user's criterion, rules
// and base rates given an ability, in every format; the levels' output
// unchanged; bad options refused with one message and no output.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli.h"

namespace {

struct Result {
  int status;
  std::string out;
  std::string err;
};

// Runs the command line in-process: `input` becomes its standard input, and output and errors are
// captured as strings. Callers add "-" to `args` themselves, so each test chooses whether the
// matrix is read from standard input.
Result runCli(std::vector<std::string> args, const std::string& input = {}) {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = cli::RunCli(args, in, out, err, {});
  return {status, out.str(), err.str()};
}

// A four-test battery as the lower triangle of its correlation matrix, one row per line with 1 on
// the diagonal. Four tests give 4 scores and 4·3/2 = 6 pairwise differences, which is why the
// loops below run j to 6 and the messages cite 4 and 6.
const std::string kBattery4 = "1\n0.62 1\n0.45 0.51 1\n0.30 0.38 0.56 1\n";

// The cell of column `name` in the CSV's first row, and the table's shape:
// every line has as many cells as the header (one table, for read.csv).
std::string field(const std::string& csv, const std::string& name) {
  // Reads the header and the first data row; any remaining lines are only checked for their cell
  // count.
  std::istringstream lines(csv);
  std::string header, row, line;
  std::getline(lines, header);
  std::getline(lines, row);
  // Splits on every comma with no quoting, starting from one empty cell. So "" gives one cell,
  // "a,,b" gives three, and a trailing comma gives an empty last cell, as in the expected rows
  // that end in ",".
  auto cells = [](const std::string& text) {
    std::vector<std::string> out(1);
    for (const char c : text) {
      if (c == ',')
        out.emplace_back();
      else
        out.back().push_back(c);
    }
    return out;
  };
  const std::vector<std::string> names = cells(header);
  while (std::getline(lines, line)) EXPECT_EQ(cells(line).size(), names.size()) << line;
  for (std::size_t n = 0; n < names.size(); ++n)
    if (names[n] == name) return cells(row).at(n);
  // A non-fatal failure. The empty string it returns also makes the caller's own comparison fail.
  ADD_FAILURE() << "no column " << name << " in " << header;
  return {};
}

TEST(CriteriaCli, TheLevelsOutputIsUnchangedBesideACriterion) {
  // Each format runs twice: once plain, and once with a level, a cut-off and a rule added. For csv
  // and json only success is checked here; the report's text is compared below.
  for (const char* format : {"report", "csv", "json"}) {
    SCOPED_TRACE(format);
    const Result plain = runCli({"--format", format, "--trials", "20000", "-"}, kBattery4);
    const Result with = runCli(
        {"--format", format, "--trials", "20000", "--level", "5", "--cutoff", "9", "--rule", "2:9", "-"}, kBattery4);
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(with.status, 0) << with.err;
    // `format` is a const char*, so it is wrapped in a std::string to compare contents rather than
    // pointers.
    if (std::string(format) == "report") {
      // The report's lines stand as they were; the section follows them.
      EXPECT_EQ(with.out.substr(0, plain.out.size()), plain.out);
      // The search starts where the plain report ends, so the section must come after the
      // unchanged text.
      EXPECT_NE(with.out.find("FURTHER CRITERIA", plain.out.size()), std::string::npos);
    }
  }
}

TEST(CriteriaCli, ACustomCriterionEqualToALevelGivesItsNumbers) {
  // Level 5's cut-offs given as z values.
  const Result level = runCli({"--format", "csv", "--trials", "20000", "--level", "5", "-"}, kBattery4);
  const Result custom = runCli(
      {"--format", "csv", "--trials", "20000", "--cutoff", "z:-1.644854", "--difference-cutoff", "z:1.959964", "-"},
      kBattery4);
  ASSERT_EQ(custom.status, 0) << custom.err;
  std::istringstream a(level.out), b(custom.out);
  std::string left, right;
  std::getline(a, left);
  std::getline(b, right);
  // The level run's first line is skipped. The custom run's header adds the criterion column first
  // and the criterion's own columns after the rates.
  EXPECT_EQ(right,
            "criterion,j,low_percent,deviation_percent,difference_percent,low_se,deviation_se,difference_se,"
            "percentile,low_cutoff,two_tailed_cutoff,at_or_below,weaknesses_only,weakness_cutoff");
  // Six rows, j = 1 to 6, because 6 pairwise differences is this battery's largest count. Each
  // custom row is "custom," plus the level's row, plus the criterion's columns. The last column,
  // weakness_cutoff, is left empty here.
  for (int j = 1; j <= 6; ++j) {
    std::getline(a, left);
    std::getline(b, right);
    EXPECT_EQ("custom," + left + ",4.999996152541305,-1.644854,1.959964,FALSE,FALSE,", right);  // 100 Phi(z)
  }
  // The cut-off is echoed as the text the user gave, not reformatted.
  EXPECT_EQ(field(custom.out, "low_cutoff"), "-1.644854");
  EXPECT_EQ(field(custom.out, "at_or_below"), "FALSE");
}

TEST(CriteriaCli, JsonCarriesCriterionAbilityAndRules) {
  const Result r = runCli({"--format", "json", "--trials", "20000", "--cutoff", "below-average", "--at-or-below",
                           "--weaknesses-only", "--rule", "2:9", "--rule", "1:2:deviations", "--ability-correlations",
                           "0.5,0.55,0.6,0.45", "--ability", "85", "--ability-scale", "index", "-"},
                          kBattery4);
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json document = nlohmann::json::parse(r.out);
  ASSERT_EQ(document["runs"].size(), 1u);  // the criterion alone: one run, in the one shape
  const nlohmann::json& run = document["runs"][0];
  EXPECT_TRUE(run["level"].is_null());
  // The below-average preset reads as the 9th percentile.
  EXPECT_EQ(run["criterion"]["percentile"], 9);
  // The z of the 9th percentile, compared exactly; the report shows it rounded as -1.341.
  EXPECT_EQ(run["criterion"]["low_cutoff"], -1.3407550336902163);
  EXPECT_EQ(run["criterion"]["at_or_below"], true);
  EXPECT_EQ(run["criterion"]["weaknesses_only"], true);
  EXPECT_TRUE(run["rules_percent"].is_number());
  EXPECT_TRUE(run["rules_se"].is_number());
  // The second --rule, "1:2:deviations", is read as J:P:count: at least 1 score, 2nd percentile,
  // counting deviations.
  EXPECT_EQ(run["rules"][1], nlohmann::json::parse(R"({"at_least": 1, "percentile": 2, "count": "deviations"})"));
  const nlohmann::json& ability = run["ability"];
  EXPECT_EQ(ability["scale"], "index");
  EXPECT_EQ(ability["value"], 85);
  // On the index scale (mean 100, SD 15), 85 gives z = (85 − 100) / 15 = −1.
  EXPECT_EQ(ability["z"], -1);
  EXPECT_EQ(ability["correlations"], nlohmann::json({0.5, 0.55, 0.6, 0.45}));
  // One low-score percentage per test, four for this battery.
  EXPECT_EQ(ability["low_percent"].size(), 4u);
  // Low scores are more common at an ability below the mean.
  const Result csv =
      runCli({"--format", "csv", "--trials", "20000", "--cutoff", "9", "--rule", "2:9", "--ability-correlations",
              "0.5,0.55,0.6,0.45", "--ability-band", "70:79", "--ability-scale", "index", "-"},
             kBattery4);
  ASSERT_EQ(csv.status, 0) << csv.err;
  // The rate given the ability band must exceed the unconditional rate for the same rule.
  EXPECT_GT(std::stod(field(csv.out, "given_rules_percent")), std::stod(field(csv.out, "rules_percent")));
  // Whole index scores 70 to 79: every score that rounds into them.
  EXPECT_EQ(field(csv.out, "ability_low"), "69.5");
  EXPECT_EQ(field(csv.out, "ability_high"), "79.5");
}

// A criterion of the user's own without a level has no level's report, so
// the appendix follows the criteria's section; beside a level, only the
// level's report has one.
TEST(CriteriaCli, ACriterionAloneEndsWithItsAppendix) {
  // Only the positions of text are checked here, not rates.
  const Result alone = runCli({"--trials", "2000", "--cutoff", "9", "-"}, kBattery4);
  ASSERT_EQ(alone.status, 0) << alone.err;
  // The leading space and trailing newline anchor the heading as a whole line.
  const std::size_t appendix = alone.out.find(" APPENDIX: HOW THESE PERCENTAGES WERE OBTAINED\n");
  ASSERT_NE(appendix, std::string::npos) << alone.out;
  EXPECT_LT(alone.out.find("FURTHER CRITERIA"), appendix);
  // The search starts at the appendix, so the criterion's line must lie inside it.
  EXPECT_NE(alone.out.find("\n Criterion: below the 9th percentile (z = -1.341);", appendix), std::string::npos)
      << alone.out;
  // An indented row for 1 must also follow the heading.
  EXPECT_NE(alone.out.find("\n    1   ", appendix), std::string::npos) << alone.out;

  const Result beside = runCli({"--trials", "2000", "--level", "5", "--cutoff", "9", "-"}, kBattery4);
  ASSERT_EQ(beside.status, 0) << beside.err;
  // Beside a level, the first appendix comes before the criteria's section. Searching again from
  // just past it finds no second appendix.
  const std::size_t first = beside.out.find(" APPENDIX:");
  EXPECT_LT(first, beside.out.find("FURTHER CRITERIA"));
  EXPECT_EQ(beside.out.find(" APPENDIX:", first + 1), std::string::npos);
}

// A file of ability correlations written for a test.
std::string correlationsFile(const std::string& name, const std::string& bytes) {
  // Each name gets its own file in the test temporary folder. Calling again with the same name
  // overwrites that file.
  const std::string path = ::testing::TempDir() + "tessaline_correlations_" + name;
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before its path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(CriteriaCli, BadCriteriaOptionsGiveOneMessageAndNoOutput) {
  std::string manyCorrelations;
  while (manyCorrelations.size() <= 70000) manyCorrelations += "0.5,";
  const std::string large = "@" + correlationsFile("large.txt", manyCorrelations);
  const std::string badDomain =
      "@" + correlationsFile("domains_bad.txt", "# the battery's domains\nVerbal=1,2\nSpeed 3,4\n");
  // A comment and a blank line only, so the file names no domain.
  const std::string noDomain = "@" + correlationsFile("domains_none.txt", "# none yet\n\n");
  // The length 10 is passed explicitly so the embedded NUL bytes are kept. Without it the string
  // would stop at the first NUL.
  const std::string utf16 = "@" + correlationsFile("utf16.txt", std::string("\xFF\xFE"
                                                                            "0\0.\0"
                                                                            "5\0\n\0",
                                                                            10));
  // Each message is matched as a substring of the error output. Some include the program's prefix
  // or the trailing newline, others only the middle. One case counts criteria: the ten levels plus
  // the rules' seven different percentiles make 17, above the 16 one run counts. Every case also
  // gets "-", so "@-" collides with the matrix on standard input.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--cutoff", "50"}, "--cutoff must be a percentile strictly between 0 and 50"},
      {{"--cutoff", "five"}, "--cutoff must be a percentile"},
      {{"--cutoff", "z:0.5"}, "--cutoff z:VALUE needs a z cut-off between -30 and 0"},
      {{"--at-or-below"}, "--at-or-below needs --cutoff"},
      {{"--weaknesses-only"}, "--weaknesses-only needs --cutoff"},
      {{"--cutoff", "5", "--difference-cutoff", "0"}, "--difference-cutoff must be a percentile"},
      {{"--rule", "0:5"}, "--rule needs J:P"},
      {{"--rule", "2:60"}, "--rule needs J:P"},
      {{"--rule", "2:5:sums"}, "--rule needs J:P"},
      {{"--ability", "85"}, "--ability and --ability-band need --ability-correlations"},
      {{"--ability-correlations", "0.5,0.5,0.5,0.5"}, "--ability-correlations needs --ability"},
      {{"--ability-band", "79:70"}, "--ability-band needs LO:HI with LO below HI"},
      {{"--ability-correlations", "0.5,0.5,0.5", "--ability", "0"},
       "expected 4 ability correlations, one per test, not 3"},
      {{"--ability-correlations", "0.5,0.5,1.2,0.5", "--ability", "0"},
       "the ability correlation of test 3 must be a number strictly between -1 and 1, not '1.2'"},
      {{"--ability-correlations", "0.99,0.2,0.5,0.5", "--ability", "0"},
       "these ability correlations do not fit the battery: no ability can correlate so with tests that correlate as "
       "the matrix says; check them against their source (detail: R - r r' is not positive definite at test 2)"},
      {{"--ability-correlations", "@/nonexistent/r.txt", "--ability", "0"}, "/nonexistent/r.txt: cannot open the file"},
      // A file of correlations is read as far as k correlations can need.
      {{"--ability-correlations", "@/dev/zero", "--ability", "0"},
       "tessaline-cli: /dev/zero: holds more than 65536 characters, far more than 4 ability correlations need\n"},
      {{"--ability-correlations", large, "--ability", "0"},
       "holds more than 65536 characters, far more than 4 ability correlations need\n"},
      {{"--ability-correlations", utf16, "--ability", "0"},
       "is not plain text (UTF-16?); save the correlations as UTF-8 or plain text\n"},
      {{"--ability-correlations", "@-", "--ability", "0"},
       "tessaline-cli: standard input can hold the matrix or the ability correlations, not both\n"},
      {{"--ability-scale", "T"}, "--ability-scale must be z or index, not 'T'"},
      // Values that read, and reach no quantile or plan the engine takes.
      {{"--cutoff", "9", "--difference-cutoff", "z:1e-17"},
       "--difference-cutoff z:VALUE needs a z cut-off from 1e-15 to below 30, not 'z:1e-17'"},
      {{"--cutoff", "5e-324"},
       "--cutoff must be a percentile from 1e-195 (a cut-off 30 standard deviations from the mean) to below 50, not "
       "'5e-324'"},
      {{"--cutoff", "z:-2", "--difference-cutoff", "1e-300"},
       "--difference-cutoff must be a percentile from 1e-195 (a cut-off 30 standard deviations from the mean) to "
       "below 50, not '1e-300'"},
      {{"--rule", "2:4.9e-324"}, "--rule '2:5e-324' needs a percentile from 1e-195"},
      {{"--level", "all", "--rule", "1:1", "--rule", "1:3", "--rule", "1:4", "--rule", "1:7", "--rule", "1:8", "--rule",
        "1:11", "--rule", "1:12"},
       "--rule: the ten levels and the rules' percentiles make 17 criteria, and one run counts at most 16; give the "
       "rules fewer different percentiles, or --level one level"},
      {{"--rule", "5:5"}, "--rule '5:5' cannot be met: the battery of 4 tests has 4 scores, so J must be from 1 to 4"},
      {{"--rule", "7:5:differences"},
       "--rule '7:5:differences' cannot be met: the battery of 4 tests has 6 pairwise differences, so J must be from "
       "1 to 6"},
      {{"--rule", "2:5:"},
       "--rule needs J:P with J a whole number from 1 and P a percentile strictly between 0 and 50, "
       "optionally :deviations or :differences, not '2:5:'"},
      {{"--domain", "Verbal=1,2", "--domain", "Speed=3,4", "--rule", "3:5:domain=Verbal"},
       "--rule '3:5:domain=Verbal' cannot be met: the domain 'Verbal' has 2 scores, so J must be from 1 to 2"},
      {{"--domain", "Verbal=1,2,3", "--domain", "Speed=3,4", "--rule", "4:5:deviations:any-domain"},
       "--rule '4:5:deviations:any-domain' cannot be met: the largest domain, 'Verbal', has 3 deviations, so J must "
       "be from 1 to 3"},
      {{"--domain", "Verbal=1,2,3", "--rule", "4:5:differences:domain=Verbal"},
       "--rule '4:5:differences:domain=Verbal' cannot be met: the domain 'Verbal' has 3 pairwise differences, so J "
       "must be from 1 to 3"},
      {{"--ability-correlations", "0.5,0.5,0.5,0.5", "--ability-band", "70:79"},
       "tessaline-cli: --ability-band '70:79' lies more than 10 standard deviations from the mean on the z scale, "
       "which allows -10 to 10; as index scores (mean 100, SD 15), give --ability-scale index\n"},
      {{"--ability-correlations", "0.5,0.5,0.5,0.5", "--ability", "260", "--ability-scale", "index"},
       "tessaline-cli: --ability '260' lies more than 10 standard deviations from the mean on the index scale, which "
       "allows -50 to 250\n"},
      {{"--rule", "2:5:any-domain"}, "--rule within a domain needs --domain NAME=TEST,TEST,...: the battery's domains"},
      {{"--domain", "Speed"},
       "--domain needs NAME=TEST,TEST,... (the domain's name, then its tests' names or numbers), not 'Speed'"},
      // A file of domains: each line's fault with the file and the line.
      {{"--domain", badDomain, "--rule", "2:5:any-domain"},
       ":3: --domain needs NAME=TEST,TEST,... (the domain's name, then its tests' names or numbers), "
       "not 'Speed 3,4'\n"},
      {{"--domain", noDomain, "--rule", "2:5:any-domain"}, ": holds no domain; give one NAME=TEST,TEST,... a line\n"},
      {{"--domain", "@/dev/zero", "--rule", "2:5:any-domain"},
       "/dev/zero: holds more than 65536 characters, far more than the domains of 20 tests need\n"},
      {{"--domain", "@-", "--rule", "2:5:any-domain"},
       "tessaline-cli: standard input can hold the matrix or the domains, not both\n"},
      {{"--metric", "stanine"}, "--metric must be z, T, index or scaled, not 'stanine'"},
      {{"--norms-from-sample"}, "--norms-from-sample needs --normative-n: the norms are those of the normative sample"},
      {{"--normative-n", "5"},
       "--normative-n must be above k + 1 = 5 for a battery of 4 tests (a smaller sample cannot estimate its "
       "correlations), not '5'"},
  };
  // Every case reads the battery from standard input. A refusal must exit with status 2 and print
  // nothing on standard output.
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("-");
    const Result r = runCli(args, kBattery4);
    // The trace is the expected message, so a failure names its case.
    SCOPED_TRACE(c.message);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

// A file of domains gives the domains its lines give as options, in the
// place of its option among them.
TEST(CriteriaCli, AFileOfDomainsReadsAsTheOptionsItsLinesGive) {
  // CRLF line ends, a comment, a blank line and spaces around '=' and the commas. The parsed
  // domains must still equal the plain options exactly.
  const std::string file =
      correlationsFile("domains.txt", "# Verbal, then speed\r\n\r\n  Verbal = 1, 2 \r\nSpeed=3,4\r\n");
  // Memory=2,3 is given before the file or options in both runs, so both lists keep the same
  // order.
  const std::vector<std::string> common = {"--trials",        "5000",   "--format",         "json",     "--rule",
                                           "2:10:any-domain", "--rule", "1:5:domain=Speed", "--domain", "Memory=2,3"};
  auto run = [&](std::vector<std::string> domains) {
    std::vector<std::string> args = common;
    args.insert(args.end(), domains.begin(), domains.end());
    args.push_back("-");
    return runCli(args, kBattery4);
  };
  const Result options = run({"--domain", "Verbal=1,2", "--domain", "Speed=3,4"});
  ASSERT_EQ(options.status, 0) << options.err;
  const Result fromFile = run({"--domain", "@" + file});
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;
  // The whole JSON output must match byte for byte, not just the domains.
  EXPECT_EQ(fromFile.out, options.out);
  EXPECT_NE(options.out.find("Speed"), std::string::npos);
  // A rule naming a domain no file or option gives is refused once the file is read.
  const Result unknown = runCli({"--domain", "@" + file, "--rule", "1:5:domain=Attention", "-"}, kBattery4);
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("no domain is named 'Attention'; the domains are 'Verbal', 'Speed'"), std::string::npos)
      << unknown.err;
}

// Values at the ends of their ranges run as any other.
TEST(CriteriaCli, ValuesAtTheEndsOfTheirRangesRun) {
  // Each case sits at or just inside a range end: 1e-195 is the smallest percentile,
  // 49.99999999999999 lies just below 50, and z:-29.999999 lies just inside −30. The ability band
  // and index 250 sit at the ±10 standard deviation bounds.
  const std::vector<std::string> cases[] = {
      {"--cutoff", "1e-195"},
      {"--cutoff", "49.99999999999999"},
      {"--cutoff", "z:-29.999999"},
      {"--cutoff", "z:-1e-300", "--weaknesses-only"},
      {"--cutoff", "9", "--difference-cutoff", "z:1e-15"},
      {"--cutoff", "z:-2", "--difference-cutoff", "1e-195"},
      {"--rule", "4:1e-195", "--rule", "4:5:deviations", "--rule", "6:5:differences"},
      {"--cutoff", "9", "--ability-correlations", "0.5,0.5,0.5,0.5", "--ability-band", "-10:-9.999999"},
      {"--cutoff", "9", "--ability-correlations", "0.5,0.5,0.5,0.5", "--ability", "250", "--ability-scale", "index"},
  };
  for (const std::vector<std::string>& options : cases) {
    std::vector<std::string> args = {"--trials", "2000", "--format", "csv"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("-");
    // options[1], the first option's value, labels each case.
    SCOPED_TRACE(options[1]);
    const Result r = runCli(args, kBattery4);
    EXPECT_EQ(r.status, 0) << r.err;
    // An empty error stream also rules out warnings, not only refusals.
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
