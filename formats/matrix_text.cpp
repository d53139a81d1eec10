#include "formats/matrix_text.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <vector>

#include "formats/text_lines.h"
#include "model/correlation.h"
#include "numerics/number_text.h"

namespace simulation {
namespace {

using text::Field;
using text::HasDecimalCommaPattern;
using text::HasTabOrSemicolon;
using text::IsSpace;
using text::LineSource;
using text::Next;
using text::QuoteText;
using text::Split;
using text::Trim;
using text::Unquote;
using text::ViewBuffer;

// ---------------------------------------------------------------- numbers

enum class NumberKind { Number, NotANumber, OutOfRange };

// What a table copied from a PDF adds to its numbers, each read where its
// meaning is unambiguous and named in MatrixText::cleaned.
enum Artefact : unsigned {
  kMinusSign = 1,     // U+2212 (or an en dash) directly before the digits: a minus
  kDiagonalDash = 2,  // an en or em dash alone: the diagonal's 1
  kSpace = 4,         // a non-breaking, thin, narrow or figure space: a blank
  kFootnoteMark = 8,  // '*', a dagger, a section sign, a superscript digit, or one letter after a decimal number
  kTestNumber = 16,   // "1. Vocabulary": the test's number before its name
};

struct FieldNumber {
  NumberKind kind = NumberKind::NotANumber;
  double value = 0;
  unsigned artefacts = 0;
  std::string clean;  // the number as plain ASCII, artefacts taken away
};

constexpr std::string_view kUnicodeMinus = "\xE2\x88\x92";
constexpr std::string_view kEnDash = "\xE2\x80\x93";
constexpr std::string_view kEmDash = "\xE2\x80\x94";

// The length of the footnote mark `text` starts with, 0 when it starts with none.
std::size_t footnoteMark(std::string_view text) {
  if (text.empty()) return 0;
  if (text.front() == '*') return 1;
  for (std::string_view mark : {"\xE2\x80\xA0" /* dagger */, "\xE2\x80\xA1" /* double dagger */,
                                "\xC2\xA7" /* section */, "\xC2\xB9", "\xC2\xB2", "\xC2\xB3" /* superscript 1, 2, 3 */})
    if (text.starts_with(mark)) return mark.size();
  if (text.size() >= 3 && text.starts_with("\xE2\x81") && static_cast<unsigned char>(text[2]) >= 0xB0 &&
      static_cast<unsigned char>(text[2]) <= 0xB9)
    return 3;  // superscript 0 and 4 to 9
  return 0;
}

// An optional sign, digits with at most one decimal separator ("." or ","),
// an optional exponent. Without an exponent the value is the cells' own
// digit-by-digit scan; with one, the nearest double. The artefacts of a PDF's
// table are read too: a Unicode minus, a dash alone (1, for the diagonal), and
// footnote marks after the number (any number of symbols, or one letter other
// than e after a decimal number), which carry no value.
FieldNumber readNumber(std::string_view text) {
  FieldNumber number;
  if (text == kEnDash || text == kEmDash) {
    number.kind = NumberKind::Number;
    number.value = 1;
    number.artefacts = kDiagonalDash;
    number.clean = "1";
    return number;
  }
  std::size_t i = 0;
  const std::size_t n = text.size();
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  } else if (text.starts_with(kUnicodeMinus) || text.starts_with(kEnDash)) {
    negative = true;
    i = kUnicodeMinus.size();
    number.artefacts |= kMinusSign;
  }
  const std::size_t body = i;
  bool digits = false, separator = false, decimals = false;
  for (; i < n; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      decimals = decimals || separator;
    } else if ((c == '.' || c == ',') && !separator) {
      separator = true;
    } else {
      break;
    }
  }
  if (!digits) return number;
  bool exponent = false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    exponent = true;
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t first = i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == first) return number;
  }
  const std::size_t end = i;
  if (i != n) {
    const char c = text[i];
    const bool letter = ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && c != 'e' && c != 'E';
    if (!exponent && decimals && letter && i + 1 == n) {
      i = n;
    } else {
      while (i < n)
        if (const std::size_t mark = footnoteMark(text.substr(i))) {
          i += mark;
        } else {
          return number;
        }
    }
    number.artefacts |= kFootnoteMark;
  }
  number.clean = (negative ? "-" : "") + std::string(text.substr(body, end - body));

  if (exponent) {
    std::string point = number.clean;
    std::replace(point.begin(), point.end(), ',', '.');
    switch (numerics::read_nearest_double(point, number.value)) {
      case numerics::tNearest_double::ok:
        number.kind = NumberKind::Number;
        break;
      case numerics::tNearest_double::out_of_range:
        number.kind = NumberKind::OutOfRange;
        break;
      case numerics::tNearest_double::not_a_number:
        number.kind = NumberKind::NotANumber;
        break;
    }
    return number;
  }
  number.value = numerics::scan_typed_number(number.clean, true).value;
  number.kind = std::isfinite(number.value) ? NumberKind::Number : NumberKind::OutOfRange;
  return number;
}

