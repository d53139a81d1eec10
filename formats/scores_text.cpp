#include "formats/scores_text.h"

#include <string>
#include <vector>

#include "formats/matrix_text.h"
#include "formats/text_lines.h"
#include "numerics/number_text.h"

namespace simulation {
namespace {

using text::Field;
using text::HasDecimalCommaPattern;
using text::HasTabOrSemicolon;
using text::IsSpace;
using text::QuoteText;
using text::Split;
using text::Trim;
using text::Unquote;

// A field that reads as a decimal number, however many digits it has (the
// profile names a score with too many).
bool IsNumber(std::string_view field) {
  numerics::tDecimal value;
  const numerics::tDecimal_read read = numerics::read_decimal(field, value);
  return read == numerics::tDecimal_read::ok || read == numerics::tDecimal_read::too_many_digits;
}

std::string Counted(std::size_t count, const char* singular, const char* plural) {
  return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

}  // namespace

bool ReadScoresText(std::istream& in, int k, ScoresText& scores, ScoresTextError& error) {
  ScoresText read;
  bool commaLooksDecimal = false;
  bool headingAllowed = true;
  int number = 0;
  const auto fail = [&](int line, std::string message) {
    error = {line, std::move(message)};
    return false;
  };
  const auto commaHint = [&] {
    return commaLooksDecimal
               ? std::string(
                     " (a comma separates scores here: with decimal commas, separate the fields by tabs or "
                     "semicolons)")
               : std::string();
  };
  const auto tooMany = [&](int line) {
    return fail(line, "more scores than the battery's " + Counted(static_cast<std::size_t>(k), "test", "tests") +
                          "; expected one score for each test" + commaHint());
  };

  text::LineSource source(in, maxMatrixTextLine);
  std::string line;
  text::Next next;
  while ((next = source.next(line, number)) == text::Next::Line) {
    const bool tabsOrSemicolons = HasTabOrSemicolon(line);
    if (!tabsOrSemicolons && HasDecimalCommaPattern(line)) commaLooksDecimal = true;
    const std::vector<Field> fields = Split(line, tabsOrSemicolons ? "\t;" : " \t\f\v,");
    std::size_t numbers = 0;
    for (const Field& field : fields) numbers += IsNumber(field.text) ? 1 : 0;

    if (numbers == fields.size()) {
      for (const Field& field : fields) {
        if (static_cast<int>(read.scores.size()) == k) return tooMany(number);
        read.scores.emplace_back(field.text);
        read.names.emplace_back();
        read.lines.push_back(number);
      }
    } else if (numbers == 0 && headingAllowed) {
      // Column headings.
    } else if (numbers == 1 && IsNumber(fields.back().text)) {
      if (static_cast<int>(read.scores.size()) == k) return tooMany(number);
      // Everything before the score's field names the test.
      const std::size_t nameEnd = fields[fields.size() - 2].end;
      std::string_view name = Unquote(std::string_view(line).substr(0, nameEnd));
      while (!name.empty() && (name.back() == ',' || name.back() == ';' || IsSpace(name.back()))) name.remove_suffix(1);
      read.scores.emplace_back(fields.back().text);
      read.names.emplace_back(name);
      read.lines.push_back(number);
    } else if (numbers == 0) {
      return fail(number,
                  "no score in " + QuoteText(Trim(line)) + "; expected a score, or a test's name and its score");
    } else {
      return fail(number, QuoteText(Trim(line)) + " is neither a test's name followed by its score nor scores only");
    }
    headingAllowed = false;
  }
  switch (next) {
    case text::Next::ReadError:
      return fail(0, "cannot be read");
    case text::Next::Utf16:
      return fail(0, "is not plain text (UTF-16?); save the scores as UTF-8 or plain text");
    case text::Next::TooLong:
      return fail(number,
                  "the line is longer than " + std::to_string(maxMatrixTextLine) + " characters; expected scores");
    default:
      break;
  }

  if (static_cast<int>(read.scores.size()) != k) {
    return fail(0, "the text holds " + Counted(read.scores.size(), "score", "scores") + "; the battery has " +
                       Counted(static_cast<std::size_t>(k), "test", "tests") + commaHint());
  }
  scores = std::move(read);
  return true;
}

bool ReadScoresText(std::string_view text, int k, ScoresText& scores, ScoresTextError& error) {
  text::ViewBuffer buffer(text);
  std::istream in(&buffer);
  return ReadScoresText(in, k, scores, error);
}

}  // namespace simulation
