/*
 * Runs the command-line front end in process through cli::RunCli, with the arguments and standard
 * input given as strings and the exit status and both output streams captured in a Result. Most
 * tests compare whole outputs: against golden files, against a plainer spelling of the same
 * arguments, or across matrix layouts, levels, thread counts and formats that must agree byte for
 * byte. Refusals are checked for their exit status (2 for usage and input, 1 for write failures, 3
 * for a matrix the run itself rejects), an empty standard output and the wording on standard
 * error. A few tests fork and exec the built program to see how signals treat its progress line
 * and its staged output files. The profile tests add a person's scores, charts, the PNG encoder
 * hook and the profile table.
 */
#include "cli/cli.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/file_input.h"
#include "formats/spreadsheet.h"
#include "outputs/progress_text.h"
#include "outputs/report.h"

namespace {

using Json = nlohmann::json;

// Everything one run leaves behind: its exit status and the full text of both output streams, so
// two runs can be compared byte for byte.
struct Result {
  int status;
  std::string out;
  std::string err;
};

// Runs the CLI on in-memory streams. The input string becomes standard input and is read only by
// runs that name "-" as the matrix or the scores. Most tests pass no Terminal, and the progress
// tests pass {true, delay} so that standard error counts as a terminal.
Result runCli(std::vector<std::string> args, const std::string& input = {}, const cli::Terminal& terminal = {}) {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = cli::RunCli(args, in, out, err, terminal);
  return {status, out.str(), err.str()};
}

// Splits on '\n' with getline, so a final newline adds no empty element and a '\r' stays in its
// line: "a\nb\n" gives {"a", "b"}.
std::vector<std::string> lines(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> result;
  for (std::string line; std::getline(stream, line);) result.push_back(line);
  return result;
}

// Four tests, as in examples/battery4.txt.
const std::string kBattery4 = "1\n0.62 1\n0.45 0.51 1\n0.30 0.38 0.56 1\n";

// Joins a name to the test data folder that the build passes in TESSALINE_CLI_DATA.
std::string data(const std::string& name) { return std::string(TESSALINE_CLI_DATA) + "/" + name; }

// Reads in binary mode so that CR bytes survive. A file that cannot be opened reads as an empty
// string, not as a failure.
std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A golden report followed by its golden appendix, whose version line names
// this build's version.
std::string goldenReport(const std::string& report, const std::string& appendix) {
  // Only the first @VERSION@ is replaced, and 9 is the marker's length. The appended appendix then
  // names the version that ProgramVersion() reports for this build.
  std::string text = readFile(std::string(TESSALINE_GOLDEN_DIR) + "/" + appendix);
  const std::size_t at = text.find("@VERSION@");
  if (at != std::string::npos) text.replace(at, 9, simulation::ProgramVersion());
  return readFile(std::string(TESSALINE_GOLDEN_DIR) + "/" + report) + text;
}

// A run with no options on k3.txt must equal the level 5 golden report and its appendix exactly,
// with nothing on standard error.
TEST(Cli, ReportIsTheGoldenReport) {
  const Result r = runCli({data("k3.txt")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, goldenReport("k3_level5.txt", "k3_level5_appendix.txt"));

  // --notes is given once as a separate value and once after '='. The golden file holds both lines
  // in that order, so a repeated --notes adds a line instead of replacing the first.
  const Result notes = runCli({"--level", "7", "--notes", "Patient 17, retest after six months",
                               "--notes=Second line of notes", data("k3.txt")});
  EXPECT_EQ(notes.out, goldenReport("k3_level7_notes.txt", "k3_level7_appendix.txt"));
}

TEST(Cli, StandardInputSeparatorsAndTitleAreAccepted) {
  // The text has a title with leading blanks, CRLF line ends, blank lines, a comma and a tab as
  // separators, and a negative value. It must read as the matrix k3.txt holds, so both CSV outputs
  // agree.
  const std::string text = "  A title line\r\n\r\n1\r\n0.5,1\r\n0.25\t-0.1   1\r\n\r\n";
  const Result fromStdin = runCli({"--format", "csv", "-"}, text);
  const Result fromFile = runCli({"--format", "csv", data("k3.txt")});
  EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
  // Equal output from the two sources also shows that a run is repeatable: the same matrix and
  // trial count give the same numbers.
  EXPECT_EQ(fromStdin.out, fromFile.out);
}

TEST(Cli, CsvAndJsonCarryTheSameNumbers) {
  // At 3 tests the low and deviation columns fill every row, so this run shows the header and
  // three full rows.
  const Result csv = runCli({"--format", "csv", "--trials", "5000", data("k3.txt")});
  ASSERT_EQ(csv.status, 0) << csv.err;
  const std::vector<std::string> rows = lines(csv.out);
  ASSERT_EQ(rows.size(), 4u);  // header and j = 1..3 (P = 3 = k)
  EXPECT_EQ(rows[0], "j,low_percent,deviation_percent,difference_percent,low_se,deviation_se,difference_se");

  // Four tests with every correlation 0.1 give 6 rows: the difference column runs to j = 6, one
  // row per pair, while the low and deviation columns stop at j = k = 4.
  const Result four = runCli({"--format", "csv", "--trials", "5000", "-"}, "1\n0.1 1\n0.1 0.1 1\n0.1 0.1 0.1 1\n");
  ASSERT_EQ(four.status, 0);
  // P = 6 rows; from j = 5 on, the A and B cells are empty, their standard
  // errors too.
  EXPECT_NE(four.out.find("\n5,,,"), std::string::npos) << four.out;
  EXPECT_NE(four.out.find("\n6,,,"), std::string::npos);
  // Only rows 5 and 6 are checked. Cells 1 and 2 (low and deviation percent) and cells 4 and 5
  // (their standard errors) must be empty, while cells 3 and 6 carry the differences.
  for (const std::string& row : lines(four.out)) {
    if (row.rfind("5,", 0) != 0 && row.rfind("6,", 0) != 0) continue;
    std::vector<std::string> cells;
    std::istringstream cellStream(row);
    for (std::string cell; std::getline(cellStream, cell, ',');) cells.push_back(cell);
    // The last cell, the difference standard error, is filled, so getline yields all seven fields.
    // A trailing empty field would be dropped and the count would fall short.
    ASSERT_EQ(cells.size(), 7u) << row;
    for (const int empty : {1, 2, 4, 5}) EXPECT_EQ(cells[empty], "") << row;
  }

  // --level 0 fixes the two cutoffs, which are compared exactly as the doubles parsed from the
  // JSON text. Each per-j array has one entry per j, 3 here.
  const Result json = runCli({"--format", "json", "--trials", "5000", "--level", "0", data("k3.txt")});
  ASSERT_EQ(json.status, 0);
  const Json run = Json::parse(json.out)["runs"][0];
  EXPECT_EQ(run["k"], 3);
  EXPECT_EQ(run["level"], 0);
  // These values must match the level 0 prefix that the all-levels CSV test lists, so the JSON and
  // the CSV quote the cutoffs alike.
  EXPECT_EQ(run["low_cutoff"], -0.67449);
  EXPECT_EQ(run["two_tailed_cutoff"], 1.150349);
  EXPECT_EQ(run["trials"], 5000);
  for (const char* key :
       {"low_percent", "deviation_percent", "difference_percent", "low_se", "deviation_se", "difference_se"})
    EXPECT_EQ(run[key].size(), 3u) << key;
}

TEST(Cli, TrialsScaleThePercentages) {
  // One trial: every percentage is 0 or 100.
  const Result r = runCli({"--format", "csv", "--trials", "1", data("k3.txt")});
  ASSERT_EQ(r.status, 0);
  // This stream shadows the lines() helper inside this test only.
  std::istringstream lines(r.out);
  std::string line;
  // Skips the header row.
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    std::string cell;
    // Skips the j cell, so only the percentages and standard errors are checked. With N = 1, p is
    // 0 or 1, and the standard error 100 sqrt(p (1 - p) / 1) is 0, printed as "0".
    std::getline(cells, cell, ',');
    while (std::getline(cells, cell, ',')) EXPECT_TRUE(cell == "0" || cell == "100") << line;
  }
}

// One refused run: its arguments, its standard input, the exit status expected, and text fragments
// that must each appear in standard error.
struct BadCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;  // standard input, for "-"
  // 2 for faults in the arguments or the input, 3 for a matrix that is read but that the
  // simulation then rejects, as the last two cases expect.
  int status;
  std::vector<std::string> mentions;  // each must appear in the message
};

TEST(Cli, BadUsageAndInputGiveOneMessageAndNoOutput) {
  // The cases run in the order given, and each stands alone: every one starts a fresh in-process
  // run.
  const BadCase cases[] = {
      {"unknown option", {"--colour", "red", "x"}, "", 2, {"unknown option '--colour'"}},
      {"no file", {"--level", "3"}, "", 2, {"no MATRIX_FILE"}},
      {"missing file", {"/nonexistent/battery.txt"}, "", 2, {"/nonexistent/battery.txt", "cannot open"}},
      {"level out of range", {"--level", "10", "-"}, "1\n0.5 1\n", 2, {"--level", "'10'"}},
      {"level not a number", {"--level", "five", "-"}, "1\n0.5 1\n", 2, {"'five'"}},
      {"bad format", {"--format", "xml", "-"}, "1\n0.5 1\n", 2, {"report, csv, long or json"}},
      {"bad trials", {"--trials", "0", "-"}, "1\n0.5 1\n", 2, {"--trials"}},
      {"too many trials", {"--trials", "1000000000001", "-"}, "1\n0.5 1\n", 2, {"--trials", "1000000000000"}},
      {"level neither a number nor all", {"--level", "every", "-"}, "1\n0.5 1\n", 2, {"0 to 9 or all", "'every'"}},
      {"no threads", {"--threads", "0", "-"}, "1\n0.5 1\n", 2, {"--threads", "1 to 64", "'0'"}},
      {"negative threads", {"--threads=-2", "-"}, "1\n0.5 1\n", 2, {"--threads", "'-2'"}},
      {"threads not a number", {"--threads", "many", "-"}, "1\n0.5 1\n", 2, {"--threads", "'many'"}},
      {"too many threads", {"--threads", "65", "-"}, "1\n0.5 1\n", 2, {"--threads", "1 to 64", "'65'"}},
      {"threads without a value", {"--threads"}, "", 2, {"--threads needs a value"}},
      // 10^10 trials pass the arguments; the matrix is refused before any trial.
      {"ten billion trials, bad matrix", {"--trials", "10000000000", "-"}, "1\n0.5 0.9\n", 2, {"diagonal"}},
      {"two files", {"a.txt", "b.txt"}, "", 2, {"only one MATRIX_FILE"}},
      {"short row", {"-"}, "1\n0.5 1\n0.2 1\n", 2, {"standard input:3:", "row 3 holds 2 numbers"}},
      {"long row", {"-"}, "1\n0.5 1 0.3\n", 2, {"standard input:2:", "row 2 holds 3 numbers"}},
      // The windows refuse a value kept as 1.000; so does the command line, and
      // no report prints 1.000 off the diagonal.
      {"value kept as 1.000 off the diagonal",
       {"-"},
       "1\n0.9996 1\n",
       2,
       {"standard input:2:", "row 2, column 1: '0.9996' is kept as 1.000", "0.999 at most"}},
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
         // Builds a 21-test lower triangle: row i holds i - 1 zeros and then the 1 of the
         // diagonal. That is one test above the limit of 20 that the message names.
         std::string text;
         for (int i = 1; i <= 21; ++i) {
           for (int j = 1; j < i; ++j) text += "0 ";
           text += "1\n";
         }
         return text;
       }(),
       2,
       {"standard input: the matrix holds 21 tests, and at most 20 can be simulated", "--tests"}},
      {"negative deviation variance", {"-"}, "1\n0.9 1\n0.9 -0.9 1\n", 3, {"Invalid floating point operation"}},
      {"not positive definite",
       {"-"},
       "1\n-0.4 1\n-0.4 -0.4 1\n-0.4 -0.4 -0.4 1\n",
       3,
       {"Not pos def 2nd : sum=  ", "  i=  4  j=   4"}},
  };
  // Every case must leave standard output empty, whatever its status, so a refused run never
  // prints partial results.
  for (const auto& c : cases) {
    const Result r = runCli(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.name;
    // Fragments are searched anywhere in the message, so a case fixes the words that matter and
    // not the full sentence.
    for (const auto& text : c.mentions) EXPECT_NE(r.err.find(text), std::string::npos) << c.name << ": " << r.err;
  }
}

// Forms of the arguments that read as a plainer form: the same output and
// messages, byte for byte. CLI11 left to itself reads several otherwise: a
// value that looks like an option, an empty value after '=', -h.
struct SameReading {
  // The case's label, printed when an expectation fails.
  const char* name;
  std::vector<std::string> args;
  // The plainer spelling. It must succeed on its own, so both forms cannot pass by failing alike.
  std::vector<std::string> sameAs;
};

