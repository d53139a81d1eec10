#pragma once
// The reader of a text that holds one person's k scores (tessaline-cli
// --scores), in the tests' order, in either layout:
//
//   one test per line, its score alone or after the test's name
//       Vocabulary<TAB>38      Digit Span;31      Coding,62      Symbol Search 45
//   all k scores on one line
//       38 31 62 45
//
// Fields are separated as in a matrix text: in a line that holds a tab or a
// semicolon, by tabs and semicolons, and a comma there is a decimal comma
// (Coding;7,5); elsewhere by blanks and commas, so decimals take a point. A
// line of one test names it with everything before its last field, the
// score. A name in double quotes may hold separators ("Digit Span; forward").
// Blank lines are ignored; a first line without any number (a spreadsheet's
// column headings) is skipped. A score is a number as ReadScoreNumber reads
// it (model/score_number.h: decimals, exponents too); the profile turns it
// into z (model/profile.h).
//
// What would be misread is refused, naming the field: a decimal comma in a
// line whose fields blanks and commas separate ("45 38,5 62" is not four
// scores), "nan" or "inf" anywhere, a word among scores.
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace simulation {

struct ScoresText {
  std::vector<std::string> scores;  // k texts, each a number
  std::vector<std::string> names;   // k names; empty where the text names none
  std::vector<int> lines;           // the line (from 1) each score is on
};

struct ScoresTextError {
  int line = 0;         // 0 when it concerns the whole text
  std::string message;  // what is wrong and what was expected
};

// Reads the scores of a battery of k tests. Returns false and fills `error`
// at the first fault: a line that is neither scores nor one name and a
// score, more or fewer than k scores, a line longer than 65,536 characters,
// a read error of the stream. Reading stops there.
bool ReadScoresText(std::istream& in, int k, ScoresText& scores, ScoresTextError& error);
bool ReadScoresText(std::string_view text, int k, ScoresText& scores, ScoresTextError& error);

}  // namespace simulation
