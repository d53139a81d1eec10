// A request as JSON: every field read into the request the command line's
// options fill, the cells read by the matrix text reader (a cell means what it
// means in a text), and every problem a message naming its key, wrong JSON
// types included.
#include "calculation/request_json.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "calculation/calculate.h"
#include "outputs/outcome_report.h"

namespace {

using simulation::Field;
using simulation::Request;

// Expects no problems and shows the JSON and the first problem's text if any are found. The
// request is returned anyway, so the caller's checks still run.
Request Read(const std::string& json) {
  Request request;
  const std::vector<simulation::Message> problems = simulation::ReadRequestJson(json, request);
  EXPECT_TRUE(problems.empty()) << json << "\n" << (problems.empty() ? "" : problems.front().text);
  return request;
}

// A key and its value without braces, so it can be spliced into a larger object. Each row of cells
// is one longer than the one before: the lower triangle with its diagonal, one name per row.
const std::string kCells = R"("battery": {"names": ["Vocabulary", "Coding", "Matrices"],
                                        "cells": [["1"], ["0.62", "1"], ["0.45", "0.51", "1"]]})";

TEST(RequestJson, ReadsEveryField) {
  // Every key of a request appears once. tests mixes a name and a number, the ability correlations
  // are a text, trials is a text, and one note is empty.
  const Request request = Read("{" + kCells + R"(,
      "tests": ["Matrices", 1], "level": "all", "cutoff": "below-average", "difference_cutoff": "z:2",
      "at_or_below": true, "weaknesses_only": true, "rules": ["2:5", "1:2:deviations"],
      "ability": {"correlations": "0.6, 0.5", "band": "70:79", "scale": "index"},
      "trials": "20000", "threads": 3, "seeds": [12345, 67890], "repair": "take", "repair_limit": 0.2,
      "notes": ["Patient 17", ""], "scores": {"text": "Matrices 45 T\n1.5", "scale": "z"}})");
  EXPECT_EQ(request.battery.k, 3);
  EXPECT_EQ(request.battery.names, (std::vector<std::string>{"Vocabulary", "Coding", "Matrices"}));
  // Indices start at 1: row 3, column 2 is the second cell of the third row, "0.51".
  EXPECT_EQ(request.battery.R(3, 2), 0.51);
  // An array of tests is stored as the comma-separated text the command line would give, with a
  // number written as its text.
  EXPECT_EQ(request.tests, "Matrices,1");
  EXPECT_EQ(request.levels, simulation::LevelChoice::All);
  ASSERT_TRUE(request.cutoff);
  EXPECT_EQ(request.cutoff->kind, simulation::CutoffChoice::Kind::Preset);
  // The preset below-average reads as a percentile value of 9.
  EXPECT_EQ(request.cutoff->value, 9);
  ASSERT_TRUE(request.differenceCutoff);
  EXPECT_EQ(request.differenceCutoff->kind, simulation::CutoffChoice::Kind::Z);
  EXPECT_TRUE(request.atOrBelow);
  EXPECT_TRUE(request.weaknessesOnly);
  ASSERT_EQ(request.rules.size(), 2u);
  EXPECT_EQ(request.rules[1].count, simulation::RuleCount::Deviation);
  ASSERT_TRUE(request.ability);
  // Two correlations, because two tests are chosen by tests, even though the battery has three.
  EXPECT_EQ(request.ability->correlations, (std::vector<double>{0.6, 0.5})) << "one per chosen test";
  EXPECT_EQ(request.ability->band, std::make_pair(70.0, 79.0));
  EXPECT_EQ(request.ability->scale, simulation::AbilityScale::Index);
  EXPECT_EQ(request.trials, 20000);
  EXPECT_EQ(request.threads, 3);
  EXPECT_EQ(request.seeds.first, 12345);
  EXPECT_EQ(request.seeds.second, 67890);
  EXPECT_TRUE(request.repair.take);
  EXPECT_TRUE(request.repair.limitGiven);
  EXPECT_EQ(request.notes, (std::vector<std::string>{"Patient 17", ""}));
  ASSERT_TRUE(request.scores);
  // The scores text splits per line: "Matrices 45 T" gives a name, a score and a scale, while
  // "1.5" gives a score with an empty name. lines records the text line each score came from.
  EXPECT_EQ(request.scores->scores, (std::vector<std::string>{"45", "1.5"}));
  EXPECT_EQ(request.scores->names, (std::vector<std::string>{"Matrices", ""}));
  EXPECT_EQ(request.scores->scales[0], simulation::ScoreScale::T);
  EXPECT_EQ(request.scores->lines, (std::vector<int>{1, 2}));
  EXPECT_TRUE(request.scores->scaleGiven);
}