// Each pair must give the same status, output and messages. A value that starts with '-' after
// --notes is taken as the text, and help given anywhere wins over other options.
TEST(Cli, OptionFormsAndRepeatsReadAsTheirPlainForm) {
  const SameReading cases[] = {
      {"--option=value",
       {"--format=csv", "--level=3", "--trials=2000", "-"},
       {"--format", "csv", "--level", "3", "--trials", "2000", "-"}},
      {"an option given again keeps its last value",
       {"--format", "json", "--trials", "1", "--level", "2", "--format", "csv", "--trials", "2000", "--level", "3",
        "-"},
       {"--format", "csv", "--trials", "2000", "--level", "3", "-"}},
      {"a level after all",
       {"--level", "all", "--trials", "2000", "--level", "3", "-"},
       {"--level", "3", "--trials", "2000", "-"}},
      {"all after a level",
       {"--level", "3", "--trials", "2000", "--level", "all", "-"},
       {"--level", "all", "--trials", "2000", "-"}},
      {"options after MATRIX_FILE",
       {"-", "--trials", "2000", "--level", "1"},
       {"--trials", "2000", "--level", "1", "-"}},
      {"an empty value after '='", {"--notes=", "--trials", "2000", "-"}, {"--notes", "", "--trials", "2000", "-"}},
      {"values that look like options",
       {"--notes", "--level", "--notes", "-h", "--notes", "--", "--trials", "2000", "-"},
       {"--notes=--level", "--notes=-h", "--notes=--", "--trials", "2000", "-"}},
      {"an argument of the form --option= as a value",
       {"--notes", "--level=", "--trials", "2000", "-"},
       {"--notes=--level=", "--trials", "2000", "-"}},
      {"-h", {"-h"}, {"--help"}},
      {"--help with a value", {"--help=levels"}, {"--help"}},
      {"--help after other options, no MATRIX_FILE", {"--level", "3", "--repair", "--help"}, {"--help"}},
  };
  for (const auto& c : cases) {
    // Both runs get kBattery4 on standard input. The cases that name "-" read it, and the --help
    // cases ignore it.
    const Result r = runCli(c.args, kBattery4);
    const Result expected = runCli(c.sameAs, kBattery4);
    // The expected run must succeed, or a case could pass with two identical refusals.
    EXPECT_EQ(expected.status, 0) << c.name << ": " << expected.err;
    EXPECT_EQ(r.status, expected.status) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, expected.out) << c.name;
    EXPECT_EQ(r.err, expected.err) << c.name;
  }
  // One --notes is one line, a text written as a list too.
  EXPECT_NE(runCli({"--notes", "[a,b]", "--trials", "2000", "-"}, kBattery4).out.find(" User's Notes: [a,b]\n"),
            std::string::npos);
}

// Arguments refused with the message told in full; the first fault in the
// arguments is the one named.
struct RefusedArguments {
  // A refusal whose whole first line is known: the message goes between the program's name prefix
  // and the --help hint.
  const char* name;
  std::vector<std::string> args;
  std::string message;
};

TEST(Cli, RefusedArgumentsAreNamedInTheProgramsWords) {
  // The common start of every --trials refusal. The cases append the value as it was given, in
  // quotes.
  const std::string trials = "--trials must be a whole number from 1 to 1000000000000, not ";
  // The later cases pair two faults. The one that comes first in argument order is the one named,
  // whether it is an unknown option, a second file or a bad value.
  const RefusedArguments cases[] = {
      {"unknown option with a value", {"--colour=red", "-"}, "unknown option '--colour=red'"},
      {"unknown short option", {"-x", "-"}, "unknown option '-x'"},
      {"-h joined with more letters", {"-hx", "-"}, "unknown option '-hx'"},
      {"a dash and a digit", {"-5"}, "unknown option '-5'"},
      {"three dashes", {"---level", "3", "-"}, "unknown option '---level'"},
      {"-- with nothing after it", {"--"}, "no MATRIX_FILE given"},
      {"an option after --", {"--", "-", "--level"}, "only one MATRIX_FILE may be given ('-' and '--level')"},
      {"a value for --repair", {"--repair=no", "-"}, "unknown option '--repair=no'"},
      {"a second MATRIX_FILE", {"-", "b.txt"}, "only one MATRIX_FILE may be given ('-' and 'b.txt')"},
      {"--level last", {"-", "--level"}, "--level needs a value, 0 to 9 or all"},
      {"--notes last", {"-", "--notes"}, "--notes needs a text"},
      {"--format last", {"-", "--format"}, "--format needs a value: report, csv, long or json"},
      {"--trials last", {"-", "--trials"}, "--trials needs a value, 1 to 1000000000000"},
      {"--scores last", {"-", "--scores"}, "--scores needs a file, or '-' for standard input"},
      {"--scale last", {"-", "--scale"}, "--scale needs a value: z, T, index, scaled or percentile"},
      {"--plot last", {"-", "--plot"}, "--plot needs a file name ending in .svg or .png"},
      {"an empty --level", {"--level=", "-"}, "--level must be a whole number from 0 to 9 or all, not ''"},
      {"an empty --scores", {"--scores=", "-"}, "--scores needs a file, or '-' for standard input"},
      {"an empty --plot", {"--plot=", "-"}, "--plot needs a file name ending in .svg or .png"},
      {"trials with an exponent", {"--trials", "1e6", "-"}, trials + "'1e6'"},
      {"trials with letters after", {"--trials", "10x", "-"}, trials + "'10x'"},
      {"trials in hexadecimal", {"--trials", "0x10", "-"}, trials + "'0x10'"},
      {"trials with a plus sign", {"--trials=+5", "-"}, trials + "'+5'"},
      {"trials after a blank", {"--trials", " 5", "-"}, trials + "' 5'"},
      {"threads with a leading zero are decimal",
       {"--threads", "0100", "-"},
       "--threads must be a whole number from 1 to 64, not '0100'"},
      {"a level with decimals",
       {"--level", "3.0", "-"},
       "--level must be a whole number from 0 to 9 or all, not '3.0'"},
      {"a refused value, then a good one", {"--trials", "x", "--trials", "5", "-"}, trials + "'x'"},
      {"two refused values", {"--trials", "x", "--level", "10", "-"}, trials + "'x'"},
      {"a refused value before a missing one", {"--trials", "x", "-", "--threads"}, trials + "'x'"},
      {"an unknown option before a refused value", {"--colour", "--level", "10", "-"}, "unknown option '--colour'"},
      {"a second MATRIX_FILE before a refused value",
       {"a", "b", "--trials", "x"},
       "only one MATRIX_FILE may be given ('a' and 'b')"},
      {"an unknown option before a missing value", {"--colour", "-", "--threads"}, "unknown option '--colour'"},
      {"--help does not hide a fault", {"--help", "--colour"}, "unknown option '--colour'"},
  };
  // Every refusal is exactly two lines: "tessaline-cli: " and the message, then the hint to try
  // --help. Status is 2 and standard output stays empty.
  for (const auto& c : cases) {
    const Result r = runCli(c.args, kBattery4);
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, "tessaline-cli: " + c.message + "\nTry 'tessaline-cli --help'.\n") << c.name;
  }
}

// A UTF-8 byte order mark before the first row is skipped, and a value below the smallest double
// reads as 0 without a refusal, unlike 1e400, which is out of range.
TEST(Cli, ByteOrderMarkAndTinyValuesAreRead) {
  // A value too small for a double is its nearest double, 0.
  const Result plain = runCli({"--format", "csv", "--trials", "2000", "-"}, "1\n0 1\n");
  // The mark sits in its own literal because a hex escape takes every hex digit that follows:
  // "\xBF1" would be one escape, not \xBF followed by '1'.
  const Result marked = runCli({"--format", "csv", "--trials", "2000", "-"},
                               "\xEF\xBB\xBF"
                               "1\n1e-400 1\n");
  EXPECT_EQ(marked.status, 0) << marked.err;
  // Equal CSV bytes show that both inputs yield the same matrix.
  EXPECT_EQ(marked.out, plain.out);
}

TEST(Cli, EveryLayoutOfTheSameBatteryGivesTheSameResults) {
  // All layouts run at the same trial count as this reference, since the percentages depend on it.
  const Result reference = runCli({"--format", "csv", "--trials", "20000", data("k3.txt")});
  ASSERT_EQ(reference.status, 0) << reference.err;
  const struct {
    const char* name;
    std::string text;
    // Empty by default: only the PDF copy, whose characters must be cleaned, expects standard
    // error to speak.
    std::string note = {};  // what standard error says was cleaned
  } layouts[] = {
      {"lower triangle without its diagonal", "0.5\n0.25 -0.1\n"},
      {"a PDF's copy: dashes, a Unicode minus, footnote marks, non-breaking spaces",
       "1. A\u00A0\u2014\n2. B\u00A0.5*\u00A0\u2014\n3. C\u00A0.25\u00A0\u2212.1\u2020\u00A0\u2014\n",
       "tessaline-cli: standard input: cleaned: minus signs read as '-' ('\u2212.1\u2020'); dashes on the diagonal "
       "read "
       "as 1 ('\u2014'); non-breaking and thin spaces read as blanks (U+00A0); footnote marks after numbers left out "
       "('.5*'); numbers before the tests' names left out ('1.')\n"},
      {"CSV with quoted labels that hold commas",
       ",\"A, first\",\"B; second\",C\n\"A, first\",1,0.5,0.25\n\"B; second\",0.5,1,-0.1\nC,0.25,-0.1,1\n"},
      {"upper triangle", "1 0.5 0.25\n1 -0.1\n1\n"},
      {"full matrix, CSV with labels", ",A,B,C\nA,1,0.5,0.25\nB,0.5,1,-0.1\nC,0.25,-0.1,1\n"},
      {"spreadsheet copy: tabs, labels, decimal commas", "\tA\tB\tC\nA\t1\t\t\nB\t0,5\t1\t\nC\t0,25\t-0,1\t1\n"},
      {"semicolons, decimal commas", "1;0,5;0,25\n0,5;1;-0,1\n0,25;-0,1;1\n"},
  };
  // Each layout must read as k3.txt's matrix: the same CSV bytes, and standard error either empty
  // or exactly its cleaning note. A layout may give a lower triangle without its diagonal, an
  // upper triangle, or a full matrix with labels.
  for (const auto& layout : layouts) {
    const Result r = runCli({"--format", "csv", "--trials", "20000", "-"}, layout.text);
    EXPECT_EQ(r.status, 0) << layout.name << ": " << r.err;
    EXPECT_EQ(r.out, reference.out) << layout.name;
    EXPECT_EQ(r.err, layout.note) << layout.name;
  }
}

// Paths to the batteries under TESSALINE_TEST_DATA, which hold named tests.
std::string battery(const std::string& name) { return std::string(TESSALINE_TEST_DATA) + "/batteries/" + name; }

