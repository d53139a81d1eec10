/*
 * Reads a person's scores from text and checks that there are exactly k of them. ReadScoresText
 * takes the input one line at a time, whatever its line end. It splits a line on tabs and
 * semicolons when it has either, and otherwise on blanks and commas. Each line is then sorted as
 * scores only, a heading, a name followed by one score, or an error. Scores, names (empty for bare
 * scores) and source line numbers grow in step in a local ScoresText, which replaces the caller's
 * only when the read succeeds. The string_view overload runs the same reader over an in-place
 * stream buffer.
 */
#include "simulation/scores_text.h"

#include <sstream>
#include <streambuf>

#include "numerics/number_text.h"
#include "simulation/matrix_text.h"

namespace simulation {
namespace {

// A line of exactly this many characters is accepted; one more character makes the line refused
// rather than cut.
constexpr std::size_t kMaxLine = maxMatrixTextLine;

// Blanks inside a line only; the reader strips line ends before any line reaches the helpers that
// use this.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }
// A line made only of these characters counts as blank, so a line such as ", ;" is skipped like an
// empty one.
bool isBlankChar(char c) { return isSpace(c) || c == ',' || c == ';'; }

// Trims blanks only; commas and semicolons at either end stay in the view.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// A field that reads as a decimal number, however many digits it has (the
// profile names a score with too many).
bool IsNumber(std::string_view field) {
  numerics::tDecimal value;
  const numerics::tDecimal_read read = numerics::read_decimal(field, value);
  // A field with too many digits still counts as a number, so its line is sorted as scores and not
  // taken for a test's name.
  return read == numerics::tDecimal_read::ok || read == numerics::tDecimal_read::too_many_digits;
}

// A trimmed, unquoted field, together with the index of the separator or line end that closes it,
// so that a name can be cut from the raw line.
struct Field {
  std::string_view text;
  std::size_t end;  // where it ends in its line
};

// Splits at every separator character and drops empty fields, so "a,,b" gives two fields; a
// separator inside double quotes still splits.
std::vector<Field> Split(std::string_view line, std::string_view separators) {
  std::vector<Field> fields;
  std::size_t start = 0;
  // Runs up to i == size so that the last field closes at the line end.
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && separators.find(line[i]) == std::string_view::npos) continue;
    std::string_view field = Trim(line.substr(start, i - start));
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
      field = Trim(field.substr(1, field.size() - 2));
    // A quoted pair with nothing inside it becomes empty here and is dropped like any other empty
    // field.
    if (!field.empty()) fields.push_back({field, i});
    start = i + 1;
  }
  return fields;
}

// A comma between two digits, as in 7,5.
bool HasDecimalCommaPattern(std::string_view line) {
  // Scans interior positions only, so a comma at either end never counts: "7,5" matches, "7, 5"
  // does not.
  for (std::size_t i = 1; i + 1 < line.size(); ++i)
    if (line[i] == ',' && line[i - 1] >= '0' && line[i - 1] <= '9' && line[i + 1] >= '0' && line[i + 1] <= '9')
      return true;
  return false;
}

std::string Counted(std::size_t count, const char* singular, const char* plural) {
  // Counted(1, "test", "tests") gives "1 test"; 0 and 3 give "0 tests" and "3 tests".
  return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

// A streambuf over text that is already in memory, read in place.
class ViewBuffer : public std::streambuf {
 public:
  // The get area spans the view's bytes, so the stream reads the text where it already is; the
  // text must stay alive for as long as the stream reads it.
  explicit ViewBuffer(std::string_view text) {
    char* begin = const_cast<char*>(text.data());
    setg(begin, begin, begin + text.size());
  }
};

}  // namespace

