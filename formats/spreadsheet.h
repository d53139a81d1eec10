#pragma once
// A sheet of an .xlsx or .ods workbook as the text a spreadsheet copies from
// it: one line per sheet row, the cells of a row separated by tabs, every row
// from column A to the last column the sheet uses. The matrix text reader
// reads that text, so a sheet has the layouts, labels, cleaning and checks of
// a pasted matrix, and the text's line n is the sheet's row n.
//
// A cell holding a number gives the number's stored text exactly ("0.62"), so
// it reads as the same digits typed into a cell, and holds one number or is
// refused, naming the sheet and the cell (a tab or line end between two
// numbers would make two cells or rows of them); a cell holding text gives
// its text (a tab or line break in it read as a blank; quoted, as CSV quotes,
// when it holds a semicolon or a double quote, or a blank that would split a
// number); a formula gives the value the spreadsheet saved with it, and a
// formula saved without one (or with an empty one, as some programs write
// it) is refused. Booleans, dates and errors give their text ("TRUE",
// "#DIV/0!"), which no matrix accepts.
//
// The archive and its XML are hostile until read: each entry's inflated size,
// the total inflated, the shared strings, the cells, a cell's text, the XML's
// depth, the sheet's rows and columns and the text made are bounded, and a
// document type declaration (no spreadsheet holds one) is refused. Every
// fault is a message; nothing throws on content.
#include <cstddef>
#include <string>
#include <string_view>

namespace simulation {

struct SpreadsheetLimits {
  std::size_t archiveBytes = 64u << 20;  // the archive itself
  std::size_t entryBytes = 32u << 20;    // one entry, inflated
  std::size_t totalBytes = 64u << 20;    // all entries read, inflated
  std::size_t sharedStrings = 1000000;   // entries of an .xlsx shared-string table
  std::size_t cells = 100000;            // cells that hold something
  std::size_t cellText = 4096;           // bytes of one cell's text
  int depth = 64;                        // nesting of XML elements
  long rows = 1048576;                   // the sheet's rows and columns, as the largest spreadsheets have
  long columns = 16384;
  std::size_t sheetText = 16u << 20;  // the text made of the sheet
};

enum class SpreadsheetKind { None, Zip, Xls };

// What the first bytes of a file say it is: a zip archive (an .xlsx or .ods
// file is one), an Excel 97-2003 workbook, or neither.
SpreadsheetKind SpreadsheetKindOf(std::string_view firstBytes);

// True when this build reads spreadsheets (TESSALINE_SPREADSHEETS).
bool SpreadsheetsReadable();

// How the sheet read was chosen.
enum class SheetChoice {
  Named,         // by the name asked for
  Active,        // the sheet the workbook opens at
  FirstVisible,  // the first sheet not hidden (no active sheet, or a hidden one)
  First,         // the first sheet, every sheet being hidden
};

struct SheetText {
  std::string text;   // the sheet as tab-separated lines
  std::string sheet;  // the sheet's name
  int sheets = 0;     // how many sheets the workbook holds
  SheetChoice choice = SheetChoice::First;
  bool hidden = false;  // the sheet read is hidden in its workbook
  // "formulas read as their saved values (3 cells, the first C4)", or empty.
  std::string note;
};

// Reads the sheet named `sheet` (matched exactly, else ignoring ASCII case;
// a name that matches several sheets is refused) or, when `sheet` is empty,
// the sheet a user sees on opening the workbook in `bytes`: the active one
// (an .xlsx workbook's activeTab, an .ods document's ActiveTable) unless it
// is hidden, else the first sheet not hidden. A hidden sheet (an .xlsx
// state "hidden" or "veryHidden", an .ods table:display "false" on the
// table or its style) is read only when named, or when every sheet is.
// Returns false with the fault in `error` (one line, without the file's name).
bool ReadSheetText(std::string_view bytes, std::string_view sheet, SheetText& out, std::string& error,
                   const SpreadsheetLimits& limits = {});

// Which sheet was read, for a workbook of more than one ("read sheet
// 'Data', the active one of its 3 sheets"); empty for a workbook of one.
// The front ends show it with the note of what was read past.
std::string SheetReadNote(const SheetText& sheet);

// "32 MiB", or "1000 bytes" for a size that is no whole number of MiB.
std::string DescribeSize(std::size_t bytes);

// The name of a sheet's cell: column 1, row 1 is "A1"; column 28 is "AB".
std::string CellName(long row, long column);

}  // namespace simulation