bool isNumber(std::string_view text) { return readNumber(text).kind != NumberKind::NotANumber; }

// The length of a test's number before its name ("1. Vocabulary",
// "12) Coding"): one or two digits, a point or a parenthesis, blanks, then a
// letter. 0 when `text` starts otherwise.
std::size_t testNumberPrefix(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  const std::size_t digitsStart = i;
  while (i < text.size() && i - digitsStart < 3 && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == digitsStart || i - digitsStart > 2 || i == text.size() || (text[i] != '.' && text[i] != ')')) return 0;
  ++i;
  const std::size_t blanks = i;
  while (i < text.size() && IsSpace(text[i])) ++i;
  if (i == blanks || i == text.size()) return 0;
  const unsigned char c = static_cast<unsigned char>(text[i]);
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xC3 && c <= 0xDF);
  return letter ? i : 0;
}

// True when the decimal text (a valid number) stands for exactly 1 or -1.
bool isExactlyOne(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  // The value is 0.<significant> times 10^(place + exponent).
  std::string significant;  // the digits from the first that is not 0
  long long place = 0;      // digits before the separator from that one on, less zeros after the separator before it
  bool afterSeparator = false;
  std::size_t i = 0;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    const char c = text[i];
    if (c == '.' || c == ',') {
      afterSeparator = true;
      continue;
    }
    if (significant.empty() && c == '0') {
      if (afterSeparator) --place;
      continue;
    }
    significant += c;
    if (!afterSeparator) ++place;
  }
  long long exponent = 0;
  if (i < text.size()) {
    const std::string_view digits = text.substr(i + 1);
    bool negative = false;
    for (char c : digits) {
      if (c == '-') negative = true;
      if (c >= '0' && c <= '9') exponent = std::min<long long>(exponent * 10 + (c - '0'), 1000000);
    }
    if (negative) exponent = -exponent;
  }
  while (!significant.empty() && significant.back() == '0') significant.pop_back();
  return significant == "1" && place + exponent == 1;
}

// ---------------------------------------------------------------- messages