// The forms a field may take read as the same request.
TEST(RequestJson, EachFormOfAFieldReadsAlike) {
  struct Case {
    const char* name;
    std::string json;
    std::string same;  // the same request in another form
    std::function<bool(const Request&, const Request&)> equal;
  };
  // Compares only the battery, since the matrix cases differ only in how the cells were written.
  const auto sameMatrix = [](const Request& a, const Request& b) {
    return a.battery.k == b.battery.k && a.battery.R == b.battery.R && a.battery.names == b.battery.names;
  };
  // The reference request. k3.substr(0, k3.size() - 1) drops its closing brace so that more keys,
  // and a new brace, can be appended.
  const std::string k3 = R"({"battery": {"cells": [["1"], ["0.5", "1"], ["0.25", "-0.1", "1"]]}})";
  const Case cases[] = {
      {"cells without the diagonal", R"({"battery": {"cells": [[], ["0.5"], ["0.25", "-0.1"]]}})", k3, sameMatrix},
      {"cells as numbers", R"({"battery": {"cells": [[1], [0.5, 1], [0.25, -0.1, 1]]}})", k3, sameMatrix},
      {"a matrix text", R"({"battery": {"text": "Three tests\n1\n0.5 1\n0.25 -0.1 1\n"}})", k3, sameMatrix},
      {"a decimal comma and blanks around a cell, as typed",
       R"({"battery": {"cells": [["1.000"], [" 0,5 ", "1"], ["0.25", "-0,1", "1"]]}})", k3, sameMatrix},
      {"an empty cell is 0, an empty diagonal 1", R"({"battery": {"cells": [[""], ["", "1"], ["0.25", "-0.1", ""]]}})",
       R"({"battery": {"cells": [["1"], ["0", "1"], ["0.25", "-0.1", "1"]]}})", sameMatrix},
      {"tests as an array, a name with a comma quoted",
       R"({"battery": {"names": ["A", "B, c", "D"], "cells": [[], ["0.5"], ["0.2", "0.1"]]}, "tests": ["B, c", 3]})",
       R"({"battery": {"names": ["A", "B, c", "D"], "cells": [[], ["0.5"], ["0.2", "0.1"]]}, "tests": "\"B, c\",3"})",
       [](const Request& a, const Request& b) { return a.tests == b.tests; }},
      {"a level as a number or as its text", k3.substr(0, k3.size() - 1) + R"(, "level": 7})",
       k3.substr(0, k3.size() - 1) + R"(, "level": "7"})",
       [](const Request& a, const Request& b) { return a.level == 7 && b.level == 7; }},
      {"a cut-off as a number or as its text", k3.substr(0, k3.size() - 1) + R"(, "cutoff": 9.5})",
       k3.substr(0, k3.size() - 1) + R"(, "cutoff": "9.5"})",
       [](const Request& a, const Request& b) { return a.cutoff->value == 9.5 && b.cutoff->value == 9.5; }},
      {"a band as an array or as LO:HI",
       k3.substr(0, k3.size() - 1) + R"(, "ability": {"correlations": [0.5, 0.4, 0.3], "band": [70, 79]}})",
       k3.substr(0, k3.size() - 1) + R"(, "ability": {"correlations": "0.5 0.4 0.3", "band": "70:79"}})",
       [](const Request& a, const Request& b) {
         // Band and correlations are compared directly, since an array and a text of the same
         // numbers must read alike.
         return a.ability->band == b.ability->band && a.ability->correlations == b.ability->correlations;
       }},
      {"a number typed or given", k3.substr(0, k3.size() - 1) + R"(, "trials": 2e4, "repair_limit": 0.5})",
       k3.substr(0, k3.size() - 1) + R"(, "trials": "20000", "repair_limit": "0.5"})",
       [](const Request& a, const Request& b) {
         // Both forms must give 20000 trials, and both repair limits must read the same.
         return a.trials == 20000 && b.trials == 20000 && a.repair.limit == b.repair.limit;
       }},
      {"null is left out", k3.substr(0, k3.size() - 1) + R"(, "cutoff": null, "ability": null, "trials": null})", k3,
       [](const Request& a, const Request&) {
         // Null leaves a field as if it were absent: no cut-off, no ability, and the default trial
         // count. The second request is not needed.
         return !a.cutoff && !a.ability && a.trials == simulation::defaultTrialCount;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read also fails the test if either form produces a problem, so each form must be accepted as
    // well as read alike.
    EXPECT_TRUE(c.equal(Read(c.json), Read(c.same)));
  }
  // level null differs from a missing level: it reads as LevelChoice::None, so only the cut-off
  // "5" is applied.
  const Request none = Read(k3.substr(0, k3.size() - 1) + R"(, "level": null, "cutoff": "5"})");
  EXPECT_EQ(none.levels, simulation::LevelChoice::None) << "null is no level: the criterion alone";
}

