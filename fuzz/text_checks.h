#pragma once
// What the fuzz targets of the text readers share: a stream that hands a text
// over in small pieces, and the test that a message shows only what it says.
#include <algorithm>
#include <cstddef>
#include <streambuf>
#include <string>
#include <string_view>

#include "fuzz/check.h"

namespace fuzz {

// Hands `text` over at most seven characters at a time.
class PiecewiseText : public std::streambuf {
 public:
  explicit PiecewiseText(std::string_view text) : text_(text) {}

 protected:
  int_type underflow() override {
    if (at_ == text_.size()) return traits_type::eof();
    const std::size_t piece = std::min<std::size_t>(7, text_.size() - at_);
    char* begin = const_cast<char*>(text_.data() + at_);
    setg(begin, begin, begin + piece);
    at_ += piece;
    return traits_type::to_int_type(*begin);
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// The code points of a valid UTF-8 text, or false when it is not one.
template <class Visit>
inline bool DecodeUtf8(std::string_view text, Visit visit) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) return false;
    unsigned long code = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
    for (int b = 1; b < length; ++b) {
      const unsigned char next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(b)]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    visit(code);
    i += static_cast<std::size_t>(length);
  }
  return true;
}

inline bool ActsInsteadOfShowing(unsigned long code) {
  return code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0x200E || code == 0x200F ||
         (code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

// A refusal's message as a terminal prints it: short, valid UTF-8, and free
// of control characters, line separators and direction marks (a file cannot
// recolour the terminal or hide text).
inline void CheckShowsOnlyText(const std::string& message) {
  FUZZ_CHECK(!message.empty() && message.size() <= 1024);
  bool shows = true;
  FUZZ_CHECK(DecodeUtf8(message, [&](unsigned long code) { shows = shows && !ActsInsteadOfShowing(code); }));
  FUZZ_CHECK(shows);
}

}  // namespace fuzz
