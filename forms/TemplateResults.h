#pragma once
// TemplateResults: the results window. Compute appends each run's report to
// the editable memo `memoResults`, one line at a time, so the reports of a
// session pile up until "Clear Results"; from here the user saves the text to
// a file, prints all or the selected part (straight to the default printer),
// prints through the print dialog or exports a PDF, goes back to the
// worksheet or quits. Created hidden at program start, it lives as long as
// the program: its title bar's close button, like Escape, goes back to the
// worksheet as "Return to Worksheet" does.
//
// "Method" opens the description of the method the reports rest on.
//
// After a run the menu bar also offers "Profile...", the window for one
// person's scores on the battery of that run, whose section is appended to
// the memo, and "Chart...", the chart of the run's base rates with the last
// profile's counts ringed. Compute hands over what they work on with
// SetLastRun.
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

#include "calculation/outcome.h"
#include "calculation/request.h"
#include "engine/run.h"
#include "forms/ProfileWindow.h"
#include "forms/WholeFile.h"
#include "model/profile.h"

class QAction;
class QCloseEvent;
class QEvent;
class QTextDocument;
class QFrame;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QShowEvent;

namespace TemplateResults {

class TfrmTemplateResults : public QWidget {
 public:
  explicit TfrmTemplateResults(QWidget* parent = nullptr);

  // The memo's lines, as Compute sees them. A line end at the very end of
  // the text does not start another line, so an empty memo has 0 lines and
  // a memo ending in a line end has as many lines as line ends.
  int LineCount() const;
  // Appends `line` as the memo's last line and leaves the caret after it.
  void AddLine(const QString& line);
  // The paragraph the next added line starts, and the memo scrolled so that
  // this paragraph is the first line shown, the caret at its start: a new
  // report opens at its beginning. The paragraph is marked as the start of
  // a report (CurrentReportText).
  int NextParagraph() const;
  void ShowFrom(int paragraph);
  // The memo's text as it is saved and printed, the user's edits included:
  // each line break a CR LF, and no line end after a last line that has none.
  QString MemoText() const;

  // The worksheet, which "Return to Worksheet" shows again; set at program
  // start.
  QWidget* worksheet = nullptr;

  // The last completed run, which "Profile..." and "Chart..." work on (both
  // are offered from the first run on). A run of a battery with another
  // number of tests forgets the scores typed for the previous one; every
  // run forgets the previous run's profile.
  // With `criterion`, the record of the user's own criterion of the same
  // run: a profile is then added counted under the level and under it.
  // `request`, when given, is the run's request: "Profile..." runs it again
  // with the person's scores for the profile under the run's conditions.
  void SetLastRun(const simulation::RunRecord& run,
                  const std::optional<simulation::RunRecord>& criterion = std::nullopt,
                  const std::optional<simulation::Request>& request = std::nullopt);
  const std::optional<simulation::RunRecord>& LastRun() const { return lastRun; }
  // The last profile added for the last run, ringed on the chart.
  const std::optional<simulation::Profile>& LastProfile() const { return lastProfile; }

  WholeFile::SaveDialogSettings SaveDialog1{QStringLiteral("results.txt"), QStringLiteral("*.txt")};

  void FormCreate();
  void FormShow();
  void cmdSaveOutputClick();
  void cmdClearResultsClick();
  void cmdReturnClick();
  void cmdExitClick();
  void mnuPrintClick();
  void mnuPrintSelectionClick();
  // "Print...": the report, and the chart of the last run, through the
  // print dialog.
  void mnuPrintDialogClick();
  // "Export PDF...": the report the user is looking at (CurrentReportText),
  // with the chart when it is the last run's report, written to a PDF file;
  // "Export PDF of All Runs...": the document "Print..." prints.
  void mnuExportPdfClick();
  void mnuExportAllPdfClick();
  // The report the user is looking at, as saved (CR LF line ends): from the
  // start of the report that holds the caret when the caret is in view,
  // else of the first line in view, to the start of the next report. A
  // report starts at the paragraph ShowFrom showed; what is added after it
  // (a profile's section) belongs to it; a memo without such a start is one
  // report. `last`: whether no report follows it.
  QString CurrentReportText(bool* last = nullptr) const;
  // "Method": the method's description in the desktop's viewer.
  void mnuMethodClick();

  // Where the method's description is: installed beside the program
  // (share/doc/tessaline/METHOD.md), else in the source tree the program was
  // built from. Empty when neither holds it.
  static QString MethodDocumentPath(const QString& programFilePath);

  WholeFile::SaveDialogSettings PdfDialog{QStringLiteral("results.pdf"), QStringLiteral("PDF files (*.pdf)")};
  WholeFile::SaveDialogSettings TableDialog{QStringLiteral("base-rates.csv"),
                                            QStringLiteral("CSV tables (*.csv);;All files (*)")};
  // "Profile...": the profile window, modal; "Add to Results" there appends
  // the profile's section to the memo, as Compute appends a report.
  void mnuProfileClick();
  // "Chart...": the chart window, modal.
  void mnuChartClick();
  // "Save Table..." -> "CSV..." or "Long CSV...": the last run's table as
  // the command line's --format csv or long writes it.
  void mnuSaveTableClick(bool longTable);
  // The last run's whole outcome, for its tables; the menu is offered from
  // the first run that gives one.
  void SetLastOutcome(const simulation::Outcome& outcome);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QStringList memoLines() const;
  void printThroughChannel(const QString& text);
  // `text` and, when `withChart`, the chart of the last run, as printed and
  // exported.
  std::unique_ptr<QTextDocument> reportDocument(const QString& text, bool withChart) const;
  // The save dialog for a PDF, then `text` as reportDocument composes it.
  void exportPdf(const QString& text, bool withChart);
  // Places the panels and buttons for the client area's size: the memo takes
  // what the window grows by, the buttons stay centred under it.
  void placeControls();

  QMenuBar* MainMenu1 = nullptr;
  QMenu* File1 = nullptr;
  QAction* mnuPrint = nullptr;
  QAction* mnuPrintSelection = nullptr;
  QAction* mnuPrintDialog = nullptr;
  QAction* mnuExportPdf = nullptr;
  QAction* mnuExportAllPdf = nullptr;
  QAction* mnuMethod = nullptr;
  QAction* mnuProfile = nullptr;
  QAction* mnuChart = nullptr;
  QMenu* mnuTable = nullptr;
  QAction* mnuSaveCsv = nullptr;
  QAction* mnuSaveLong = nullptr;
  std::optional<simulation::RunRecord> lastRun;
  std::optional<simulation::RunRecord> lastCriterionRun;
  std::optional<simulation::Request> lastRequest;
  std::shared_ptr<const simulation::Outcome> lastOutcome;
  // The run's sections that the person's scores add: the base rates on the
  // scores' own metric and the profile under the ability and the metric.
  void AddConditionLines();
  std::optional<simulation::Profile> lastProfile;
  ProfileWindow::ProfileEntry profileEntry;
  QWidget* clientArea = nullptr;
  QFrame* Panel1 = nullptr;
  QPlainTextEdit* memoResults = nullptr;
  QFrame* Panel2 = nullptr;
  QPushButton* cmdSaveOutput = nullptr;
  QPushButton* cmdClearResults = nullptr;
  QPushButton* cmdReturn = nullptr;
  QPushButton* cmdExit = nullptr;
};

// The one results window of the program, created by program start.
extern TfrmTemplateResults* frmTemplateResults;

}  // namespace TemplateResults
