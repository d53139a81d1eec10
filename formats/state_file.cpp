#include "formats/state_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>

#include "model/correlation.h"
#include "numerics/format.h"

namespace StateFile {

namespace {

constexpr int TokenLimit = 64;
constexpr int EndOfFileMark = 26;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void Fail(int errnum) { throw Error(ErrorText(errnum)); }

// While it lives, a write beyond the process's file size limit fails with
// EFBIG (reported as a full disk) instead of raising SIGXFSZ, whose default
// action ends the program with the temporary file left behind. The signal's
// disposition before is given back at the end.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    restore_ = ::sigaction(SIGXFSZ, &ignore, &previous_) == 0;
  }
  ~FileSizeSignalIgnored() {
    if (restore_) ::sigaction(SIGXFSZ, &previous_, nullptr);
  }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction previous_ {};
  bool restore_ = false;
};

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
    case EDQUOT:
    case EFBIG:
      return "Disk full";
    default:
      return "I/O error " + std::to_string(errnum);
  }
}

bool FileExists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

std::optional<double> ParseNumber(std::string_view token) {
  std::size_t at = 0;
  const auto digits = [&] {
    const std::size_t start = at;
    while (at < token.size() && IsDigit(token[at])) ++at;
    return at - start;
  };
  bool positiveSign = false;
  if (at < token.size() && (token[at] == '+' || token[at] == '-')) {
    positiveSign = token[at] == '+';
    ++at;
  }
  if (digits() == 0) return std::nullopt;
  if (at < token.size() && token[at] == '.') {
    ++at;
    digits();
  }
  if (at < token.size() && (token[at] == 'E' || token[at] == 'e')) {
    ++at;
    if (at < token.size() && (token[at] == '+' || token[at] == '-')) ++at;
    if (digits() == 0) return std::nullopt;
  }
  if (at != token.size()) return std::nullopt;

  // from_chars reads no leading plus and never looks at the C locale, which
  // Qt has set from the environment.
  const std::string_view number = positiveSign ? token.substr(1) : token;
  double value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

Reader::Reader(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
  if (!file_) Fail(errno);
}

Reader::~Reader() {
  if (file_) std::fclose(file_);
}

int Reader::Next() {
  if (ended_) return EOF;
  const int c = std::getc(file_);
  if (c == EOF) {
    if (std::ferror(file_)) Fail(errno);
    ended_ = true;
    return EOF;
  }
  if (c == EndOfFileMark) {
    ended_ = true;
    return EOF;
  }
  return c;
}

void Reader::Unget(int c) {
  if (c != EOF) std::ungetc(c, file_);
}

void Reader::SkipRestOfLine() {
  for (;;) {
    const int c = Next();
    if (c == EOF || c == '\n') return;
    if (c == '\r') {
      const int after = Next();
      if (after != '\n') Unget(after);
      return;
    }
  }
}

double Reader::ReadNumber() {
  int c = Next();
  while (c != EOF && c <= ' ') c = Next();
  if (c == EOF) return 0;

  std::string token;
  while (c != EOF && c > ' ' && static_cast<int>(token.size()) < TokenLimit) {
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
  for (const std::string& input : inputs) text += input + "\r\n";
  for (int i = 1; i <= k; ++i) {
    for (int j = 1; j <= i; ++j) text += FormatValue(store(i, j)) + "\r\n";
  }
  return text;
}

void Replace(const std::string& path, const std::string& content) {
  // The new file keeps the old one's permissions, or gets the usual ones.
  mode_t mode = 0;
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
    // A renamed file would slip past a write-protected one; refuse as
    // writing into it would.
    if (::access(path.c_str(), W_OK) != 0) Fail(errno);
    mode = status.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }

  const FileSizeSignalIgnored noSignal;
  std::string temporary = path + ".XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) Fail(errno);

  const auto abandon = [&](int errnum) {
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    Fail(errnum);
  };

  ::fchmod(fd, mode);
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      abandon(errno);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  // On disk before the rename, so a crash leaves either file whole.
  if (::fsync(fd) != 0 && errno != EINVAL) abandon(errno);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) abandon(errno);
  if (::rename(temporary.c_str(), path.c_str()) != 0) abandon(errno);
}

void Delete(const std::string& path) {
  if (FileExists(path)) ::unlink(path.c_str());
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
    if (value > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace StateFile
