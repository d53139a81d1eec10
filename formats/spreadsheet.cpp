/*
 * Turns a spreadsheet workbook held in memory into tab-separated text, one line per sheet row,
 * with each sheet row n on line n, for the matrix reader to take apart. ReadSheetText bounds the
 * archive's size, opens it through an Archive backed by a zip library loaded on first use, and
 * hands it to readOds when it holds content.xml, else to readXlsx when it holds the workbook or
 * root relationships. Each XML entry is inflated in 64 KiB pieces into an expat parser whose
 * callbacks forward to one XmlPass subclass, which gathers what it needs and stops the parse with
 * fail() or finish(). Cells collects positioned cells under the SpreadsheetLimits, and composeText
 * lays them out row by row with tabs. Without TESSALINE_SPREADSHEETS, only the sniffing, size and
 * naming helpers work, and every read is refused.
 */
#include "formats/spreadsheet.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "numerics/number_text.h"
#include "text/text.h"

#if TESSALINE_SPREADSHEETS
#include <dlfcn.h>
#include <expat.h>
#include <zip.h>
#endif

namespace simulation {

// Looks only at the first bytes: two four-byte beginnings give Zip and one eight-byte beginning
// gives Xls. starts_with is false on a view shorter than the signature, so too few bytes give
// None.
SpreadsheetKind SpreadsheetKindOf(std::string_view firstBytes) {
  if (firstBytes.starts_with(std::string_view("PK\x03\x04", 4)) ||
      firstBytes.starts_with(std::string_view("PK\x05\x06", 4)))
    return SpreadsheetKind::Zip;
  if (firstBytes.starts_with(std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))) return SpreadsheetKind::Xls;
  return SpreadsheetKind::None;
}