TEST(Cli, TestsChosenFromALargerMatrixRunAsTheTypedBattery) {
  // The same trial count and level for every run in this test, so that only the battery and the
  // choice of tests differ.
  const std::vector<std::string> common = {"--trials", "20000", "--level", "4"};
  // Prepends the common options to a copy of the arguments.
  const auto with = [&](std::vector<std::string> args) {
    args.insert(args.begin(), common.begin(), common.end());
    return args;
  };
  // One name holds a comma, so the list is CSV with that name quoted. byNumber names the same ten
  // tests by their 1-based places in battery25, as the equal outputs below require.
  const std::string byName =
      "Vocabulary,Similarities,Block Design,Matrix Reasoning,\"Digit Span, forward\",Arithmetic,Coding,Symbol "
      "Search,Logical Memory I,Trail Making B";
  const std::string byNumber = "1,2,5,6,10,11,13,14,16,25";
  // battery10.txt holds the same ten tests typed out: the reference every chosen run must
  // reproduce.
  const Result typed = runCli(with({"--format", "csv", battery("battery10.txt")}));
  ASSERT_EQ(typed.status, 0) << typed.err;
  for (const std::string& choice : {byName, byNumber}) {
    SCOPED_TRACE(choice);
    const Result chosen = runCli(with({"--format", "csv", "--tests", choice, battery("battery25.txt")}));
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_EQ(chosen.err, "");
    // The same table, each row ending with the chosen tests' names and
    // their numbers in the matrix.
    std::istringstream a(typed.out), b(chosen.out);
    std::string left, right;
    std::getline(a, left);
    std::getline(b, right);
    // The header gains two columns. Each data row gains the chosen names joined by ';', quoted
    // because one name holds a comma, and their matrix numbers joined by ';'.
    EXPECT_EQ(right, left + ",tests,matrix_tests");
    while (std::getline(a, left)) {
      std::getline(b, right);
      EXPECT_EQ(right, left +
                           ",\"Vocabulary;Similarities;Block Design;Matrix Reasoning;Digit Span, forward;Arithmetic;"
                           "Coding;Symbol Search;Logical Memory I;Trail Making B\",1;2;5;6;10;11;13;14;16;25");
    }
    // The chosen run must have no rows beyond the typed battery's.
    EXPECT_FALSE(std::getline(b, right));
  }

  // The report names them among its notes; JSON lists them; the profile uses their names.
  const Result report =
      runCli(with({"--tests", byNumber, "--scores", "-", "--scale", "scaled", battery("battery25.txt")}),
             "10 9 8 12 4 10 11 9 7 13\n");
  ASSERT_EQ(report.status, 0) << report.err;
  EXPECT_NE(report.out.find("The battery's tests, chosen from the matrix's 25: Vocabulary (1), Similarities (2), "
                            "Block Design (5), Matrix Reasoning (6), Digit Span, forward (10), Arithmetic (11), "
                            "Coding (13), Symbol Search (14), Logical Memory I (16), Trail Making B (25)\n"),
            std::string::npos)
      << report.out;
  // The profile's row 10 is the tenth chosen test, Trail Making B, and not test 10 of the matrix.
  EXPECT_NE(report.out.find("  10  Trail Making B "), std::string::npos) << report.out;
  // The order of the choice is kept: "25,Coding" gives the names in that order and matrix_tests
  // [25, 13], unsorted, with the size of the whole matrix beside them.
  const Result json = runCli(with({"--format", "json", "--tests", "25,Coding", battery("battery25.txt")}));
  ASSERT_EQ(json.status, 0) << json.err;
  const Json document = Json::parse(json.out);
  EXPECT_EQ(document["tests"], Json({"Trail Making B", "Coding"}));
  EXPECT_EQ(document["runs"][0]["tests"], Json({"Trail Making B", "Coding"}));
  EXPECT_EQ(document["runs"][0]["matrix_tests"], Json({25, 13}));
  EXPECT_EQ(document["runs"][0]["matrix_test_count"], 25);

  // A choice that names no test, and a matrix of more than 20 tests without a choice.
  const Result unknown = runCli(with({"--tests", "Vocabulary,Vocab", battery("battery25.txt")}));
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err,
            "tessaline-cli: --tests: no test is named 'Vocab'; the matrix's tests are 'Vocabulary', 'Similarities', "
            "'Information', 'Comprehension', ... (or give their numbers, 1 to 25)\n");
  // With 25 tests and no --tests choice the run is refused, since 25 is above the limit of 20, and
  // the message tells how to choose.
  const Result tooMany = runCli(with({battery("battery25.txt")}));
  EXPECT_EQ(tooMany.status, 2);
  // The file's name is quoted short, as every message quotes it.
  EXPECT_TRUE(tooMany.err.starts_with("tessaline-cli: ")) << tooMany.err;
  EXPECT_TRUE(
      tooMany.err.ends_with(": the matrix holds 25 tests, and at most 20 can be simulated: choose "
                            "the battery's tests with --tests NAME,NAME... or --tests 1,3,5...\n"))
      << tooMany.err;
}

TEST(Cli, ASpreadsheetRunsAsTheSameMatrixAsText) {
  // Skipped, not failed, when the build cannot read spreadsheets.
  if (!simulation::SpreadsheetsReadable()) GTEST_SKIP() << "this build reads no spreadsheets";
  const std::vector<std::string> common = {"--trials", "20000", "--level", "4", "--format", "csv"};
  const auto with = [&](std::vector<std::string> args) {
    args.insert(args.begin(), common.begin(), common.end());
    return args;
  };
  const std::string xlsx = battery("battery10.xlsx");
  // Which sheet was read comes first, then what else was read past.
  const std::string activeNote =
      ": read sheet 'Ten subtests', the active one of its 2 sheets; formulas read as the values the spreadsheet "
      "saved with them (1 cell, C6)\n";
  // Four tests chosen by name, the same names in the spreadsheet as in the quoted CSV.
  const std::string four = "Vocabulary,Similarities,Coding,Symbol Search";
  const std::string ten =
      "Vocabulary,Similarities,Block Design,Matrix Reasoning,\"Digit Span, forward\",Arithmetic,Coding,Symbol "
      "Search,Logical Memory I,Trail Making B";
  // Each case runs a spreadsheet and the text file it should equal. Standard error must end with a
  // note on which sheet was read and why; the note starts with the file's quoted name, which
  // differs between cases.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> sameAs;  // the same output from text
    // Standard input for the spreadsheet run, used only by the case that reads "-".
    std::string input;
    std::string errEnd;
  } cases[] = {
      {"tests chosen by name from the active sheet",
       {"--tests", four, xlsx},
       {"--tests", four, battery("battery10-quoted.csv")},
       "",
       activeNote},
      {"ten chosen from a named sheet of 25",
       {"--tests", ten, "--sheet", "All 25", xlsx},
       {"--tests", ten, battery("battery25.txt")},
       "",
       ": read sheet 'All 25' as named, one of its 2 sheets\n"},
      {"an .ods, whole",
       {battery("battery10.ods")},
       {battery("battery10-quoted.csv")},
       "",
       ": read sheet 'Ten subtests', the first visible one of its 2 sheets\n"},
      {"the active sheet of a workbook whose first sheet is hidden",
       {battery("battery10-hidden-first.xlsx")},
       {battery("battery10-quoted.csv")},
       "",
       ": read sheet 'Ten subtests', the active one of its 4 sheets\n"},
      {"a spreadsheet on standard input",
       {"--tests", four, "-"},
       {"--tests", four, battery("battery10-quoted.csv")},
       readFile(xlsx),
       "standard input" + activeNote},
  };
  // SCOPED_TRACE tags every failure in the loop with the case's name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the spreadsheet run may take standard input; the text runs always read files.
    const Result sheet = runCli(with(c.args), c.input);
    const Result text = runCli(with(c.sameAs));
    ASSERT_EQ(sheet.status, 0) << sheet.err;
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(sheet.out, text.out);
    // An empty errEnd would demand a silent run, but every case here expects a note.
    if (c.errEnd.empty()) {
      EXPECT_EQ(sheet.err, "");
    } else {
      EXPECT_TRUE(sheet.err.ends_with(c.errEnd)) << sheet.err;
    }
  }

  // A sheet the workbook lacks is a usage fault, status 2, and the message lists the sheets
  // present in their order.
  const Result noSheet = runCli(with({"--sheet", "Norms", xlsx}));
  EXPECT_EQ(noSheet.status, 2);
  EXPECT_EQ(noSheet.out, "");
  EXPECT_TRUE(noSheet.err.ends_with(": the file has no sheet named 'Norms'; its sheets: 'Ten subtests', 'All 25'\n"))
      << noSheet.err;
  // --sheet given with a text matrix is refused too, not ignored.
  const Result sheetOfText = runCli(with({"--sheet", "Norms", battery("battery10.txt")}));
  EXPECT_EQ(sheetOfText.status, 2);
  EXPECT_TRUE(sheetOfText.err.ends_with(": the file is a text, not a spreadsheet, so it has no sheet 'Norms'\n"))
      << sheetOfText.err;
}

TEST(Cli, MessagesQuoteLittleAndShowControlBytes) {
  // The escape byte is shown as \x1b inside the quote, so the message cannot change the terminal's
  // colours.
  const Result escape = runCli({"-"}, "1\n\x1b[31m0.5 1\n");
  EXPECT_EQ(escape.err, "tessaline-cli: standard input:2: row 2, column 1: '\\x1b[31m0.5' is not a number\n");
  // A non-number of a million bytes must be quoted short: the whole message stays under 200 bytes.
  const Result huge = runCli({"-"}, "1\n" + std::string(1000000, 'x') + "\n");
  EXPECT_LT(huge.err.size(), 200u) << huge.err.substr(0, 200);
  // The explicit length 6 keeps the embedded NUL bytes. The text starts with the UTF-16
  // little-endian byte order mark, and the run refuses it with advice instead of parsing it.
  const Result wide = runCli({"-"}, std::string("\xFF\xFE"
                                                "1\0\n\0",
                                                6));
  EXPECT_EQ(wide.err, "tessaline-cli: standard input is UTF-16 text: save it as UTF-8 or plain text\n");
  // Twenty nines after the point round to 1.0 as a double. The run is refused as a 1 off the
  // diagonal, and the message says the value rounds.
  const Result rounded = runCli({"-"}, "1\n0.99999999999999999999 1\n");
  EXPECT_NE(rounded.err.find("'0.99999999999999999999' rounds to 1"), std::string::npos) << rounded.err;
}

TEST(Cli, AFolderAsTheMatrixFileIsRefused) {
  // The data folder itself is given as the matrix file.
  const Result r = runCli({TESSALINE_CLI_DATA});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tessaline-cli: " + std::string(TESSALINE_CLI_DATA) + ": is a folder; expected a matrix file\n");
}

// A folder and a closed descriptor are read through FileInput, as a raw standard input would be.
// Each gives its own one-line message and status 2.
TEST(Cli, UnreadableStandardInputIsReportedAsSuch) {
  // A folder as standard input, and a closed descriptor.
  const int folder = ::open("/", O_RDONLY);
  ASSERT_GE(folder, 0);
  const int closed = ::dup(folder);
  ::close(closed);
  const struct {
    const char* name;
    int fd;
    std::string message;
  } cases[] = {
      {"folder", folder, "tessaline-cli: standard input is a folder, not a text\n"},
      {"closed", closed, "tessaline-cli: standard input is closed\n"},
  };
  for (const auto& c : cases) {
    // FileInput reads the raw descriptor as a streambuf, so RunCli meets the fault through a
    // std::istream.
    cli::FileInput source(c.fd);
    std::istream in(&source);
    std::ostringstream out, err;
    // RunCli is called without a Terminal or an encoder, taking their defaults.
    EXPECT_EQ(cli::RunCli({"-"}, in, out, err), 2) << c.name;
    EXPECT_EQ(err.str(), c.message) << c.name;
    EXPECT_EQ(out.str(), "") << c.name;
  }
  ::close(folder);
}

