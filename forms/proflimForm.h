#pragma once
// proflimForm: the worksheet, the program's main window.
//
// The user types k, picks the level of abnormality, may write notes, and
// starts a run with "Compute". The worksheet owns the last correlation
// matrix (StoredMatrix) and keeps it, with k, in the state file beside the
// program, its tests' names in the names file beside that (StateFile and
// NamesFile do the formats; this class only moves text between the files
// and the widgets). Compute runs through simulation::Calculate and
// translates its outcome into the results window or a message.
//
// The window is laid out by a few fixed switches (below): one input field,
// the k field, shown and kept in the state file with the matrix of order k;
// no data grid. Input(n) answers for the fields 1..8 the switches may name,
// and is null for every field this window does not have.
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <set>

#include "calculation/outcome.h"
#include "formats/state_file.h"
#include "forms/Metrics_Papers.h"
#include "forms/MoreCriteriaDialog.h"

class QFrame;
class QLabel;
class QLineEdit;
class QTextEdit;
class QPushButton;
class QScrollArea;

namespace proflimForm {

class LimitedMemo;
class RadioGroup;

// Program-wide texts: the worksheet's caption (also the results window's
// and the report's banner) and the state file's name.
extern const QString ProgramTitle;
extern const QString DataFileName;

// The worksheet's switches, fixed when it is created.
inline constexpr int NumVisibleInputs = 1;       // inputs shown: the k field only
inline constexpr int NumStoredInputs = 1;        // inputs kept in the state file
inline constexpr bool MatrixInStateFile = true;  // a correlation matrix of order k
inline constexpr bool UseDataGrid = false;       // no data grid
inline constexpr int GridColumns = 6;
// Follows the k field: the number of rows a data grid of this window has.
extern int GridRows;

// The last correlation matrix, 20 x 20, [row, column] from 1.
extern simulation::CorrelationMatrix StoredMatrix;

// True once the state file was read to its end without error at start.
extern bool PreviousDataLoaded;

inline constexpr int NotesHeight = 25;
inline constexpr int NotesGrownHeight = 70;
inline constexpr int NotesMaxLength = 250;
inline constexpr int DescriptionScrollLength = 550;

class TfrmTemplate : public QWidget {
  Q_OBJECT

 public:
  // Builds the window and runs FormCreate, which reads the state file.
  explicit TfrmTemplate(QWidget* parent = nullptr);

  // Controls, for Compute and the report.
  QTextEdit* DescripFld = nullptr;
  QFrame* Panel3 = nullptr;
  QLabel* lblComments = nullptr;
  LimitedMemo* memoComments = nullptr;
  QFrame* Panel1 = nullptr;
  RadioGroup* RadioGroup1 = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* txtInput1 = nullptr;
  QFrame* pan1 = nullptr;
  QPushButton* btnLoadMatrix = nullptr;
  QPushButton* btnPasteMatrix = nullptr;
  QPushButton* btnMoreCriteria = nullptr;
  QLabel* lblMoreCriteria = nullptr;
  QPushButton* cmdCompute = nullptr;
  QPushButton* btnclearData = nullptr;
  QPushButton* ExitBtn = nullptr;

  // The state file: DataFileName in the folder of the program, or in the
  // user's data folder when the program's folder holds none and cannot be
  // written.
  QString StateFilePath() const;
  // The tests' names of the stored matrix, one a line, beside the state
  // file (Tessaline.names.txt), whose own format stays as it is.
  QString NamesFilePath() const;
  // Reads the state file into the k field and StoredMatrix; errors go to the
  // error box. Called by FormCreate.
  void LoadPreviousData();
  // Writes the k field's text and the lower triangle of order
  // MatrixDims.columns from StoredMatrix. On failure shows the error box,
  // leaves the previous file as it was and returns false.
  bool SaveCurrentData();

  // The lines of the notes field, for the report.
  QStringList NotesLines() const;