std::string DescribeSize(std::size_t bytes) {
  // Whole mebibytes are shown as such. 1u << 20 is 1,048,576, so 2,097,152 bytes reads "2 MiB",
  // while 1,500,000 bytes, not a whole multiple, stays "1500000 bytes".
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

std::string CellName(long row, long column) {
  std::string letters;
  // Letters in base 26 without a zero digit, built from the right. Column 28: (27 % 26) gives 'B',
  // then c = 27 / 26 = 1 gives 'A', so "AB", and row 12 makes "AB12". Column 0 gives no letters.
  for (long c = column; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(row);
}

std::string SheetReadNote(const SheetText& sheet) {
  // A workbook of one sheet, or of none, needs no note of which sheet was read.
  if (sheet.sheets <= 1) return {};
  const std::string read = "read sheet " + text::QuoteText(sheet.sheet);
  const std::string of = std::to_string(sheet.sheets) + " sheets";
  switch (sheet.choice) {
    case SheetChoice::Named:
      return read + " as named, " + (sheet.hidden ? "a hidden one" : "one") + " of its " + of;
    case SheetChoice::Active:
      return read + ", the active one of its " + of;
    case SheetChoice::FirstVisible:
      return read + ", the first visible one of its " + of;
    case SheetChoice::First:
      break;
  }
  // SheetChoice::First is reached only when chooseSheet found every sheet hidden, so the note says
  // so.
  return read + ", the first of its " + of + ", all of them hidden";
}

#if !TESSALINE_SPREADSHEETS

bool SpreadsheetsReadable() { return false; }

// A build without spreadsheets sets only `error`; `out` is left as the caller passed it.
bool ReadSheetText(std::string_view, std::string_view, SheetText&, std::string& error, const SpreadsheetLimits&) {
  error =
      "is a spreadsheet, and this build of Tessaline reads no spreadsheets; save the sheet as CSV or text and "
      "read that";
  return false;
}

#else

bool SpreadsheetsReadable() { return true; }

namespace {

using text::QuoteText;

// ---------------------------------------------------------------- XML

std::string_view localName(const XML_Char* name) {
  const std::string_view full(name);
  // The parser is made with '|' as its namespace separator, so an element or attribute name
  // arrives as "uri|local". Taking what follows the last bar lets "sheet" match whatever namespace
  // the file binds.
  const std::size_t bar = full.rfind('|');
  return bar == std::string_view::npos ? full : full.substr(bar + 1);
}

const XML_Char* attribute(const XML_Char** attributes, std::string_view name) {
  // expat gives attributes as name, value pairs ending in a null name. The first one whose local
  // name matches wins, and null means the element lacks it.
  for (const XML_Char** a = attributes; *a; a += 2)
    if (localName(a[0]) == name) return a[1];
  return nullptr;
}

// One pass over one XML entry. A handler stops the parse with fail() (a
// fault) or finish() (everything needed has been read).
class XmlPass {
 public:
  virtual ~XmlPass() = default;
  virtual void start(std::string_view name, const XML_Char** attributes) = 0;
  virtual void end(std::string_view name) = 0;
  virtual void text(std::string_view) {}

  // Only the first fault is kept. A handler that fails again after the parse was asked to stop
  // cannot overwrite the message parse() reports.
  void fail(std::string message) {
    if (!failed) problem = std::move(message);
    failed = true;
  }
  // Marks the pass as done without fault; parse() then returns true even though the entry was not
  // read to its end.
  void finish() { finished = true; }

  std::string problem;
  bool failed = false;
  bool finished = false;
};

// Reached by every handler through the parser's user data. `depth` counts open elements so that
// nesting deeper than maxDepth is refused, and `entry` is the entry's shown name for messages.
struct ParseState {
  XML_Parser parser;
  XmlPass& pass;
  int depth = 0;
  int maxDepth = 0;
  std::string entry;
};

void stopIfDone(ParseState& state) {
  // Stops without resuming. XML_Parse then returns a non-OK status, but parse() tests failed and
  // finished before the status, so a stop is never reported as malformed XML.
  if (state.pass.failed || state.pass.finished) XML_StopParser(state.parser, XML_FALSE);
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& state = *static_cast<ParseState*>(data);
  // The depth rises even for the element refused here, since onEnd lowers it for every element
  // whatever happened at its start.
  if (++state.depth > state.maxDepth) {
    state.pass.fail(state.entry + " nests its XML more than " + std::to_string(state.maxDepth) +
                    " elements deep, which no spreadsheet does");
  } else {
    state.pass.start(localName(name), attributes);
  }
  stopIfDone(state);
}

void XMLCALL onEnd(void* data, const XML_Char* name) {
  auto& state = *static_cast<ParseState*>(data);
  --state.depth;
  state.pass.end(localName(name));
  stopIfDone(state);
}

void XMLCALL onText(void* data, const XML_Char* text, int length) {
  auto& state = *static_cast<ParseState*>(data);
  state.pass.text(std::string_view(text, static_cast<std::size_t>(length)));
  stopIfDone(state);
}

void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto& state = *static_cast<ParseState*>(data);
  // Any document type declaration ends the parse at once; its message becomes parse()'s error.
  state.pass.fail(state.entry + " holds a document type declaration, which no spreadsheet holds");
  XML_StopParser(state.parser, XML_FALSE);
}

// ---------------------------------------------------------------- the archive

// libzip, opened the first time a workbook is read: a program that reads no
// spreadsheet never loads it, nor the cryptography library it brings, which
// take a few milliseconds at every start of the command line. The functions
// are libzip's own, taken by name from the library whose headers this file
// is built with (TESSALINE_LIBZIP_SONAME).
struct ZipLibrary {
  std::string problem;  // why it could not be opened; empty when it is
  decltype(&zip_discard) discard = nullptr;
  decltype(&zip_fclose) fclose = nullptr;
  decltype(&zip_error_init) error_init = nullptr;
  decltype(&zip_error_fini) error_fini = nullptr;
  decltype(&zip_error_strerror) error_strerror = nullptr;
  decltype(&zip_error_code_zip) error_code_zip = nullptr;
  decltype(&zip_source_buffer_create) source_buffer_create = nullptr;
  decltype(&zip_source_free) source_free = nullptr;
  decltype(&zip_open_from_source) open_from_source = nullptr;
  decltype(&zip_name_locate) name_locate = nullptr;
  decltype(&zip_fopen_index) fopen_index = nullptr;
  decltype(&zip_get_error) get_error = nullptr;
  decltype(&zip_strerror) strerror = nullptr;
  decltype(&zip_fread) fread = nullptr;
  decltype(&zip_file_strerror) file_strerror = nullptr;
};

ZipLibrary OpenZipLibrary() {
  ZipLibrary library;
  // Kept open for the program's life.
  void* handle = ::dlopen(TESSALINE_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = ::dlerror();
    library.problem = std::string("its zip library ") + TESSALINE_LIBZIP_SONAME + " cannot be loaded (" +
                      (reason ? reason : "the system gives no reason") + ")";
    return library;
  }
  bool complete = true;
  // Each function is looked up by name. A single missing one clears `complete`, but the others
  // still get their pointers.
  auto take = [&](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)> >(::dlsym(handle, name));
    complete = complete && function != nullptr;
  };
  take(library.discard, "zip_discard");
  take(library.fclose, "zip_fclose");
  take(library.error_init, "zip_error_init");
  take(library.error_fini, "zip_error_fini");
  take(library.error_strerror, "zip_error_strerror");
  take(library.error_code_zip, "zip_error_code_zip");
  take(library.source_buffer_create, "zip_source_buffer_create");
  take(library.source_free, "zip_source_free");
  take(library.open_from_source, "zip_open_from_source");
  take(library.name_locate, "zip_name_locate");
  take(library.fopen_index, "zip_fopen_index");
  take(library.get_error, "zip_get_error");
  take(library.strerror, "zip_strerror");
  take(library.fread, "zip_fread");
  take(library.file_strerror, "zip_file_strerror");
  // problem stays empty only when all fifteen functions were found; Archive::open refuses to go on
  // otherwise.
  if (!complete)
    library.problem = std::string("its zip library ") + TESSALINE_LIBZIP_SONAME + " lacks functions this program calls";
  return library;
}

// Opened once, by whichever thread reads a workbook first.
const ZipLibrary& Zip() {
  // A function-local static is initialised once, safely across threads. A failed load is kept too,
  // so later reads report the same problem without trying again.
  static const ZipLibrary library = OpenZipLibrary();
  return library;
}

// Deleters for unique_ptr, which calls them only with a non-null pointer.
struct ZipCloser {
  void operator()(zip_t* archive) const { Zip().discard(archive); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* file) const { Zip().fclose(file); }
};

class Archive {
 public:
  Archive(const SpreadsheetLimits& limits) : limits_(limits) {}

  bool open(std::string_view bytes, std::string& error) {
    const ZipLibrary& zip = Zip();
    if (!zip.problem.empty()) {
      error = "cannot be read as a workbook: " + zip.problem;
      return false;
    }
    zip_error_t zipError;
    Zip().error_init(&zipError);
    // The last argument 0 tells libzip not to free `bytes`. The caller's bytes must therefore stay
    // alive for as long as this Archive reads from them.
    zip_source_t* source = Zip().source_buffer_create(bytes.data(), bytes.size(), 0, &zipError);
    if (!source) {
      error = "cannot be read as a zip archive: " + std::string(Zip().error_strerror(&zipError));
      Zip().error_fini(&zipError);
      return false;
    }
    // ZIP_RDONLY opens the archive for reading, and ZIP_CHECKCONS asks libzip to check its
    // consistency. On success the archive owns `source`; on failure it is still ours, so it is
    // freed below.
    archive_.reset(Zip().open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zipError));
    if (!archive_) {
      Zip().source_free(source);
      error = "is a damaged zip archive (" + std::string(Zip().error_strerror(&zipError)) +
              "); an .xlsx or .ods file is a zip archive: save it again from its spreadsheet program";
      Zip().error_fini(&zipError);
      return false;
    }
    Zip().error_fini(&zipError);
    return true;
  }

  std::optional<zip_uint64_t> find(const std::string& name) const {
    // Flags 0: the entry's name must match exactly. A negative index means the archive holds no
    // such entry.
    const zip_int64_t index = Zip().name_locate(archive_.get(), name.c_str(), 0);
    if (index < 0) return std::nullopt;
    return static_cast<zip_uint64_t>(index);
  }

  // Inflates the entry `name` in pieces into an XML parser driven by `pass`.
  // False with `error` on a fault of the archive, of the XML or of the pass.
  bool parse(const std::string& name, XmlPass& pass, std::string& error) {
    // An entry's name may come from the file: it is shown as text.
    const std::string shown = text::ShowText(name);
    const std::optional<zip_uint64_t> index = find(name);
    if (!index) {
      error = "holds no " + shown;
      return false;
    }
    std::unique_ptr<zip_file_t, ZipFileCloser> file(Zip().fopen_index(archive_.get(), *index, 0));
    if (!file) {
      const int code = Zip().error_code_zip(Zip().get_error(archive_.get()));
      // An encrypted entry cannot be opened without its password, so those two codes get a message
      // the user can act on.
      if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD)
        error = "is protected by a password; save an unprotected copy from its spreadsheet program";
      else
        error = "cannot open its entry " + shown + ": " + Zip().strerror(archive_.get());
      return false;
    }
    // Created with the same '|' separator localName splits on. The unique_ptr frees the parser on
    // every return below.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
        XML_ParserCreateNS(nullptr, '|'), &XML_ParserFree);
    if (!parser) {
      error = "cannot be read: no memory for its XML";
      return false;
    }
    // The state lives on this stack frame for the whole loop, which is the only time the parser
    // calls its handlers.
    ParseState state{parser.get(), pass, 0, limits_.depth, shown};
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    XML_SetCharacterDataHandler(parser.get(), onText);
    XML_SetStartDoctypeDeclHandler(parser.get(), onDoctype);

    // The entry is inflated and parsed in 64 KiB pieces, so it is never held in memory whole.
    std::vector<char> buffer(65536);
    std::size_t inflated = 0;
    for (;;) {
      const zip_int64_t n = Zip().fread(file.get(), buffer.data(), buffer.size());
      if (n < 0) {
        error = "is damaged: its entry " + shown + " cannot be inflated (" + Zip().file_strerror(file.get()) + ")";
        return false;
      }
      const auto got = static_cast<std::size_t>(n);
      // Two counts: `inflated` for this entry, and total_ over every entry parsed by this Archive.
      // With entryBytes at 1 MiB, a piece that brings the entry to 1,048,577 bytes is refused
      // before it is parsed.
      inflated += got;
      total_ += got;
      if (inflated > limits_.entryBytes) {
        error = "holds an entry (" + shown + ") of more than " + DescribeSize(limits_.entryBytes) +
                " once inflated, far more than a matrix needs";
        return false;
      }
      if (total_ > limits_.totalBytes) {
        error = "inflates to more than " + DescribeSize(limits_.totalBytes) + ", far more than a matrix needs";
        return false;
      }
      const XML_Status status =
          XML_Parse(parser.get(), buffer.data(), static_cast<int>(got), got == 0 ? XML_TRUE : XML_FALSE);
      if (pass.failed) {
        error = pass.problem;
        return false;
      }
      // A pass that has all it needs ends the read early; the rest of the entry is never inflated.
      if (pass.finished) return true;
      if (status != XML_STATUS_OK) {
        error = "is damaged: its entry " + shown + " is not well-formed XML (line " +
                std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": " +
                XML_ErrorString(XML_GetErrorCode(parser.get())) + ")";
        return false;
      }
      // The final piece parsed without fault: the whole entry was read.
      if (got == 0) return true;
    }
  }

 private:
  const SpreadsheetLimits& limits_;
  std::unique_ptr<zip_t, ZipCloser> archive_;
  // Never reset, so a second parse of the same entry, such as readOds's second pass over
  // content.xml, counts toward totalBytes again.
  std::size_t total_ = 0;
};