std::string counted(std::size_t n, const char* singular, const char* plural) {
  return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

std::string cell(int row, int column) { return "row " + std::to_string(row) + ", column " + std::to_string(column); }

const char* const kExpectedMatrix =
    "expected the lower triangle (with or without its diagonal), the upper triangle or the full square of a "
    "correlation matrix of 2 to 20 tests";

std::string layoutName(MatrixLayout layout, int k) {
  switch (layout) {
    case MatrixLayout::LowerWithDiagonal:
      return "the lower triangle with its diagonal";
    case MatrixLayout::LowerWithoutDiagonal:
      return "the lower triangle without its diagonal";
    case MatrixLayout::UpperWithDiagonal:
      return "the upper triangle with its diagonal";
    case MatrixLayout::UpperWithoutDiagonal:
      return "the upper triangle without its diagonal";
    case MatrixLayout::Full:
      return "the full " + std::to_string(k) + " x " + std::to_string(k) + " matrix";
  }
  return {};
}

// "the full 3 x 3 matrix", "the upper triangle with its diagonal of 3 tests".
std::string layoutOfTests(MatrixLayout layout, int k) {
  if (layout == MatrixLayout::Full) return layoutName(layout, k);
  return layoutName(layout, k) + " of " + std::to_string(k) + " tests";
}

// ---------------------------------------------------------------- reading

// What the first lines tell about the whole text.
struct TextConventions {
  bool decimalComma = false;  // lines without tabs or semicolons read commas as decimal commas too
};

// One data row: its test's name (when the rows are labelled) and its numbers.
struct Row {
  int line = 0;
  std::string label;
  std::vector<std::string> numbers;
  bool commasSeparate = false;  // commas separated the numbers of this line
  bool decimalCommaPattern = false;
};

// One interpretation of the text: how many header lines (title, column
// labels) come before the matrix, and whether rows start with a name. Fed
// line by line; stops at the first fault.
class Reading {
 public:
  Reading(TextConventions conventions, int headerLines, bool labelled, int maxTests,
          std::optional<MatrixLayout> knownLayout = std::nullopt)
      : conventions_(conventions),
        headerLines_(headerLines),
        labelled_(labelled),
        knownLayout_(knownLayout),
        maxTests_(maxTests),
        cells_(static_cast<std::size_t>((maxTests + 1) * (maxTests + 1))),
        rowNames_(static_cast<std::size_t>(maxTests) + 2) {}

  bool failed() const { return failed_; }
  // Where the fault lies, for choosing among interpretations: faults found at
  // the end of the text lie beyond every line.
  long long faultPosition() const { return faultAtEnd_ ? LLONG_MAX : error_.line; }
  const MatrixTextError& error() const { return error_; }
  MatrixText& result() { return result_; }

  bool take(int line, std::string_view text) {
    if (failed_) return false;
    if (headersSeen_ < headerLines_) return takeHeader(line, text);
    std::optional<Row> row = makeRow(line, text);
    if (!row) return false;
    if (row->label.empty() && row->numbers.empty()) return true;  // nothing but empty quotes
    if (complete_) return takeAfterMatrix(*row);
    if (!decided_) return takeFirstRows(std::move(*row));
    return storeRow(*row, nextRow_);
  }

  bool finish() {
    if (failed_) return false;
    faultAtEnd_ = true;
    if (!decided_ && !firstRow_) return fail(0, std::string("no matrix rows found; ") + kExpectedMatrix);
    if (!decided_) {
      const Row& first = *firstRow_;
      if (const int bad = firstNonNumber(first); bad >= 0)
        return fail(first.line, cell(1, bad + 1) + ": " + QuoteText(first.numbers[bad]) + " is not a number");
      return fail(first.line, "the matrix has a single row of " + std::to_string(first.numbers.size()) +
                                  " numbers; expected " + std::to_string(first.numbers.size()) +
                                  " rows of a full matrix, or the rows of an upper triangle");
    }
    switch (layout_) {
      case MatrixLayout::LowerWithDiagonal:
      case MatrixLayout::LowerWithoutDiagonal:
        k_ = nextRow_ - 1;
        if (k_ < 2)
          return fail(0, "a battery needs at least 2 tests, the text holds 1 row; " + std::string(kExpectedMatrix));
        break;
      default:
        if (!complete_) {
          const int needed = layout_ == MatrixLayout::UpperWithoutDiagonal ? k_ - 1 : k_;
          return fail(0, "the text ends after row " + std::to_string(nextRow_ - 1) + "; " + layoutOfTests(layout_, k_) +
                             " has " + std::to_string(needed) + " rows");
        }
    }
    if (!placeHeaders()) return false;
    result_.k = k_;
    result_.layout = layout_;
    for (int i = 1; i <= k_; ++i) at(i, i) = 1;
    if (k_ <= numerics::max_tests) {
      for (int i = 1; i <= k_; ++i)
        for (int j = 1; j <= k_; ++j) result_.R(i, j) = at(i, j);
    } else {
      result_.all.reserve(static_cast<std::size_t>(k_ * k_));
      for (int i = 1; i <= k_; ++i)
        for (int j = 1; j <= k_; ++j) result_.all.push_back(at(i, j));
    }
    return true;
  }

 private:
  bool fail(int line, std::string message) {
    failed_ = true;
    error_.line = line;
    error_.message = std::move(message);
    return false;
  }

  bool takeHeader(int line, std::string_view text) {
    Header& header = headers_[headersSeen_++];
    header.line = line;
    header.text = std::string(Trim(text));
    for (const Field& field : nameFields(text)) {
      const std::size_t prefix = testNumberPrefix(field.text);
      if (prefix && header.numberedExample.empty())
        header.numberedExample = QuoteText(Trim(std::string_view(field.text).substr(0, prefix)));
      header.fields.emplace_back(std::string_view(field.text).substr(prefix));
    }
    const bool labelLine = headerLines_ == 2 && headersSeen_ == 2;
    if (header.fields.empty() || isNumber(header.fields.front()))
      return fail(line, "expected a title or the tests' names, found " + QuoteText(header.text));
    if (labelLine)
      for (const std::string& field : header.fields)
        if (isNumber(field))
          return fail(line, QuoteText(field) + " is a number; expected the names of the tests, one per column");
    return true;
  }

  // The fields a line of names splits into: at tabs, semicolons or commas,
  // the first of those the line holds, else at blanks.
  static std::vector<Field> nameFields(std::string_view text) {
    if (text::HoldsOutsideQuotes(text, "\t")) return Split(text, "\t");
    if (text::HoldsOutsideQuotes(text, ";")) return Split(text, ";");
    if (text::HoldsOutsideQuotes(text, ",")) return Split(text, ",");
    return Split(text, " \f\v");
  }

  // Numbers are separated by tabs, semicolons and blanks in a line that holds
  // a tab or a semicolon (or throughout a text whose first lines write
  // decimal commas): a comma there is a decimal comma. Elsewhere blanks,
  // tabs and commas separate numbers.
  std::optional<Row> makeRow(int line, std::string_view text) {
    Row row;
    row.line = line;
    row.decimalCommaPattern = HasDecimalCommaPattern(text);
    const bool decimalComma = HasTabOrSemicolon(text) || conventions_.decimalComma;
    row.commasSeparate = !decimalComma;
    const std::string_view numberSeparators =
        decimalComma ? std::string_view("\t; \f\v") : std::string_view("\t, \f\v");
    std::string_view rest = text;
    if (labelled_) {
      // A test's number before its name is no part of the name.
      if (const std::size_t prefix = testNumberPrefix(text)) {
        if (!(artefacts_ & kTestNumber)) examples_[4] = QuoteText(Trim(text.substr(0, prefix)));
        artefacts_ |= kTestNumber;
        text.remove_prefix(prefix);
        rest = text;
      }
      // The rest of the line begins after the separator that follows the
      // name's last field.
      const auto after = [&](const Field& field) {
        return field.end < text.size() ? text.substr(field.end + 1) : std::string_view();
      };
      if (HasTabOrSemicolon(text)) {
        // The first field, up to its tab or semicolon, names the test.
        const std::vector<Field> fields = Split(text, "\t;");
        if (!fields.empty()) {
          row.label = std::string(fields.front().text);
          rest = after(fields.front());
        }
      } else {
        // The words before the first number name the test.
        const std::vector<Field> words = Split(text, numberSeparators);
        std::size_t w = 0;
        while (w < words.size() && !isNumber(words[w].text)) ++w;
        if (w == 1) {
          row.label = words.front().text;  // a quoted name is its content
          rest = after(words.front());
        } else if (w > 1) {
          std::string_view name = Unquote(text.substr(0, words[w - 1].end));
          if (!name.empty() && name.front() == '"') name.remove_prefix(1);
          row.label = std::string(Trim(name));
          rest = after(words[w - 1]);
        }
      }
      if (row.label.empty() || isNumber(row.label)) {
        fail(line, "the row " + QuoteText(Trim(text)) +
                       " starts with a number; expected the name of its test first, as in the rows above");
        return std::nullopt;
      }
    }
    for (const Field& field : Split(rest, numberSeparators)) row.numbers.emplace_back(field.text);
    return row;
  }

  static int firstNonNumber(const Row& row) {
    for (std::size_t f = 0; f < row.numbers.size(); ++f)
      if (!isNumber(row.numbers[f])) return static_cast<int>(f);
    return -1;
  }

  // A first row of no number (a name alone) or one number is a lower
  // triangle's; a longer one waits for the second row.
  bool takeFirstRows(Row row) {
    if (knownLayout_) {
      decided_ = true;
      layout_ = *knownLayout_;
      return storeRow(row, layout_ == MatrixLayout::LowerWithDiagonal ? 1 : 2);
    }
    if (!firstRow_) {
      const std::size_t n = row.numbers.size();
      if (n <= 1) {
        decided_ = true;
        const bool one = n == 1 && readNumber(row.numbers.front()).kind == NumberKind::Number &&
                         readNumber(row.numbers.front()).value == 1;
        layout_ = one ? MatrixLayout::LowerWithDiagonal : MatrixLayout::LowerWithoutDiagonal;
        return storeRow(row, n == 0 || one ? 1 : 2);
      }
      if (n > static_cast<std::size_t>(maxTests_)) {
        if (const int bad = firstNonNumber(row); bad >= 0)
          return fail(row.line, cell(1, bad + 1) + ": " + QuoteText(row.numbers[bad]) + " is not a number");
        return fail(row.line, "row 1 holds " + std::to_string(n) + " numbers: " + limit());
      }
      firstRow_ = std::move(row);
      return true;
    }
    const Row first = std::move(*firstRow_);
    firstRow_.reset();
    const std::size_t n1 = first.numbers.size();
    const std::size_t n2 = row.numbers.size();
    const FieldNumber leading = readNumber(first.numbers.front());
    const bool leadingOne = leading.kind == NumberKind::Number && leading.value == 1;
    if (n2 == n1) {
      layout_ = MatrixLayout::Full;
      k_ = static_cast<int>(n1);
    } else if (n2 + 1 == n1) {
      layout_ = leadingOne ? MatrixLayout::UpperWithDiagonal : MatrixLayout::UpperWithoutDiagonal;
      k_ = leadingOne ? static_cast<int>(n1) : static_cast<int>(n1) + 1;
    } else {
      if (const int bad = firstNonNumber(first); bad >= 0)
        return fail(first.line, cell(1, bad + 1) + ": " + QuoteText(first.numbers[bad]) + " is not a number");
      return fail(row.line, "row 2 holds " + counted(n2, "number", "numbers") + "; after a first row of " +
                                std::to_string(n1) + " numbers expected " + std::to_string(n1) +
                                " (a full matrix) or " + std::to_string(n1 - 1) + " (an upper triangle)" +
                                commaHint(row));
    }
    if (k_ > maxTests_) return fail(first.line, layoutOfTests(layout_, k_) + ": " + limit());
    decided_ = true;
    return storeRow(first, 1) && storeRow(row, 2);
  }

  std::string commaHint(const Row& row) const {
    if (row.commasSeparate && row.decimalCommaPattern)
      return " (commas separate numbers here: write decimals with a point, or separate the numbers by tabs or "
             "semicolons)";
    if (labelled_ && row.label.find_first_of("0123456789.,") != std::string::npos)
      return " (" + QuoteText(row.label) + " is taken to be the test's name)";
    return {};
  }

  // The numbers of matrix row i go to columns first.. of it.
  bool storeRow(const Row& row, int i) {
    if (i > maxTests_) return fail(row.line, "row " + std::to_string(i) + ": " + limit());
    int expected = 0, first = 1;
    switch (layout_) {
      case MatrixLayout::LowerWithDiagonal:
        expected = i;
        break;
      case MatrixLayout::LowerWithoutDiagonal:
        expected = i - 1;
        break;
      case MatrixLayout::UpperWithDiagonal:
        expected = k_ - i + 1, first = i;
        break;
      case MatrixLayout::UpperWithoutDiagonal:
        expected = k_ - i, first = i + 1;
        break;
      case MatrixLayout::Full:
        expected = k_;
        break;
    }
    // A word is named as such before the row's length is judged.
    std::vector<FieldNumber> values(row.numbers.size());
    for (std::size_t f = 0; f < row.numbers.size(); ++f) {
      values[f] = readNumber(row.numbers[f]);
      const int column = first + static_cast<int>(f);
      if (values[f].kind == NumberKind::NotANumber)
        return fail(row.line, cell(i, column) + ": " + QuoteText(row.numbers[f]) + " is not a number");
      if (values[f].kind == NumberKind::OutOfRange)
        return fail(row.line, cell(i, column) + ": " + QuoteText(row.numbers[f]) + " is out of range");
    }
    if (static_cast<int>(row.numbers.size()) != expected) {
      return fail(row.line, "row " + std::to_string(i) + " holds " + counted(row.numbers.size(), "number", "numbers") +
                                "; row " + std::to_string(i) + " of " + layoutName(layout_, k_) +
                                " must hold exactly " + std::to_string(expected) + commaHint(row));
    }
    for (std::size_t f = 0; f < values.size(); ++f) {
      const int column = first + static_cast<int>(f);
      const double value = values[f].value;
      const std::string& text = row.numbers[f];
      if (column == i) {
        if (value != 1)
          return fail(row.line, cell(i, column) + ": the diagonal value must be 1, not " + QuoteText(text));
        note(values[f].artefacts, text);
        continue;
      }
      if (values[f].artefacts & kDiagonalDash)
        return fail(row.line, cell(i, column) + ": " + QuoteText(text) +
                                  " stands for the diagonal's 1, but this cell is off the diagonal; expected a value "
                                  "strictly between -1 and 1");
      note(values[f].artefacts, text);
      if (!(value > -1 && value < 1)) {
        if (std::fabs(value) == 1 && !isExactlyOne(values[f].clean))
          return fail(row.line, cell(i, column) + ": " + QuoteText(text) + " rounds to " + (value > 0 ? "1" : "-1") +
                                    "; values off the diagonal must lie strictly between -1 and 1");
        return fail(row.line, cell(i, column) + ": " + QuoteText(text) + " is not strictly between -1 and 1");
      }
      if (!CorrelationAccepted(value))
        return fail(row.line, cell(i, column) + ": " + QuoteText(text) + " is kept as " + KeptCorrelationText(value) +
                                  " with three decimals; values off the diagonal must stay strictly between -1 and 1"
                                  " (0.999 at most)");
      if (layout_ == MatrixLayout::Full && column < i) {
        // The mirror cell, read with row `column`, holds its own value.
        const double mirror = at(column, i);
        if (std::fabs(value - mirror) > kSymmetryTolerance)
          return fail(row.line, cell(i, column) + " holds " + QuoteText(text) + " but " + cell(column, i) + " holds " +
                                    upperText(column, i) +
                                    ": a full matrix must be symmetric (the two may differ by at most 0.0005)");
      }
      if (layout_ == MatrixLayout::Full && column > i) {
        at(i, column) = value;
        upperText(i, column) = QuoteText(text);
        continue;
      }
      // The lower triangle's value is the one kept.
      at(i, column) = value;
      at(column, i) = value;
    }
    rowNames_[i] = row.label;
    nextRow_ = i + 1;
    if (((layout_ == MatrixLayout::Full || layout_ == MatrixLayout::UpperWithDiagonal) && i == k_) ||
        (layout_ == MatrixLayout::UpperWithoutDiagonal && i == k_ - 1)) {
      complete_ = true;
      completeLine_ = row.line;
    }
    return true;
  }

  // After the last row of a full matrix or an upper triangle only the name of
  // the last test may follow (an upper triangle without its diagonal has no
  // numbers in that test's row).
  bool takeAfterMatrix(const Row& row) {
    if (layout_ == MatrixLayout::UpperWithoutDiagonal && labelled_ && row.numbers.empty() && rowNames_[k_].empty()) {
      rowNames_[k_] = row.label;
      return true;
    }
    return fail(row.line, "the matrix ended at line " + std::to_string(completeLine_) + " (" +
                              layoutOfTests(layout_, k_) + "); expected nothing after it");
  }

  // The header lines before the matrix: a title and the column labels. A
  // single header line holds the labels when it names every test (or every
  // test but one, for a triangle without its diagonal) and its names are
  // separated by tabs, semicolons or commas, or by blanks beside rows that
  // start with their names too; otherwise it is a title (a short title has
  // as many words as a small battery has tests).
  bool placeHeaders() {
    const bool withoutDiagonal =
        layout_ == MatrixLayout::LowerWithoutDiagonal || layout_ == MatrixLayout::UpperWithoutDiagonal;
    const auto fits = [&](std::size_t n) {
      return static_cast<int>(n) == k_ || (withoutDiagonal && static_cast<int>(n) == k_ - 1 && k_ - 1 >= 2);
    };
    const Header* labels = nullptr;
    if (headerLines_ == 2) {
      result_.title = headers_[0].text;
      labels = &headers_[1];
      if (!fits(labels->fields.size()))
        return fail(labels->line, "the line holds " + counted(labels->fields.size(), "name", "names") + "; expected " +
                                      std::to_string(k_) + ", one for each test");
    } else if (headerLines_ == 1) {
      const Header& only = headers_[0];
      const bool allNames =
          std::none_of(only.fields.begin(), only.fields.end(), [](const std::string& f) { return isNumber(f); });
      const bool separated = text::HoldsOutsideQuotes(only.text, "\t;,") || labelled_;
      if (allNames && separated && fits(only.fields.size()))
        labels = &only;
      else
        result_.title = only.text;
    }
    std::vector<std::string> names(static_cast<std::size_t>(k_) + 1);
    if (labels && !labels->numberedExample.empty()) {
      if (!(artefacts_ & kTestNumber)) examples_[4] = labels->numberedExample;
      artefacts_ |= kTestNumber;
    }
    if (labels) {
      // Without a diagonal, the columns of a lower triangle are the tests
      // 1..k-1, those of an upper triangle the tests 2..k.
      const int offset =
          static_cast<int>(labels->fields.size()) == k_ - 1 && layout_ == MatrixLayout::UpperWithoutDiagonal ? 1 : 0;
      for (std::size_t f = 0; f < labels->fields.size(); ++f) names[f + 1 + offset] = labels->fields[f];
    }
    for (int i = 1; i <= k_; ++i)
      if (!rowNames_[i].empty()) names[i] = rowNames_[i];
    if (std::all_of(names.begin() + 1, names.end(), [](const std::string& name) { return !name.empty(); }))
      result_.names.assign(names.begin() + 1, names.end());
    return true;
  }

  // Remembers the artefacts a value was read through, with the first text of each kind.
  void note(unsigned artefacts, std::string_view text) {
    for (std::size_t kind = 0; kind < examples_.size(); ++kind)
      if ((artefacts & (1u << kind)) && examples_[kind].empty()) examples_[kind] = QuoteText(text);
    artefacts_ |= artefacts;
  }

 public:
  // The line that says what was cleaned, given the artefacts of the lines
  // themselves (`lineArtefacts`, with their first example).
  std::string cleanedNote(unsigned lineArtefacts, const std::string& spaceExample) {
    if (lineArtefacts & kSpace) {
      artefacts_ |= kSpace;
      examples_[2] = spaceExample;
    }
    if (artefacts_ == 0) return {};
    std::vector<std::string> parts;
    const auto add = [&](Artefact kind, const char* what) {
      if (!(artefacts_ & kind)) return;
      std::size_t index = 0;
      while ((1u << index) != kind) ++index;
      parts.push_back(std::string(what) + " (" + examples_[index] + ")");
    };
    add(kMinusSign, "minus signs read as '-'");
    add(kDiagonalDash, "dashes on the diagonal read as 1");
    add(kSpace, "non-breaking and thin spaces read as blanks");
    add(kFootnoteMark, "footnote marks after numbers left out");
    add(kTestNumber, "numbers before the tests' names left out");
    std::string text = "cleaned: ";
    for (std::size_t p = 0; p < parts.size(); ++p) text += (p ? "; " : "") + parts[p];
    return text;
  }

 private:
  static constexpr double kSymmetryTolerance = symmetryTolerance + 1e-12;

  double& at(int i, int j) { return cells_[static_cast<std::size_t>(i * (maxTests_ + 1) + j)]; }
  std::string& upperText(int i, int j) {
    if (upperTexts_.empty()) upperTexts_.resize(static_cast<std::size_t>((k_ + 1) * (k_ + 1)));
    return upperTexts_[static_cast<std::size_t>(i * (k_ + 1) + j)];
  }
  // What the limit of tests is, in a message.
  std::string limit() const {
    if (maxTests_ <= numerics::max_tests) return "at most " + std::to_string(maxTests_) + " tests can be simulated";
    return "at most " + std::to_string(maxTests_) + " tests can be read, of which " +
           std::to_string(numerics::max_tests) + " can be simulated";
  }

  unsigned artefacts_ = 0;
  std::array<std::string, 5> examples_;

  struct Header {
    int line = 0;
    std::string text;
    std::vector<std::string> fields;  // without the tests' numbers before their names
    std::string numberedExample;      // the first name a number stood before, quoted
  };

  TextConventions conventions_;
  int headerLines_;
  bool labelled_;
  std::optional<MatrixLayout> knownLayout_;
  int headersSeen_ = 0;
  std::array<Header, 2> headers_;
  std::optional<Row> firstRow_;  // a first row of several numbers, until the second row tells the layout
  bool decided_ = false;
  MatrixLayout layout_ = MatrixLayout::LowerWithDiagonal;
  int k_ = 0;
  int nextRow_ = 1;
  bool complete_ = false;
  int completeLine_ = 0;
  int maxTests_;
  std::vector<double> cells_;  // rows and columns 0..maxTests_, as read
  std::vector<std::string> rowNames_;
  std::vector<std::string> upperTexts_;  // a full matrix's cells above the diagonal as read, quoted
  bool failed_ = false;
  bool faultAtEnd_ = false;
  MatrixTextError error_;
  MatrixText result_;
};

// Lines whose first character is not part of a number, at the top of the
// text, may be a title; they do not decide how the numbers are separated.
bool startsLikeNumber(std::string_view line) {
  line = Trim(line);
  return !line.empty() && std::string_view("0123456789+-.,").find(line.front()) != std::string_view::npos;
}

TextConventions conventionsOf(const std::vector<std::pair<int, std::string>>& lines) {
  TextConventions conventions;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n].second;
    if (n == 0 && !startsLikeNumber(line)) continue;
    if (HasTabOrSemicolon(line) && HasDecimalCommaPattern(line)) conventions.decimalComma = true;
  }
  return conventions;
}

