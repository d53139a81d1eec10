#pragma once
// A matrix file as either front end gets it: a text of any layout the matrix
// text reader takes, or a spreadsheet (.xlsx, .ods), told apart by content
// (a zip archive), not by the file's name. A sheet is read as the text a
// spreadsheet copies from it (formats/spreadsheet.h), so both give the same
// MatrixText, the same checks and the same messages; a fault in a sheet names
// the sheet and its row ("sheet 'Sheet1', row 5: row 3, column 2: ...").
#include <istream>
#include <string>
#include <string_view>

#include "formats/matrix_text.h"
#include "formats/spreadsheet.h"

namespace simulation {

struct MatrixFileOptions {
  int maxTests = numerics::max_tests;  // as MatrixTextOptions::maxTests
  std::string sheet;                   // the sheet to read; empty: the one a user sees (ReadSheetText)
  SpreadsheetLimits limits{};
};

// Reads the matrix held by `bytes`, the whole content of the file `fileName`
// (which only words messages: a file named .xlsx or .ods that is no zip
// archive is said to be none). The note of what was read past (MatrixText::
// cleaned), which the front ends show, also says which sheet was read when
// the workbook holds more than one (SheetReadNote) and when formulas gave
// their saved values. Returns false and fills `error` at the first fault; a
// named sheet in a text is a fault.
bool ReadMatrixFile(std::string_view bytes, std::string_view fileName, MatrixText& matrix, MatrixTextError& error,
                    const MatrixFileOptions& options = {});

// The same from a stream: a text is read as a stream (ReadMatrixText, memory
// bounded whatever its size), a spreadsheet whole, up to
// options.limits.archiveBytes.
bool ReadMatrixFile(std::istream& in, std::string_view fileName, MatrixText& matrix, MatrixTextError& error,
                    const MatrixFileOptions& options = {});

}  // namespace simulation
