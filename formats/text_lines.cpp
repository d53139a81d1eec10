#include "formats/text_lines.h"

#include <algorithm>

namespace simulation::text {

bool IsBlankChar(char c) { return IsSpace(c) || c == ',' || c == ';'; }

LineSource::LineSource(std::istream& in, std::size_t maxLine) : in_(in), maxLine_(maxLine), buffer_(kChunk) {}

Next LineSource::next(std::string& line, int& number) {
  if (!started_ && !start()) return failure_;
  line.clear();
  bool blank = true;
  for (;;) {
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
    line.append(lineStart, end);
    pos_ = size_;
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

// The end of the quoted field that starts at `quote` (just past its closing
// quote) and its content, or npos when the quote is never closed.
std::size_t QuotedEnd(std::string_view line, std::size_t quote, std::string* content) {
  for (std::size_t i = quote + 1; i < line.size(); ++i) {
    if (line[i] != '"') {
      if (content) *content += line[i];
      continue;
    }
    if (i + 1 < line.size() && line[i + 1] == '"') {
      if (content) *content += '"';
      ++i;
      continue;
    }
    return i + 1;
  }
  return std::string_view::npos;
}

// Where the field starting at `start` has its opening quote, or npos when it
// does not start with one (blanks before it are skipped).
std::size_t OpeningQuote(std::string_view line, std::size_t start, std::string_view separators) {
  std::size_t i = start;
  while (i < line.size() && IsSpace(line[i]) && separators.find(line[i]) == std::string_view::npos) ++i;
  return i < line.size() && line[i] == '"' ? i : std::string_view::npos;
}

// `line` with the content of its quoted fields (as Split reads them at any
// of `separators`) replaced by 'x', or `line` itself when it holds no quote.
std::string_view WithoutQuoted(std::string_view line, std::string_view separators, std::string& storage) {
  if (line.find('"') == std::string_view::npos) return line;
  storage.assign(line);
  std::size_t start = 0;
  while (start <= line.size()) {
    std::size_t end = start;
    if (const std::size_t quote = OpeningQuote(line, start, separators); quote != std::string_view::npos) {
      const std::size_t closed = QuotedEnd(line, quote, nullptr);
      if (closed != std::string_view::npos) {
        std::fill(storage.begin() + static_cast<std::ptrdiff_t>(quote + 1),
                  storage.begin() + static_cast<std::ptrdiff_t>(closed - 1), 'x');
        end = closed;
      }
    }
    while (end < line.size() && separators.find(line[end]) == std::string_view::npos) ++end;
    start = end + 1;
  }
  return storage;
}

constexpr std::string_view kAnySeparator = "\t;, \f\v";

}  // namespace

std::vector<Field> Split(std::string_view line, std::string_view separators) {
  std::vector<Field> fields;
  std::size_t start = 0;
  while (start <= line.size()) {
    std::size_t end = start;
    std::string content;
    bool quoted = false;
    if (const std::size_t quote = OpeningQuote(line, start, separators); quote != std::string_view::npos) {
      const std::size_t closed = QuotedEnd(line, quote, &content);
      if (closed != std::string_view::npos) {
        end = closed;
        while (end < line.size() && separators.find(line[end]) == std::string_view::npos) ++end;
        // Only blanks may follow the closing quote; anything else keeps the
        // field as written.
        quoted = Trim(line.substr(closed, end - closed)).empty();
      }
    }
    while (end < line.size() && separators.find(line[end]) == std::string_view::npos) ++end;
    const std::string field =
        quoted ? std::string(Trim(content)) : std::string(Unquote(line.substr(start, end - start)));
    if (!field.empty()) fields.push_back({field, end});
    start = end + 1;
  }
  return fields;
}

bool HoldsOutsideQuotes(std::string_view line, std::string_view characters) {
  std::string storage;
  return WithoutQuoted(line, kAnySeparator, storage).find_first_of(characters) != std::string_view::npos;
}

std::string ReplaceUnicodeSpaces(std::string& line) {
  struct Space {
    std::string_view bytes;
    const char* name;
  };
  static constexpr Space kSpaces[] = {
      {"\xC2\xA0", "U+00A0"}, {"\xE2\x80\x89", "U+2009"}, {"\xE2\x80\xAF", "U+202F"}, {"\xE2\x80\x87", "U+2007"}};
  if (line.find_first_of("\xC2\xE2") == std::string::npos) return {};
  std::string first;
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    const std::string_view rest = std::string_view(line).substr(i);
    const Space* found = nullptr;
    for (const Space& space : kSpaces)
      if (rest.starts_with(space.bytes)) found = &space;
    if (found) {
      if (first.empty()) first = found->name;
      out += ' ';
      i += found->bytes.size();
    } else {
      out += line[i++];
    }
  }
  if (!first.empty()) line = std::move(out);
  return first;
}

bool HasTabOrSemicolon(std::string_view line) { return HoldsOutsideQuotes(line, "\t;"); }

bool HasDecimalCommaPattern(std::string_view text) {
  std::string storage;
  const std::string_view line = WithoutQuoted(text, kAnySeparator, storage);
  for (std::size_t i = 1; i + 1 < line.size(); ++i)
    if (line[i] == ',' && line[i - 1] >= '0' && line[i - 1] <= '9' && line[i + 1] >= '0' && line[i + 1] <= '9')
      return true;
  return false;
}

}  // namespace simulation::text
