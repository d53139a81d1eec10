#pragma once
// Text helpers every layer shares: the one trim and the one way a text from
// outside (a file, an option, a typed cell) is quoted back in a message.
#include <cstddef>
#include <string>
#include <string_view>

namespace simulation::text {

// A blank inside a line: space, tab, form feed, vertical tab.
bool IsSpace(char c);

// `text` without the blanks at either end.
std::string_view Trim(std::string_view text);

// `text` in single quotes, safe to show: at most `maxCharacters` characters
// of it (then "..."), control bytes escaped (\t, \r, \n, \0, \x1b, C1
// controls, line separators and direction marks as \u0085), bytes that are
// not UTF-8 as \xNN.
std::string QuoteText(std::string_view text, std::size_t maxCharacters = 40);

// QuoteText without the quotes, for a text that leads a message (a file's
// name before its line number) or stands in parentheses (a test's name).
std::string ShowText(std::string_view text, std::size_t maxCharacters = 40);

// `text` as a UTF-8 decoder that substitutes what it cannot decode reads it:
// a byte-order mark at its start left out, and each byte that is no part of
// a well-formed character replaced by U+FFFD. Well-formed text is returned
// as it is.
std::string WellFormedUtf8(std::string_view text);

// `text` (UTF-8) without white space at either end. White space is
// Unicode's: blanks, tabs, line ends, U+0085, and the space, line and
// paragraph separators (no-break, ideographic and the other spaces).
std::string_view TrimWhiteSpace(std::string_view text);

// TrimWhiteSpace, and each run of white space inside made one blank.
std::string SimplifyWhiteSpace(std::string_view text);

// `text` with nothing that would act on a terminal or a page instead of
// showing, the one cleaning of a name from outside in every output: a tab
// becomes a blank; every other control byte, C1 control, line separator and
// direction mark becomes '?'; a byte that is not UTF-8 becomes U+FFFD, as a
// UTF-8 decoder shows it and WellFormedUtf8 and the JSON writer give it, so
// the result is well-formed UTF-8. The characters that show are kept as they
// are, so a name keeps its width.
std::string WithoutControls(std::string_view text);

}  // namespace simulation::text