// Every problem names its key; a value of the wrong JSON type is told as
// plainly as a wrong value.
TEST(RequestJson, EveryProblemNamesItsKey) {
  struct Case {
    const char* name;
    std::string json;  // the keys after the battery's, or the whole request when it starts with '!'
    Field field;
    std::string message;
    int line = 0;
  };
  // Each case expects exactly one message, with the field, text and line given in the case. line
  // stays 0 except where a fault inside a matrix text reports its text line.
  const Case cases[] = {
      {"not JSON", "!{\"battery\": ", Field::Request,
       "the request is not JSON: parse error at line 1, column 13: "
       "syntax error while parsing value - unexpected end of input; "
       "expected '[', '{', or a literal"},
      {"not an object", "![1, 2]", Field::Request, "the request must be a JSON object of its fields, not [1,2]"},
      {"a misspelt key", R"("trails": 5)", Field::Request, "unknown key 'trails'"},
      {"a misspelt key inside an object", R"("ability": {"valeu": 85})", Field::Request, "unknown key 'ability.valeu'"},
      {"no battery", "!{}", Field::Battery, "battery is missing: give its cells or a matrix text"},
      {"cells and a text", R"(!{"battery": {"cells": [], "text": "1"}})", Field::Battery,
       "battery holds the cells or a matrix text, not both"},
      {"a cell of the wrong type", R"(!{"battery": {"cells": [["1"], [true, "1"]]}})", Field::Battery,
       "battery.cells: row 2, column 1 must be a text or a number, not true"},
      {"two values in a cell", R"(!{"battery": {"cells": [["1"], ["0.5 0.3", "1"]]}})", Field::Battery,
       "battery.cells: row 2, column 1 holds more than one value: '0.5 0.3'"},
      {"a cell that is no number", R"(!{"battery": {"cells": [["1"], ["x", "1"], ["0.2", "0.1", "1"]]}})",
       Field::Battery, "row 2, column 1: 'x' is not a number"},
      {"a first cell off the diagonal's 1", R"(!{"battery": {"cells": [["0.5"], ["0.2", "1"], ["0.2", "0.1", "1"]]}})",
       Field::Battery, "row 1, column 1: the diagonal value must be 1, not '0.5'"},
      {"a row too long", R"(!{"battery": {"cells": [["1"], ["0.2", "0.3", "1"]]}})", Field::Battery,
       "row 2 holds 3 numbers; row 2 of the lower triangle with its diagonal must hold exactly 2"},
      {"names of another count", R"(!{"battery": {"names": ["A"], "cells": [["1"], ["0.2", "1"]]}})", Field::Battery,
       "battery.names must be the 2 tests' names, one per row of the cells, not [\"A\"]"},
      {"a blank name", R"(!{"battery": {"names": ["A", " "], "cells": [["1"], ["0.2", "1"]]}})", Field::Battery,
       "battery.names: the name of test 2 must be a text that is not blank, not ' '"},
      {"a text's fault on its line", R"(!{"battery": {"text": "1\n0.5 1\n2 0.1 1\n"}})", Field::Battery,
       "row 3, column 1: '2' is not strictly between -1 and 1", 3},
      {"tests of the wrong type", R"("tests": {"a": 1})", Field::Tests,
       "tests must be the tests' names or numbers, as a text separated by commas or as an array, not {\"a\":1}"},
      {"a level out of range", R"("level": 10)", Field::Level,
       "level must be a whole number from 0 to 9, \"all\" or null, not 10"},
      {"a level's text", R"("level": "high")", Field::Level,
       "level must be a whole number from 0 to 9 or all, not 'high'"},
      {"a cut-off of 50", R"("cutoff": "50")", Field::Cutoff,
       "cutoff must be a percentile strictly between 0 and 50, z:VALUE (below 0), exceptionally-low, below-average or "
       "low-average, not '50'"},
      {"a cut-off of the wrong type", R"("cutoff": [9])", Field::Cutoff,
       "cutoff must be a text such as \"9\" or \"z:-1.5\", not [9]"},
      {"a flag of the wrong type", R"("at_or_below": "yes", "cutoff": "9")", Field::AtOrBelow,
       "at_or_below must be true or false, not 'yes'"},
      {"a rule", R"("rules": ["2"])", Field::Rules,
       "rules needs J:P with J a whole number from 1 and P a percentile strictly between 0 and 50, optionally "
       ":deviations or :differences, not '2'"},
      {"a band upside down", R"("ability": {"correlations": [0.5, 0.5, 0.5], "band": "79:70"})", Field::AbilityBand,
       "ability.band needs LO:HI with LO below HI, such as 70:79, not '79:70'"},
      {"an ability that is no number", R"("ability": {"correlations": [0.5, 0.5, 0.5], "value": "high"})",
       Field::Ability, "ability.value needs a number, not 'high'"},
      {"an ability's scale", R"("ability": {"correlations": [0.5, 0.5, 0.5], "value": 85, "scale": "T"})",
       Field::AbilityScale, "ability.scale must be \"z\" or \"index\", not 'T'"},
      {"too few ability correlations in a text", R"("ability": {"correlations": "0.5, 0.5", "value": 1})",
       Field::AbilityCorrelations, "expected 3 ability correlations, one per test, not 2"},
      {"trials of the wrong type", R"("trials": true)", Field::Trials,
       "trials must be a whole number from 1 to 1000000000000, not true"},
      {"trials not whole", R"("trials": "12.5")", Field::Trials,
       "trials must be a whole number from 1 to 1000000000000, not '12.5'"},
      {"trials beyond every integer", R"("trials": 18446744073709551615)", Field::Trials,
       "trials must be a whole number from 1 to 1000000000000, not 18446744073709551615"},
      {"threads of none", R"("threads": 0)", Field::Threads, "threads must be a whole number from 1 to 64, not 0"},
      {"one seed", R"("seeds": [1])", Field::Seeds,
       "seeds must be two whole numbers, the first from 1 to 2147483562 and the second from 1 to 2147483398, not [1]"},
      {"a seed beyond its range", R"("seeds": [1, 4294967297])", Field::Seeds,
       "seeds must be two whole numbers, the first from 1 to 2147483562 and the second from 1 to 2147483398, not "
       "[1,4294967297]"},
      {"a repair that is neither", R"("repair": true)", Field::Repair,
       "repair must be \"offer\" or \"take\", not true"},
      {"a repair limit of the wrong type", R"("repair": "take", "repair_limit": "much")", Field::RepairLimit,
       "repair_limit must be a number above 0 and at most 2, not 'much'"},
      {"a note of two lines", R"("notes": ["one\ntwo"])", Field::Notes,
       "notes: line 1 holds a line end; each line of the notes is a text of its own"},
      {"scores of another count", R"("scores": {"text": "1\n2\n"})", Field::Scores,
       "the text holds 2 scores; the battery has 3 tests"},
      {"scores without their text", R"("scores": {"scale": "T"})", Field::Scores,
       "scores.text is missing: the scores, one test a line or all on one line"},
      {"a scale of scores", R"("scores": {"text": "1 2 3", "scale": "IQ"})", Field::Scale,
       "scores.scale must be \"z\", \"T\", \"index\", \"scaled\" or \"percentile\", not 'IQ'"},
  };
  // Cases without '!' are spliced in after the battery: its closing brace is dropped, then ", ",
  // the case's keys and "}" are appended.
  const std::string battery = R"({"battery": {"cells": [["1"], ["0.5", "1"], ["0.25", "-0.1", "1"]]}})";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string json =
        c.json[0] == '!' ? c.json.substr(1) : battery.substr(0, battery.size() - 1) + ", " + c.json + "}";
    Request request;
    const std::vector<simulation::Message> problems = simulation::ReadRequestJson(json, request);
    // Exactly one problem, so a single fault must not also raise others. Each one is reported with
    // the BadValue code.
    ASSERT_EQ(problems.size(), 1u) << json;
    EXPECT_EQ(problems[0].field, c.field);
    EXPECT_EQ(problems[0].code, simulation::MessageCode::BadValue);
    EXPECT_EQ(problems[0].text, c.message);
    EXPECT_EQ(problems[0].line, c.line);
  }
}

