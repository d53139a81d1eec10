// The state file's reader on any file, and a written state file read back.
//
// The reader, reading as the worksheet does at start (the k line, then the
// lower triangle of that order), promises:
//   - every number it returns is finite; a failure is a StateFile::Error and
//     nothing else;
//   - it writes only the upper triangle of the leading k x k block of the
//     store, 1.0 on the diagonal, and nothing at all for a k above 20.
//
// Written and read back: the bytes also give a k field text as typed and
// matrix cells as typed (six characters each, the cells' width); the cells
// the matrix window accepts are stored as Compute stores them, composed and
// read back. Then:
//   - a k text that Compute accepts comes back as the same k (when it holds no
//     blank between its characters: a blank ends the stored number);
//   - every value comes back as itself rounded to three decimals, and is one
//     the matrix window accepts again.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "formats/state_file.h"
#include "fuzz/check.h"
#include "model/correlation.h"
#include "numerics/format.h"
#include "numerics/number_text.h"
#include "numerics/square_matrix.h"

namespace {

// What the store holds where the reader has not written: no number of the
// file reads as NaN.
bool Untouched(double value) { return std::isnan(value); }

// A file in memory holding `bytes`, and the path that opens it.
class MemoryFile {
 public:
  explicit MemoryFile(std::string_view bytes) : fd_(::memfd_create("state", 0)) {
    FUZZ_CHECK(fd_ >= 0);
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      FUZZ_CHECK(n > 0);
      done += static_cast<std::size_t>(n);
    }
  }
  ~MemoryFile() { ::close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

// The k line as the worksheet takes it: the number shown with "%1.6g", then
// that text as a whole number.
std::optional<int> ReadK(StateFile::Reader& reader) {
  const double first = reader.ReadNumber();
  FUZZ_CHECK(std::isfinite(first));
  return StateFile::ToWholeNumber(numerics::format_general(first, 1, 6, '.'));
}

void ReadAnyFile(std::string_view bytes) {
  const MemoryFile file(bytes);
  simulation::CorrelationMatrix store;
  for (int i = 1; i <= numerics::max_tests; ++i)
    for (int j = 1; j <= numerics::max_tests; ++j) store(i, j) = std::numeric_limits<double>::quiet_NaN();
  int k = 0;
  try {
    StateFile::Reader reader(file.path());
    const std::optional<int> order = ReadK(reader);
    if (!order) return;
    k = *order;
    StateFile::ReadLowerTriangle(reader, k, store);
    // Read to the end: every value of the triangle is there.
    for (int i = 1; i <= k; ++i)
      for (int j = 1; j < i; ++j) FUZZ_CHECK(std::isfinite(store(j, i)));
  } catch (const StateFile::Error&) {
    // A malformed number or a k above 20: what was read before stays.
  }
  for (int i = 1; i <= numerics::max_tests; ++i) {
    for (int j = 1; j <= numerics::max_tests; ++j) {
      const bool written = k <= numerics::max_tests && i <= j && j <= k;
      if (!written) FUZZ_CHECK(Untouched(store(i, j)));
      if (written && i == j) FUZZ_CHECK(store(i, j) == 1.0 || Untouched(store(i, j)));
      if (written && i < j) FUZZ_CHECK(std::isfinite(store(i, j)) || Untouched(store(i, j)));
    }
  }
}

// The k field's text as Compute accepts it: a whole number from 2 to 20.
std::optional<int> AcceptedK(const std::string& text) {
  if (text.empty()) return std::nullopt;
  const numerics::tNumber_scan scan = numerics::scan_typed_number(text, false);
  if (scan.invalid || scan.value != std::trunc(scan.value) || scan.value < 2 || scan.value > numerics::max_tests)
    return std::nullopt;
  return static_cast<int>(scan.value);
}

void WriteAndReadBack(std::string_view bytes) {
  // The k field's text up to the first line end, then six-character cells.
  const std::size_t end = bytes.find('\n');
  if (end == std::string_view::npos) return;
  const std::string kText(bytes.substr(0, end));
  const std::optional<int> k = AcceptedK(kText);
  if (!k) return;
  std::string_view cells = bytes.substr(end + 1);

  // The lower triangle row by row; a cell the window refuses is retyped as
  // 0. Compute stores the accepted matrix symmetric.
  simulation::CorrelationMatrix stored;
  for (int i = 1; i <= *k; ++i) {
    stored(i, i) = 1.0;
    for (int j = 1; j < i; ++j) {
      const std::string_view cell = cells.substr(0, 6);
      cells.remove_prefix(cell.size());
      const numerics::tNumber_scan scan = numerics::scan_typed_number(cell, true);
      const double value = !scan.invalid && simulation::CorrelationAccepted(scan.value) ? scan.value : 0.0;
      stored(i, j) = stored(j, i) = value;
    }
  }

  const MemoryFile file(StateFile::Compose({kText}, *k, stored));
  StateFile::Reader reader(file.path());
  const std::optional<int> readK = ReadK(reader);
  const std::size_t first = kText.find_first_not_of(' ');
  const std::size_t last = kText.find_last_not_of(' ');
  const bool blankInside = kText.substr(first, last - first + 1).find(' ') != std::string::npos;
  // The reader judges a token by its first 64 characters.
  if (blankInside || last - first + 1 > 64) return;
  FUZZ_CHECK(readK == k);

  simulation::CorrelationMatrix loaded;
  StateFile::ReadLowerTriangle(reader, *k, loaded);
  for (int i = 1; i <= *k; ++i) {
    FUZZ_CHECK(loaded(i, i) == 1.0);
    for (int j = 1; j < i; ++j) {
      const double value = loaded(j, i);
      FUZZ_CHECK(value == StateFile::StoredValue(stored(i, j)));
      FUZZ_CHECK(std::abs(value - stored(i, j)) <= 0.0005 + 1e-12);
      // The matrix window shows it with three decimals; Continue reads that.
      const numerics::tNumber_scan shown = numerics::scan_typed_number(numerics::format_fixed(value, 5, 3, '.'), true);
      FUZZ_CHECK(!shown.invalid && simulation::CorrelationAccepted(shown.value));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ReadAnyFile(bytes);
  WriteAndReadBack(bytes);
  return 0;
}
