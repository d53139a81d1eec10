#pragma once
// StateFile: the worksheet's memory between runs, "Tessaline.txt" beside the
// program. Free of widgets, so the format is tested on its own.
//
//   line 1            the k field's text, as typed
//   lines 2..         the lower triangle R(1,1); R(2,1), R(2,2); ... R(k,k),
//                     "%1.3f" with a full stop, diagonal included
//
// Written with CR LF, read with CR LF or LF. Reading takes one number per
// line: blanks and empty lines before it are skipped, anything after it on
// its line is ignored, and a missing value reads as 0. Failures are thrown as
// StateFile::Error carrying the text the user sees in the error box.
//
// The file is read and written through files/: only a regular file is read
// (a named pipe or a device is refused without waiting on it), at most
// ReadLimit bytes of it, and a save replaces the file whole, keeping a
// symbolic link a link.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "files/whole_file.h"
#include "model/battery.h"

namespace StateFile {

// A file that cannot be read or written, a malformed number, a k beyond
// numerics::max_tests; what() is the message for the error box.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The message of a failed file operation, from its errno: "File not found",
// "File access denied", "Disk full", ...
std::string ErrorText(int errnum);

// The message of a failed read or write: ErrorText of the system's reason;
// what is not a regular file, and a write-protected file, are "File access
// denied".
std::string ErrorText(const files::Failure& failure);

// A state file holds k and at most 210 values, a few KB; reading stops after
// this many bytes as at the end of the file, so no file (a link to /dev/zero
// refused, a huge file of blanks) keeps the reader busy.
inline constexpr std::size_t ReadLimit = 64 * 1024;

// True when `path` names an existing file; a folder of that name is no file.
bool FileExists(const std::string& path);

// One number of the file as the reader takes it: an optional sign, digits
// with at most one full stop among or after them, an optional exponent
// (E or e, optional sign, digits). No value for anything else. Its own
// grammar, not the typed-number scan: it decides which stored files are
// accepted, and every file this program writes reads back to the same value.
std::optional<double> ParseNumber(std::string_view token);

// Reads the file number by number.
class Reader {
 public:
  // Reads `path`, at most ReadLimit bytes of it; throws Error when it
  // cannot, or when it is no regular file ("File access denied").
  explicit Reader(const std::string& path);

  // The next number, then the rest of its line is skipped. At the end of the
  // file (or at a character 26) the value is 0. A token longer than 64
  // characters is judged by its first 64. Throws Error("Invalid numeric
  // input") for a malformed number, or the read error's text.
  double ReadNumber();

  // The bytes read from the file, at most ReadLimit of them.
  std::string_view Bytes() const { return bytes_; }

 private:
  int Next();  // the next character, or -1 at the end (also for code 26 and after)
  void Unget(int c);
  void SkipRestOfLine();

  std::string bytes_;
  std::size_t at_ = 0;
  bool ended_ = false;
};

// Reads the lower triangle of order k into `store`: the value for R(i, j)
// goes to [j, i] (on or above the diagonal), 1.0 replaces each diagonal
// value read, and the entries below the diagonal are left alone. Nothing is
// read for k <= 0. A k above numerics::max_tests is refused before anything is read
// (Error "Maximum number of variables is 20."). Values already stored stay
// when a later one fails.
void ReadLowerTriangle(Reader& reader, int k, simulation::CorrelationMatrix& store);

// A matrix value as the file keeps it, "%1.3f" with a full stop, and the
// value that text reads back as: the value rounded to three decimals (0.9996
// is kept as 1.000).
std::string FormatValue(double value);
double StoredValue(double value);

// The file's text: one line per stored input, then R(i, j) = store[i, j]
// for i = 1..k, j = 1..i; CR LF after every line. Throws Error for a k above
// numerics::max_tests; nothing is written for k <= 0.
std::string Compose(const std::vector<std::string>& inputs, int k, const simulation::CorrelationMatrix& store);

// Replaces the file at `path` by `content` with files::WriteWholeFile, so
// that a failure never costs the previous file: on any failure `path` is as
// it was, nothing is left beside it, and Error is thrown (ErrorText); a write
// beyond the process's file size limit is such a failure ("Disk full"). A
// write-protected file, a folder, a device or a named pipe in its place is
// "File access denied"; a symbolic link stays a link to the new content.
void Replace(const std::string& path, const std::string& content);

// Deletes the file at `path` when there is one. A failure is not reported.
void Delete(const std::string& path);

// A text as a whole number: leading blanks, one optional minus sign, then
// decimal digits only, within 32 bits. No value otherwise. Stricter than the
// typed-number scan on purpose: the k field and the state file's first line
// must hold a plain whole number, or the stored matrix's order is unknown.
std::optional<int> ToWholeNumber(std::string_view text);

}  // namespace StateFile
