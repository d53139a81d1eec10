/*
 * Tells a spreadsheet from a text by its first bytes (SpreadsheetKindOf), not by the file's name.
 * A zip workbook's sheet is turned into text by ReadSheetText and then read by ReadMatrixText, an
 * .xls is refused, and anything else is read directly as matrix text. The stream form peeks at up
 * to 8 bytes. It then either buffers a workbook whole or puts the peeked bytes back in front of
 * the rest through PrefixedBuffer, so the text reader still sees every byte. Faults are reworded
 * on the way out: sheetFault, the sheet and row prefix in readSheet, and explainName's hint.
 */
#include "formats/matrix_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <streambuf>

namespace simulation {
namespace {

using text::QuoteText;

// The file's own name for the fault (see DescribeMatrixTextError): a
// message that starts with a verb follows "the file".
void sheetFault(MatrixTextError& error, std::string message) {
  // A sheet's fault has no line in the file, so line stays 0. For example, "is empty" becomes "the
  // file is empty", while "no sheet 'B'" is kept as it stands.
  error.fault = MatrixTextFault::Content;
  error.line = 0;
  for (std::string_view verb : {"is ", "has ", "holds ", "inflates ", "cannot "})
    if (std::string_view(message).starts_with(verb)) {
      error.message = "the file " + message;
      return;
    }
  error.message = std::move(message);
}

bool endsWithIgnoringCase(std::string_view name, std::string_view suffix) {
  // The size check comes first, so subtracting the suffix's length stays inside the name. Casting
  // to unsigned char keeps bytes above 127 valid for tolower; ".XLSX" matches ".xlsx".
  return name.size() >= suffix.size() &&
         std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                    });
}

bool namedAsSpreadsheet(std::string_view name) {
  return endsWithIgnoringCase(name, ".xlsx") || endsWithIgnoringCase(name, ".ods") ||
         endsWithIgnoringCase(name, ".xlsm");
}

bool readSheet(std::string_view bytes, MatrixText& matrix, MatrixTextError& error, const MatrixFileOptions& options) {
  SheetText sheet;
  std::string problem;
  if (!ReadSheetText(bytes, options.sheet, sheet, problem, options.limits)) {
    sheetFault(error, std::move(problem));
    return false;
  }
  // The line ReadMatrixText reports is a line of the sheet's text, worded as the sheet's row. It
  // is then cleared so DescribeMatrixTextError does not add ":line" after the file's name as well.
  if (!ReadMatrixText(sheet.text, matrix, error, {options.maxTests})) {
    const std::string where = "sheet " + QuoteText(sheet.sheet);
    error.message = (error.line > 0 ? where + ", row " + std::to_string(error.line) : where) + ": " + error.message;
    error.line = 0;
    return false;
  }
  // Which sheet was read comes first: the rest is said of it.
  std::string said = SheetReadNote(sheet);
  for (const std::string* part : {&matrix.cleaned, &sheet.note})
    if (!part->empty()) said += (said.empty() ? "" : "; ") + *part;
  matrix.cleaned = std::move(said);
  return true;
}

// A text has no sheets to name.
bool checkText(const MatrixFileOptions& options, MatrixTextError& error) {
  // An empty option asks for no sheet, which a text can satisfy.
  if (options.sheet.empty()) return true;
  sheetFault(error, "is a text, not a spreadsheet, so it has no sheet " + QuoteText(options.sheet));
  return false;
}

void explainName(std::string_view fileName, MatrixTextError& error) {
  // Only content faults get the hint; an encoding or read fault says nothing about the file's
  // kind.
  if (!namedAsSpreadsheet(fileName) || error.fault != MatrixTextFault::Content) return;
  error.message +=
      " (the file is named as a spreadsheet but is not one: an .xlsx or .ods file is a zip archive, "
      "and this one was read as text)";
}

