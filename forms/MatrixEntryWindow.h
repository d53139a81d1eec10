#pragma once
// The matrix entry window: the lower triangle of a k x k correlation matrix,
// one edit cell per element, built in code by ShowMatrixEntry for each
// Compute and destroyed when it closes.
//
// Cell (row r, column c) shows and edits MatrixData[c, r]. The buttons carry
// their own behaviour (MatrixButton "Continue", ClearMatrixButton "Clear
// Data", ReturnMatrixButton "Return to Worksheet"; below them
// PasteMatrixButton "Paste Matrix", LoadMatrixButton "Load Matrix...",
// SaveMatrixButton "Save Matrix...") and work on the program-wide
// MatrixData, MatrixDims, MatrixForm and CellIndex. The window closes only
// through "Continue" (every cell accepted) or "Return to Worksheet"
// (cancelled): a close that bypassed both would hand Compute a matrix nobody
// checked.
//
// A pasted or loaded matrix (simulation/matrix_text reads it) only fills the
// cells' texts, as the cells show values; "Continue" checks them as it checks
// typed ones.
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <vector>

#include "forms/Metrics_Papers.h"

class QFrame;
class QLabel;
class QScrollArea;

namespace simulation {
struct MatrixText;
}

namespace Metrics_Papers {

// An edit cell. `Tag` is its confirmation mark: 1 once the user has agreed to
// keep the cell at the default 0.000; never reset while the window exists.
//
// Ctrl+V with more than one number on the clipboard fills every cell of the
// window from it (a pasted matrix); a single number is pasted into the cell.
class MatrixCell : public QLineEdit {
  Q_OBJECT

 public:
  using QLineEdit::QLineEdit;

  int Tag = 0;

  // The widest text a cell can hold in its font ("-0.000" with the widest
  // digit and the user's separator), and the size that shows it whole in
  // the cell's style and font, never below the designed 37 x 16.
  QString WidestValue() const;
  QSize FittingSize() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// "Continue": checks every cell column by column and, when all pass, stores
// them (symmetrically) and closes the window.
class MatrixButton : public QPushButton {
  Q_OBJECT

 public:
  explicit MatrixButton(QWidget* parent);
  void Click();
};

// "Clear Data": after a Yes, sets every off-diagonal element to zero.
class ClearMatrixButton : public QPushButton {
  Q_OBJECT

 public:
  explicit ClearMatrixButton(QWidget* parent);
  void Click();
};

// "Return to Worksheet": cancels the computation and closes the window.
class ReturnMatrixButton : public QPushButton {
  Q_OBJECT

 public:
  explicit ReturnMatrixButton(QWidget* parent);
  void Click();
};

// "Paste Matrix": fills every cell from the matrix on the clipboard.
class PasteMatrixButton : public QPushButton {
  Q_OBJECT

 public:
  explicit PasteMatrixButton(QWidget* parent);
  void Click();
};

// "Load Matrix...": fills every cell from a matrix text file.
class LoadMatrixButton : public QPushButton {
  Q_OBJECT

 public:
  explicit LoadMatrixButton(QWidget* parent);
  void Click();
};

// "Save Matrix...": writes the cells as a lower-triangle text file.
class SaveMatrixButton : public QPushButton {
  Q_OBJECT

 public:
  explicit SaveMatrixButton(QWidget* parent);
  void Click();
};

class MatrixEntryWindow : public QDialog {
  Q_OBJECT

 public:
  // `context` outlives the window, which reads and updates it.
  MatrixEntryWindow(QWidget* owner, MatrixEntryContext& context);
  ~MatrixEntryWindow() override;

  // Lays out the panels, buttons, cells and numbers for MatrixDims and fills
  // the cells from MatrixData.
  void Build(const QString& caption);

  // Ends the modal loop; the only way the window closes.
  void Finish(int result);

  // Focuses a cell the checks complained about, its text selected and
  // scrolled into view.
  void FocusCell(MatrixCell* cell);

  QScrollArea* scrollArea() const { return scrollArea_; }

  // Fills every cell from a matrix text, as the cells show values (three
  // decimals, the user's separator; the user is told once when more
  // decimals were rounded). `source` names the text in messages ("The
  // clipboard", a file's name). A matrix that names more tests than the grid offers
  // the checklist of its tests to choose the grid's number from; a text that
  // is no matrix, a matrix of fewer tests, or a choice cancelled leaves the
  // cells as they were (with a message for the first two).
  void FillFromText(const std::string& text, const QString& source);
  void FillFromMatrix(const simulation::MatrixText& matrix, const QString& source);
  // Ctrl+V anywhere in the window: a clipboard text that holds several
  // numbers fills the whole matrix (true); anything else is left to the
  // focused cell (false).
  bool PasteWholeMatrix(const QString& clipboardText);
  // "Load Matrix..." and "Save Matrix...": through the platform's dialogs.
  void LoadMatrix();
  void SaveMatrix();

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Gives every cell its accessible name from its grid row and column and
  // the tests' names where known: "row 3 Coding, column 1 Vocabulary", else
  // "row 3, column 1".
  void NameCells();
  // Places the grid, its labels, the panels and the buttons on the surface
  // for its size, and sets the surface's minimum to what they need (below
  // it the surface scrolls): the panels span the surface, the grid centred
  // in the upper one, the buttons in the lower one; the row labels take the
  // tests' names when they are known ("3 Coding").
  void Place();
  // Grows the window (never shrinks it) to show the grid and the buttons
  // whole, within the screen's room: its first size, and after a matrix
  // with names widened the grid.
  void GrowToShowWhole();
  // Marks the cells the repair changed (context_.beforeRepair) and says
  // in lblRepair how many, the largest change and where.
  void MarkRepair();

  MatrixEntryContext& context_;
  QScrollArea* scrollArea_ = nullptr;
  QWidget* surface_ = nullptr;  // the scrolled client area: form coordinates
  QFrame* upperPanel_ = nullptr;
  QFrame* lowerPanel_ = nullptr;
  MatrixButton* closeButton_ = nullptr;
  ClearMatrixButton* clearButton_ = nullptr;
  ReturnMatrixButton* returnButton_ = nullptr;
  PasteMatrixButton* pasteButton_ = nullptr;
  LoadMatrixButton* loadButton_ = nullptr;
  SaveMatrixButton* saveButton_ = nullptr;
  std::vector<QLabel*> rowLabels_;     // [0] is row 1
  std::vector<QLabel*> columnLabels_;  // [0] is column 1
  // The tests' names under the column numbers, read upwards; hidden while
  // no names are known.
  std::vector<QWidget*> columnNames_;  // [0] is column 1
  QLabel* repairLabel_ = nullptr;
  bool finishing_ = false;
  // Every cell's size, from the style and the font (MatrixCell::FittingSize).
  QSize cellSize_;
};

}  // namespace Metrics_Papers
