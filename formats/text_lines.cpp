/*
 * Reads text line by line and splits each line into fields. LineSource keeps one chunk of the
 * stream in buffer_, with pos_ and size_ marking its unread part. Its next calls start once to
 * check the first chunk's encoding, then scans forward, calling fill for each later chunk while it
 * builds a line across chunk borders. Split, Unquote and QuotedSpanEnd handle double-quoted
 * fields, and the two Has functions look at which separators a line uses.
 */
#include "formats/text_lines.h"

#include <algorithm>

namespace simulation::text {

// Counting commas and semicolons as blank makes a line such as ",,;" a blank line, which is
// skipped.
bool IsBlankChar(char c) { return IsSpace(c) || c == ',' || c == ';'; }

LineSource::LineSource(std::istream& in, std::size_t maxLine) : in_(in), maxLine_(maxLine), buffer_(kChunk) {}

Next LineSource::next(std::string& line, int& number) {
  // start runs on the first call only; an empty stream passes it and then ends as End below.
  if (!started_ && !start()) return failure_;
  line.clear();
  bool blank = true;
  for (;;) {
    // A last line with no line end is still counted and returned once the stream runs out.
    if (pos_ == size_ && !fill()) {
      if (readError_) return Next::ReadError;
      if (blank) return Next::End;
      number = ++lineNumber_;
      return Next::Line;
    }
    const char* const begin = buffer_.data() + pos_;
    const char* const end = buffer_.data() + size_;
    const char* p = begin;
    const char* lineStart = begin;
    while (p != end) {
      const char c = *p++;
      // skipLf_ outlives the chunk, so a CR ending one chunk and an LF opening the next make a
      // single line end.
      if (skipLf_) {
        skipLf_ = false;
        if (c == '\n') {
          lineStart = p;
          continue;
        }
      }
      if (c == '\n' || c == '\r') {
        ++lineNumber_;
        skipLf_ = c == '\r';
        // A blank line still raises lineNumber_, so the numbers returned count blank lines too.
        if (!blank) {
          line.append(lineStart, p - 1);
          pos_ = static_cast<std::size_t>(p - buffer_.data());
          number = lineNumber_;
          return line.size() > maxLine_ ? Next::TooLong : Next::Line;
        }
        line.clear();
        lineStart = p;
        continue;
      }
      if (blank && !IsBlankChar(c)) blank = false;
    }
    // The chunk ended in the middle of a line: the partial text is kept and the loop reads the
    // next chunk.
    line.append(lineStart, end);
    pos_ = size_;
    // An over-long line is reported as soon as its partial text exceeds maxLine_, before the rest
    // of it is read; the number is the one that line would get.
    if (line.size() > maxLine_) {
      number = lineNumber_ + 1;
      return Next::TooLong;
    }
  }
}

bool LineSource::fill() {
  if (ended_) return false;
  in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  size_ = static_cast<std::size_t>(in_.gcount());
  pos_ = 0;
  if (in_.bad()) {
    readError_ = true;
    ended_ = true;
    size_ = 0;
    return false;
  }
  // A short read means the stream has ended, so fill never reads again.
  if (size_ < buffer_.size()) ended_ = true;
  return size_ > 0;
}

// The first chunk: a UTF-8 byte-order mark is skipped, UTF-16 refused.
bool LineSource::start() {
  started_ = true;
  if (!fill()) {
    failure_ = readError_ ? Next::ReadError : Next::End;
    return !readError_;
  }
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(buffer_[i]); };
  if (size_ >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
    failure_ = Next::Utf16;
    return false;
  }
  // Without a mark, UTF-16 shows as NUL bytes at every other position.
  const std::size_t sample = std::min<std::size_t>(size_, 64) & ~std::size_t{1};
  std::size_t evenNuls = 0, oddNuls = 0;
  for (std::size_t i = 0; i < sample; ++i)
    if (byte(i) == 0) ++(i % 2 == 0 ? evenNuls : oddNuls);
  // The floor of 1 means at least one NUL is needed, even for a two-byte sample.
  const std::size_t half = std::max<std::size_t>(1, sample / 4);
  if ((oddNuls >= half && evenNuls == 0) || (evenNuls >= half && oddNuls == 0)) {
    failure_ = Next::Utf16;
    return false;
  }
  if (size_ >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) pos_ = 3;
  return true;
}

std::string_view Unquote(std::string_view text) {
  text = Trim(text);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = Trim(text.substr(1, text.size() - 2));
  return text;
}

namespace {

// Where the quoted span opening at `i` closes: a double quote at the start of
// a field (the line's start, or after a blank or a separator) opens a span
// when another one closes it. Returns `i` when no span opens there.
std::size_t QuotedSpanEnd(std::string_view line, std::size_t i) {
  if (line[i] != '"') return i;
  // A quote that follows other text, as in 5"abc, opens no span.
  if (i > 0 && std::string_view(" \t\f\v,;").find(line[i - 1]) == std::string_view::npos) return i;
  const std::size_t close = line.find('"', i + 1);
  return close == std::string_view::npos ? i : close;
}

}  // namespace

std::vector<Field> Split(std::string_view line, std::string_view separators) {
  std::vector<Field> fields;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size()) {
      // A separator inside a quoted name ("Digit Span; forward") separates nothing.
      if (Trim(line.substr(start, i - start)).empty()) i = QuotedSpanEnd(line, i);
      if (separators.find(line[i]) == std::string_view::npos) continue;
    }
    const std::string_view field = Unquote(line.substr(start, i - start));
    // Empty fields are dropped, so "a,,b" gives two fields; end is the index of the separator, or
    // the line's length for the last field.
    if (!field.empty()) fields.push_back({field, i});
    start = i + 1;
  }
  return fields;
}

bool HasTabOrSemicolon(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    // Quoted spans are jumped over, so "\"a;b\"" finds no semicolon.
    i = QuotedSpanEnd(line, i);
    if (line[i] == '\t' || line[i] == ';') return true;
  }
  return false;
}

bool HasDecimalCommaPattern(std::string_view line) {
  // Needs a digit on both sides: "0,52" matches, while "5, 6" and ",5" do not.
  for (std::size_t i = 1; i + 1 < line.size(); ++i)
    if (line[i] == ',' && line[i - 1] >= '0' && line[i - 1] <= '9' && line[i + 1] >= '0' && line[i + 1] <= '9')
      return true;
  return false;
}

}  // namespace simulation::text
