#pragma once
// Metrics_Papers: the small routines that turn typed text into numbers and
// complain about bad input, and the lookup of the program's own folder.
//
// Every check shows its own complaint through the platform's message box and
// then returns; the caller learns the outcome from the result or from
// InputError and decides itself where the focus goes next.
#include <QChar>
#include <QString>

#include "numerics/number_text.h"

class QWidget;

namespace Metrics_Papers {

class MatrixEntryWindow;
class MatrixCell;

// The matrix that travels between Compute and the matrix entry window: 50 x 50
// doubles, both indices from 1, the second running fastest. Only the leading
// k x k block is used. Cell (row r, column c) of the window edits [c, r].
struct EntryMatrix {
  double element[50][50] = {};

  double& operator()(int a, int b) { return element[a - 1][b - 1]; }
  const double& operator()(int a, int b) const { return element[a - 1][b - 1]; }
};

// (columns, rows) of the matrix window's grid; Compute sets both to k, and
// the state file writer reads `columns` as k.
struct MatrixDimensions {
  int columns = 0;
  int rows = 0;
};

// The EntryMatrix in use while the window is open (Compute allocates and
// frees it).
extern EntryMatrix* MatrixData;
extern MatrixDimensions MatrixDims;
// Set by "Return to Worksheet"; read and cleared by Compute.
extern bool MatrixCancelled;

// The matrix entry window while it exists, else null.
extern MatrixEntryWindow* MatrixForm;

// The edit cells of the window that exists: [c, r] is the cell of column c and
// row r (both from 1), filled for c <= r <= rows, null elsewhere and while no
// window exists.
struct MatrixCellTable {
  MatrixCell* cell[50][50] = {};

  MatrixCell*& operator()(int c, int r) { return cell[c - 1][r - 1]; }
  MatrixCell* operator()(int c, int r) const { return cell[c - 1][r - 1]; }
};
extern MatrixCellTable CellIndex;

// Builds the matrix entry window for `dims`, shows it modally (through the
// platform) and returns once it has closed and been destroyed. The outcome
// is MatrixCancelled and the contents of `matrix`. Dimensions beyond the
// 50 x 50 of an EntryMatrix are held to it.
void ShowMatrixEntry(EntryMatrix& matrix, MatrixDimensions dims, const QString& caption, QWidget* owner);

// True when the text last given to ReadEntryValue or ReadFieldValue was
// unusable. Only those two write it; nothing else resets it.
extern bool InputError;

// The number scan both readers share (numerics::scan_typed_number): blanks
// skipped anywhere, a minus sign only as the very first character, one decimal
// separator, digits. `invalid` tells that the scan stopped at a character it
// could not take.
using NumberScan = numerics::tNumber_scan;
NumberScan ScanNumber(const QString& text, bool commaIsSeparator);

// Reads a matrix cell or the k field while typed: "." and "," both separate
// decimals. Warns and sets InputError on bad text.
double ReadEntryValue(const QString& text);

// Reads a worksheet field for Compute: "." only. Warns (naming `label`) and
// sets InputError on an empty field or bad text.
double ReadFieldValue(const QString& text, const QString& label);

// True for a whole number of at least 2; otherwise warns and returns false.
bool CheckIntegerAboveOne(const QString& label, double x);

// Key-press filter for numeric fields: the key to pass on, or the null
// character (after a beep and a warning) for a refused key.
QChar FilterNumericKey(QChar c);

// Cuts a text longer than six characters to its first six, with a beep and a
// warning.
QString TruncateInput(const QString& text);

// The folder part of a program file's path, without a trailing separator.
// Both "\" and "/" separate folders. The folder ends at the last separator
// before the first point followed by e, x, e (any case); a path without such
// a point (program files here have no ".exe") gives everything before its
// last separator.
QString ProgramFolderOf(const QString& programPath);

// ProgramFolderOf the running program's path.
QString GetProgramFolder();

}  // namespace Metrics_Papers
