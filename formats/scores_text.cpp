#include "formats/scores_text.h"

#include <string>
#include <vector>

#include "formats/matrix_text.h"
#include "formats/text_lines.h"
#include "model/score_number.h"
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

// A field that reads as a score's number (a decimal, perhaps with an
// exponent), however many digits it has (the profile names a score with too
// many).
bool IsNumber(std::string_view field) {
  ScoreNumber value;
  const numerics::tDecimal_read read = ReadScoreNumber(field, value);
  return read == numerics::tDecimal_read::ok || read == numerics::tDecimal_read::too_many_digits;
}

// "nan", "inf", "-Infinity": words a program writes for a number it does
// not have; never a score, and never a heading either.
bool IsNotFiniteWord(std::string_view field) {
  if (!field.empty() && (field.front() == '-' || field.front() == '+')) field.remove_prefix(1);
  std::string lower(field);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower == "nan" || lower == "inf" || lower == "infinity";
}

// "field 2, '38,5'": a field of a line named for a message.
std::string FieldNamed(std::size_t index, std::string_view text) {
  return "field " + std::to_string(index + 1) + ", " + QuoteText(text);
}

// In a line whose fields blanks and commas separate, a field between blanks
// that holds a decimal comma ("45 38,5 62") would read as two scores. Returns
// the refusal naming it, empty when the line has none.
std::string DecimalCommaAmongBlanks(std::string_view line) {
  const std::vector<Field> words = Split(line, " \f\v");
  if (words.size() < 2) return {};
  for (std::size_t n = 0; n < words.size(); ++n)
    if (HasDecimalCommaPattern(words[n].text) && IsNumber(words[n].text))
      return FieldNamed(n, words[n].text) +
             ", has a decimal comma, but blanks and commas separate the fields of this line; write decimals with a "
             "point, or separate the fields by tabs or semicolons";
  return {};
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
    if (!tabsOrSemicolons) {
      if (std::string refusal = DecimalCommaAmongBlanks(line); !refusal.empty()) return fail(number, refusal);
      if (HasDecimalCommaPattern(line)) commaLooksDecimal = true;
    }
    const std::vector<Field> fields = Split(line, tabsOrSemicolons ? "\t;" : " \t\f\v,");
    std::size_t numbers = 0;
    for (std::size_t n = 0; n < fields.size(); ++n) {
      if (IsNotFiniteWord(fields[n].text))
        return fail(number,
                    FieldNamed(n, fields[n].text) + ", is not a number; a score is a number such as -1.25 or 85");
      numbers += IsNumber(fields[n].text) ? 1 : 0;
    }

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
      // After the first score, the first field that is not one; when every
      // field after it is a score, the second score after the name.
      const auto isNumber = [&](std::size_t n) { return IsNumber(fields[n].text); };
      std::size_t first = 0;
      while (!isNumber(first)) ++first;
      std::size_t bad = first + 1;
      while (bad < fields.size() && isNumber(bad)) ++bad;
      std::string what = " is not a number";
      if (bad == fields.size()) {
        bad = first + 1;
        what = " is a second score after the name";
      }
      return fail(number, QuoteText(Trim(line)) + " is neither a test's name followed by its score nor scores only: " +
                              FieldNamed(bad, fields[bad].text) + "," + what);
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
