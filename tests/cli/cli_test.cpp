#include "cli/cli.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Result {
  int status;
  std::string out;
  std::string err;
};

Result runCli(std::vector<std::string> args, const std::string& input = {}) {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = cli::RunCli(args, in, out, err);
  return {status, out.str(), err.str()};
}

std::string data(const std::string& name) { return std::string(TESSALINE_CLI_DATA) + "/" + name; }

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(Cli, ReportIsTheGoldenReport) {
  const Result r = runCli({data("k3.txt")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, readFile(std::string(TESSALINE_GOLDEN_DIR) + "/k3_level5.txt"));

  const Result notes = runCli({"--level", "7", "--notes", "Patient 17, retest after six months",
                               "--notes=Second line of notes", data("k3.txt")});
  EXPECT_EQ(notes.out, readFile(std::string(TESSALINE_GOLDEN_DIR) + "/k3_level7_notes.txt"));
}

TEST(Cli, StandardInputSeparatorsAndTitleAreAccepted) {
  const std::string text = "  A title line\r\n\r\n1\r\n0.5,1\r\n0.25\t-0.1   1\r\n\r\n";
  const Result fromStdin = runCli({"--format", "csv", "-"}, text);
  const Result fromFile = runCli({"--format", "csv", data("k3.txt")});
  EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
  EXPECT_EQ(fromStdin.out, fromFile.out);
}

TEST(Cli, CsvAndJsonCarryTheSameNumbers) {
  const Result csv = runCli({"--format", "csv", "--trials", "5000", data("k3.txt")});
  ASSERT_EQ(csv.status, 0) << csv.err;
  std::istringstream lines(csv.out);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 4u);  // header and j = 1..3 (P = 3 = k)
  EXPECT_EQ(rows[0], "j,low_percent,deviation_percent,difference_percent");

  const Result four = runCli({"--format", "csv", "--trials", "5000", "-"}, "1\n0.1 1\n0.1 0.1 1\n0.1 0.1 0.1 1\n");
  ASSERT_EQ(four.status, 0);
  // P = 6 rows; from j = 5 on, the A and B cells are empty.
  EXPECT_NE(four.out.find("\n5,,,"), std::string::npos) << four.out;
  EXPECT_NE(four.out.find("\n6,,,"), std::string::npos);

  const Result json = runCli({"--format", "json", "--trials", "5000", "--level", "0", data("k3.txt")});
  ASSERT_EQ(json.status, 0);
  for (const char* key :
       {"\"k\": 3", "\"level\": 0", "\"low_cutoff\": -0.67449", "\"two_tailed_cutoff\": 1.150349", "\"trials\": 5000",
        "\"low_percent\": [", "\"deviation_percent\": [", "\"difference_percent\": ["})
    EXPECT_NE(json.out.find(key), std::string::npos) << key;
}

TEST(Cli, TrialsScaleThePercentages) {
  // One trial: every percentage is 0 or 100.
  const Result r = runCli({"--format", "csv", "--trials", "1", data("k3.txt")});
  ASSERT_EQ(r.status, 0);
  std::istringstream lines(r.out);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    std::string cell;
    std::getline(cells, cell, ',');
    while (std::getline(cells, cell, ',')) EXPECT_TRUE(cell == "0" || cell == "100") << line;
  }
}

struct BadCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;  // standard input, for "-"
  int status;
  std::vector<std::string> mentions;  // each must appear in the message
};