  // Handlers.
  // Checks k, takes the matrix in the matrix entry window, saves the state
  // file, runs the simulation and appends the report to the results window.
  // A matrix the run refuses gets its message and then the offer of the
  // nearest valid correlation matrix, which the matrix window then shows.
  void cmdComputeClick();
  void btnclearDataClick();
  // "Load Matrix..." and "Paste Matrix" (Ctrl+V outside a text field): the
  // matrix read as the matrix window reads it, k taken from it (from a
  // matrix of more than 20 tests, the battery chosen in the checklist of
  // its tests), and, after asking before the stored matrix is replaced,
  // the matrix window opened filled, as "Compute" goes on from there.
  void btnLoadMatrixClick();
  // The matrix file at `path` taken as "Load Matrix..." takes the one chosen
  // in its dialog: the file the program was started with (a desktop's "Open
  // With", tessaline FILE).
  void LoadMatrixFile(const QString& path);
  void btnPasteMatrixClick();
  // Opens the dialog of the criteria beside the level; what it takes is
  // added to every Compute until changed.
  void btnMoreCriteriaClick();
  void ExitBtnClick();
  void DescripFldChange();
  void txtInput1KeyPress();
  void txtInput1Change();
  void txtInput1KeyUp();
  void txtInput1Exit();
  void memoCommentsEnter();
  void memoCommentsKeyUp(int key);
  void memoCommentsExit();
  void FormShow();
  void FormActivate();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  // Places the controls on the scrolled surface for its size: their designed
  // places at the designed size, the room of a larger one shared out.
  void PlaceControls();
  // The steps of Compute. The k field checked (a complaint puts the focus
  // back on it); the matrix taken in the matrix entry window into
  // StoredMatrix, the window offering `offered` when given, else the stored
  // matrix (false when cancelled); the run, its report appended to the
  // results window or its failure shown, followed by the offer of the
  // nearest valid correlation matrix, returned when the user takes it.
  std::optional<int> CheckedNumberOfTests();
  // The matrix read on the worksheet, from `source`, taken as above.
  void ComputeFromMatrix(simulation::MatrixText matrix, const QString& source);
  // Compute from the matrix window on: true when the first matrix window
  // was accepted.
  bool ComputeWith(int k);
  bool EnterMatrix(int k, const std::optional<simulation::CorrelationMatrix>& offered);
  // The run of the stored matrix of order k through simulation::Calculate,
  // with the level, the notes and the criteria of "More criteria...".
  // `given`: the matrix the user gave, when the stored one is its repair.
  std::optional<simulation::CorrelationMatrix> RunAndShowResults(
      int k, const std::optional<simulation::CorrelationMatrix>& given = std::nullopt);
  // The report of a completed outcome appended to the results window, which
  // takes the place of the worksheet and keeps the run for a profile.
  void ShowReport(const simulation::Outcome& outcome, const simulation::Request& request);
  // Input field n (1..8), or null for a field this window does not have.
  QLineEdit* Input(int n) const;
  QLabel* InputLabel(int n) const;
  // Inputs and labels 1..NumVisibleInputs shown, the others hidden.
  void ShowVisibleInputs();

  // The keys pressed in the k field and not yet released, while it keeps the
  // focus: only their release is a key-up of the field. The release of the
  // Enter or Escape that closed a message box is not.
  std::set<int> keysDownInKField_;
  // The client area: a surface that scrolls where the window is smaller
  // than the controls need.
  QScrollArea* scrollArea_ = nullptr;
  QWidget* surface_ = nullptr;
  // What the matrix window keeps from one Compute to the next: the file its
  // dialogs offer and the tests' names of the last matrix pasted or loaded.
  Metrics_Papers::MatrixEntryContext matrixEntry;
  // The order of the matrix StoredMatrix holds for the next Compute: the one
  // read from the state file or last accepted in this session; 0 for none.
  int storedOrder_ = 0;
  // The criteria beside the level ("More criteria..."), for this session.
  MoreCriteria::Choice moreCriteria_;
  // A repair the user took, kept with the stored matrix while it is the
  // matrix that ran (`stored`, its first k rows and columns): every later
  // run's appendix says so and the matrix window marks what the repair
  // changed from `given`. Any change of the matrix drops it.
  struct KeptRepair {
    int k = 0;
    simulation::CorrelationMatrix given{};
    simulation::CorrelationMatrix stored{};
  };
  std::optional<KeptRepair> keptRepair_;
  // True when StoredMatrix is the matrix of the repair kept for k tests.
  bool StoredIsKeptRepair(int k) const;
  // The matrix the matrix window opens with for k tests: the stored one when
  // its order is k; when it is another order, the user chooses between it
  // (cut or padded) and the identity; else the identity.
  // True when it offers the stored matrix whole (its order is k).
  bool OfferStoredMatrix(int k, Metrics_Papers::EntryMatrix& entry);
};

// The worksheet; created first by main(), so it is the main window.
extern TfrmTemplate* frmTemplate;

// The description shown at the top of the worksheet.
QString DescriptionText();

}  // namespace proflimForm
