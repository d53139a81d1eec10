/*
 * Turns a comma-separated choice of tests into their numbers in a larger matrix, then builds the
 * smaller matrix of just those tests. ReadTestChoice splits the choice and resolves each item
 * through TestOf. TestOf tries the item as a number, then as an exact name, then as a name
 * ignoring letter case. ReadTestChoice then checks for repeats and for the count of tests, and
 * reports a message instead of throwing. SelectTests copies the chosen rows and columns through
 * MatrixValue, and throws std::invalid_argument for any list ReadTestChoice would have refused.
 */
#include "formats/test_subset.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "formats/text_lines.h"

namespace simulation {
namespace {

using text::QuoteText;

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // Folds only ASCII A–Z; any other byte, including each byte of an accented letter in UTF-8, must
  // match exactly.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// "'Vocabulary', 'Digit Span', ... (25 tests)": the first names, to say which there are.
std::string SomeNames(const std::vector<std::string>& names) {
  constexpr std::size_t kShown = 4;
  std::string text;
  for (std::size_t n = 0; n < names.size() && n < kShown; ++n) text += (n ? ", " : "") + QuoteText(names[n]);
  // With six names the text is four quoted names followed by ", ...".
  if (names.size() > kShown) text += ", ...";
  return text;
}

// "3, 7 and 12".
std::string NumberList(const std::vector<int>& numbers) {
  std::string text;
  for (std::size_t n = 0; n < numbers.size(); ++n)
    text += (n == 0 ? "" : n + 1 == numbers.size() ? " and " : ", ") + std::to_string(numbers[n]);
  return text;
}

// The number of the test `item` names, or 0 with a message.
int TestOf(const std::string& item, const MatrixText& matrix, std::string& error) {
  int number = 0;
  // from_chars reads an optional minus but no plus; "-1" parses and then fails the range check,
  // while "+3" or "3a" are treated as names.
  const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), number);
  if (ec == std::errc() && end == item.data() + item.size()) {
    if (number >= 1 && number <= matrix.k) return number;
    error = "there is no test " + QuoteText(item) + ": the matrix has tests 1 to " + std::to_string(matrix.k);
    return 0;
  }
  if (matrix.names.empty()) {
    error = QuoteText(item) + " is not a test's number, and the matrix names no tests; choose tests by number, 1 to " +
            std::to_string(matrix.k);
    return 0;
  }
  // A name the matrix gives to several tests names no one of them: their
  // numbers do. Letter case counts only where it tells tests apart.
  for (bool ignoringCase : {false, true}) {
    std::vector<int> named;
    for (std::size_t n = 0; n < matrix.names.size(); ++n)
      if (ignoringCase ? SameIgnoringCase(matrix.names[n], item) : matrix.names[n] == item)
        named.push_back(static_cast<int>(n) + 1);
    if (named.size() == 1) return named.front();
    if (named.empty()) continue;
    const std::string& first = matrix.names[static_cast<std::size_t>(named.front() - 1)];
    // When every match has the same spelling, only the numbers can tell the tests apart; otherwise
    // they differ in case, and writing the name exactly picks one.
    const bool sameName = std::all_of(named.begin(), named.end(), [&](int test) {
      return matrix.names[static_cast<std::size_t>(test - 1)] == first;
    });
    if (sameName)
      error = QuoteText(item) + " names " + std::to_string(named.size()) + " tests (" + NumberList(named) +
              "); choose the one meant by its number";
    else
      error = QuoteText(item) + " names " + std::to_string(named.size()) +
              " tests when letter case is set aside; write it as the matrix does";
    return 0;
  }
  error = "no test is named " + QuoteText(item) + "; the matrix's tests are " + SomeNames(matrix.names) +
          " (or give their numbers, 1 to " + std::to_string(matrix.k) + ")";
  return 0;
}

}  // namespace

double MatrixValue(const MatrixText& matrix, int i, int j) {
  if (matrix.k <= numerics::max_tests) return matrix.R(i, j);
  // Above max_tests the values come from `all`, row by row: with k = 25, cell (2, 3) is all[1 * 25
  // + 2], which is all[27].
  return matrix.all[static_cast<std::size_t>((i - 1) * matrix.k + (j - 1))];
}

bool ReadTestChoice(std::string_view choice, const MatrixText& matrix, std::vector<int>& tests, std::string& error) {
  // On failure `tests` keeps the items accepted before the failing one.
  tests.clear();
  for (const text::Field& field : text::Split(choice, ",")) {
    const int test = TestOf(field.text, matrix, error);
    if (test == 0) return false;
    // Repeats are found by number, so "3,Vocabulary" is refused when Vocabulary is test 3.
    if (std::find(tests.begin(), tests.end(), test) != tests.end()) {
      error = "test " + std::to_string(test) +
              (matrix.names.empty() ? std::string() : " (" + QuoteText(matrix.names[test - 1]) + ")") +
              " is chosen twice";
      return false;
    }
    tests.push_back(test);
  }
  // The count is checked only after every item is resolved, so the message for a bad item comes
  // first.
  if (tests.size() < 2) {
    error = "choose at least 2 tests, not " + std::to_string(tests.size());
    return false;
  }
  if (tests.size() > static_cast<std::size_t>(numerics::max_tests)) {
    error = std::to_string(tests.size()) + " tests are chosen; at most " + std::to_string(numerics::max_tests) +
            " can be simulated";
    return false;
  }
  return true;
}

MatrixText SelectTests(const MatrixText& matrix, const std::vector<int>& tests) {
  const int n = static_cast<int>(tests.size());
  if (n < 2 || n > numerics::max_tests) throw std::invalid_argument("SelectTests: 2 to 20 tests must be chosen");
  for (std::size_t a = 0; a < tests.size(); ++a) {
    if (tests[a] < 1 || tests[a] > matrix.k) throw std::invalid_argument("SelectTests: no such test");
    // Each test is compared only with those after it, which still catches every repeated pair.
    if (std::find(tests.begin() + static_cast<std::ptrdiff_t>(a) + 1, tests.end(), tests[a]) != tests.end())
      throw std::invalid_argument("SelectTests: a test chosen twice");
  }
  MatrixText chosen;
  chosen.k = n;
  chosen.title = matrix.title;
  chosen.layout = matrix.layout;
  chosen.cleaned = matrix.cleaned;
  for (int a = 1; a <= n; ++a)
    for (int b = 1; b <= n; ++b) chosen.R(a, b) = MatrixValue(matrix, tests[a - 1], tests[b - 1]);
  if (!matrix.names.empty())
    for (int test : tests) chosen.names.push_back(matrix.names[static_cast<std::size_t>(test - 1)]);
  return chosen;
}

}  // namespace simulation
