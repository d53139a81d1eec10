// The matrix text reader (simulation::ReadMatrixText) on any text: the
// command line's matrix file and standard input, a file loaded into the
// matrix window, the clipboard.
//
// What it promises:
//   - an accepted matrix has k from 2 to 20, a unit diagonal, values
//     strictly between -1 and 1 off it, is symmetric, and holds nothing
//     outside its k x k block; the tests' names are none or one per test;
//   - a refusal's message, as the command line prints it, is short, valid
//     UTF-8 and holds no control character, line separator or direction mark
//     (a file cannot recolour the terminal or hide text);
//   - a stream that hands the text over in small pieces reads exactly as the
//     text in one piece.
#include <cmath>
#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "numerics/square_matrix.h"
#include "simulation/matrix_text.h"

namespace {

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
bool DecodeUtf8(std::string_view text, Visit visit) {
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

bool ActsInsteadOfShowing(unsigned long code) {
  return code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0x200E || code == 0x200F ||
         (code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

void CheckAccepted(const simulation::MatrixText& matrix) {
  const int k = matrix.k;
  FUZZ_CHECK(k >= 2 && k <= numerics::max_tests);
  for (int i = 1; i <= numerics::max_tests; ++i) {
    for (int j = 1; j <= numerics::max_tests; ++j) {
      const double r = matrix.R(i, j);
      if (i > k || j > k) {
        FUZZ_CHECK(r == 0);
      } else if (i == j) {
        FUZZ_CHECK(r == 1);
      } else {
        FUZZ_CHECK(r > -1 && r < 1);
        FUZZ_CHECK(r == matrix.R(j, i));
      }
    }
  }
  FUZZ_CHECK(matrix.names.empty() || static_cast<int>(matrix.names.size()) == k);
}

void CheckRefusal(const simulation::MatrixTextError& error) {
  const std::string message = simulation::DescribeMatrixTextError(error, "battery.txt");
  FUZZ_CHECK(!message.empty() && message.size() <= 1024);
  bool shows = true;
  FUZZ_CHECK(DecodeUtf8(message, [&](unsigned long code) { shows = shows && !ActsInsteadOfShowing(code); }));
  FUZZ_CHECK(shows);
  FUZZ_CHECK(error.line >= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  simulation::MatrixText matrix;
  simulation::MatrixTextError error;
  const bool accepted = simulation::ReadMatrixText(text, matrix, error);
  if (accepted)
    CheckAccepted(matrix);
  else
    CheckRefusal(error);

  PiecewiseText pieces(text);
  std::istream in(&pieces);
  simulation::MatrixText streamed;
  simulation::MatrixTextError streamError;
  FUZZ_CHECK(simulation::ReadMatrixText(in, streamed, streamError) == accepted);
  if (accepted) {
    FUZZ_CHECK(streamed.k == matrix.k && streamed.R == matrix.R && streamed.layout == matrix.layout);
    FUZZ_CHECK(streamed.title == matrix.title && streamed.names == matrix.names);
  } else {
    FUZZ_CHECK(streamError.fault == error.fault && streamError.line == error.line);
    FUZZ_CHECK(streamError.message == error.message);
  }
  return 0;
}