// A fault of the stream itself; `line` is the line that is too long.
bool streamFault(Next next, int line, MatrixTextError& error) {
  error = {};
  switch (next) {
    case Next::Utf16:
      error.fault = MatrixTextFault::Encoding;
      error.message = "is UTF-16 text: save it as UTF-8 or plain text";
      return true;
    case Next::ReadError:
      error.fault = MatrixTextFault::Unreadable;
      error.message = "could not be read";
      return true;
    case Next::TooLong:
      error.line = line;
      error.message = "the line is longer than " + std::to_string(maxMatrixTextLine) +
                      " characters; expected a row of at most " + std::to_string(numerics::max_tests) + " numbers";
      return true;
    default:
      return false;
  }
}

// The lines looked at before an interpretation is chosen: a title, column
// labels, a test's name alone, and two rows.
constexpr std::size_t kLookahead = 5;

// Reads `in` in every interpretation, or with a known layout in that alone.
bool Read(std::istream& in, MatrixText& matrix, MatrixTextError& error, MatrixTextOptions options,
          std::optional<MatrixLayout> knownLayout) {
  if (options.maxTests < 2 || options.maxTests > maxReadableTests)
    throw std::invalid_argument("ReadMatrixText: maxTests must lie from 2 to " + std::to_string(maxReadableTests));
  LineSource source(in, maxMatrixTextLine);
  std::vector<std::pair<int, std::string>> head;
  std::string line;
  int number = 0;
  Next next = Next::Line;
  // Spaces a PDF puts in and around numbers are blanks.
  std::string spaceExample;
  const auto clean = [&](std::string& text) {
    std::string replaced = text::ReplaceUnicodeSpaces(text);
    if (spaceExample.empty()) spaceExample = std::move(replaced);
  };
  while (head.size() < kLookahead && (next = source.next(line, number)) == Next::Line) {
    clean(line);
    head.emplace_back(number, line);
  }
  if (next == Next::Utf16 || (next == Next::ReadError && head.empty())) return !streamFault(next, number, error);

  // Every interpretation reads the first lines; the first that reads them
  // without a fault goes on. When none does, the one that got furthest
  // names the fault.
  const TextConventions conventions = conventionsOf(head);
  std::vector<Reading> readings;
  readings.reserve(6);
  if (knownLayout)
    readings.emplace_back(conventions, 0, false, options.maxTests, knownLayout);
  else
    for (bool labelled : {false, true})
      for (int headerLines = 0; headerLines <= 2; ++headerLines)
        readings.emplace_back(conventions, headerLines, labelled, options.maxTests);
  const bool ended = next != Next::Line;
  for (Reading& reading : readings) {
    for (const auto& [n, text] : head)
      if (!reading.take(n, text)) break;
    if (next == Next::End) reading.finish();
  }
  Reading* chosen = nullptr;
  for (Reading& reading : readings)
    if (!reading.failed()) {
      chosen = &reading;
      break;
    }
  if (!chosen) {
    chosen = &readings.front();
    for (Reading& reading : readings)
      if (reading.faultPosition() > chosen->faultPosition()) chosen = &reading;
    error = chosen->error();
    return false;
  }

  if (!ended) {
    while ((next = source.next(line, number)) == Next::Line) {
      clean(line);
      if (!chosen->take(number, line)) {
        error = chosen->error();
        return false;
      }
    }
  }
  if (streamFault(next, number, error)) return false;
  if (!ended && !chosen->finish()) {
    error = chosen->error();
    return false;
  }
  chosen->result().cleaned =
      chosen->cleanedNote(spaceExample.empty() ? 0u : static_cast<unsigned>(kSpace), spaceExample);
  matrix = std::move(chosen->result());
  return true;
}

}  // namespace

