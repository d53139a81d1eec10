#pragma once
// Metrics_Papers: the small routines that turn typed text into numbers and
// complain about bad input, and the lookup of the program's own folder.
//
// Every check shows its own complaint through the platform's message box and
// then returns; the caller learns the outcome from the result or from
// InputError and decides itself where the focus goes next.
#include <QChar>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "formats/matrix_text.h"
#include "model/battery.h"
#include "numerics/number_text.h"
#include "numerics/square_matrix.h"

class QWidget;

namespace Metrics_Papers {

class MatrixEntryWindow;
class MatrixCell;

// The largest grid the matrix entry window builds.
inline constexpr int MaxEntryOrder = 50;

// The matrix that travels between Compute and the matrix entry window: 50 x 50
// doubles, both indices from 1, the second running fastest. Only the leading
// k x k block is used.
using EntryMatrix = numerics::tSquare_matrix<double, MaxEntryOrder>;

// The window's orientation, in this one place: the cell in grid row r and
// grid column c (c <= r, the lower triangle as seen on screen) shows and edits
// element (c, r). Compute fills and reads the matrix symmetrically, so either
// orientation gives it the same correlation.
inline double& CellValue(EntryMatrix& matrix, int row, int column) { return matrix(column, row); }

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

// The edit cells of the window that exists, in the orientation of CellValue:
// (c, r) is the cell of column c and row r (both from 1), filled for
// c <= r <= rows, null elsewhere and while no window exists.
using MatrixCellTable = numerics::tSquare_matrix<MatrixCell*, MaxEntryOrder>;
extern MatrixCellTable CellIndex;

// What the matrix entry window hands over besides the matrix, and keeps for
// the next window: the file its file dialogs offer (the one last loaded or
// saved; empty for none yet) and the tests' names of the matrix text last
// pasted or loaded into the cells (empty when it named none). The worksheet
// owns it.
struct MatrixEntryContext {
  QString fileName;
  std::vector<std::string> names;
  // A matrix read on the worksheet ("Load Matrix...", "Paste Matrix"): the
  // window fills its cells from it as it opens, as its own "Load Matrix..."
  // would, and clears it. `pendingSource` names it in messages.
  std::optional<simulation::MatrixText> pending;
  QString pendingSource;
  // Set while the window shows a repaired matrix: the matrix the run
  // refused, so that the cells the repair changed are marked.
  std::optional<simulation::CorrelationMatrix> beforeRepair;
};

// Builds the matrix entry window for `dims`, shows it modally (through the
// platform) and returns once it has closed and been destroyed. The outcome
// is MatrixCancelled, the contents of `matrix` and `context` as the window
// left it. Dimensions beyond the 50 x 50 of an EntryMatrix are held to it.
void ShowMatrixEntry(EntryMatrix& matrix, MatrixDimensions dims, const QString& caption, QWidget* owner,
                     MatrixEntryContext& context);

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

// The range check of a matrix cell's value. On the diagonal: above -1. Off
// it: strictly between -1 and 1, also as the state file keeps it (three
// decimals), so that a stored matrix is always accepted again: 0.9996, kept
// as 1.000, is refused.
bool MatrixValueInRange(double value, bool onDiagonal);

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
