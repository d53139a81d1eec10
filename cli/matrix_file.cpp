/*
 * Turns a correlation file's text into a symmetric matrix, stopping at the first problem with a
 * message that names the file and, where it applies, the line, row and column. The text is split
 * into lines on LF, CR or CR LF, and each line into tokens. Blank lines are skipped, and a first
 * content line whose first token is not a number becomes the title. Every other content line is
 * the next row of the lower triangle: the row is checked, then mirrored into R.
 */
#include "cli/matrix_file.h"

#include <cctype>
#include <vector>

#include "numerics/number_text.h"

namespace cli {
namespace {

// A CR LF pair makes one line end, and a final line end adds no empty line: "a\r\nb\n" gives {"a",
// "b"}, while "a\n\nb" keeps an empty middle line, which the parser skips.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Runs of separators count as one, so "0.5,,0.3" gives two tokens and an empty field is not seen
// as a missing number.
std::vector<std::string> split_tokens(const std::string& line) {
  std::vector<std::string> tokens;
  std::string token;
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == ',' || c == '\f' || c == '\v') {
      if (!token.empty()) tokens.push_back(token), token.clear();
    } else {
      token += c;
    }
  }
  if (!token.empty()) tokens.push_back(token);
  return tokens;
}

// Looks for a comma with a digit on each side, as in "0,5"; it only adds a hint to the message
// about a row of the wrong length.
bool has_decimal_comma(const std::string& line) {
  for (std::size_t i = 1; i + 1 < line.size(); ++i)
    if (line[i] == ',' && std::isdigit(static_cast<unsigned char>(line[i - 1])) &&
        std::isdigit(static_cast<unsigned char>(line[i + 1])))
      return true;
  return false;
}

std::string where(const std::string& name, std::size_t line) { return name + ":" + std::to_string(line) + ": "; }

}  // namespace

bool ParseMatrixFile(const std::string& text, const std::string& name, MatrixFile& matrix, MatrixFileError& error) {
  matrix = MatrixFile{};
  // A byte-order mark is not part of the first line.
  const bool bom = text.rfind("\xEF\xBB\xBF", 0) == 0;
  const std::vector<std::string> lines = split_lines(bom ? text.substr(3) : text);
  bool seenContent = false;
  int row = 0;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::vector<std::string> tokens = split_tokens(lines[n]);
    if (tokens.empty()) continue;
    double value = 0;
    // Only a line before any other content can be the title; a line of words after the first row
    // is reported as a number that could not be read.
    if (!seenContent &&
        numerics::read_nearest_double(tokens.front(), value) == numerics::tNearest_double::not_a_number) {
      seenContent = true;
      matrix.title = lines[n];
      continue;
    }
    seenContent = true;
    ++row;
    // The row limit is checked before the row's numbers are read, so a long file stops at the
    // first row too many.
    if (row > numerics::max_tests) {
      error.message = where(name, n + 1) + "row " + std::to_string(row) + ": at most " +
                      std::to_string(numerics::max_tests) + " tests can be simulated";
      return false;
    }
    // A word is named as such before the row's length is judged, so a stray
    // line of text is not counted as numbers.
    std::vector<double> values(tokens.size());
    for (int column = 1; column <= static_cast<int>(tokens.size()); ++column) {
      const std::string& token = tokens[static_cast<std::size_t>(column - 1)];
      const numerics::tNearest_double number =
          numerics::read_nearest_double(token, values[static_cast<std::size_t>(column - 1)]);
      if (number == numerics::tNearest_double::ok) continue;
      error.message = where(name, n + 1) + "row " + std::to_string(row) + ", column " + std::to_string(column) + ": '" +
                      token +
                      (number == numerics::tNearest_double::out_of_range ? "' is out of range" : "' is not a number");
      return false;
    }
    // Row r must hold exactly r numbers: the third row "0.3 0.4 1" holds 3, so "0.3 1" there is
    // refused as 2 numbers.
    if (static_cast<int>(tokens.size()) != row) {
      error.message = where(name, n + 1) + "row " + std::to_string(row) + " holds " + std::to_string(tokens.size()) +
                      (tokens.size() == 1 ? " number" : " numbers") + "; row " + std::to_string(row) +
                      " of the lower triangle must hold exactly " + std::to_string(row);
      if (has_decimal_comma(lines[n])) error.message += " (commas separate numbers: write decimals with a point)";
      return false;
    }
    for (int column = 1; column <= row; ++column) {
      const std::string& token = tokens[static_cast<std::size_t>(column - 1)];
      const double value = values[static_cast<std::size_t>(column - 1)];
      const std::string cell =
          where(name, n + 1) + "row " + std::to_string(row) + ", column " + std::to_string(column) + ": ";
      if (column == row) {
        // The diagonal must read exactly 1: "1", "1.0" and "1e0" all pass, "0.9999" does not.
        if (value != 1) {
          error.message = cell + "the diagonal value must be 1, not " + token;
          return false;
        }
      } else if (!(value > -1 && value < 1)) {
        error.message = cell + token + " is not strictly between -1 and 1";
        return false;
      }
      // Both cells are set, so R is symmetric; R is 1-based and indexed (row, column).
      matrix.R(row, column) = value;
      matrix.R(column, row) = value;
    }
  }
  // The row count decides between an empty file and a single row; a title with no rows counts as
  // no rows.
  if (row < 2) {
    error.message = name + ": " +
                    (row == 0 ? std::string("no matrix rows found")
                              : std::string("a battery needs at least 2 tests, the file holds 1 row")) +
                    "; expected the lower triangle of a correlation matrix of 2 to 20 tests";
    return false;
  }
  // k is set only on success; after a failure the matrix keeps k at 0, though R and title may hold
  // what was read before the problem.
  matrix.k = row;
  return true;
}

}  // namespace cli