// An output that takes nothing, as a full device does.
class FullDevice : public std::streambuf {
 protected:
  // Every write fails: overflow returns eof and xsputn accepts 0 bytes, so the ostream sets badbit
  // on its first output.
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(Cli, OutputToAFullDeviceIsAWriteError) {
  // Help text and a CSV run both write to standard output. Each must end with status 1 and a
  // "could not write" message instead of reporting success.
  const std::vector<std::string> runs[] = {{"--help"}, {"--format", "csv", "--trials", "100", data("k3.txt")}};
  for (const auto& args : runs) {
    FullDevice device;
    std::ostream out(&device);
    std::istringstream in;
    std::ostringstream err;
    EXPECT_EQ(cli::RunCli(args, in, out, err), 1) << args.front();
    EXPECT_NE(err.str().find("could not write"), std::string::npos) << err.str();
  }
}

TEST(Cli, RepairUsesTheNearestValidCorrelationMatrix) {
  // rounded20.txt is a 20-test matrix that cannot be used as given, while its nearest valid matrix
  // changes it by 0.223 at most.
  const std::string battery = std::string(TESSALINE_TEST_DATA) + "/rounded20.txt";
  // Without --repair, the matrix is refused with status 3.
  const Result refused = runCli({"--trials", "1000", battery});
  EXPECT_EQ(refused.status, 3);
  EXPECT_EQ(refused.out, "");
  // What is wrong and what to do first, the technical detail after.
  EXPECT_EQ(refused.err.rfind("tessaline-cli: ", 0), 0u) << refused.err;
  // The plain explanation must come before the "Detail" part. Comparing their positions checks the
  // order, not only that both appear.
  EXPECT_LT(refused.err.find(": these correlations cannot all hold together in one population, so no base rates can "
                             "be estimated from them. Check the values against their source"),
            refused.err.find("Detail"))
      << refused.err;
  EXPECT_NE(refused.err.find(", or give --repair to use the nearest valid correlation matrix.\n  Detail: the matrix "
                             "is not positive definite: Not pos def 2nd"),
            std::string::npos)
      << refused.err;
  // The detail names the smallest eigenvalue, -0.287: negative, the reason the matrix cannot be
  // used.
  EXPECT_NE(refused.err.find("(smallest eigenvalue -0.287)\n"), std::string::npos) << refused.err;

  // A limit of 0.3 admits the largest change, 0.223, so the repair goes ahead and the JSON carries
  // the repaired matrix.
  const Result json = runCli({"--repair", "--repair-limit", "0.3", "--format", "json", "--trials", "1000", battery});
  EXPECT_EQ(json.status, 0) << json.err;
  const Json repaired = Json::parse(json.out)["runs"][0];
  EXPECT_EQ(repaired["repaired"], true);
  // The repaired values are rounded to three decimals: 0.92 becomes 0.799.
  EXPECT_NEAR(repaired["matrix"][0][1].get<double>(), 0.799, 1e-12);
  // What the repair changed, and where its largest change is.
  EXPECT_EQ(repaired["repair"]["row"], 20);
  EXPECT_EQ(repaired["repair"]["column"], 4);
  EXPECT_EQ(repaired["repair"]["given_value"], -0.35);
  EXPECT_EQ(repaired["repair"]["repaired_value"], -0.127);
  EXPECT_GT(repaired["repair"]["changed"].get<int>(), 2);
  for (const char* change : {"(smallest eigenvalue 0.0495; largest change 0.223, at row 20, column 4); its changes:\n",
                             "\n  row 2, column 1: 0.92 -> 0.799\n", "\n  row 20, column 4: -0.35 -> -0.127\n"})
    EXPECT_NE(json.err.find(change), std::string::npos) << change << "\n" << json.err;
  // Standard error lists only the values the repair changed.
  EXPECT_EQ(json.err.find("row 6, column 5:"), std::string::npos) << "an unchanged value is not listed";

  // The report prints the matrix that was used.
  const Result report = runCli({"--repair", "--repair-limit=0.223", "--trials", "1000", battery});
  EXPECT_EQ(report.status, 0);
  // Row 20 of the printed matrix shows -0.127 in column 4, so the report prints the repaired
  // values.
  EXPECT_NE(report.out.find(" 20:  0.374  0.311  0.377 -0.127  0.327"), std::string::npos);

  // A valid matrix is used as it is, with --repair or without.
  const Result valid = runCli({"--repair", "--format", "json", "--trials", "1000", data("k3.txt")});
  EXPECT_EQ(valid.err, "");
  const Json used = Json::parse(valid.out)["runs"][0];
  EXPECT_EQ(used["matrix"], Json::parse("[[1, 0.5, 0.25], [0.5, 1, -0.1], [0.25, -0.1, 1]]"));
  EXPECT_EQ(used["repaired"], false);
  EXPECT_TRUE(used["repair"].is_null());
  // With a valid matrix, the JSON is identical with and without --repair.
  EXPECT_EQ(valid.out, runCli({"--format", "json", "--trials", "1000", data("k3.txt")}).out);
}

// A repair that changes a correlation by more than the limit (0.1 unless
// --repair-limit allows more) is refused with its figures: exit 3, nothing on
// standard output, so a script never takes base rates of a different battery.
TEST(Cli, ARepairBeyondTheLimitIsRefusedWithItsFigures) {
  const std::string battery = std::string(TESSALINE_TEST_DATA) + "/rounded20.txt";
  struct Case {
    const char* name;
    std::vector<std::string> limit;
    int status;
  };
  // The limit the refusal suggests, 0.223, must pass while 0.222 fails. The default limit and 0.15
  // fail, and 2, the largest limit allowed, passes.
  const Case cases[] = {
      {"the default limit", {}, 3},
      {"a limit below the change", {"--repair-limit", "0.15"}, 3},
      {"a limit just below the change", {"--repair-limit", "0.222"}, 3},
      {"the limit the refusal suggests, the change itself", {"--repair-limit", "0.223"}, 0},
      {"the largest limit", {"--repair-limit=2"}, 0},
  };
  for (const Case& c : cases) {
    // The limit options go between the fixed options and the matrix path.
    std::vector<std::string> args = {"--repair", "--format", "csv", "--trials", "1000"};
    args.insert(args.end(), c.limit.begin(), c.limit.end());
    args.push_back(battery);
    const Result r = runCli(args);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    // Accepted repairs are not examined further here.
    if (c.status == 0) continue;
    EXPECT_EQ(r.out, "") << c.name;
    // The message quotes the limit as the user wrote it, or 0.1 when no --repair-limit is given.
    const std::string limit = c.limit.empty() ? "0.1" : c.limit.back();
    EXPECT_NE(r.err.find(" The nearest valid correlation matrix changes row 20, column 4 by 0.223, more than the "
                         "repair limit of " +
                         limit + "; "),
              std::string::npos)
        << c.name << ": " << r.err;
    EXPECT_NE(r.err.find("give --repair-limit 0.223 (at most 2).\n  Detail: "), std::string::npos) << r.err;
    // A refused repair lists no changes, unlike an accepted one.
    EXPECT_EQ(r.err.find("its changes:"), std::string::npos) << c.name;
  }

  // Limits must be numbers above 0 and at most 2, written with a decimal point. A limit without
  // --repair is refused as well.
  const RefusedArguments refused[] = {
      {"a limit of 0",
       {"--repair", "--repair-limit", "0", "-"},
       "--repair-limit must be a number above 0 and at most 2, not '0'"},
      {"a limit above 2",
       {"--repair", "--repair-limit=2.5", "-"},
       "--repair-limit must be a number above 0 and at most 2, not '2.5'"},
      {"a negative limit",
       {"--repair", "--repair-limit", "-0.1", "-"},
       "--repair-limit must be a number above 0 and at most 2, not '-0.1'"},
      {"not a number",
       {"--repair", "--repair-limit", "nan", "-"},
       "--repair-limit must be a number above 0 and at most 2, not 'nan'"},
      {"a decimal comma",
       {"--repair", "--repair-limit", "0,2", "-"},
       "--repair-limit must be a number above 0 and at most 2, not '0,2'"},
      {"no value", {"--repair", "-", "--repair-limit"}, "--repair-limit needs a value, above 0 and at most 2"},
      {"no --repair", {"--repair-limit", "0.2", "-"}, "--repair-limit needs --repair: the limit is that of the repair"},
  };
  // Each refusal reads the same two lines as the other argument faults.
  for (const auto& c : refused) {
    const Result r = runCli(c.args, kBattery4);
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.err, "tessaline-cli: " + c.message + "\nTry 'tessaline-cli --help'.\n") << c.name;
  }
}

// "--" ends the options: a matrix file whose name starts with '-' can follow.
TEST(Cli, TwoDashesEndTheOptions) {
  // The name starts with '-' and holds the process id, so parallel runs of the test do not
  // collide. The file is made in the current folder.
  const std::string name = "-battery-" + std::to_string(::getpid()) + ".txt";
  {
    std::ofstream file(name, std::ios::binary);
    file << "1\n0.5 1\n";
  }
  // The reference output, used below only for its header line.
  const Result plain = runCli({"--trials", "2000", "--format", "csv", data("k3.txt")});
  // Without "--", the name reads as an unknown option.
  const Result refused = runCli({"--trials", "2000", name});
  const Result ended = runCli({"--trials", "2000", "--format", "csv", "--", name});
  // After "--", even "--level" is a file name, so two files are given.
  const Result twice = runCli({"--", name, "--level"});
  // Removed as soon as every run has read it, before the checks.
  std::remove(name.c_str());
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("unknown option '" + name + "'"), std::string::npos) << refused.err;
  EXPECT_EQ(ended.status, 0) << ended.err;
  // Only the header lines are compared: the two-test file and k3.txt differ in their rows but
  // share the CSV's columns.
  EXPECT_EQ(ended.out.substr(0, plain.out.find('\n')), plain.out.substr(0, plain.out.find('\n')));
  EXPECT_EQ(twice.status, 2);
  EXPECT_NE(twice.err.find("only one MATRIX_FILE"), std::string::npos) << twice.err;
}

TEST(Cli, VersionNamesTheProgramAndItsVersion) {
  const Result r = runCli({"--version"});
  EXPECT_EQ(r.status, 0);
  // --version prints the name and version on one line and exits 0.
  EXPECT_EQ(r.out, std::string("tessaline-cli ") + simulation::ProgramVersion() + "\n");
  EXPECT_EQ(r.err, "");
}