// ---------------------------------------------------------------- cells

struct Cell {
  // Rows and columns count from 1 in a Cell added to Cells; OdsContentPass puts 0 in row while it
  // holds cells of an unfinished row.
  long row;
  long column;
  std::string text;
  bool isText;  // text to be read through the typed-number scan, quoted as needed
};

// Gathers a sheet's cells within the limits.
class Cells {
 public:
  explicit Cells(const SpreadsheetLimits& limits) : limits_(limits) {}

  // False (with the fault) when the cell lies outside the sheet's limits or
  // the cells are too many.
  bool add(long row, long column, std::string text, bool isText, std::string& error) {
    // rows and columns bound the sheet itself. A cell beyond them, such as a column pushed past
    // the limit by a repeat, is refused here.
    if (row < 1 || column < 1 || row > limits_.rows || column > limits_.columns) {
      error = "the sheet has a cell outside the " + std::to_string(limits_.rows) + " rows and " +
              std::to_string(limits_.columns) + " columns a spreadsheet holds";
      return false;
    }
    if (cells_.size() >= limits_.cells) {
      error = "the sheet holds more than " + std::to_string(limits_.cells) + " cells, far more than a matrix needs";
      return false;
    }
    // Repeated .ods cells copy their text: the copies are bounded as the
    // sheet's text is.
    textBytes_ += text.size();
    if (textBytes_ > limits_.sheetText) {
      error = "the sheet makes more than " + DescribeSize(limits_.sheetText) + " of text, far more than a matrix needs";
      return false;
    }
    cells_.push_back({row, column, std::move(text), isText});
    return true;
  }

  std::vector<Cell>& all() { return cells_; }

  void formula(long row, long column) {
    // Every formula cell is counted, but only the first one's name is kept, for the note.
    if (formulas_++ == 0) firstFormula_ = CellName(row, column);
  }

  std::string note() const {
    if (formulas_ == 0) return {};
    // With three formula cells, the first at B2, the note ends "(3 cells, the first B2)"; with one
    // it ends "(1 cell, B2)".
    return "formulas read as the values the spreadsheet saved with them (" + std::to_string(formulas_) +
           (formulas_ == 1 ? " cell, " : " cells, the first ") + firstFormula_ + ")";
  }

 private:
  const SpreadsheetLimits& limits_;
  std::vector<Cell> cells_;
  std::size_t formulas_ = 0;
  std::size_t textBytes_ = 0;
  std::string firstFormula_;
};

// Appends `piece` to a cell's text, refusing a text beyond the limit.
bool appendText(std::string& text, std::string_view piece, std::size_t limit, XmlPass& pass) {
  // On refusal the text is left as it was and the pass is failed, so the caller need not check the
  // result.
  if (text.size() + piece.size() > limit) {
    pass.fail("the sheet has a cell of more than " + std::to_string(limit) + " characters");
    return false;
  }
  text.append(piece);
  return true;
}

// "sheet 'Data', cell B3": where a fault in one cell is.
std::string cellPlace(std::string_view sheet, long row, long column) {
  return "sheet " + QuoteText(sheet) + ", cell " + CellName(row, column);
}

constexpr const char* kFormulaWithoutValue =
    " holds a formula saved without its value; open the file in its spreadsheet program and save it again, or "
    "type the value";