bool refuseXls(MatrixTextError& error) {
  sheetFault(error,
             "is an Excel 97-2003 workbook (.xls), which Tessaline does not read; save it as .xlsx, .ods or CSV");
  return false;
}

// Hands out `prefix`, then what `rest` holds.
class PrefixedBuffer : public std::streambuf {
 public:
  PrefixedBuffer(std::string prefix, std::streambuf* rest) : prefix_(std::move(prefix)), rest_(rest) {}

 protected:
  // The first call serves the prefix in place from prefix_'s own storage, which is never changed
  // afterwards. Later calls refill from rest_ in chunks of up to 64 KiB, and an empty prefix goes
  // straight to rest_.
  int_type underflow() override {
    if (!prefixServed_) {
      prefixServed_ = true;
      if (!prefix_.empty()) {
        setg(prefix_.data(), prefix_.data(), prefix_.data() + prefix_.size());
        return traits_type::to_int_type(prefix_.front());
      }
    }
    const std::streamsize n = rest_->sgetn(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    if (n <= 0) return traits_type::eof();
    setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
    return traits_type::to_int_type(buffer_.front());
  }

 private:
  std::string prefix_;
  std::streambuf* rest_;
  bool prefixServed_ = false;
  std::array<char, 65536> buffer_{};
};

}  // namespace

bool ReadMatrixFile(std::string_view bytes, std::string_view fileName, MatrixText& matrix, MatrixTextError& error,
                    const MatrixFileOptions& options) {
  switch (SpreadsheetKindOf(bytes)) {
    case SpreadsheetKind::Zip:
      return readSheet(bytes, matrix, error, options);
    case SpreadsheetKind::Xls:
      return refuseXls(error);
    case SpreadsheetKind::None:
      break;
  }
  if (!checkText(options, error)) return false;
  if (ReadMatrixText(bytes, matrix, error, {options.maxTests})) return true;
  explainName(fileName, error);
  return false;
}

bool ReadMatrixFile(std::istream& in, std::string_view fileName, MatrixText& matrix, MatrixTextError& error,
                    const MatrixFileOptions& options) {
  std::string start(8, '\0');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  // A stream shorter than 8 bytes leaves fewer, with eof and fail set; only bad means the read
  // itself failed.
  start.resize(static_cast<std::size_t>(in.gcount()));
  if (in.bad()) {
    error = {MatrixTextFault::Unreadable, 0, "the text cannot be read"};
    return false;
  }
  const SpreadsheetKind kind = SpreadsheetKindOf(start);
  if (kind == SpreadsheetKind::Xls) return refuseXls(error);
  if (kind == SpreadsheetKind::Zip) {
    std::string bytes = std::move(start);
    std::array<char, 65536> chunk;
    // A short last chunk sets failbit but still counts in gcount, so it is appended before eof
    // ends the loop. The limit is checked after each append, so up to one chunk beyond
    // archiveBytes may be held before the refusal.
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
      bytes.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
      if (bytes.size() > options.limits.archiveBytes) {
        sheetFault(error, "is a spreadsheet of more than " + DescribeSize(options.limits.archiveBytes) +
                              ", far more than a matrix needs");
        return false;
      }
      if (in.eof()) break;
    }
    if (in.bad()) {
      error = {MatrixTextFault::Unreadable, 0, "the spreadsheet cannot be read"};
      return false;
    }
    return readSheet(bytes, matrix, error, options);
  }
  if (!checkText(options, error)) return false;
  // Clears what the short peek may have set, keeping badbit.
  in.clear(in.rdstate() & ~(std::ios::eofbit | std::ios::failbit));
  // The peeked bytes are served again ahead of the rest, so a pipe that cannot be rewound is still
  // read whole.
  PrefixedBuffer joined(std::move(start), in.rdbuf());
  std::istream text(&joined);
  if (ReadMatrixText(text, matrix, error, {options.maxTests})) return true;
  explainName(fileName, error);
  return false;
}

}  // namespace simulation
