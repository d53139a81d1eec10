// The tables for programs as a spreadsheet or a CSV reader meets them: a
// name from outside is valid UTF-8 with no control in it, never runs as a
// formula, and a list of names splits back into the names.
#include "outputs/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "calculation/calculate.h"
#include "outputs/outcome_report.h"
#include "text/text.h"

namespace {

// The fields of one line of a CSV separated by `separator`, as a reader
// that follows RFC 4180 splits it (a field in double quotes, its quotes
// doubled, may hold the separator).
std::vector<std::string> Fields(const std::string& line, char separator) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == separator && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The field of `column` in each row after the heading.
std::vector<std::string> Column(const std::string& table, const std::string& column) {
  const std::vector<std::string> lines = Lines(table);
  EXPECT_FALSE(lines.empty());
  if (lines.empty()) return {};
  const std::vector<std::string> heading = Fields(lines.front(), ',');
  const auto at = std::find(heading.begin(), heading.end(), column);
  EXPECT_NE(at, heading.end()) << column;
  if (at == heading.end()) return {};
  std::vector<std::string> values;
  for (std::size_t n = 1; n < lines.size(); ++n) {
    const std::vector<std::string> fields = Fields(lines[n], ',');
    EXPECT_EQ(fields.size(), heading.size()) << lines[n];
    values.push_back(fields.at(static_cast<std::size_t>(at - heading.begin())));
  }
  return values;
}

// A battery of 3 tests whose first is named `name`, with one person's
// scores, run after choosing its tests 1 and 2 by number.
simulation::Outcome RunNamed(const std::string& name) {
  simulation::Request request;
  simulation::MatrixTextError error;
  EXPECT_TRUE(simulation::ReadMatrixText("1\n0.5 1\n0.3 0.4 1\n", request.battery, error)) << error.message;
  request.battery.names = {name, "Digit; \"Span\"", "Coding"};
  request.tests = "1,2";
  request.trials = 2000;
  request.scores.emplace().scores = {"-2", "0.5"};
  simulation::Outcome outcome = simulation::Calculate(request);
  EXPECT_TRUE(outcome.completed());
  return outcome;
}

// Each name as the CSV tables hold it and as a program that reads them gets
// it back: cleaned as every output cleans a name, well-formed UTF-8, and
// with a leading apostrophe when a spreadsheet would take it for a formula;
// a name that is a plain number stays that number.
TEST(CsvNames, AreCleanAndNeverRunAsFormulas) {
  const struct {
    const char* name;
    std::string given;
    std::string read;   // what a CSV reader gets back
    std::string shown;  // in the report
  } cases[] = {
      {"a plain name", "Vocabulary", "Vocabulary", "Vocabulary"},
      {"a formula", "=HYPERLINK(\"http://x.example\",\"Open\")", "'=HYPERLINK(\"http://x.example\",\"Open\")",
       "=HYPERLINK(\"http://x.example\",\"Open\")"},
      {"a plus", "+1+cmd|' /C calc'!A0", "'+1+cmd|' /C calc'!A0", "+1+cmd|' /C calc'!A0"},
      {"a minus before a sum", "-2+3", "'-2+3", "-2+3"},
      {"an at sign", "@SUM(A1:A9)", "'@SUM(A1:A9)", "@SUM(A1:A9)"},
      {"a negative number", "-12", "-12", "-12"},
      {"a signed number with an exponent", "+1.5e2", "+1.5e2", "+1.5e2"},
      {"a name that ends in a formula", "Block=1+1", "Block=1+1", "Block=1+1"},
      {"an escape sequence", "\x1b[31mRed\x07", "?[31mRed?", "?[31mRed?"},
      {"a byte that is not UTF-8", "Caf\xe9", "Caf\xef\xbf\xbd", "Caf\xef\xbf\xbd"},
      {"a separator and quotes", "Trails, \"B\"; timed", "Trails, \"B\"; timed", "Trails, \"B\"; timed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const simulation::Outcome outcome = RunNamed(c.given);
    ASSERT_TRUE(outcome.completed());

    std::ostringstream profile;
    simulation::WriteProfileCsv(profile, outcome);
    EXPECT_EQ(simulation::text::WellFormedUtf8(profile.str()), profile.str());
    const std::vector<std::string> names = Column(profile.str(), "name");
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), c.read);

    std::ostringstream csv;
    simulation::WriteCsv(csv, outcome);
    EXPECT_EQ(simulation::text::WellFormedUtf8(csv.str()), csv.str());
    for (const std::string& tests : Column(csv.str(), "tests"))
      EXPECT_EQ(Fields(tests, ';'), (std::vector<std::string>{c.read, "Digit; \"Span\""}));

    std::string report;
    for (const std::string& line : simulation::ReportOf(outcome)) report += line + "\n";
    EXPECT_EQ(simulation::text::WellFormedUtf8(report), report);
    EXPECT_NE(report.find("chosen from the matrix's 3: " + c.shown + " (1), Digit; \"Span\" (2)"), std::string::npos)
        << report;
    for (const char ch : report)
      EXPECT_FALSE((static_cast<unsigned char>(ch) < 0x20 && ch != '\n') || ch == 0x7F) << int(ch);
  }
}

}  // namespace