// A number cell's stored text without the XML's white space around it.
std::string_view storedNumber(std::string_view text) {
  // Only blanks, tabs and line ends are trimmed: "  1.5\n" gives "1.5", and text that is only
  // white space gives an empty view.
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// True when a number cell's stored text is one number. Anything else in it
// (a tab or a line end between two numbers above all) would become more
// than one field or row of the sheet's text; a number too large for a
// double is one number, which the matrix reader refuses as such.
bool isOneNumber(std::string_view text) {
  double value = 0;
  // Any result but not_a_number counts as one number, a value too large for a double included.
  return numerics::read_nearest_double(text, value) != numerics::tNearest_double::not_a_number;
}

// The fault of a number cell that holds more, or other, than one number.
std::string notOneNumber(std::string_view sheet, long row, long column, std::string_view text) {
  return cellPlace(sheet, row, column) + " holds " + QuoteText(text) +
         " where the file keeps one number; the file is damaged";
}

// The field a cell's text makes in a tab-separated line.
std::string fieldOf(const Cell& cell) {
  // A number cell's text is already one number and goes out as it is.
  if (!cell.isText) return cell.text;
  std::string text = cell.text;
  // A tab or a line end inside a cell would split it into two fields or two lines, so each becomes
  // a blank.
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  const std::string_view trimmed = text::Trim(text);
  // A byte of 0x80 or more starts a UTF-8 letter outside ASCII; it counts as a name's start like
  // an ASCII letter.
  const bool startsAsName = !trimmed.empty() && (static_cast<unsigned char>(trimmed.front()) >= 0x80 ||
                                                 std::isalpha(static_cast<unsigned char>(trimmed.front())));
  // "1. Vocabulary" stays a numbered name the reader takes apart.
  std::size_t digits = 0;
  while (digits < trimmed.size() && digits < 3 && std::isdigit(static_cast<unsigned char>(trimmed[digits]))) ++digits;
  // At most three digits, then '.' or ')' and a blank: "12) Coding" is a numbered name. "1.5 2" is
  // not, since a digit follows its point.
  const bool numberedName = digits > 0 && digits + 1 < trimmed.size() &&
                            (trimmed[digits] == '.' || trimmed[digits] == ')') && trimmed[digits + 1] == ' ';
  const bool splits = trimmed.find(' ') != std::string_view::npos && !startsAsName && !numberedName;
  // Left as it is unless it holds a double quote or a semicolon, or holds a blank and would be
  // split: "12 34" is quoted, while "Digit Span" and "1. Vocabulary" are not.
  if (text.find_first_of("\";") == std::string::npos && !splits) return text;
  std::string quoted = "\"";
  for (char c : trimmed) {
    quoted += c;
    // A double quote inside is doubled, as CSV quotes it: a"b goes out as "a""b".
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

bool composeText(std::vector<Cell>& cells, const SpreadsheetLimits& limits, std::string& out, std::string& error) {
  // Ordered by row, then column. The sort is stable, so of two cells at one place, the one added
  // later stays after the other.
  std::stable_sort(cells.begin(), cells.end(),
                   [](const Cell& a, const Cell& b) { return a.row != b.row ? a.row < b.row : a.column < b.column; });
  long width = 0;
  for (const Cell& cell : cells) width = std::max(width, cell.column);
  out.clear();
  long row = 1;
  std::size_t i = 0;
  while (i < cells.size()) {
    const long thisRow = cells[i].row;
    // Rows without cells before this one become empty lines, so that sheet row n stays line n.
    for (; row < thisRow; ++row) out += '\n';
    long column = 1;
    for (; i < cells.size() && cells[i].row == thisRow; ++i) {
      // A cell given twice keeps its last text.
      if (i + 1 < cells.size() && cells[i + 1].row == thisRow && cells[i + 1].column == cells[i].column) continue;
      // Tabs bring the line to the cell's column: a cell in column 3 has two tabs before it,
      // counted from column 1.
      for (; column < cells[i].column; ++column) out += '\t';
      out += fieldOf(cells[i]);
      if (out.size() > limits.sheetText) break;
    }
    // Each row with cells is padded to the sheet's widest column: with width 4, a row whose only
    // cell is in column 2 reads "\tX\t\t". Empty lines for rows without cells are not padded.
    for (; column < width; ++column) out += '\t';
    out += '\n';
    ++row;
    // Checked after each row, and inside a row after each field, so one very long row stops
    // growing before the refusal.
    if (out.size() > limits.sheetText) {
      error = "the sheet makes more than " + DescribeSize(limits.sheetText) + " of text, far more than a matrix needs";
      return false;
    }
  }
  return true;
}

// "'Sheet1', 'Data'": the names of the sheets, for a message.
std::string sheetList(const std::vector<std::string>& names) {
  std::string list;
  // At most eight names are listed: with eleven sheets, eight are quoted, then " and 3 more".
  const std::size_t shown = std::min<std::size_t>(names.size(), 8);
  for (std::size_t i = 0; i < shown; ++i) list += (i ? ", " : "") + QuoteText(names[i]);
  if (names.size() > shown) list += " and " + std::to_string(names.size() - shown) + " more";
  return list;
}

bool sameName(std::string_view a, std::string_view b, bool ignoreCase) {
  if (!ignoreCase) return a == b;
  // Compared byte by byte with tolower; names of different sizes never match.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string noSuchSheet(const std::vector<std::string>& names, std::string_view wanted) {
  return "has no sheet named " + QuoteText(wanted) + "; its sheets: " + sheetList(names);
}

// The sheets of a workbook, in its order, as the choice of one reads them.
struct SheetList {
  std::vector<std::string> names;
  std::vector<bool> hidden;
  std::optional<std::size_t> active;  // the sheet the workbook opens at, as the file says
};

struct ChosenSheet {
  std::size_t index;
  SheetChoice choice;
};

// The sheet named `wanted` (exactly, else ignoring ASCII case; a name that
// matches several is refused) or, when `wanted` is empty, the sheet a user
// sees: the active one unless hidden, else the first visible, else the
// first. nullopt with the fault in `error`.
std::optional<ChosenSheet> chooseSheet(const SheetList& sheets, std::string_view wanted, std::string& error) {
  const std::vector<std::string>& names = sheets.names;
  if (names.empty()) {
    error = "holds no sheet";
    return std::nullopt;
  }
  if (!wanted.empty()) {
    // An exact match is sought first, and the comparison that ignores case runs only when no name
    // matches exactly. With sheets "Data" and "data", "data" picks the second, while "DATA" finds
    // two and is refused.
    for (bool ignoreCase : {false, true}) {
      std::vector<std::string> matches;
      std::size_t found = 0;
      for (std::size_t i = 0; i < names.size(); ++i)
        if (sameName(names[i], wanted, ignoreCase)) {
          if (matches.empty()) found = i;
          matches.push_back(names[i]);
        }
      if (matches.size() == 1) return ChosenSheet{found, SheetChoice::Named};
      if (matches.size() > 1) {
        error = "has " + std::to_string(matches.size()) + " sheets named " + QuoteText(wanted) +
                (ignoreCase ? " when letter case is set aside (" + sheetList(matches) +
                                  "); write the name as the workbook does"
                            : "; a workbook names each sheet once, so the file is damaged");
        return std::nullopt;
      }
    }
    error = noSuchSheet(names, wanted);
    return std::nullopt;
  }
  // An active index beyond the sheets, or naming a hidden sheet, is passed over for the first
  // visible sheet.
  if (sheets.active && *sheets.active < names.size() && !sheets.hidden[*sheets.active])
    return ChosenSheet{*sheets.active, SheetChoice::Active};
  for (std::size_t i = 0; i < names.size(); ++i)
    if (!sheets.hidden[i]) return ChosenSheet{i, SheetChoice::FirstVisible};
  // Reached only when every sheet is hidden.
  return ChosenSheet{0, SheetChoice::First};
}

// ---------------------------------------------------------------- .xlsx

constexpr std::size_t kMaxListed = 10000;  // relationships or sheets of a workbook

class RelationshipsPass : public XmlPass {
 public:
  struct Relationship {
    std::string id, type, target;
  };
  std::vector<Relationship> all;

  void start(std::string_view name, const XML_Char** attributes) override {
    if (name != "Relationship") return;
    // Past kMaxListed entries the pass fails, which also stops the parse.
    if (all.size() >= kMaxListed) return fail("lists more than " + std::to_string(kMaxListed) + " relationships");
    const XML_Char* id = attribute(attributes, "Id");
    const XML_Char* type = attribute(attributes, "Type");
    const XML_Char* target = attribute(attributes, "Target");
    // A relationship without an Id or a Target cannot be followed and is left out; a missing Type
    // is kept as empty.
    if (id && target) all.push_back({id, type ? type : "", target});
  }
  void end(std::string_view) override {}

  const Relationship* ofType(std::string_view suffix) const {
    // Matched by the end of the Type, first listed first, so a namespace's prefix does not matter.
    for (const Relationship& r : all)
      if (std::string_view(r.type).ends_with(suffix)) return &r;
    return nullptr;
  }
  const Relationship* withId(std::string_view id) const {
    for (const Relationship& r : all)
      if (r.id == id) return &r;
    return nullptr;
  }
};

// A count or index written as decimal digits, at most 10^9.
bool parseCount(const XML_Char* text, long& value) {
  // Digits only, with no sign or blanks. On false `value` keeps what it held, which callers use as
  // their default, such as a repeat of 1.
  if (!text || !*text) return false;
  long v = 0;
  for (const XML_Char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    // Checked after every digit, so the value stops growing just past 10^9.
    if (v > 1000000000L) return false;
  }
  value = v;
  return true;
}

class WorkbookPass : public XmlPass {
 public:
  SheetList sheets;
  std::vector<std::string> ids;

  void start(std::string_view name, const XML_Char** attributes) override {
    // Only the first workbookView is read; views_ counts them so that later ones are ignored.
    if (name == "workbookView" && !views_++) {
      // The first view's active tab, an index into the sheets from 0; a
      // view without one opens at the first sheet.
      long tab = 0;
      const XML_Char* active = attribute(attributes, "activeTab");
      // A missing activeTab means tab 0. One that does not parse leaves `active` unset, and
      // chooseSheet then takes the first visible sheet.
      if (!active || parseCount(active, tab)) sheets.active = static_cast<std::size_t>(tab);
      return;
    }
    if (name != "sheet") return;
    if (sheets.names.size() >= kMaxListed) return fail("lists more than " + std::to_string(kMaxListed) + " sheets");
    const XML_Char* sheetName = attribute(attributes, "name");
    // The relationship id; with namespaces stripped by localName, the sheet's namespaced id
    // attribute matches "id".
    const XML_Char* id = attribute(attributes, "id");
    const XML_Char* state = attribute(attributes, "state");
    sheets.names.emplace_back(sheetName ? sheetName : "");
    // Any state other than "visible" marks the sheet hidden; a sheet without a state is visible.
    sheets.hidden.push_back(state && std::string_view(state) != "visible");
    ids.emplace_back(id ? id : "");
  }
  void end(std::string_view) override {}

 private:
  int views_ = 0;
};

// A part's path inside the archive from a relationship's target, relative
// to the folder `base` ("xl/") or absolute ("/xl/worksheets/sheet1.xml").
std::string resolve(std::string_view base, std::string_view target) {
  // A target starting with '/' is taken from the archive's root; any other is appended to `base`.
  std::string path = target.starts_with('/') ? std::string(target.substr(1)) : std::string(base) + std::string(target);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, slash - start);
    // ".." drops the part before it but never climbs above the root. Empty parts from "//" and "."
    // are skipped: "xl/" with "worksheets/../worksheets/sheet1.xml" gives
    // "xl/worksheets/sheet1.xml".
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    // Running to path.size() inclusive reads the last part after the final slash.
    start = slash + 1;
  }
  std::string joined;
  for (const std::string& part : parts) joined += (joined.empty() ? "" : "/") + part;
  return joined;
}

// Parses an .xlsx cell reference's column and row ("AB12"); false when it
// is not one.
bool parseReference(std::string_view reference, long& row, long& column) {
  std::size_t i = 0;
  long c = 0, r = 0;
  while (i < reference.size() && std::isalpha(static_cast<unsigned char>(reference[i]))) {
    // Letters count from A = 1 in base 26: "AB" is 1 * 26 + 2 = 28. More than three letters is
    // refused.
    c = c * 26 + (std::toupper(static_cast<unsigned char>(reference[i])) - 'A' + 1);
    if (++i > 3) return false;
  }
  const std::size_t digits = i;
  while (i < reference.size() && std::isdigit(static_cast<unsigned char>(reference[i]))) {
    r = r * 10 + (reference[i] - '0');
    // At most seven digits of row; here `digits` marks where the letters ended.
    if (++i - digits > 7) return false;
  }
  // A reference needs both letters and digits, and nothing after them: "B" and "12" are refused,
  // as is "B12x".
  if (digits == 0 || i == digits || i != reference.size()) return false;
  row = r;
  column = c;
  return true;
}

class WorksheetPass : public XmlPass {
 public:
  WorksheetPass(std::string_view sheet, Cells& cells, const SpreadsheetLimits& limits)
      : sheet_(sheet), cells_(cells), limits_(limits) {}

  // Shared strings the sheet refers to: their index and the cell that waits for them.
  std::vector<std::pair<std::size_t, std::size_t> > shared;

  void start(std::string_view name, const XML_Char** attributes) override {
    if (name == "row") {
      long r = 0;
      // A row without a readable r is taken as the one after the previous row. Columns restart
      // with each row.
      row_ = parseCount(attribute(attributes, "r"), r) ? r : row_ + 1;
      column_ = 0;
    } else if (name == "c") {
      long r = 0, c = 0;
      const XML_Char* reference = attribute(attributes, "r");
      if (reference && !parseReference(reference, r, c))
        return fail("the sheet has a cell named " + QuoteText(reference) + ", which is no cell's name");
      // A cell whose reference names another row than the row it sits in is refused rather than
      // moved.
      if (reference && r != row_)
        return fail("the sheet has cell " + QuoteText(reference) + " in row " + std::to_string(row_) +
                    "; the file is damaged");
      // A cell without a reference follows the previous cell of its row.
      column_ = reference ? c : column_ + 1;
      const XML_Char* type = attribute(attributes, "t");
      // A cell without a type is a number.
      type_ = type ? type : "n";
      inCell_ = true;
      value_.clear();
      hasValue_ = hasFormula_ = false;
    } else if (inCell_ && name == "v") {
      capture_ = true;
      hasValue_ = true;
    } else if (inCell_ && name == "f") {
      hasFormula_ = true;
    } else if (inCell_ && name == "rPh") {
      // Phonetic runs are counted, not flagged, so nested ones end correctly; no text is captured
      // inside any of them.
      ++phonetic_;
    } else if (inCell_ && name == "t" && type_ == "inlineStr" && phonetic_ == 0) {
      capture_ = true;
      hasValue_ = true;
    }
  }

  void end(std::string_view name) override {
    if (name == "v" || name == "t") {
      // Ending either a value or a text element ends the capture.
      capture_ = false;
    } else if (name == "rPh") {
      --phonetic_;
    } else if (name == "c" && inCell_) {
      inCell_ = false;
      finishCell();
    }
  }

  void text(std::string_view piece) override {
    if (capture_) appendText(value_, piece, limits_.cellText, *this);
  }

 private:
  void finishCell() {
    const bool isNumber = type_ == "n";
    // Only a number's text is trimmed; text cells keep their white space here, and fieldOf trims
    // it later.
    std::string text = isNumber ? std::string(storedNumber(value_)) : value_;
    // A formula's value saved as an empty <v></v> is no value, unless the
    // formula gives text, which may be empty.
    const bool textResult = type_ == "str" || type_ == "inlineStr";
    if (hasFormula_) {
      // A formula needs a saved value. An empty one is refused too, unless the formula gives text.
      if (!hasValue_ || (text.empty() && !textResult))
        return fail(cellPlace(sheet_, row_, column_) + kFormulaWithoutValue);
      cells_.formula(row_, column_);
    }
    // A cell without a value or an inline text adds nothing, so its place stays empty.
    if (!hasValue_) return;  // a cell with a format and nothing in it
    std::string error;
    bool isText = true;
    if (isNumber) {
      if (text.empty()) return;  // <v></v>: nothing saved in it
      // The message shows the untrimmed value, so the user sees what the file holds.
      if (!isOneNumber(text)) return fail(notOneNumber(sheet_, row_, column_, value_));
      isText = false;
    } else if (type_ == "s") {
      long index = 0;
      if (!parseCount(value_.c_str(), index))
        return fail(cellPlace(sheet_, row_, column_) + " refers to a shared string " + QuoteText(value_) +
                    ", which is no index; the file is damaged");
      // The cell's text comes from the shared string table read later. The pair keeps the string's
      // index and the place this cell will take in Cells, which is the current size because add
      // appends it next.
      shared.emplace_back(static_cast<std::size_t>(index), cells_.all().size());
      // Added with empty text as a placeholder; SharedStringsPass fills it in.
      text.clear();
    } else if (type_ == "b") {
      // "1" reads TRUE, and any other value FALSE.
      text = value_ == "1" ? "TRUE" : "FALSE";
    }
    // Other types, such as str and inlineStr, keep the captured text as a text cell.
    if (!cells_.add(row_, column_, std::move(text), isText, error)) fail(error);
  }

  std::string sheet_;
  Cells& cells_;
  const SpreadsheetLimits& limits_;
  long row_ = 0, column_ = 0;
  std::string type_;
  std::string value_;
  bool inCell_ = false, capture_ = false, hasValue_ = false, hasFormula_ = false;
  int phonetic_ = 0;
};

// Reads the shared strings the sheet needs (sorted by index) into their
// cells; the others are counted and skipped.
class SharedStringsPass : public XmlPass {
 public:
  SharedStringsPass(std::vector<std::pair<std::size_t, std::size_t> >& wanted, std::vector<Cell>& cells,
                    const SpreadsheetLimits& limits)
      : wanted_(wanted), cells_(cells), limits_(limits) {}

  void start(std::string_view name, const XML_Char**) override {
    if (name == "si") {
      // Checked as each string starts, so a table with more strings than the limit fails even if
      // the wanted ones came before.
      if (index_ >= limits_.sharedStrings)
        return fail("holds more than " + std::to_string(limits_.sharedStrings) + " shared strings");
      inString_ = true;
      text_.clear();
    } else if (name == "rPh") {
      ++phonetic_;
    } else if (name == "t" && inString_ && phonetic_ == 0) {
      capture_ = true;
    }
  }

  void end(std::string_view name) override {
    if (name == "t") {
      capture_ = false;
    } else if (name == "rPh") {
      --phonetic_;
    } else if (name == "si" && inString_) {
      inString_ = false;
      while (next_ < wanted_.size() && wanted_[next_].first == index_) cells_[wanted_[next_++].second].text = text_;
      ++index_;
      // Once every wanted string is filled the parse stops; the rest of the table is never
      // inflated.
      if (next_ == wanted_.size()) finish();
    }
  }

  void text(std::string_view piece) override {
    // Text is gathered only for a string some cell needs; the others are counted by index_ alone.
    if (capture_ && next_ < wanted_.size() && wanted_[next_].first == index_)
      appendText(text_, piece, limits_.cellText, *this);
  }

  std::size_t read() const { return index_; }
  // False when the table ended before the largest wanted index.
  bool complete() const { return next_ == wanted_.size(); }

 private:
  std::vector<std::pair<std::size_t, std::size_t> >& wanted_;
  std::vector<Cell>& cells_;
  const SpreadsheetLimits& limits_;
  std::size_t index_ = 0, next_ = 0;
  bool inString_ = false, capture_ = false;
  int phonetic_ = 0;
  std::string text_;
};

bool readXlsx(Archive& archive, std::string_view wanted, SheetText& out, std::string& error,
              const SpreadsheetLimits& limits) {
  // The default place of the workbook, used when the archive lacks root relationships or they name
  // no officeDocument.
  std::string workbook = "xl/workbook.xml";
  if (archive.find("_rels/.rels")) {
    RelationshipsPass root;
    if (!archive.parse("_rels/.rels", root, error)) return false;
    if (const auto* document = root.ofType("/officeDocument")) workbook = resolve("", document->target);
  }
  // The workbook's folder, up to its last slash: "xl/workbook.xml" gives "xl/". A workbook at the
  // root gives "", since rfind's npos plus one wraps to 0.
  const std::string folder = workbook.substr(0, workbook.rfind('/') + 1);
  WorkbookPass book;
  if (!archive.parse(workbook, book, error)) return false;
  // The workbook's own relationships sit beside it: "xl/_rels/workbook.xml.rels". They map each
  // sheet's id to its part.
  const std::string relsName = folder + "_rels/" + workbook.substr(folder.size()) + ".rels";
  RelationshipsPass rels;
  if (!archive.parse(relsName, rels, error)) return false;

  // Set before the choice, so the count is known even when the choice fails.
  out.sheets = static_cast<int>(book.sheets.names.size());
  const std::optional<ChosenSheet> chosen = chooseSheet(book.sheets, wanted, error);
  if (!chosen) return false;
  out.sheet = book.sheets.names[chosen->index];
  out.choice = chosen->choice;
  out.hidden = book.sheets.hidden[chosen->index];
  // The chosen sheet's id, taken from the same index, finds the part that holds its cells.
  const auto* sheetRel = rels.withId(book.ids[chosen->index]);
  if (!sheetRel) {
    error = "is damaged: the sheet " + QuoteText(out.sheet) + " has no part";
    return false;
  }
  const std::string sheetPath = resolve(folder, sheetRel->target);
  if (!archive.find(sheetPath)) {
    error = "is damaged: the sheet " + QuoteText(out.sheet) + " should be " + QuoteText(sheetPath) +
            ", which it does not hold";
    return false;
  }

  Cells cells(limits);
  WorksheetPass sheet(out.sheet, cells, limits);
  if (!archive.parse(sheetPath, sheet, error)) return false;
  if (!sheet.shared.empty()) {
    // Sorted by string index, then by cell place, as SharedStringsPass reads them in one pass in
    // the table's order.
    std::sort(sheet.shared.begin(), sheet.shared.end());
    const auto* table = rels.ofType("/sharedStrings");
    // Without a listed shared string table, "sharedStrings.xml" in the workbook's folder is tried.
    const std::string tablePath = table ? resolve(folder, table->target) : folder + "sharedStrings.xml";
    SharedStringsPass strings(sheet.shared, cells.all(), limits);
    if (!archive.parse(tablePath, strings, error)) return false;
    if (!strings.complete()) {
      // After the sort, back() holds the largest index asked for; read() says how many strings the
      // table held.
      error = "is damaged: the sheet refers to shared string " + std::to_string(sheet.shared.back().first) +
              ", and the workbook holds " + std::to_string(strings.read());
      return false;
    }
  }
  out.note = cells.note();
  // Only now are all cells' texts known, shared strings included, so the text is composed last.
  return composeText(cells.all(), limits, out.text, error);
}

// ---------------------------------------------------------------- .ods

// The active table of an .ods document's settings: the sheet it opens at,
// by name, as its first view keeps it.
class OdsSettingsPass : public XmlPass {
 public:
  explicit OdsSettingsPass(const SpreadsheetLimits& limits) : limits_(limits) {}

  std::optional<std::string> active;

  void start(std::string_view name, const XML_Char** attributes) override {
    if (name != "config-item") return;
    const XML_Char* itemName = attribute(attributes, "name");
    // Only a config-item named ActiveTable is captured; any other one turns capturing off.
    capture_ = itemName && std::string_view(itemName) == "ActiveTable";
    // An empty value is set as soon as the item starts, so an ActiveTable item with no text gives
    // an empty name rather than none.
    if (capture_) active.emplace();
  }
  void end(std::string_view name) override {
    // The first ActiveTable item ends the parse, so later views' active tables are never read.
    if (name == "config-item" && capture_) finish();
  }
  void text(std::string_view piece) override {
    if (capture_) appendText(*active, piece, limits_.cellText, *this);
  }

 private:
  const SpreadsheetLimits& limits_;
  bool capture_ = false;
};

// Whether the pass reads a table, from its place (from 0), its name and
// whether it is hidden; the first table it says yes to is read.
using TableWanted = std::function<bool(std::size_t, std::string_view, bool)>;

class OdsContentPass : public XmlPass {
 public:
  OdsContentPass(TableWanted wanted, Cells& cells, const SpreadsheetLimits& limits)
      : wanted_(std::move(wanted)), cells_(cells), limits_(limits) {}

  SheetList sheets;  // every table, hidden or not; `active` is left to the settings
  std::optional<std::size_t> chosen;

  void start(std::string_view name, const XML_Char** attributes) override {
    // Every element raises the depth, even one that is skipped, so its end can lower it again.
    ++depth_;
    if (skipFrom_ || startOutsideTables(name, attributes)) return;
    if (!reading_) return;
    if (name == "table" || name == "annotation") {
      // Everything down to this element's end is skipped. Text in a nested table or a comment does
      // not become the cell's text.
      skipFrom_ = depth_;  // a table inside a cell, a comment: not the cell's value
    } else if (name == "table-row") {
      long repeat = 1;
      parseCount(attribute(attributes, "number-rows-repeated"), repeat);
      // A missing or unreadable repeat leaves 1, and 0 is raised to 1.
      rowRepeat_ = std::max(1L, repeat);
      rowCells_.clear();
      rowText_ = 0;
      column_ = 0;
    } else if (name == "table-cell" || name == "covered-table-cell") {
      long repeat = 1;
      parseCount(attribute(attributes, "number-columns-repeated"), repeat);
      cellRepeat_ = std::max(1L, repeat);
      const XML_Char* type = attribute(attributes, "value-type");
      const XML_Char* value = attribute(attributes, "value");
      hasFormula_ = attribute(attributes, "formula") != nullptr;
      type_ = type ? type : "";
      value_ = value ? value : "";
      text_.clear();
      paragraphs_ = 0;
      inCell_ = true;
    } else if (inCell_ && name == "p") {
      // Each paragraph after the first is joined to the text before it with one blank.
      if (paragraphs_++ > 0) appendText(text_, " ", limits_.cellText, *this);
      inParagraph_ = true;
    } else if (inParagraph_ && name == "s") {
      long spaces = 1;
      parseCount(attribute(attributes, "c"), spaces);
      // The number of blanks comes from the element, but at most 64 are written for any one.
      appendText(text_, std::string(static_cast<std::size_t>(std::min<long>(spaces, 64)), ' '), limits_.cellText,
                 *this);
    } else if (inParagraph_ && (name == "tab" || name == "line-break")) {
      appendText(text_, " ", limits_.cellText, *this);
    }
  }

  void end(std::string_view name) override {
    if (skipFrom_) {
      // Leaving the element the skip began at ends the skip. Every end in between only lowers the
      // depth.
      if (depth_-- == skipFrom_) skipFrom_ = 0;
      return;
    }
    const int depth = depth_--;
    if (name == "style") inTableStyle_ = false;
    // The end of the table that started at this depth stops the reading. A later table may then be
    // listed and read.
    if (depth == tableDepth_) {
      tableDepth_ = 0;
      reading_ = false;
      return;
    }
    if (!reading_) return;
    if (name == "p") {
      inParagraph_ = false;
    } else if ((name == "table-cell" || name == "covered-table-cell") && inCell_) {
      inCell_ = false;
      finishCell();
    } else if (name == "table-row") {
      finishRow();
    }
  }

  void text(std::string_view piece) override {
    if (!skipFrom_ && inParagraph_) appendText(text_, piece, limits_.cellText, *this);
  }

 private:
  void finishCell() {
    const long first = column_ + 1;
    // Repeats run on from the previous column. The cap at one past the last column keeps a huge
    // repeat from looping; a cell placed there is refused by Cells::add.
    column_ = std::min(column_ + cellRepeat_, limits_.columns + 1);
    // The table being read is the last one listed: a table inside a cell is skipped.
    const std::string& sheet = sheets.names.back();
    // A formula cell with no value type has no saved value and is refused.
    if (hasFormula_ && type_.empty()) return fail(cellPlace(sheet, row_ + 1, first) + kFormulaWithoutValue);
    bool isText = true;
    std::string text;
    const std::string_view number = storedNumber(value_);
    // A number type with a value is read from the value attribute. Any other type, or a number
    // type without one, takes the paragraph text shown in the cell.
    if ((type_ == "float" || type_ == "percentage" || type_ == "currency") && !number.empty()) {
      if (!isOneNumber(number)) return fail(notOneNumber(sheet, row_ + 1, first, value_));
      text = number;
      isText = false;
    } else if (!text_.empty()) {
      text = text_;
    } else {
      // Nothing is added for it, yet its columns were counted above. A trailing empty cell
      // repeated a thousand times costs nothing.
      return;  // an empty cell, however many times repeated
    }
    if (hasFormula_) cells_.formula(row_ + 1, first);
    // A repeated cell adds one copy per column: a value at column_ 2 with a repeat of 3 fills
    // columns 3, 4 and 5.
    for (long c = first; c <= column_ && !failed; ++c) {
      // Bounded per row before the row is copied, so a single row cannot grow past the limits
      // while it waits.
      if (rowCells_.size() >= limits_.cells)
        return fail("the sheet holds more than " + std::to_string(limits_.cells) +
                    " cells, far more than a matrix needs");
      rowText_ += text.size();
      if (rowText_ > limits_.sheetText)
        return fail("the sheet makes more than " + DescribeSize(limits_.sheetText) +
                    " of text, far more than a matrix needs");
      rowCells_.push_back({0, c, text, isText});
    }
  }

  void finishRow() {
    // A row repeated n times adds its cells n times, in consecutive rows. An empty row only moves
    // the row count on, however often it repeats.
    for (long r = 0; r < rowRepeat_ && !rowCells_.empty() && !failed; ++r) {
      for (const Cell& cell : rowCells_) {
        std::string error;
        if (!cells_.add(row_ + 1 + r, cell.column, cell.text, cell.isText, error)) return fail(error);
      }
    }
    // Capped at one past the last row, like columns, so a huge repeat of empty rows cannot
    // overflow the count.
    row_ = std::min(row_ + rowRepeat_, limits_.rows + 1);
  }

  // The elements outside every table: a table style that hides its tables
  // (its table-properties say table:display="false"; the automatic styles
  // come before the body), and a table itself, listed with whether it is
  // hidden and, when wanted, read. True when `name` was one of them.
  bool startOutsideTables(std::string_view name, const XML_Char** attributes) {
    // The automatic styles come before the body. A table style is noted so that its
    // table-properties can mark it hidden before any table uses it.
    if (name == "style" && tableDepth_ == 0) {
      const XML_Char* family = attribute(attributes, "family");
      const XML_Char* styleName = attribute(attributes, "name");
      inTableStyle_ = family && std::string_view(family) == "table" && styleName;
      if (inTableStyle_) styleName_ = styleName;
      return true;
    }
    if (name == "table-properties" && inTableStyle_) {
      const XML_Char* display = attribute(attributes, "display");
      if (display && std::string_view(display) == "false") {
        if (hiddenStyles_.size() >= kMaxListed)
          fail("lists more than " + std::to_string(kMaxListed) + " hidden table styles");
        else
          hiddenStyles_.push_back(styleName_);
      }
      return true;
    }
    // A table inside another table is not a sheet. It goes back to start(), which skips it while
    // reading.
    if (name != "table" || tableDepth_ != 0) return false;
    if (sheets.names.size() >= kMaxListed) {
      fail("lists more than " + std::to_string(kMaxListed) + " sheets");
      return true;
    }
    const XML_Char* tableName = attribute(attributes, "name");
    const XML_Char* display = attribute(attributes, "display");
    const XML_Char* style = attribute(attributes, "style-name");
    // A table is hidden when it says so itself, or when its style is one of those that hide
    // tables.
    const bool hidden = (display && std::string_view(display) == "false") ||
                        (style && std::find(hiddenStyles_.begin(), hiddenStyles_.end(), style) != hiddenStyles_.end());
    sheets.names.emplace_back(tableName ? tableName : "");
    sheets.hidden.push_back(hidden);
    tableDepth_ = depth_;
    // Only the first table the predicate accepts is read; each later one is listed and passed
    // over.
    reading_ = !chosen && wanted_(sheets.names.size() - 1, sheets.names.back(), hidden);
    if (reading_) chosen = sheets.names.size() - 1;
    row_ = 0;
    return true;
  }

  TableWanted wanted_;
  Cells& cells_;
  const SpreadsheetLimits& limits_;
  int depth_ = 0, tableDepth_ = 0, skipFrom_ = 0;
  bool reading_ = false, inCell_ = false, inParagraph_ = false, hasFormula_ = false, inTableStyle_ = false;
  std::string styleName_;
  std::vector<std::string> hiddenStyles_;
  long row_ = 0, column_ = 0, rowRepeat_ = 1, cellRepeat_ = 1;
  std::size_t rowText_ = 0;
  int paragraphs_ = 0;
  std::string type_, value_, text_;
  std::vector<Cell> rowCells_;
};

bool readOds(Archive& archive, std::string_view wanted, SheetText& out, std::string& error,
             const SpreadsheetLimits& limits) {
  std::optional<std::string> active;
  if (archive.find("settings.xml")) {
    OdsSettingsPass settings(limits);
    if (!archive.parse("settings.xml", settings, error)) return false;
    // Without settings.xml, or without an ActiveTable in it, `active` stays empty and the first
    // visible table is wanted.
    active = settings.active;
  }
  // One pass reads the table that will be chosen whenever the file is as a
  // spreadsheet program writes it: the one named exactly, else the active
  // one if visible, else the first visible. The choice itself is made once
  // every table is known; a second pass reads it when the first did not.
  Cells cells(limits);
  OdsContentPass content(
      [&](std::size_t, std::string_view name, bool hidden) {
        // The predicate compares names exactly. A name matching only when letter case is set aside
        // is read by the second pass.
        if (!wanted.empty()) return name == wanted;
        return !hidden && (!active || name == *active);
      },
      cells, limits);
  if (!archive.parse("content.xml", content, error)) return false;
  SheetList& sheets = content.sheets;
  if (active) {
    // The active table is given by name; the first table of that name becomes the active index.
    const auto at = std::find(sheets.names.begin(), sheets.names.end(), *active);
    if (at != sheets.names.end()) sheets.active = static_cast<std::size_t>(at - sheets.names.begin());
  }
  const std::optional<ChosenSheet> chosen = chooseSheet(sheets, wanted, error);
  if (!chosen) return false;
  Cells again(limits);
  Cells* read = &cells;
  // A nullopt from the first pass also differs from the index, so a table the predicate missed is
  // always read again.
  if (content.chosen != chosen->index) {
    // The second pass wants the chosen table by its place, so the table is read whatever its name
    // or whether it is hidden.
    OdsContentPass second([&](std::size_t index, std::string_view, bool) { return index == chosen->index; }, again,
                          limits);
    if (!archive.parse("content.xml", second, error)) return false;
    read = &again;
  }
  out.sheet = sheets.names[chosen->index];
  out.sheets = static_cast<int>(sheets.names.size());
  out.choice = chosen->choice;
  out.hidden = sheets.hidden[chosen->index];
  out.note = read->note();
  return composeText(read->all(), limits, out.text, error);
}

}  // namespace

bool ReadSheetText(std::string_view bytes, std::string_view sheet, SheetText& out, std::string& error,
                   const SpreadsheetLimits& limits) {
  // Cleared first, so a failed read never leaves the fields of an earlier one.
  out = {};
  if (bytes.size() > limits.archiveBytes) {
    error = "is a spreadsheet of more than " + DescribeSize(limits.archiveBytes) + ", far more than a matrix needs";
    return false;
  }
  Archive archive(limits);
  if (!archive.open(bytes, error)) return false;
  // An archive holding content.xml is read as .ods even if it also holds an .xlsx workbook.
  if (archive.find("content.xml")) return readOds(archive, sheet, out, error, limits);
  if (archive.find("xl/workbook.xml") || archive.find("_rels/.rels"))
    return readXlsx(archive, sheet, out, error, limits);
  error = "is a zip archive that holds no spreadsheet: an .xlsx workbook or an .ods document was expected";
  return false;
}

#endif

}  // namespace simulation