// Help exits 0 and lists the levels 0 to 9 with their captions, checked here at the first and the
// last.
TEST(Cli, HelpListsTheTenLevels) {
  const Result r = runCli({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Usage: tessaline-cli"), std::string::npos);
  EXPECT_NE(r.out.find("0  Below 25th percentie"), std::string::npos);
  EXPECT_NE(r.out.find("9  Below 1st percentile"), std::string::npos);
}

// --level all tallies the ten levels from one simulation; each equals a run
// at that level alone, in every format.
TEST(Cli, AllLevelsEqualTenSeparateRuns) {
  const std::vector<std::string> common = {"--trials", "3000", "-"};
  // Runs kBattery4 at one format and level with 3000 trials, expects success and returns standard
  // output.
  auto run = [&](const std::string& format, const std::string& level) {
    std::vector<std::string> args = {"--format", format, "--level", level};
    args.insert(args.end(), common.begin(), common.end());
    const Result r = runCli(args, kBattery4);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  };

  // Report: the ten reports one after another; every one after the first
  // opens with the rule line, as in the results window after ten runs.
  std::string reports;
  // Builds the expected all-levels report from ten separate runs.
  for (int level = 0; level < 10; ++level) {
    // 102 underscores make the rule line that opens every report after the first.
    if (level > 0) reports += std::string(102, '_') + "\n";
    reports += run("report", std::to_string(level));
  }
  EXPECT_EQ(run("report", "all"), reports);

  // CSV: the level, the percentile its caption names and its cut-offs
  // first, then each level's rows.
  const char* levels[] = {"0,25,-0.67449,1.150349",   "1,15.87,-1,1.40961",   "2,15,-1.0364334,1.4395315",
                          "3,10,-1.281552,1.644854",  "4,6.6,-1.5,1.8329635", "5,5,-1.644854,1.959964",
                          "6,2.5,-1.959964,2.241403", "7,2.28,-2,2.27760487", "8,2,-2.053749,2.326348",
                          "9,1,-2.326348,2.575829"};
  std::vector<std::string> rows;
  for (int level = 0; level < 10; ++level) {
    const std::vector<std::string> separate = lines(run("csv", std::to_string(level)));
    // The header puts four level columns in front of a single-level header.
    if (level == 0) rows.push_back("level,percentile,low_cutoff,two_tailed_cutoff," + separate[0]);
    // Each data row of a single-level run gets its level's prefix. The all-levels CSV must be
    // exactly these rows, in level order.
    for (std::size_t n = 1; n < separate.size(); ++n) rows.push_back(std::string(levels[level]) + "," + separate[n]);
  }
  EXPECT_EQ(lines(run("csv", "all")), rows);

  // JSON: one document of the same shape, its runs the ten levels' runs.
  Json runs = Json::array();
  // Each single-level JSON document holds one run. The all-levels document must hold those ten
  // runs in order.
  for (int level = 0; level < 10; ++level) {
    const Json one = Json::parse(run("json", std::to_string(level)));
    ASSERT_EQ(one["runs"].size(), 1u);
    runs.push_back(one["runs"][0]);
  }
  const Json all = Json::parse(run("json", "all"));
  // The document's format_version stays 2 with ten runs.
  EXPECT_EQ(all["format_version"], 2);
  EXPECT_EQ(all["runs"], runs);
}

// The standard error of every percentage: 100 sqrt(p (1 - p) / N), p = tally / N.
TEST(Cli, StandardErrorsFollowFromTheTallies) {
  // N for the check below. It is small enough that a printed percentage leads back to its tally by
  // rounding.
  const std::int64_t trials = 4000;
  const Result r = runCli({"--format", "csv", "--trials", std::to_string(trials), "-"}, kBattery4);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> rows = lines(r.out);
  // kBattery4 has 4 tests, so 6 rows of pairs plus the header.
  ASSERT_EQ(rows.size(), 7u);
  int checked = 0;
  for (std::size_t n = 1; n < rows.size(); ++n) {
    std::vector<std::string> cells;
    std::istringstream row(rows[n]);
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    // resize(7) restores the trailing empty cells that getline drops, so column + 3 is always a
    // valid index.
    cells.resize(7);
    for (int column = 1; column <= 3; ++column) {
      // An empty percentage must have an empty standard error beside it.
      if (cells[column].empty()) {
        EXPECT_TRUE(cells[column + 3].empty()) << rows[n];
        continue;
      }
      const double percent = std::stod(cells[column]);
      // The tally is recovered by rounding. A printed 12.5 with N = 4000 gives tally 500 and p =
      // 0.125, so SE = 100 sqrt(0.125 × 0.875 / 4000) ≈ 0.523.
      const double tally = std::round(percent / 100 * trials);
      const double p = tally / trials;
      // EXPECT_DOUBLE_EQ allows four units in the last place, so the printed standard error must
      // carry nearly full precision.
      EXPECT_DOUBLE_EQ(std::stod(cells[column + 3]), 100 * std::sqrt(p * (1 - p) / trials)) << rows[n];
      ++checked;
    }
  }
  // 4 low, 4 deviation and 6 difference cells: the low and deviation columns stop at j = k = 4.
  EXPECT_EQ(checked, 4 + 4 + 6);
}

// Runs with the default thread count, 1 thread and 3 threads must print identical output, in CSV
// and in the report, so results must not depend on how the trials are split among threads.
TEST(Cli, ThreadCountDoesNotChangeTheOutput) {
  for (const char* format : {"csv", "report"}) {
    const Result all = runCli({"--format", format, "--trials", "30000", "--level", "all", "-"}, kBattery4);
    ASSERT_EQ(all.status, 0) << all.err;
    for (const char* threads : {"1", "3"}) {
      const Result r =
          runCli({"--format", format, "--trials", "30000", "--level", "all", "--threads", threads, "-"}, kBattery4);
      EXPECT_EQ(r.out, all.out) << format << ", " << threads << " threads";
    }
  }
}

// Progress goes to standard error only when it is a terminal, after the
// delay, and is wiped at the end: the results on standard output are the same.
TEST(Cli, ProgressOnlyOnATerminal) {
  // 200000 trials on 2 threads, long enough for the progress line to appear when there is no
  // delay.
  const std::vector<std::string> args = {"--format", "csv", "--trials", "200000", "--threads", "2", "-"};
  // A 20-test matrix with every off-diagonal value 0.3: the most tests a run takes.
  const std::string matrix = [] {
    std::string text;
    for (int i = 1; i <= 20; ++i) {
      for (int j = 1; j < i; ++j) text += "0.3 ";
      text += "1\n";
    }
    return text;
  }();
  // {false, 0}: standard error is not a terminal, so nothing may be written to it.
  const Result quiet = runCli(args, matrix, {false, 0});
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");

  // {true, 0}: a terminal with no delay, so progress appears while standard output stays the same.
  const Result shown = runCli(args, matrix, {true, 0});
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.out, quiet.out);
  EXPECT_NE(shown.err.find("tessaline-cli: "), std::string::npos);
  EXPECT_NE(shown.err.find("% done, about "), std::string::npos) << shown.err;
  EXPECT_NE(shown.err.find(" left"), std::string::npos);
  ASSERT_FALSE(shown.err.empty());
  // The line is redrawn with carriage returns only and ends with the '\r' after the wipe. No
  // newline is written.
  EXPECT_EQ(shown.err.back(), '\r');  // the line is wiped
  EXPECT_EQ(shown.err.find('\n'), std::string::npos);

  // A run shorter than the delay shows nothing.
  EXPECT_EQ(runCli(args, matrix, {true, 60}).err, "");
}

// Tenths of a percent, rounded down: a long run moves every few seconds, and
// never shows 100.0% before it is done.
TEST(Cli, ProgressShowsTenthsOfAPercent) {
  // ProgressPercent truncates to tenths: 2/3 gives 66.6, not 66.7, and 999999999999 of 10^12 stays
  // 99.9%, so 100.0% appears only when done equals total. Counts near 10^12 must not lose the
  // tenth.
  const struct {
    std::int64_t done, total;
    const char* text;
  } cases[] = {
      {0, 1000, "0.0%"},
      {123, 1000, "12.3%"},
      {1, 3, "33.3%"},
      {2, 3, "66.6%"},
      {999999, 1000000, "99.9%"},
      {1000000, 1000000, "100.0%"},
      {999999999999, 1000000000000, "99.9%"},
      {1234567890123 / 10, 1000000000000, "12.3%"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(simulation::ProgressPercent(c.done, c.total), c.text) << c.done << "/" << c.total;

  const std::string matrix = [] {
    std::string text;
    for (int i = 1; i <= 20; ++i) {
      for (int j = 1; j < i; ++j) text += "0.3 ";
      text += "1\n";
    }
    return text;
  }();
  // The same long run, to check the figure as it appears on the line.
  const Result shown = runCli({"--format", "csv", "--trials", "200000", "--threads", "2", "-"}, matrix, {true, 0});
  ASSERT_EQ(shown.status, 0) << shown.err;
  const std::size_t at = shown.err.find("% done");
  ASSERT_NE(at, std::string::npos) << shown.err;
  ASSERT_GE(at, 3u);
  // The decimal point sits two characters before "% done", as in "12.3% done".
  EXPECT_EQ(shown.err[at - 2], '.') << shown.err.substr(0, at + 6);
}

// The real program with a terminal (a pseudo-terminal) as standard error,
// ended by SIGTERM in the middle of a run: the progress line is wiped, and the
// program ends by the signal, as a program ended by it does.
TEST(Cli, ASignalWipesTheProgressLineOfTheRealProgram) {
  // Builds a 20-test matrix file in the test's temporary folder for the real program to read.
  const std::string matrixPath = ::testing::TempDir() + "tessaline_signal_k20.txt";
  {
    std::ofstream file(matrixPath);
    for (int i = 1; i <= 20; ++i) {
      for (int j = 1; j < i; ++j) file << "0.3 ";
      file << "1\n";
    }
  }
  // posix_openpt, grantpt and unlockpt create a pseudo-terminal. ptsname gives the name of the
  // side the child opens as its standard error.
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  const std::string side = ::ptsname(terminal);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child puts the pseudo-terminal on standard error and /dev/null on standard output, then
  // execs the real program with 10^12 trials on one thread, a run that will not end on its own.
  if (child == 0) {
    const int errFd = ::open(side.c_str(), O_RDWR | O_NOCTTY);
    const int nullFd = ::open("/dev/null", O_WRONLY);
    // _exit(126) for a failed setup and 127 for a failed exec end the child at once, without
    // running any more of the test in it.
    if (errFd < 0 || nullFd < 0 || ::dup2(errFd, 2) < 0 || ::dup2(nullFd, 1) < 0) ::_exit(126);
    ::execl(TESSALINE_CLI_PROGRAM, "tessaline-cli", "--trials", "1000000000000", "--threads", "1", matrixPath.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The test holds the terminal open too, so that what the program wrote
  // stays readable after it ends.
  const int held = ::open(side.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  std::string shown;
  // Reads what the terminal shows for up to `seconds`, until `done` holds.
  const auto readWhile = [&](int seconds, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
      pollfd ready{terminal, POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      char buffer[256];
      const ssize_t count = ::read(terminal, buffer, sizeof buffer);
      if (count > 0) shown.append(buffer, static_cast<std::size_t>(count));
    }
  };
  // Waits up to 30 s for a progress line, which ends in " left".
  readWhile(30, [&] { return shown.find(" left") != std::string::npos; });
  const bool progressShown = shown.find(" left") != std::string::npos;
  ::kill(child, SIGTERM);
  int status = 0;
  bool ended = false;
  // waitpid with WNOHANG reaps the child without blocking the reading. ended latches, so waitpid
  // is not called again once the child is reaped.
  readWhile(10, [&] { return ended = ended || ::waitpid(child, &status, WNOHANG) == child; });
  // A child still running after 10 s is killed and reaped so the test cannot hang. It then fails
  // the SIGTERM check below.
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  // What is still on its way.
  readWhile(1, [] { return false; });
  ::close(held);
  ::close(terminal);
  // Checked only after the cleanup, so a failure here leaves no child or descriptor behind.
  ASSERT_TRUE(progressShown) << shown;
  // The program must end by SIGTERM itself, not exit with a status, after wiping its line.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  // What follows the last " left" must be the wipe: '\r', then blanks, then '\r'.
  const std::size_t last = shown.rfind(" left");
  ASSERT_NE(last, std::string::npos);
  // 5 is the length of " left".
  const std::string after = shown.substr(last + 5);
  ASSERT_GE(after.size(), 3u) << shown;
  EXPECT_EQ(after.front(), '\r');
  EXPECT_EQ(after.back(), '\r');
  // Every byte between the two carriage returns is a blank.
  EXPECT_EQ(after.find_first_not_of(' ', 1), after.size() - 1) << "'" << after << "'";
  // As many blanks as the progress line is long, at least.
  const std::size_t lineStart = shown.rfind('\r', last);
  ASSERT_NE(lineStart, std::string::npos);
  // If the last line ran 40 bytes from after its '\r' to the end of " left", after must hold at
  // least 42 bytes: two carriage returns and 40 blanks.
  EXPECT_GE(after.size() - 2, last + 5 - lineStart - 1);
}

// A run of the real program that a signal ends while its chart and profile
// table wait, staged, for the results to be written leaves no file: neither
// the targets nor the staged files beside them. The results go to a pipe
// nobody reads, so the program waits in its write with both files staged;
// then the reader goes away (SIGPIPE, as `| head -c 100` does) or a signal
// comes from outside.
TEST(Cli, ASignalThatEndsTheRealProgramLeavesNoStagedFile) {
  const std::string folder = ::testing::TempDir() + "tessaline_staged_signal";
  const std::string outputs = folder + "/outputs";
  // Starts from an empty folder, so entries() sees only what this run makes.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(outputs);
  const std::string matrixPath = folder + "/k20.txt";
  const std::string scoresPath = folder + "/scores.txt";
  {
    std::ofstream matrix(matrixPath);
    std::ofstream scores(scoresPath);
    // Writes a 20-test matrix and one line of twenty scores of -1, separated by blanks.
    for (int i = 1; i <= 20; ++i) {
      for (int j = 1; j < i; ++j) matrix << "0.3 ";
      matrix << "1\n";
      scores << (i > 1 ? " " : "") << "-1";
    }
    scores << "\n";
  }
  // Lists the names in outputs, sorted, so comparisons do not depend on directory order.
  const auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(outputs))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const struct {
    const char* name;
    int signal;  // sent to the program; 0: the reader closes the pipe
    int ends;    // the signal that ends the program
  } cases[] = {
      {"the reader goes away", 0, SIGPIPE},
      {"SIGTERM", SIGTERM, SIGTERM},
      {"SIGINT (Ctrl-C)", SIGINT, SIGINT},
      {"SIGHUP", SIGHUP, SIGHUP},
  };
  // Each case forks a fresh program whose results block on a pipe, then ends it one way.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The test keeps the read end and never reads it. The write end becomes the child's standard
    // output, and F_SETPIPE_SZ shrinks the pipe so the results cannot fit.
    int results[2];
    ASSERT_EQ(::pipe(results), 0);
    // A small pipe: the results (about 18 KB) fill it.
    ::fcntl(results[1], F_SETPIPE_SZ, 4096);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child writes results to the pipe, silences standard error and closes its copy of the
    // read end, so closing the test's copy leaves the pipe without a reader.
    if (child == 0) {
      const int nullFd = ::open("/dev/null", O_WRONLY);
      if (nullFd < 0 || ::dup2(results[1], 1) < 0 || ::dup2(nullFd, 2) < 0) ::_exit(126);
      ::close(results[0]);
      // As a shell starts a job in the foreground: every signal at its default.
      for (const int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP}) ::signal(signal, SIG_DFL);
      // Both outputs go to outputs, where entries() watches them being staged.
      const std::string chart = outputs + "/chart.svg", table = outputs + "/profile.csv";
      ::execl(TESSALINE_CLI_PROGRAM, "tessaline-cli", "--trials", "2000", "--format", "long", "--plot", chart.c_str(),
              "--scores", scoresPath.c_str(), "--profile-csv", table.c_str(), matrixPath.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(results[1]);
    // Both files staged, and the program waiting for the results' reader.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits up to 60 s until two files exist in outputs: both staged.
    while (entries().size() < 2 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::vector<std::string> staged = entries();
    // Gives the program time to fill the pipe and block in its write before the case acts.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Closing the only read end makes the blocked write raise SIGPIPE. Otherwise the signal is
    // sent from outside.
    if (c.signal == 0)
      ::close(results[0]);
    else
      ::kill(child, c.signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    // With an outside signal, the read end stays open until the child is reaped, so the child ends
    // by that signal and not by SIGPIPE.
    if (c.signal != 0) ::close(results[0]);
    // If staging never happened, the case fails here instead of on the empty listing.
    ASSERT_EQ(staged.size(), 2u) << "the program did not stage its files";
    // Staged names begin with '.', so they are hidden files beside their targets.
    for (const std::string& name : staged) EXPECT_TRUE(name.starts_with('.')) << name;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.ends) << status;
    // Nothing may be left: no staged file and no target.
    EXPECT_EQ(entries(), std::vector<std::string>{});
    // Removes anything a failed case left, so the next case starts from an empty folder.
    for (const std::string& name : entries()) std::filesystem::remove(outputs + "/" + name);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace

// ---------------------------------------------------------------- one person's profile

namespace {

// Fixture for the profile tests. It writes scores files named after the running test, so tests
// never share one.
struct ProfileRun : ::testing::Test {
  // The scores file, written for one test.
  std::string scoresFile(const std::string& text) {
    // The path holds the current test's name from gtest's UnitTest registry.
    const std::string path = ::testing::TempDir() + "tessaline_scores_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    // The temporary ofstream writes the text and closes at the end of the statement, before the
    // path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

// Splits text into lines as lines() does; the profile tests use this copy.
std::vector<std::string> linesOf(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(ProfileRun, TheReportGainsTheSectionQuotingItsOwnLines) {
  const Result plain = runCli({"--trials", "20000", data("k3.txt")});
  // T scores 31, 52 and 38 on mean 50, SD 10 are z -1.9, 0.2 and -1.2.
  const Result profiled =
      runCli({"--trials", "20000", "--scale", "T", "--scores", scoresFile("31\n52\n38\n"), data("k3.txt")});
  ASSERT_EQ(profiled.status, 0) << profiled.err;
  EXPECT_EQ(profiled.err, "");
  // The report as it was, then the section.
  ASSERT_EQ(profiled.out.compare(0, plain.out.size(), plain.out), 0);
  const std::vector<std::string> section = linesOf(profiled.out.substr(plain.out.size()));
  ASSERT_GT(section.size(), 10u);
  // The section opens with 30 blanks and a rule of 37 dashes. Its title, its battery line and its
  // scale line sit at fixed places.
  EXPECT_EQ(section[0], std::string(30, ' ') + std::string(37, '-'));
  EXPECT_EQ(section[3], " PROFILE OF ONE PERSON:  ABNORMAL SCORES, DEVIATIONS AND PAIRWISE DIFFERENCES");
  EXPECT_EQ(section[4], " Battery: the 3 tests of the report above. Level of abnormality: Below 5th percentile");
  EXPECT_EQ(section[7], " Scores entered as T scores (mean 50, SD 10).");
  // Test 1 (z -1.9) is abnormally low; the report's own line for one or more is quoted.
  const std::vector<std::string> report = linesOf(plain.out);
  // The report's own line for one or more abnormally low scores. The profile quotes it because
  // test 1 is low.
  const std::string quoted = " Estimated percentage of population with  1 or more abnormally low scores = ";
  const auto line =
      std::find_if(report.begin(), report.end(), [&](const std::string& l) { return l.rfind(quoted, 0) == 0; });
  ASSERT_NE(line, report.end());
  // The section quotes that line indented by four blanks.
  EXPECT_NE(std::find(section.begin(), section.end(), "    " + *line), section.end()) << profiled.out;
}

TEST_F(ProfileRun, JsonAndTheProfileTableCarryTheProfileFields) {
  // z scores. The default level, 5, has a low cutoff of -1.644854, so -2.1 and -2.2 fall below it
  // and 1.5 does not.
  const std::string scores = scoresFile("-2.1\n-2.2\n1.5\n");
  const Result json = runCli({"--format", "json", "--trials", "20000", "--scores", scores, data("k3.txt")});
  ASSERT_EQ(json.status, 0) << json.err;
  const Json run = Json::parse(json.out)["runs"][0];
  const Json& profile = run["profile"];
  EXPECT_EQ(profile["z"], Json({-2.1, -2.2, 1.5}));
  // Tests are numbered from 1; the pairs are also listed by test number, lower first.
  EXPECT_EQ(profile["abnormal_low"], Json({1, 2}));
  // Pair (1, 2) differs by only 0.1 and is not listed. Only the pairs with test 3 count as
  // abnormal differences.
  EXPECT_EQ(profile["abnormal_pairs"], Json::parse("[[1, 3], [2, 3]]"));
  EXPECT_EQ(profile["low_count"], 2);
  EXPECT_EQ(profile["difference_count"], 2);
  EXPECT_EQ(profile["scale"], "z");
  // The percentage of two or more low scores is the run's.
  EXPECT_EQ(profile["low_percent"], run["low_percent"][1]);

  // The same run as CSV: one table of the rates, the profile in a table of
  // its own, a row per test and per pair, its logical columns TRUE or FALSE.
  const std::string table = ::testing::TempDir() + "tessaline_profile.csv";
  // Removed first, so a file left by an earlier run cannot pass the checks.
  std::remove(table.c_str());
  const Result csv =
      runCli({"--format", "csv", "--trials", "20000", "--scores", scores, "--profile-csv", table, data("k3.txt")});
  ASSERT_EQ(csv.status, 0) << csv.err;
  // Adding --scores and --profile-csv leaves the CSV on standard output unchanged.
  EXPECT_EQ(csv.out, runCli({"--format", "csv", "--trials", "20000", data("k3.txt")}).out);
  const std::vector<std::string> rows = lines(readFile(table));
  // A header, 3 test rows and 3 pair rows, all at level 5.
  ASSERT_EQ(rows.size(), 1u + 3 + 3);
  EXPECT_EQ(rows[0],
            "level,row,test,name,other_test,other_name,z,low,deviation,deviation_abnormal,difference,"
            "difference_abnormal");
  EXPECT_EQ(rows[1].rfind("5,test,1,Test 1,,,-2.1,TRUE,", 0), 0u) << rows[1];
  EXPECT_EQ(rows[3].rfind("5,test,3,Test 3,,,1.5,FALSE,", 0), 0u) << rows[3];
  // A pair row leaves the single-test columns empty.
  EXPECT_EQ(rows[4].rfind("5,pair,1,Test 1,2,Test 2,,,,,", 0), 0u) << rows[4];
  EXPECT_TRUE(rows[5].ends_with(",TRUE")) << rows[5];  // (1, 3)
  EXPECT_TRUE(rows[6].ends_with(",TRUE")) << rows[6];  // (2, 3)
}

// --profile-csv belongs to a profile, and a table that cannot be written
// leaves no results behind it.
TEST_F(ProfileRun, TheProfileTableNeedsScoresAndAWritablePlace) {
  // --profile-csv without --scores is a usage fault.
  const Result alone = runCli({"--profile-csv", "p.csv", data("k3.txt")});
  EXPECT_EQ(alone.status, 2);
  EXPECT_NE(alone.err.find("--profile-csv needs --scores"), std::string::npos) << alone.err;
  // A folder given as the table path cannot be written: status 1, and the results do not reach
  // standard output either.
  const Result folder = runCli(
      {"--trials", "2000", "--scores", scoresFile("1 2 3\n"), "--profile-csv", ::testing::TempDir(), data("k3.txt")});
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(folder.out, "");
}

// An output that is an input or another output is refused before anything
// is read or written, whatever names it: the same spelling, a relative and
// an absolute path, a path through "..", a symbolic or a hard link, two
// outputs not yet made. Every file stays as it was.
TEST_F(ProfileRun, AnOutputThatIsAnInputOrAnotherOutputIsRefused) {
  namespace fs = std::filesystem;
  // A fresh folder holds the inputs, a symbolic link and a hard link to the matrix, and a
  // subfolder for the ".." case.
  const fs::path folder = fs::path(::testing::TempDir()) / "tessaline_same_file";
  fs::remove_all(folder);
  fs::create_directories(folder / "sub");
  const std::string matrix = (folder / "m.txt").string();
  const std::string scores = (folder / "s.txt").string();
  const std::string correlations = (folder / "r.svg").string();
  std::ofstream(matrix) << readFile(data("k3.txt"));
  std::ofstream(scores) << "-2 0 1\n";
  std::ofstream(correlations) << "0.5,0.5,0.5\n";
  // The link's target is relative, "m.txt", and is resolved from folder.
  fs::create_symlink("m.txt", folder / "link.svg");
  fs::create_hard_link(matrix, folder / "hard.svg");
  const std::string cwd = fs::current_path().string();
  // Moves into folder, so the cases can use relative names. The working folder is restored at the
  // end.
  fs::current_path(folder);
  const struct {
    const char* name;
    std::vector<std::string> options;  // before the matrix file, m.txt
    std::string message;
  } cases[] = {
      {"the profile table onto the matrix",
       {"--profile-csv", "m.txt"},
       "--profile-csv 'm.txt' is the same file as MATRIX_FILE 'm.txt': the output would replace what the run reads; "
       "give --profile-csv another file"},
      {"the profile table onto the scores, by an absolute path",
       {"--profile-csv", scores},
       "' is the same file as --scores 's.txt': the output would replace what the run reads"},
      {"the chart onto the ability correlations",
       {"--plot", "r.svg", "--ability-correlations", "@r.svg", "--ability", "0"},
       "--plot 'r.svg' is the same file as --ability-correlations 'r.svg': the output would replace what the run "
       "reads"},
      {"the chart and the profile table on one new file",
       {"--plot", "c.svg", "--profile-csv", "sub/../c.svg"},
       "--profile-csv 'sub/../c.svg' is the same file as --plot 'c.svg': one output would replace the other; give "
       "--profile-csv another file"},
      {"the chart through a symbolic link to the matrix",
       {"--plot", "link.svg"},
       "--plot 'link.svg' is the same file as MATRIX_FILE 'm.txt'"},
      {"the chart onto a hard link of the matrix",
       {"--plot", "./hard.svg"},
       "--plot './hard.svg' is the same file as MATRIX_FILE 'm.txt'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case reads s.txt as scores and m.txt as the matrix. Its own options come between them.
    std::vector<std::string> args = {"--trials", "2000", "--scores", "s.txt"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("m.txt");
    const Result r = runCli(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The message is a single line: its only newline is its last byte.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    // The inputs keep their contents and no chart is created, so the refusal comes before any file
    // is touched.
    EXPECT_EQ(readFile(matrix), readFile(data("k3.txt")));
    EXPECT_EQ(readFile(scores), "-2 0 1\n");
    EXPECT_EQ(readFile(correlations), "0.5,0.5,0.5\n");
    EXPECT_FALSE(fs::exists(folder / "c.svg"));
  }
  // Files of their own are written.
  const Result apart =
      runCli({"--trials", "2000", "--scores", "s.txt", "--plot", "c.svg", "--profile-csv", "p.csv", "m.txt"});
  EXPECT_EQ(apart.status, 0) << apart.err;
  fs::current_path(cwd);
  fs::remove_all(folder);
}

TEST_F(ProfileRun, ACountOfNoneHasTheWholePopulation) {
  // Scores of 0.1, 0 and -0.1 are far from every cutoff, so nothing is abnormal.
  const Result json = runCli({"--format", "json", "--trials", "2000", "--scores", "-", data("k3.txt")}, "0.1 0 -0.1\n");
  ASSERT_EQ(json.status, 0) << json.err;
  const Json profile = Json::parse(json.out)["runs"][0]["profile"];
  EXPECT_EQ(profile["abnormal_low"], Json::array());
  EXPECT_EQ(profile["abnormal_pairs"], Json::array());
  EXPECT_EQ(profile["low_count"], 0);
  // A count of 0 or more takes in the whole population, so each percentage is 100.
  for (const char* field : {"low_percent", "deviation_percent", "difference_percent"})
    EXPECT_EQ(profile[field], 100) << field;
}

TEST_F(ProfileRun, EveryLayoutAndScaleOfTheSameScoresGivesTheSameProfile) {
  // Runs k3.txt in JSON with 2000 trials and returns the profile with the fields that name the
  // scale removed, so scores entered on other scales can be compared.
  const auto profileOf = [&](std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), {"--format", "json", "--trials", "2000"});
    args.push_back(data("k3.txt"));
    const Result r = runCli(args, input);
    EXPECT_EQ(r.status, 0) << r.err;
    // The profile, but for the scale it was given on and the base rates
    // of that scale's whole scores, which whole T scores also quote.
    if (r.status != 0) return Json();
    Json profile = Json::parse(r.out)["runs"][0]["profile"];
    profile.erase("scale");
    profile.erase("scales");
    profile.erase("metric");
    return profile;
  };
  // The reference: z scores -1.5, -2.2 and 0.6 in a file, one per line.
  const Json expected = profileOf({"--scores", scoresFile("-1.5\n-2.2\n0.6\n")});
  ASSERT_FALSE(expected.is_null());
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
  };
  // Each case gives the same z scores. T 35, 28, 56 on mean 50, SD 10; index 77.5, 67, 109 on 100,
  // 15; scaled 5.5, 3.4, 11.8 on 10, 3. The mixed cases use one row of each.
  const Case cases[] = {
      {"one line", {"--scores", "-"}, "-1.5 -2.2 0.6\n"},
      {"commas, CR LF", {"--scores", "-"}, "-1.5,-2.2,0.6\r\n"},
      {"names and tabs", {"--scores", "-"}, "Vocabulary\t-1.5\nDigit Span\t-2.2\nCoding\t0.6\n"},
      {"names and blanks, a heading", {"--scores", "-"}, "Test Score\nVocabulary -1.5\nDigit Span -2.2\nCoding 0.6\n"},
      {"semicolons and decimal commas", {"--scores", "-"}, "Vocabulary;-1,5\nDigit Span;-2,2\n\nCoding;0,6\n"},
      {"T scores", {"--scores", "-", "--scale", "T"}, "35 28 56\n"},
      {"index scores", {"--scores", "-", "--scale=index"}, "77.5 67 109\n"},
      {"scaled scores", {"--scores", "-", "--scale", "scaled"}, "5.5 3.4 11.8\n"},
      {"a scale on every row", {"--scores", "-"}, "Vocabulary\t35\tT\nDigit Span\t67\tindex\nCoding\t11.8\tscaled\n"},
      {"--scale for the rows without one", {"--scores", "-", "--scale", "T"}, "35\nDigit Span 67 Index\n56\n"},
  };
  // Compares the whole stripped profile, so every field except those naming the scale must match.
  for (const Case& c : cases) EXPECT_EQ(profileOf(c.args, c.input), expected) << c.name;

  // Scores on scales of their own show each scale, in the report and in the tables.
  const std::string mixed = "Vocabulary;35;T\nDigit Span;67;index\nCoding;0,6\n";
  const Result report = runCli({"--trials", "2000", "--scores", "-", data("k3.txt")}, mixed);
  ASSERT_EQ(report.status, 0) << report.err;
  for (const char* line : {" Scores entered on the scale named beside each: z, T (mean 50, SD 10), index (100, 15), "
                           "scaled (10, 3), percentile.\n",
                           "   1  Vocabulary      35 T ", "   2  Digit Span  67 index ", "   3  Coding         0,6 z "})
    EXPECT_NE(report.out.find(line), std::string::npos) << line << "\n" << report.out;
  const Result json = runCli({"--format", "json", "--trials", "2000", "--scores", "-", data("k3.txt")}, mixed);
  const Json profile = Json::parse(json.out)["runs"][0]["profile"];
  EXPECT_EQ(profile["scale"], "z");
  // scale stays the default z, and scales lists each row's own scale in row order.
  EXPECT_EQ(profile["scales"], Json({"T", "index", "z"}));
}

TEST_F(ProfileRun, NamesComeFromTheScoresThenTheMatrix) {
  // The matrix file starts with a line of names, so its tests are named.
  const std::string matrix = "Vocabulary,Digit Span,Coding\n1\n0.5 1\n0.25 -0.1 1\n";
  const std::string matrixFile = scoresFile(matrix);
  // Rows 1 and 3 have no name in the scores and take the matrix's names. Row 2's own name wins
  // over the matrix's.
  const Result r = runCli({"--trials", "2000", "--scores", "-", matrixFile}, "-1.5\nDigit span (forward) -2.2\n0.6\n");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* row : {"   1  Vocabulary ", "   2  Digit span (forward) ", "   3  Coding "})
    EXPECT_NE(r.out.find(row), std::string::npos) << row;
}

TEST_F(ProfileRun, BadScoresAndOptionsGiveOneMessageAndNoOutput) {
  const std::string k3 = data("k3.txt");
  // Each case must be refused with status 2 and no output, naming the line and the fault.
  const BadCase cases[] = {
      {"too few scores",
       {"--scores", "-", k3},
       "1 2\n",
       2,
       {"standard input: the text holds 2 scores; the battery has 3"}},
      {"too many scores", {"--scores", "-", k3}, "1\n2\n3\n4\n", 2, {"standard input:4: more scores than"}},
      {"decimal commas split", {"--scores", "-", k3}, "7,5\n8,5\n9,5\n", 2, {":2: more scores", "decimal commas"}},
      {"decimal commas short", {"--scores", "-", k3}, "7,5\n", 2, {"holds 2 scores", "decimal commas"}},
      {"a word for a score", {"--scores", "-", k3}, "1\nDigit Span\n3\n", 2, {":2: no score in 'Digit Span'"}},
      {"a missing score in a list", {"--scores", "-", k3}, "1\n2 x 3\n", 2, {":2: '2 x 3' is neither"}},
      {"percentile 0",
       {"--scores", "-", "--scale", "percentile", k3},
       "12\n0\n50\n",
       2,
       {"standard input:2: score of test 2 (Test 2): '0' is not a percentile rank strictly between 0 and 100"}},
      {"matrix and scores both on standard input",
       {"--scores", "-", "--scale", "percentile", "-"},
       "",
       2,
       {"standard input can hold the matrix or the scores, not both"}},
      {"scores and ability correlations both on standard input",
       {"--scores", "-", "--ability-correlations", "@-", "--ability", "0", k3},
       "1 2 3\n",
       2,
       {"standard input can hold the scores or the ability correlations, not both"}},
      {"too many digits",
       {"--scores", "-", k3},
       "1\n2\n0.123456789012345678\n",
       2,
       {":3: score of test 3", "too many digits"}},
      {"scale without scores", {"--scale", "T", k3}, "", 2, {"--scale needs --scores"}},
      {"unknown scale", {"--scale", "IQ", "--scores", "-", k3}, "1 2 3\n", 2, {"--scale must be z, T, index"}},
      {"scores file missing",
       {"--scores", "/nonexistent/scores.txt", k3},
       "",
       2,
       {"/nonexistent/scores.txt", "cannot open"}},
      {"scores file a folder", {"--scores", "/", k3}, "", 2, {"/: is a folder; expected a file of scores"}},
      {"plot without extension", {"--plot", "chart", k3}, "", 2, {"--plot needs a file name ending in .svg or .png"}},
      {"plot as PDF", {"--plot", "chart.pdf", k3}, "", 2, {"'chart.pdf'"}},
      {"PNG without Qt", {"--plot", "chart.png", k3}, "", 2, {"writes SVG charts only"}},
      {"plot of ten levels",
       {"--level", "all", "--plot", "chart.svg", k3},
       "",
       2,
       {"--plot draws the chart of one level"}},
  };
  // Same checks as the matrix cases: status, empty output, every fragment present.
  for (const auto& c : cases) {
    const Result r = runCli(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.name;
    for (const auto& text : c.mentions) EXPECT_NE(r.err.find(text), std::string::npos) << c.name << ": " << r.err;
  }
}

// Scores that would be misread are refused before the run, naming the field
// (and, for a score no person has on the scale given, the option that gives
// another scale).
TEST_F(ProfileRun, ScoresThatWouldBeMisreadAreRefusedNamingTheField) {
  const std::string k3 = data("k3.txt");
  // Scores that a reader could split or scale wrongly are refused before any trial. The message
  // names the field, or the test and the z the score would give.
  const BadCase cases[] = {
      {"decimal commas among blanks",
       {"--scores", "-", k3},
       "0,5 1,5 2\n",
       2,
       {"standard input:1: field 1, '0,5', has a decimal comma"}},
      {"T scores with a decimal comma",
       {"--scale", "T", "--scores", "-", k3},
       "45 38,5 62\n",
       2,
       {"standard input:1: field 2, '38,5', has a decimal comma", "tabs or semicolons"}},
      {"T scores read as z",
       {"--scores", "-", k3},
       "45\n38\n62\n",
       2,
       {"standard input:1: score of test 1 (Test 1): '45' is implausible as one of the z scores: it gives z = 45",
        "give their scale with --scale"}},
      {"a z beyond any person",
       {"--scores", "-", k3},
       "0 99999999999999999 1\n",
       2,
       {"score of test 2 (Test 2): '99999999999999999' is implausible", "z = 1e+17"}},
      {"NaN", {"--scores", "-", k3}, "1 NaN 3\n", 2, {"standard input:1: field 2, 'NaN', is not a number"}},
      {"inf after a name",
       {"--scores", "-", k3},
       "A 1\nB inf\nC 3\n",
       2,
       {"standard input:2: field 2, 'inf', is not a number"}},
  };
  for (const auto& c : cases) {
    const Result r = runCli(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.name;
    for (const auto& text : c.mentions) EXPECT_NE(r.err.find(text), std::string::npos) << c.name << ": " << r.err;
  }
  // Exponents read as the matrix reader reads them, each its exact decimal.
  const auto profileOf = [&](const std::string& scores, const char* scale) {
    const Result r = runCli({"--format", "json", "--trials", "2000", "--scale", scale, "--scores", "-", k3}, scores);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  };
  // Exponents read as plain decimals: 1e1 as 10 and 3.355e1 as 33.55 give the same JSON as writing
  // them out.
  EXPECT_EQ(profileOf("1e1 -1.5E0 2.5e-1\n", "z"), profileOf("10 -1.5 0.25\n", "z"));
  EXPECT_EQ(profileOf("3.355e1 5e1 62\n", "T"), profileOf("33.55 50 62\n", "T"));
  // The T case reports its scale, so the comparison above was made on T scores.
  EXPECT_EQ(Json::parse(profileOf("33.55 50 62\n", "T"))["runs"][0]["profile"]["scale"], "T");
}

// Texts from outside come back quoted: short, with controls escaped, never
// acting on the terminal; names in the report show their characters only.
TEST_F(ProfileRun, TextsFromOutsideComeBackShortAndHarmless) {
  // A --level value of 100000 digits is quoted only in part, and the message stays under 200
  // bytes.
  const Result level = runCli({"--level", std::string(100000, '7'), data("k3.txt")});
  EXPECT_EQ(level.status, 2);
  EXPECT_LT(level.err.size(), 200u) << level.err.substr(0, 200);
  EXPECT_NE(level.err.find("not '7777777777"), std::string::npos) << level.err;

  // The escape shows as \x1b and the bell as \x07 in the quoted path; no raw escape byte reaches
  // standard error.
  const Result file = runCli({"--scores", "/nonexistent/\x1b[31mscores\a.txt", data("k3.txt")});
  EXPECT_EQ(file.status, 2);
  EXPECT_EQ(file.err.find('\x1b'), std::string::npos) << file.err;
  EXPECT_NE(file.err.find("/nonexistent/\\x1b[31mscores\\x07.txt: cannot open"), std::string::npos) << file.err;

  // An unknown option 5000 bytes long, ending in a terminal title sequence, is quoted short and
  // without its escape.
  const Result unknown = runCli({"--" + std::string(5000, 'x') + "\x1b]0;title\a", data("k3.txt")});
  EXPECT_LT(unknown.err.size(), 200u);
  EXPECT_EQ(unknown.err.find('\x1b'), std::string::npos);

  // Names holding an escape, a tab, a bell and the two-byte UTF-8 form of U+0085, a C1 control,
  // must still run.
  const Result named = runCli({"--trials", "2000", "--scores", "-", data("k3.txt")},
                              std::string("Voc\x1b[2Jab\tulary;-2\nDigit\x07Span;0\nCod\xc2\x85ing;1\n"));
  ASSERT_EQ(named.status, 0) << named.err;
  // No byte of the report is a control character other than newline, and none is DEL.
  for (const char c : named.out)
    EXPECT_FALSE((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F) << int(c);
  EXPECT_EQ(named.out.find("\xc2\x85"), std::string::npos);
  // Each control shows as '?', and the tab shows as a blank.
  for (const char* row : {"   1  Voc?[2Jab ulary ", "   2  Digit?Span ", "   3  Cod?ing "})
    EXPECT_NE(named.out.find(row), std::string::npos) << row;
}

// With --level all the profile is given at every level, each the profile a
// run at that level alone gives.
TEST_F(ProfileRun, AllLevelsGiveTheProfileAtEveryLevel) {
  // One set of z scores for every run in this test.
  const std::string scores = "-1.2 -2.1 0.4\n";
  const Result all =
      runCli({"--format", "json", "--level", "all", "--trials", "3000", "--scores", "-", data("k3.txt")}, scores);
  ASSERT_EQ(all.status, 0) << all.err;
  const Json runs = Json::parse(all.out)["runs"];
  // --level all gives ten runs, one per level.
  ASSERT_EQ(runs.size(), 10u);
  for (int level = 0; level < 10; ++level) {
    const Result one = runCli(
        {"--format", "json", "--level", std::to_string(level), "--trials", "3000", "--scores", "-", data("k3.txt")},
        scores);
    ASSERT_EQ(one.status, 0) << one.err;
    // Each level's profile must equal the profile of a run at that level alone.
    EXPECT_EQ(runs[static_cast<std::size_t>(level)]["profile"], Json::parse(one.out)["runs"][0]["profile"])
        << "level " << level;
  }

  const std::string table = ::testing::TempDir() + "tessaline_profile_all.csv";
  const Result csv = runCli({"--format", "csv", "--level", "all", "--trials", "3000", "--scores", "-", "--profile-csv",
                             table, data("k3.txt")},
                            scores);
  ASSERT_EQ(csv.status, 0) << csv.err;
  const std::vector<std::string> rows = linesOf(readFile(table));
  // One header plus 10 levels of 6 rows each: 3 tests and 3 pairs. Row 55 opens level 9, since 1 +
  // 9 × 6 = 55.
  ASSERT_EQ(rows.size(), 1u + 10 * 6);
  EXPECT_EQ(rows[1].rfind("0,test,1,Test 1,,,-1.2,", 0), 0u) << rows[1];
  EXPECT_EQ(rows[55].rfind("9,test,1,Test 1,,,-1.2,", 0), 0u) << rows[55];

  const Result report = runCli({"--level", "all", "--trials", "3000", "--scores", "-", data("k3.txt")}, scores);
  ASSERT_EQ(report.status, 0) << report.err;
  // Counts the profile sections in the all-levels report.
  std::size_t sections = 0;
  for (std::size_t p = report.out.find(" PROFILE OF ONE PERSON"); p != std::string::npos;
       p = report.out.find(" PROFILE OF ONE PERSON", p + 1))
    ++sections;
  // Ten sections, one per level.
  EXPECT_EQ(sections, 10u);
  // Each section follows its own level's report.
  EXPECT_LT(report.out.find("Level of abnormality: Below 25th percentie"),
            report.out.find("RESULTS (A)", report.out.find(std::string(102, '_'))));
}

TEST_F(ProfileRun, ThePlotIsWrittenAsSvgOrAsThePngEncodersBytes) {
  const std::string svg = ::testing::TempDir() + "tessaline_chart.svg";
  std::remove(svg.c_str());
  // An SVG chart with a profile marks the person on it.
  const Result written =
      runCli({"--trials", "2000", "--plot", svg, "--scores", "-", data("k3.txt")}, "-2.1 -2.2 1.5\n");
  ASSERT_EQ(written.status, 0) << written.err;
  const std::string picture = readFile(svg);
  // The SVG holds the A and C series and the person's marks, whole from start to end.
  for (const char* part : {"<svg ", "id=\"series-A\"", "id=\"series-C\"", "id=\"person-A\"", "</svg>"})
    EXPECT_NE(picture.find(part), std::string::npos) << part;

  // The encoder's bytes are what the file holds; an encoder that cannot draw
  // the picture writes nothing.
  const std::string png = ::testing::TempDir() + "tessaline_chart.PNG";
  std::remove(png.c_str());
  std::string handedSvg;
  // Runs in process with an encoder that records the SVG it is handed and returns the given bytes.
  // Returning nullopt means the chart could not be drawn.
  const auto runWith = [&](std::optional<std::string> bytes, Result& result) {
    std::istringstream in;
    std::ostringstream out, err;
    const cli::PngEncoder encoder = [&](const std::string& s) {
      handedSvg = s;
      return bytes;
    };
    result.status = cli::RunCli({"--trials", "2000", "--plot", png, data("k3.txt")}, in, out, err, {}, encoder);
    result.out = out.str();
    result.err = err.str();
  };
  Result encoded, undrawn;
  runWith(std::string("\x89PNG bytes"), encoded);
  EXPECT_EQ(encoded.status, 0) << encoded.err;
  EXPECT_NE(handedSvg.find("id=\"series-B\""), std::string::npos);
  // This run has no --scores, so the SVG handed over has no person marks.
  EXPECT_EQ(handedSvg.find("person-"), std::string::npos) << "no profile, no marks";
  // The file holds exactly the encoder's bytes.
  EXPECT_EQ(readFile(png), "\x89PNG bytes");
  std::remove(png.c_str());
  runWith(std::nullopt, undrawn);
  // An encoder that cannot draw gives status 1, a one-line message, no output and no file.
  EXPECT_EQ(undrawn.status, 1);
  EXPECT_EQ(undrawn.out, "");
  EXPECT_EQ(undrawn.err, "tessaline-cli: " + png + ": the chart could not be drawn\n");
  EXPECT_FALSE(std::ifstream(png).good());

  // A folder that does not exist cannot hold the chart: status 1, nothing on standard output.
  const Result unwritable = runCli({"--trials", "2000", "--plot", "/nonexistent/chart.svg", data("k3.txt")});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.out, "");
  EXPECT_NE(unwritable.err.find("/nonexistent/chart.svg: cannot create the file"), std::string::npos) << unwritable.err;
}

// An encoder loaded on demand is loaded once, before the run, and only when a
// PNG chart is asked for; one that cannot be loaded ends the program with its
// sentence and exit status 2 before anything is run or written.
TEST_F(ProfileRun, ThePngEncoderIsLoadedBeforeTheRunAndOnlyForAPng) {
  const std::string png = ::testing::TempDir() + "tessaline_loaded_chart.png";
  const std::string svg = ::testing::TempDir() + "tessaline_loaded_chart.svg";
  const std::string k3 = data("k3.txt");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::optional<std::string> loadProblem;
    // How many times the encoder must be loaded and called, and the expected status.
    int loads, encodes, status;
    std::string err;
  };
  // Loading happens only for a PNG and only after the arguments pass. A load problem ends the run
  // with status 2 before the matrix is even opened.
  const std::vector<Case> cases = {
      {"no chart", {"--trials", "2000", k3}, std::nullopt, 0, 0, 0, ""},
      {"SVG chart", {"--trials", "2000", "--plot", svg, k3}, std::nullopt, 0, 0, 0, ""},
      {"PNG chart", {"--trials", "2000", "--plot", png, k3}, std::nullopt, 1, 1, 0, ""},
      {"PNG chart and --version", {"--plot", png, "--version"}, std::nullopt, 0, 0, 0, ""},
      {"bad usage before the PNG", {"--plot", png, "--trials", "0", k3}, "unloadable", 0, 0, 2, "--trials"},
      {"PNG chart, encoder unloadable",
       {"--trials", "2000", "--plot", png, k3},
       "the drawing part is missing; use a name ending in .svg",
       1,
       0,
       2,
       "tessaline-cli: the drawing part is missing; use a name ending in .svg\n"},
      {"PNG chart of a bad matrix, encoder unloadable",
       {"--trials", "2000", "--plot", png, "/nonexistent/matrix.txt"},
       "the drawing part is missing",
       1,
       0,
       2,
       "tessaline-cli: the drawing part is missing\n"},
  };
  for (const Case& c : cases) {
    std::remove(png.c_str());
    std::remove(svg.c_str());
    int loads = 0, encodes = 0;
    // The first function encodes and counts its calls. The second loads, counts its calls, checks
    // that no encode came first, and returns the case's load problem, or nothing when loading
    // succeeds.
    const cli::PngEncoder encoder(
        [&](const std::string&) {
          ++encodes;
          return std::optional<std::string>("\x89PNG");
        },
        [&] {
          ++loads;
          EXPECT_EQ(encodes, 0) << c.name << ": loaded after drawing";
          return c.loadProblem;
        });
    std::istringstream in;
    std::ostringstream out, err;
    const int status = cli::RunCli(c.args, in, out, err, {}, encoder);
    EXPECT_EQ(status, c.status) << c.name << ": " << err.str();
    EXPECT_EQ(loads, c.loads) << c.name;
    EXPECT_EQ(encodes, c.encodes) << c.name;
    if (c.status == 0) {
      EXPECT_EQ(err.str(), "") << c.name;
    } else {
      EXPECT_EQ(out.str(), "") << c.name;
      EXPECT_NE(err.str().find(c.err), std::string::npos) << c.name << ": " << err.str();
      // A failed run leaves no PNG file.
      EXPECT_FALSE(std::ifstream(png).good()) << c.name;
    }
  }
  std::remove(png.c_str());
  std::remove(svg.c_str());
}

}  // namespace

namespace {

// Splits on every comma and keeps empty cells, a trailing one included: "a,,b," gives {"a", "",
// "b", ""}. It does not handle quotes.
std::vector<std::string> cellsOf(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  for (const char c : row + ",") {
    if (c == ',') {
      cells.push_back(cell);
      cell.clear();
    } else {
      cell += c;
    }
  }
  return cells;
}

// --format long: one table, a row per criterion, population, measure and j,
// whatever the levels and criteria; its numbers are the CSV's.
TEST(CliLong, OneTidyTableOfEveryLevelAndCriterion) {
  const Result all = runCli({"--format", "long", "--level", "all", "--trials", "2000", data("k3.txt")});
  ASSERT_EQ(all.status, 0) << all.err;
  const std::vector<std::string> rows = lines(all.out);
  // One header plus 10 levels, each with 3 low, 3 deviation and 3 difference rows for k = 3.
  ASSERT_EQ(rows.size(), 1u + 10 * (3 + 3 + 3));
  EXPECT_EQ(rows[0],
            "criterion,level,percentile,low_cutoff,two_tailed_cutoff,population,measure,j,count,percent,se,ci_low,"
            "ci_high");
  for (std::size_t n = 1; n < rows.size(); ++n) {
    const std::vector<std::string> cells = cellsOf(rows[n]);
    ASSERT_EQ(cells.size(), 13u) << rows[n];
    // Every row's interval must hold its percentage: ci_low at most, ci_high at least.
    const double percent = std::stod(cells[9]);
    EXPECT_LE(std::stod(cells[11]), percent) << rows[n];
    EXPECT_GE(std::stod(cells[12]), percent) << rows[n];
  }
  EXPECT_EQ(rows[1].rfind("level,0,25,-0.67449,1.150349,all,low,1,", 0), 0u) << rows[1];

  // Level 5's row of two or more low scores holds the CSV's percentage and
  // standard error.
  const std::vector<std::string> csv = lines(runCli({"--format", "csv", "--trials", "2000", data("k3.txt")}).out);
  // csv[2] is the CSV row for j = 2, whose cells 1 and 4 are the low percentage and its standard
  // error.
  const std::vector<std::string> two = cellsOf(csv[2]);
  const auto level5 =
      std::find_if(rows.begin(), rows.end(), [](const std::string& r) { return r.rfind("level,5,5,", 0) == 0; });
  ASSERT_NE(level5, rows.end());
  // level5 is level 5's first row, low scores at j = 1. The row after it is j = 2.
  const std::vector<std::string> row = cellsOf(*(level5 + 1));
  EXPECT_EQ(row[6], "low");
  EXPECT_EQ(row[7], "2");
  // The long table's percent and se cells must equal the CSV's text exactly.
  EXPECT_EQ(row[9], two[1]);
  EXPECT_EQ(row[10], two[4]);

  // A criterion of the user's own, rules and an ability: the same columns,
  // the given-ability rows beside the population's, the rules in one row.
  const Result criteria = runCli({"--format", "long", "--trials", "2000", "--cutoff", "9", "--rule", "2:9",
                                  "--ability-correlations", "0.5,0.5,0.5", "--ability", "-1", data("k3.txt")});
  ASSERT_EQ(criteria.status, 0) << criteria.err;
  const std::vector<std::string> custom = lines(criteria.out);
  // One header, 9 rows for each of the two populations, and one rules row for each.
  ASSERT_EQ(custom.size(), 1u + 2 * 9 + 2);
  EXPECT_EQ(custom[0], rows[0]);
  EXPECT_EQ(custom[1].rfind("custom,,9,", 0), 0u) << custom[1];
  // custom[10] is the first given-ability row, after the 9 rows of the whole population.
  EXPECT_NE(custom[10].find(",given_ability,low,1,"), std::string::npos) << custom[10];
  EXPECT_EQ(custom[19].rfind("rules,,,,,all,rules,,", 0), 0u) << custom[19];
  EXPECT_EQ(custom[20].rfind("rules,,,,,given_ability,rules,,", 0), 0u) << custom[20];
}

// A repair that moves a correlation by more than 0.05 is a warning on
// standard error naming each such value; the report's appendix, the CSV and
// the JSON say the matrix was repaired.
TEST(CliRepair, LargeChangesAreNamedAndTheOutputsSayTheMatrixWasRepaired) {
  // A named three-test matrix that needs a large repair.
  const std::string named = "Vocabulary,Digit Span,Coding\n1\n0.9 1\n0.9 0.3 1\n";
  // A limit of 0.5 allows this repair's changes, the largest 0.109.
  const Result report = runCli({"--repair", "--repair-limit", "0.5", "--trials", "1000", "-"}, named);
  ASSERT_EQ(report.status, 0) << report.err;
  EXPECT_NE(report.err.find("tessaline-cli: warning: the repair changes 3 correlations by more than 0.05"),
            std::string::npos)
      << report.err;
  for (const char* change : {"\n  row 2 (Digit Span), column 1 (Vocabulary): 0.9 -> 0.791\n",
                             "\n  row 3 (Coding), column 1 (Vocabulary): 0.9 -> 0.791\n",
                             "\n  row 3 (Coding), column 2 (Digit Span): 0.3 -> 0.366"})
    EXPECT_NE(report.err.find(change), std::string::npos) << change << report.err;
  // The appendix prints the largest change to three decimals, 0.900 to 0.791, with the tests'
  // names.
  EXPECT_NE(report.out.find("\n Matrix: repaired to the nearest valid correlation matrix, rounded to three decimals; 3 "
                            "values\n         changed, the largest by 0.109 at row 2 (Digit Span), column 1 "
                            "(Vocabulary): 0.900 -> 0.791\n"),
            std::string::npos)
      << report.out;
  EXPECT_NE(report.out.find("\n Tests: 1 Vocabulary, 2 Digit Span, 3 Coding\n"), std::string::npos);

  const std::vector<std::string> csv =
      lines(runCli({"--repair", "--repair-limit", "0.5", "--format", "csv", "--trials", "1000", "-"}, named).out);
  ASSERT_EQ(csv.size(), 4u);
  EXPECT_TRUE(csv[0].ends_with(",repaired_values,largest_change,change_row,change_column")) << csv[0];
  // The CSV gives the largest change at full double precision, 0.1090000000000001, while the
  // report rounds it to 0.109.
  EXPECT_TRUE(csv[1].ends_with(",3,0.1090000000000001,2,1")) << csv[1];

  // A small repair warns of nothing.
  const Result small = runCli({"--repair", "--trials", "1000", "-"}, "1\n0.9 1\n0.9 0.6 1\n");
  ASSERT_EQ(small.status, 0) << small.err;
  EXPECT_EQ(small.err.find("warning"), std::string::npos) << small.err;
}

}  // namespace
