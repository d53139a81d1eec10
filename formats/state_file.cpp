/*
 * Reads and writes the worksheet's state file. A Reader loads the file into memory once, then
 * hands out one number per line through Next, Unget and SkipRestOfLine. ReadLowerTriangle pulls
 * k(k+1)/2 of those numbers into the matrix store. Compose builds the text to save from the store,
 * and Replace and Delete act on the file on disk. Every failure is thrown as an Error whose text
 * comes from ErrorText, while ParseNumber and ToWholeNumber are the strict grammars that decide
 * which stored text is accepted.
 */
#include "formats/state_file.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <filesystem>
#include <system_error>

#include "model/correlation.h"

namespace StateFile {

namespace {

// Bytes gathered per token; at this count the token is cut, and SkipRestOfLine drops the rest of
// it with its line.
constexpr int TokenLimit = 64;
// A byte of this value ends reading as the end of the bytes does, and ended_ keeps the reader
// ended after it.
constexpr int EndOfFileMark = 26;
// Next returns bytes as 0..255, so -1 can never be mistaken for a byte.
constexpr int End = -1;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string ErrorText(int errnum) {
  switch (errnum) {
    case ENOENT:
      return "File not found";
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
      return "Invalid filename";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case EEXIST:
      return "File access denied";
    case ENOSPC:
#ifdef EDQUOT  // a disk quota; not an errno value of Windows
    case EDQUOT:
#endif
    case EFBIG:
      return "Disk full";
    default:
      return "I/O error " + std::to_string(errnum);
  }
}

std::string ErrorText(const files::Failure& failure) {
  switch (failure.kind) {
    case files::FailureKind::NotRegularFile:
    case files::FailureKind::WriteProtected:
      return "File access denied";
    default:
      break;
  }
  // The reason as a portable condition: errno's value on every system.
  const std::error_condition condition = failure.reason.default_error_condition();
  // Only a generic-category condition holds an errno value; a reason in any other category becomes
  // EIO and so reads "I/O error" with EIO's number.
  return ErrorText(condition.category() == std::generic_category() ? condition.value() : EIO);
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  // With ec given, a failing status call yields a status for which exists is false, so an
  // unreadable path counts as no file.
  return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

std::optional<double> ParseNumber(std::string_view token) {
  std::size_t at = 0;
  const auto digits = [&] {
    const std::size_t start = at;
    while (at < token.size() && IsDigit(token[at])) ++at;
    return at - start;
  };
  // A leading '+' is only remembered here, so that it can be stripped before from_chars, which
  // refuses it.
  bool positiveSign = false;
  if (at < token.size() && (token[at] == '+' || token[at] == '-')) {
    positiveSign = token[at] == '+';
    ++at;
  }
  // At least one digit must come before any point: ".5", "+" and "" have no value.
  if (digits() == 0) return std::nullopt;
  if (at < token.size() && token[at] == '.') {
    ++at;
    // Digits after the point are optional, so "3." is accepted.
    digits();
  }
  if (at < token.size() && (token[at] == 'E' || token[at] == 'e')) {
    ++at;
    if (at < token.size() && (token[at] == '+' || token[at] == '-')) ++at;
    // An exponent needs digits: "1e" and "1e+" are refused, "1e+5" is accepted.
    if (digits() == 0) return std::nullopt;
  }
  // Any trailing character, as in "0.5x", refuses the whole token.
  if (at != token.size()) return std::nullopt;

  // from_chars reads no leading plus and never looks at the C locale, which
  // Qt has set from the environment.
  const std::string_view number = positiveSign ? token.substr(1) : token;
  double value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  // Even a token that passes the grammar can fail here: "1e999" is out of range and gives no
  // value.
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

// The whole file, up to ReadLimit bytes, is loaded into bytes_ here; all later reading works on
// memory alone.
Reader::Reader(const std::string& path) {
  if (const std::optional<files::Failure> failure = files::ReadRegularFile(path, ReadLimit, bytes_))
    throw Error(ErrorText(*failure));
}

int Reader::Next() {
  // ended_ makes the end sticky: after a byte 26, later calls return End even though bytes remain.
  if (ended_ || at_ >= bytes_.size()) {
    ended_ = true;
    return End;
  }
  // The cast keeps bytes 128..255 positive, so they never collide with End.
  const int c = static_cast<unsigned char>(bytes_[at_++]);
  if (c == EndOfFileMark) {
    ended_ = true;
    return End;
  }
  return c;
}

// Only the byte just returned by Next may be given back; End is never given back, so an ended
// reader stays ended.
void Reader::Unget(int c) {
  if (c != End) --at_;
}

// Consumes through an LF, a CR LF or a lone CR; after a lone CR the byte that followed is given
// back, so it begins the next line.
void Reader::SkipRestOfLine() {
  for (;;) {
    const int c = Next();
    if (c == End || c == '\n') return;
    if (c == '\r') {
      const int after = Next();
      if (after != '\n') Unget(after);
      return;
    }
  }
}

double Reader::ReadNumber() {
  int c = Next();
  while (c != End && c <= ' ') c = Next();
  // A number missing at the end of the file reads as 0 rather than failing.
  if (c == End) return 0;

  std::string token;
  while (c != End && c > ' ' && static_cast<int>(token.size()) < TokenLimit) {
    token += static_cast<char>(c);
    c = Next();
  }
  // The character that ended the token may be the line end itself.
  Unget(c);
  SkipRestOfLine();

  const std::optional<double> value = ParseNumber(token);
  if (!value) throw Error("Invalid numeric input");
  return *value;
}

// For k = 3, six numbers are read in the order (1,1), (2,1), (2,2), (3,1), (3,2), (3,3) and stored
// at [1,1], [1,2], [2,2], [1,3], [2,3], [3,3].
void ReadLowerTriangle(Reader& reader, int k, simulation::CorrelationMatrix& store) {
  // A k this large can only come from an edited file; refusing it keeps
  // every write inside the store.
  if (k > numerics::max_tests) throw Error("Maximum number of variables is 20.");
  for (int i = 1; i <= k; ++i) {
    for (int j = 1; j <= i; ++j) {
      const double value = reader.ReadNumber();
      // The mirror place: the matrix window shows cell (i, j) from [j, i].
      store(j, i) = j == i ? 1.0 : value;
    }
  }
}

std::string FormatValue(double value) { return simulation::KeptCorrelationText(value); }

double StoredValue(double value) {
  // Infinities and NaN have no number text; they stay as they are.
  return ParseNumber(FormatValue(value)).value_or(value);
}

std::string Compose(const std::vector<std::string>& inputs, int k, const simulation::CorrelationMatrix& store) {
  if (k > numerics::max_tests) throw Error("Maximum number of variables is 20.");
  std::string text;
  // For k = 2 and one input, the text is that input, then store(1,1), store(2,1) and store(2,2),
  // each on its own CR LF line.
  for (const std::string& input : inputs) text += input + "\r\n";
  for (int i = 1; i <= k; ++i) {
    for (int j = 1; j <= i; ++j) text += FormatValue(store(i, j)) + "\r\n";
  }
  return text;
}

void Replace(const std::string& path, const std::string& content) {
  if (const std::optional<files::Failure> failure = files::WriteWholeFile(path, content))
    throw Error(ErrorText(*failure));
}

void Delete(const std::string& path) {
  // A link is removed, not the file it names.
  std::error_code ignored;
  // FileExists is false for a folder, so a folder of that name is never removed; a failed removal
  // only fills `ignored`.
  if (FileExists(path)) std::filesystem::remove(path, ignored);
}

std::optional<int> ToWholeNumber(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  bool negative = false;
  if (at < text.size() && text[at] == '-') {
    negative = true;
    ++at;
  }
  if (at == text.size()) return std::nullopt;
  long long value = 0;
  for (; at < text.size(); ++at) {
    if (!IsDigit(text[at])) return std::nullopt;
    value = value * 10 + (text[at] - '0');
    // Allowing INT_MAX + 1 lets "-2147483648" through, and stopping here keeps the long long from
    // overflowing on a long run of digits.
    if (value > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
  }
  if (negative) value = -value;
  // Without a minus sign, 2147483648 is refused here.
  if (value > INT_MAX || value < INT_MIN) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace StateFile