// Returns true and moves the scores into `scores` only after every line is read and the count
// equals k; otherwise it fills `error` and leaves `scores` untouched.
bool ReadScoresText(std::istream& in, int k, ScoresText& scores, ScoresTextError& error) {
  ScoresText read;
  // Set when a line split on blanks and commas has a digit-comma-digit run; from then on, count
  // errors add a hint about decimal commas.
  bool commaLooksDecimal = false;
  // Headings may only come before the first line that has fields; any such line clears this flag.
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
  // Raised as soon as a score beyond the k-th arrives, naming the line that holds it.
  const auto tooMany = [&](int line) {
    return fail(line, "more scores than the battery's " + Counted(static_cast<std::size_t>(k), "test", "tests") +
                          "; expected one score for each test" + commaHint());
  };

  std::string line;
  for (;;) {
    // One line, without its line end (LF, CR LF or CR), at most kMaxLine
    // characters held.
    line.clear();
    // `ended` is set only when end of input stops the current line, so a last line with no line
    // end is still sorted before the loop stops.
    bool ended = false, tooLong = false;
    for (;;) {
      const std::istream::int_type c = in.get();
      if (c == std::istream::traits_type::eof()) {
        ended = true;
        break;
      }
      if (c == '\n') break;
      if (c == '\r') {
        // CR followed by LF is one line end; a lone CR also ends the line.
        if (in.peek() == '\n') in.get();
        break;
      }
      // Checked before a character is appended, so a line of exactly kMaxLine characters passes
      // and only the next character flags it.
      if (line.size() == kMaxLine) {
        tooLong = true;
        break;
      }
      line += static_cast<char>(c);
    }
    // A stream failure is reported against the whole text; reaching end of input alone does not
    // set bad().
    if (in.bad()) return fail(0, "cannot be read");
    ++number;
    if (tooLong) return fail(number, "the line is longer than 65536 characters; expected scores");
    // A fixed three-byte marker at the start of the first line is dropped before the line is
    // judged.
    if (number == 1 && line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    if (number == 1 && (line.find('\0') != std::string::npos || (!line.empty() && line[0] == '\xFF') ||
                        (!line.empty() && line[0] == '\xFE')))
      return fail(0, "is not plain text (UTF-16?); save the scores as UTF-8 or plain text");

    bool blank = true;
    // A blank line leaves the heading allowance as it was, so blank lines may come before a
    // heading.
    for (const char c : line) blank = blank && isBlankChar(c);
    if (!blank) {
      // A tab or semicolon anywhere makes the line split on those alone, so blanks and commas can
      // then stay inside names and decimal-comma scores.
      const bool tabsOrSemicolons = line.find_first_of("\t;") != std::string::npos;
      // Under blank-and-comma splitting, "7,5 8" gives the three scores 7, 5 and 8; this flag only
      // adds a hint to later count errors.
      if (!tabsOrSemicolons && HasDecimalCommaPattern(line)) commaLooksDecimal = true;
      const std::vector<Field> fields = Split(line, tabsOrSemicolons ? "\t;" : " \t\f\v,");
      std::size_t numbers = 0;
      for (const Field& field : fields) numbers += IsNumber(field.text) ? 1 : 0;

      // Every field is a number, so each becomes a score with an empty name. A line whose only
      // field was an empty quoted pair has no fields and also lands here, adding nothing.
      if (numbers == fields.size()) {
        for (const Field& field : fields) {
          // Checked before each score, so the line that brings the score beyond the k-th is the
          // one named.
          if (static_cast<int>(read.scores.size()) == k) return tooMany(number);
          read.scores.emplace_back(field.text);
          read.names.emplace_back();
          read.lines.push_back(number);
        }
      } else if (numbers == 0 && headingAllowed) {
        // Column headings.
      } else if (numbers == 1 && IsNumber(fields.back().text)) {
        // There are at least two fields here, because a single numeric field takes the scores-only
        // branch.
        if (static_cast<int>(read.scores.size()) == k) return tooMany(number);
        // Everything before the score's field names the test.
        const std::size_t nameEnd = fields[fields.size() - 2].end;
        // Cut from the raw line, not rebuilt from fields, so blanks and separators inside the name
        // survive as written.
        std::string_view name = Trim(std::string_view(line).substr(0, nameEnd));
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = Trim(name.substr(1, name.size() - 2));
        // Strips separators left at the end of the name. With tab splitting, "Coding,\t8" gives
        // the name "Coding".
        while (!name.empty() && (name.back() == ',' || name.back() == ';' || isSpace(name.back())))
          name.remove_suffix(1);
        read.scores.emplace_back(fields.back().text);
        read.names.emplace_back(name);
        read.lines.push_back(number);
      } else if (numbers == 0) {
        // Reached for a line of text only, once a heading has already been taken or scores have
        // begun.
        return fail(number,
                    "no score in " + QuoteText(Trim(line)) + "; expected a score, or a test's name and its score");
      } else {
        // Two or more numbers mixed with text, or a single number that is not the last field, as
        // in "8 Coding".
        return fail(number, QuoteText(Trim(line)) + " is neither a test's name followed by its score nor scores only");
      }
      // Any non-blank line ends the allowance, a heading included, so at most one heading line is
      // taken.
      headingAllowed = false;
    }
    // Checked after the line is handled, so text that ends without a line end still has its last
    // line sorted.
    if (ended) break;
  }

  // Too few scores can only be found at the end, so the error is for the whole text; too many were
  // caught on the line where they appeared.
  if (static_cast<int>(read.scores.size()) != k) {
    return fail(0, "the text holds " + Counted(read.scores.size(), "score", "scores") + "; the battery has " +
                       Counted(static_cast<std::size_t>(k), "test", "tests") + commaHint());
  }
  // The caller's scores change only here, on success.
  scores = std::move(read);
  return true;
}

bool ReadScoresText(std::string_view text, int k, ScoresText& scores, ScoresTextError& error) {
  // The buffer and the stream both live on this frame, so the text is read in place, with the same
  // lines and numbering a file of it would give.
  ViewBuffer buffer(text);
  std::istream in(&buffer);
  return ReadScoresText(in, k, scores, error);
}

}  // namespace simulation