bool ReadMatrixText(std::istream& in, MatrixText& matrix, MatrixTextError& error, MatrixTextOptions options) {
  return Read(in, matrix, error, options, std::nullopt);
}

bool ReadMatrixText(std::string_view text, MatrixText& matrix, MatrixTextError& error, MatrixTextOptions options) {
  ViewBuffer buffer(text);
  std::istream in(&buffer);
  return Read(in, matrix, error, options, std::nullopt);
}

bool ReadLowerTriangleText(std::string_view text, MatrixLayout layout, MatrixText& matrix, MatrixTextError& error,
                           MatrixTextOptions options) {
  if (layout != MatrixLayout::LowerWithDiagonal && layout != MatrixLayout::LowerWithoutDiagonal)
    throw std::invalid_argument("ReadLowerTriangleText: the layout must be a lower triangle's");
  ViewBuffer buffer(text);
  std::istream in(&buffer);
  return Read(in, matrix, error, options, layout);
}

bool HoldsSeveralNumbers(std::string_view text) {
  const auto outer = [](char c) { return IsSpace(c) || c == '\r' || c == '\n'; };
  while (!text.empty() && outer(text.front())) text.remove_prefix(1);
  while (!text.empty() && outer(text.back())) text.remove_suffix(1);
  return text.find_first_of("\r\n\t; \f\v") != std::string_view::npos;
}

std::string DescribeMatrixTextError(const MatrixTextError& error, std::string_view source) {
  std::string text(source);
  if (error.fault == MatrixTextFault::Encoding) return text + " " + error.message;
  if (error.line > 0) text += ":" + std::to_string(error.line);
  return text + ": " + error.message;
}

}  // namespace simulation