// The grid's cells of k3.txt give the golden report, through the request
// read from JSON and the one road from a request to its outcome.
TEST(RequestJson, TheGridsCellsGiveTheGoldenReport) {
  simulation::CalculationContext context;
  // Cells written with three decimals, giving the same matrix as k3.txt's grid, are calculated at
  // level 5 with keyed naming.
  context.naming = simulation::Naming::Key;
  const simulation::Outcome outcome = simulation::Calculate(
      Read(R"({"battery": {"cells": [["1.000"], ["0.500", "1.000"], ["0.250", "-0.100", "1.000"]]},
                                     "level": 5})"),
      context);
  ASSERT_TRUE(outcome.completed());
  simulation::ReportLayout layout;
  // The version placeholder is kept in the output, so the report can be compared with the golden
  // files as they are stored, without substitution.
  layout.programVersion = "@VERSION@";
  std::string report;
  // Each line is joined with a line end, so the text matches the files read byte for byte below.
  for (const std::string& line : simulation::ReportOf(outcome, layout)) report += line + "\n";
  const auto file = [](const std::string& name) {
    // Read in binary mode so line ends are compared as stored. A file that does not open gives an
    // empty string, and the comparison then fails.
    std::ifstream in(std::string(TESSALINE_GOLDEN_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // The report must equal the golden report followed directly by its golden appendix.
  EXPECT_EQ(report, file("k3_level5.txt") + file("k3_level5_appendix.txt"));
}

}  // namespace
