// Lines and fields of the texts people give for a matrix or for scores,
// shared by the matrix reader and the scores reader so that both split,
// trim and refuse text alike.
#pragma once

#include <cstddef>
#include <istream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace simulation::text {

// Blank characters: a line holding nothing else is a blank line.
bool IsBlankChar(char c);

// What LineSource::next found.
enum class Next { Line, End, TooLong, ReadError, Utf16 };

// The non-blank lines of a stream, each without its line end (LF, CR LF or
// CR), read in chunks: at most one chunk and one line are held at a time,
// whatever the size of the stream.
class LineSource {
 public:
  // A line longer than `maxLine` characters is reported as Next::TooLong.
  LineSource(std::istream& in, std::size_t maxLine);

  // The next line that is not blank, and its number (blank lines count).
  // A UTF-8 byte-order mark is skipped; UTF-16 text is refused before its
  // first line.
  Next next(std::string& line, int& number);

 private:
  static constexpr std::size_t kChunk = 65536;

  bool fill();
  bool start();

  std::istream& in_;
  std::size_t maxLine_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t size_ = 0;
  bool started_ = false;
  bool ended_ = false;
  bool readError_ = false;
  bool skipLf_ = false;
  Next failure_ = Next::End;
  int lineNumber_ = 0;
};

// A streambuf over text that is already in memory, read in place.
class ViewBuffer : public std::streambuf {
 public:
  explicit ViewBuffer(std::string_view text) {
    char* begin = const_cast<char*>(text.data());
    setg(begin, begin, begin + text.size());
  }
};

// `text` trimmed, without one pair of double quotes around it.
std::string_view Unquote(std::string_view text);

struct Field {
  std::string text;  // trimmed; a quoted field's content, its doubled quotes made single
  std::size_t end;   // where the field's separator (or the line) ends it
};

// The non-empty fields of `line`, split at any character of `separators`.
// A field that starts with a double quote runs to its closing quote, as a
// spreadsheet writes CSV: separators inside it ("Digit Span, forward") belong
// to it and a doubled quote stands for one. A quote that is never closed is
// an ordinary character.
std::vector<Field> Split(std::string_view line, std::string_view separators);

// True when `c` occurs in `line` outside the quoted fields Split reads.
bool HoldsOutsideQuotes(std::string_view line, std::string_view characters);

// Replaces every non-breaking, thin, narrow non-breaking and figure space
// (U+00A0, U+2009, U+202F, U+2007), which a table copied from a PDF holds
// between and beside its numbers, by a blank. Returns the first one replaced
// as "U+00A0", or an empty text when there was none.
std::string ReplaceUnicodeSpaces(std::string& line);

// Both look outside quoted fields only.
bool HasTabOrSemicolon(std::string_view line);
// A comma between two digits, as in 0,52.
bool HasDecimalCommaPattern(std::string_view line);

}  // namespace simulation::text