TEST(Cli, BadUsageAndInputGiveOneMessageAndNoOutput) {
  const BadCase cases[] = {
      {"unknown option", {"--colour", "red", "x"}, "", 2, {"unknown option '--colour'"}},
      {"no file", {"--level", "3"}, "", 2, {"no MATRIX_FILE"}},
      {"missing file", {"/nonexistent/battery.txt"}, "", 2, {"/nonexistent/battery.txt", "cannot open"}},
      {"level out of range", {"--level", "10", "-"}, "1\n0.5 1\n", 2, {"--level", "'10'"}},
      {"level not a number", {"--level", "five", "-"}, "1\n0.5 1\n", 2, {"'five'"}},
      {"bad format", {"--format", "xml", "-"}, "1\n0.5 1\n", 2, {"report, csv or json"}},
      {"bad trials", {"--trials", "0", "-"}, "1\n0.5 1\n", 2, {"--trials"}},
      {"two files", {"a.txt", "b.txt"}, "", 2, {"only one MATRIX_FILE"}},
      {"short row", {"-"}, "1\n0.5 1\n0.2 1\n", 2, {"standard input:3:", "row 3 holds 2 numbers"}},
      {"long row", {"-"}, "1\n0.5 1 0.3\n", 2, {"standard input:2:", "row 2 holds 3 numbers"}},
      {"value 1 off the diagonal",
       {"-"},
       "title\n1\n1.0 1\n",
       2,
       {"standard input:3:", "row 2, column 1", "between -1 and 1"}},
      {"value -1 off the diagonal", {"-"}, "1\n-1 1\n", 2, {"row 2, column 1", "between -1 and 1"}},
      {"diagonal not 1", {"-"}, "1\n0.5 0.9\n", 2, {"row 2, column 2", "diagonal"}},
      {"malformed number", {"-"}, "1\n0.5 1\n0.2 0..3 1\n", 2, {"standard input:3:", "row 3, column 2", "'0..3'"}},
      {"decimal comma", {"-"}, "1\n0,5 1\n", 2, {"row 2 holds 3 numbers", "write decimals with a point"}},
      {"not a number mid-file", {"-"}, "1\n0.5 1\nnan 0.1 1\n", 2, {"row 3, column 1", "'nan'"}},
      {"one test", {"-"}, "1\n", 2, {"at least 2 tests"}},
      {"a line of words after the matrix",
       {"-"},
       "1\n0.5 1\nend of file\n",
       2,
       {"row 3, column 1", "'end' is not a number"}},
      {"too large for a double", {"-"}, "1\n1e400 1\n", 2, {"row 2, column 1", "'1e400' is out of range"}},
      {"empty", {"-"}, "\n\n", 2, {"no matrix rows"}},
      {"twenty-one tests",
       {"-"},
       [] {
         std::string text;
         for (int i = 1; i <= 21; ++i) {
           for (int j = 1; j < i; ++j) text += "0 ";
           text += "1\n";
         }
         return text;
       }(),
       2,
       {"row 21", "at most 20"}},
      {"negative deviation variance", {"-"}, "1\n0.9 1\n0.9 -0.9 1\n", 3, {"Invalid floating point operation"}},
      {"not positive definite",
       {"-"},
       "1\n-0.4 1\n-0.4 -0.4 1\n-0.4 -0.4 -0.4 1\n",
       3,
       {"Not pos def 2nd : sum=  ", "  i=  4  j=   4"}},
  };
  for (const auto& c : cases) {
    const Result r = runCli(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.name;
    for (const auto& text : c.mentions) EXPECT_NE(r.err.find(text), std::string::npos) << c.name << ": " << r.err;
  }
}

TEST(Cli, ByteOrderMarkAndTinyValuesAreRead) {
  // A value too small for a double is its nearest double, 0.
  const Result plain = runCli({"--format", "csv", "--trials", "2000", "-"}, "1\n0 1\n");
  const Result marked = runCli({"--format", "csv", "--trials", "2000", "-"},
                               "\xEF\xBB\xBF"
                               "1\n1e-400 1\n");
  EXPECT_EQ(marked.status, 0) << marked.err;
  EXPECT_EQ(marked.out, plain.out);
}

TEST(Cli, HelpListsTheTenLevels) {
  const Result r = runCli({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Usage: tessaline-cli"), std::string::npos);
  EXPECT_NE(r.out.find("0  Below 25th percentie"), std::string::npos);
  EXPECT_NE(r.out.find("9  Below 1st percentile"), std::string::npos);
}

}  // namespace
