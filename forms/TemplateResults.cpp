#include "forms/TemplateResults.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QFrame>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <sstream>

#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QUrl>

#include "calculation/calculate.h"
#include "forms/ChartWindow.h"
#include "forms/Keyboard.h"
#include "forms/ProfileWindow.h"
#include "forms/ReportDocument.h"
#include "forms/WholeFile.h"
#include "forms/WindowStyle.h"
#include "outputs/chart.h"
#include "outputs/profile_report.h"
#include "outputs/statistics_report.h"
#include "outputs/tables.h"
#include "platform/Platform.h"

namespace TemplateResults {

TfrmTemplateResults* frmTemplateResults = nullptr;

namespace {

constexpr int kClientWidth = 792;
constexpr int kClientHeight = 554;

const QString kLineEnd = QStringLiteral("\r\n");
// The user state of the paragraph a report starts with (ShowFrom).
constexpr int kReportStart = 1;

// The memo is as wide as 102 characters of Courier New at 12 px set 7 px
// apart, so the rule line between reports fits it exactly. Fixed-pitch faces
// at 12 px are a little wider (7.2 px for Liberation Mono), so the characters
// are set 7 px apart whatever the face.
QFont memoFont() {
  QFont font = WindowStyle::CourierFont(12);
  const qreal advance = QFontMetricsF(font).horizontalAdvance(QLatin1Char('0'));
  if (advance > 7.0) font.setLetterSpacing(QFont::AbsoluteSpacing, 7.0 - advance);
  return font;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, int left) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  button->setGeometry(left, 488, 161, 37);
  button->setFont(WindowStyle::SystemFont(true));
  return button;
}

}  // namespace

TfrmTemplateResults::TfrmTemplateResults(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("frmTemplateResults"));
  setWindowTitle(QStringLiteral("Output"));
  // The title bar's buttons are the window manager's own; closing goes back
  // to the worksheet (closeEvent).

  WindowStyle::UseButtonFace(*this);

  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  File1 = MainMenu1->addMenu(QStringLiteral("Printer options..."));
  File1->setObjectName(QStringLiteral("File1"));
  mnuPrint = File1->addAction(QStringLiteral("Print All"));
  mnuPrint->setObjectName(QStringLiteral("mnuPrint"));
  mnuPrintSelection = File1->addAction(QStringLiteral("Print Selection"));
  mnuPrintSelection->setObjectName(QStringLiteral("mnuPrintSelection"));
  File1->addSeparator();
  mnuPrintDialog = File1->addAction(QStringLiteral("Print..."));
  mnuPrintDialog->setObjectName(QStringLiteral("mnuPrintDialog"));
  mnuPrintDialog->setShortcut(QKeySequence::Print);
  mnuExportPdf = File1->addAction(QStringLiteral("Export PDF..."));
  mnuExportPdf->setObjectName(QStringLiteral("mnuExportPdf"));
  mnuExportPdf->setStatusTip(QStringLiteral("The report shown, with its chart, as a PDF file"));
  mnuExportPdf->setToolTip(mnuExportPdf->statusTip());
  mnuExportAllPdf = File1->addAction(QStringLiteral("Export PDF of All Runs..."));
  mnuExportAllPdf->setObjectName(QStringLiteral("mnuExportAllPdf"));
  mnuExportAllPdf->setStatusTip(QStringLiteral("Every run in this window as one PDF file"));
  mnuExportAllPdf->setToolTip(mnuExportAllPdf->statusTip());
  File1->setToolTipsVisible(true);
  // Beside the printer's menu, commands of their own, offered once a run
  // has given them a battery.
  mnuProfile = MainMenu1->addAction(QStringLiteral("Profile..."));
  mnuProfile->setObjectName(QStringLiteral("mnuProfile"));
  mnuProfile->setEnabled(false);
  mnuChart = MainMenu1->addAction(QStringLiteral("Chart..."));
  mnuChart->setObjectName(QStringLiteral("mnuChart"));
  mnuChart->setEnabled(false);
  mnuMethod = MainMenu1->addAction(QStringLiteral("Method"));
  mnuMethod->setObjectName(QStringLiteral("mnuMethod"));
  mnuMethod->setStatusTip(QStringLiteral("How the base rates are estimated"));
  mnuTable = MainMenu1->addMenu(QStringLiteral("Save Table..."));
  mnuTable->setObjectName(QStringLiteral("mnuTable"));
  mnuSaveCsv = mnuTable->addAction(QStringLiteral("CSV, one row per j..."));
  mnuSaveCsv->setObjectName(QStringLiteral("mnuSaveCsv"));
  mnuSaveLong = mnuTable->addAction(QStringLiteral("Long CSV, one row per rate..."));
  mnuSaveLong->setObjectName(QStringLiteral("mnuSaveLong"));
  mnuTable->menuAction()->setEnabled(false);
  // F10 opens the menus from the keyboard, the arrow keys go through them.
  Keyboard::AddShortcut(*this, QKeySequence(Qt::Key_F10), [this] {
    MainMenu1->setFocus(Qt::MenuBarFocusReason);
    MainMenu1->setActiveAction(File1->menuAction());
  });

  // The positions below are those of the client area, under the menu bar.
  clientArea = new QWidget(this);
  clientArea->setObjectName(QStringLiteral("ClientArea"));
  // The designed size is the smallest and the first; the window may grow.
  clientArea->setMinimumSize(kClientWidth, kClientHeight);
  clientArea->resize(kClientWidth, kClientHeight);
  clientArea->installEventFilter(this);
  QFont clientFont(QStringLiteral("MS Sans Serif"));
  WindowStyle::SetDesignedSize(clientFont, 11);
  clientFont.setStyleHint(QFont::SansSerif);
  clientArea->setFont(clientFont);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(MainMenu1);
  layout->addWidget(clientArea);

  Panel1 = new QFrame(clientArea);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(12, 2, 765, 468);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);

  memoResults = new QPlainTextEdit(Panel1);
  memoResults->setObjectName(QStringLiteral("memoResults"));
  memoResults->setGeometry(8, 8, 749, 452);
  memoResults->setFont(memoFont());
  memoResults->setReadOnly(false);
  memoResults->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  memoResults->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memoResults->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab moves on to the buttons, as in the other windows.
  memoResults->setTabChangesFocus(true);
  // The selection stays visible while a button or the menu has the focus,
  // so the user sees what "Print Selection" will print.
  QPalette memoPalette = memoResults->palette();
  for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
    memoPalette.setColor(QPalette::Inactive, role, memoPalette.color(QPalette::Active, role));
  memoResults->setPalette(memoPalette);

  Panel2 = new QFrame(clientArea);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setGeometry(12, 482, 765, 49);
  Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);

  // Created after Panel2, so they stand over it.
  cmdSaveOutput = makeButton(clientArea, "cmdSaveOutput", QStringLiteral("Save Output"), 28);
  cmdClearResults = makeButton(clientArea, "cmdClearResults", QStringLiteral("Clear Results"), 220);
  cmdReturn = makeButton(clientArea, "cmdReturn", QStringLiteral("Return to Worksheet"), 411);
  cmdExit = makeButton(clientArea, "cmdExit", QStringLiteral("Exit"), 603);

  setTabOrder(memoResults, cmdSaveOutput);
  setTabOrder(cmdSaveOutput, cmdClearResults);
  setTabOrder(cmdClearResults, cmdReturn);
  setTabOrder(cmdReturn, cmdExit);
  cmdReturn->setFocus();

  memoResults->setAccessibleName(QStringLiteral("Results"));
  memoResults->setAccessibleDescription(
      QStringLiteral("The reports of this session; editable. Tab moves on to the buttons."));
  Keyboard::ButtonKeys(*cmdSaveOutput, QKeySequence::Save, QStringLiteral("Saves the results to a text file"));
  cmdClearResults->setAccessibleDescription(QStringLiteral("Empties the results"));
  Keyboard::ButtonKeys(*cmdReturn, QKeySequence(Qt::Key_Escape), QStringLiteral("Goes back to the worksheet"));
  Keyboard::ButtonKeys(*cmdExit, QKeySequence(Qt::CTRL | Qt::Key_Q), QStringLiteral("Ends the program"));
  Keyboard::EnterPressesButtons(*this);

  using platform::guarded;
  connect(cmdSaveOutput, &QPushButton::clicked, this, guarded([this] { cmdSaveOutputClick(); }));
  connect(cmdClearResults, &QPushButton::clicked, this, guarded([this] { cmdClearResultsClick(); }));
  connect(cmdReturn, &QPushButton::clicked, this, guarded([this] { cmdReturnClick(); }));
  connect(cmdExit, &QPushButton::clicked, this, guarded([this] { cmdExitClick(); }));
  connect(mnuPrint, &QAction::triggered, this, guarded([this] { mnuPrintClick(); }));
  connect(mnuPrintSelection, &QAction::triggered, this, guarded([this] { mnuPrintSelectionClick(); }));
  connect(mnuProfile, &QAction::triggered, this, guarded([this] { mnuProfileClick(); }));
  connect(mnuChart, &QAction::triggered, this, guarded([this] { mnuChartClick(); }));
  connect(mnuPrintDialog, &QAction::triggered, this, guarded([this] { mnuPrintDialogClick(); }));
  connect(mnuExportPdf, &QAction::triggered, this, guarded([this] { mnuExportPdfClick(); }));
  connect(mnuExportAllPdf, &QAction::triggered, this, guarded([this] { mnuExportAllPdfClick(); }));
  connect(mnuMethod, &QAction::triggered, this, guarded([this] { mnuMethodClick(); }));
  connect(mnuSaveCsv, &QAction::triggered, this, guarded([this] { mnuSaveTableClick(false); }));
  connect(mnuSaveLong, &QAction::triggered, this, guarded([this] { mnuSaveTableClick(true); }));

  adjustSize();
  placeControls();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  FormCreate();
}

QStringList TfrmTemplateResults::memoLines() const {
  QStringList lines;
  for (QTextBlock block = memoResults->document()->begin(); block.isValid(); block = block.next())
    lines += block.text().split(QChar::LineSeparator);
  // What follows the last line end is a line only when it holds something.
  if (lines.back().isEmpty()) lines.removeLast();
  return lines;
}

int TfrmTemplateResults::LineCount() const { return static_cast<int>(memoLines().size()); }

void TfrmTemplateResults::AddLine(const QString& line) {
  const QString last = memoResults->document()->lastBlock().text();
  const bool atLineStart = last.isEmpty() || last.endsWith(QChar::LineSeparator);
  QTextCursor cursor(memoResults->document());
  cursor.movePosition(QTextCursor::End);
  // The text always ends with a line end after an added line, so the next
  // one starts on a line of its own even when the user typed at the end.
  cursor.insertText(atLineStart ? line + QLatin1Char('\n') : QLatin1Char('\n') + line + QLatin1Char('\n'));
  memoResults->setTextCursor(cursor);
  memoResults->ensureCursorVisible();
}

int TfrmTemplateResults::NextParagraph() const {
  const QTextDocument* document = memoResults->document();
  const QString last = document->lastBlock().text();
  // AddLine starts a paragraph of its own after a last line that has text.
  return last.isEmpty() ? document->blockCount() - 1 : document->blockCount();
}

void TfrmTemplateResults::ShowFrom(int paragraph) {
  QTextBlock block = memoResults->document()->findBlockByNumber(paragraph);
  if (!block.isValid()) return;
  block.setUserState(kReportStart);
  // From the end upwards, so that the paragraph ends at the top.
  memoResults->moveCursor(QTextCursor::End);
  memoResults->ensureCursorVisible();
  QTextCursor cursor(block);
  memoResults->setTextCursor(cursor);
  memoResults->ensureCursorVisible();
}

QString TfrmTemplateResults::MemoText() const {
  // Every line break of the memo, between paragraphs or inside one, is one
  // CR LF; nothing is added after the last line, and every other character
  // stays as it is (no-break spaces included, which the plain-text export
  // turns into blanks).
  QString text;
  for (QTextBlock block = memoResults->document()->begin(); block.isValid(); block = block.next()) {
    if (block != memoResults->document()->begin()) text += kLineEnd;
    text += block.text();
  }
  text.replace(QChar::LineSeparator, kLineEnd);
  return text;
}

void TfrmTemplateResults::FormCreate() { memoResults->clear(); }

void TfrmTemplateResults::FormShow() { platform::current().bringToFront(this); }

void TfrmTemplateResults::cmdSaveOutputClick() {
  const std::optional<QString> chosen =
      platform::current().saveFileName(this, SaveDialog1.FileName, SaveDialog1.Filter);
  if (!chosen) return;
  SaveDialog1.FileName = *chosen;

  // The report is plain ASCII; the user's notes and edits may not be, and
  // UTF-8 keeps every character of them.
  WholeFile::Save(*chosen, MemoText().toUtf8());
}

void TfrmTemplateResults::cmdClearResultsClick() { memoResults->clear(); }

void TfrmTemplateResults::placeControls() {
  const int grownWide = std::max(0, clientArea->width() - kClientWidth);
  const int grownHigh = std::max(0, clientArea->height() - kClientHeight);
  Panel1->setGeometry(12, 2, 765 + grownWide, 468 + grownHigh);
  memoResults->setGeometry(8, 8, 749 + grownWide, 452 + grownHigh);
  Panel2->setGeometry(12, 482 + grownHigh, 765 + grownWide, 49);
  const int shift = grownWide / 2;
  cmdSaveOutput->move(28 + shift, 488 + grownHigh);
  cmdClearResults->move(220 + shift, 488 + grownHigh);
  cmdReturn->move(411 + shift, 488 + grownHigh);
  cmdExit->move(603 + shift, 488 + grownHigh);
}

bool TfrmTemplateResults::eventFilter(QObject* watched, QEvent* event) {
  if (watched == clientArea && event->type() == QEvent::Resize) platform::runHandler([this] { placeControls(); });
  return QWidget::eventFilter(watched, event);
}

void TfrmTemplateResults::cmdReturnClick() {
  hide();
  if (worksheet) worksheet->show();
}

void TfrmTemplateResults::cmdExitClick() {
  if (platform::showMessage(platform::MessageKind::Confirmation, QStringLiteral("Exit from program?")) ==
      platform::Answer::Yes)
    platform::current().terminate();
}

void TfrmTemplateResults::mnuPrintClick() { printThroughChannel(MemoText()); }

void TfrmTemplateResults::mnuPrintSelectionClick() {
  const QTextCursor cursor = memoResults->textCursor();
  if (!cursor.hasSelection()) {
    platform::showMessage(platform::MessageKind::Warning, QStringLiteral("You have not selected any text."));
    return;
  }
  // The editor marks line ends inside a selection with Unicode separators.
  QString text = cursor.selectedText();
  text.replace(QChar::ParagraphSeparator, kLineEnd);
  text.replace(QChar::LineSeparator, kLineEnd);
  printThroughChannel(text);
}

void TfrmTemplateResults::printThroughChannel(const QString& text) {
  const QString error = platform::current().printText(text + kLineEnd, QStringLiteral("Courier New"), 8);
  if (!error.isEmpty()) platform::current().errorBox(error);
}

QString TfrmTemplateResults::CurrentReportText(bool* last) const {
  // The report the user is looking at: the one that holds the caret when
  // the caret is in view (after a Compute it is at the new report's start),
  // else the one of the first line in view (scrolled to with the wheel).
  const bool caretInView = memoResults->viewport()->rect().intersects(memoResults->cursorRect());
  QTextBlock block =
      caretInView ? memoResults->textCursor().block() : memoResults->cursorForPosition(QPoint(0, 0)).block();
  while (block.isValid() && block.userState() != kReportStart && block.previous().isValid()) block = block.previous();
  QString text;
  for (QTextBlock each = block; each.isValid(); each = each.next()) {
    if (each != block && each.userState() == kReportStart) {
      if (last) *last = false;
      text.replace(QChar::LineSeparator, kLineEnd);
      return text;
    }
    if (each != block) text += kLineEnd;
    text += each.text();
  }
  if (last) *last = true;
  text.replace(QChar::LineSeparator, kLineEnd);
  return text;
}

std::unique_ptr<QTextDocument> TfrmTemplateResults::reportDocument(const QString& text, bool withChart) const {
  QByteArray chart;
  if (lastRun && withChart) {
    const char separator = platform::CoreDecimalSeparator();
    chart = QByteArray::fromStdString(simulation::ChartSvg(
        simulation::DescribeBaseRateChart(*lastRun, lastProfile ? &*lastProfile : nullptr, separator)));
  }
  return ReportDocument::Compose(text, chart);
}

void TfrmTemplateResults::mnuPrintDialogClick() {
  const std::unique_ptr<QTextDocument> document = reportDocument(MemoText(), true);
  const platform::PrintOutcome outcome = platform::current().printDocument(this, *document, ReportDocument::Title());
  if (outcome.status == platform::PrintOutcome::Status::Failed) platform::current().errorBox(outcome.error);
}

void TfrmTemplateResults::mnuExportPdfClick() {
  // The chart is the last run's: it goes with the last report only.
  bool last = true;
  const QString text = CurrentReportText(&last);
  exportPdf(text, last);
}

void TfrmTemplateResults::mnuExportAllPdfClick() { exportPdf(MemoText(), true); }

void TfrmTemplateResults::exportPdf(const QString& text, bool withChart) {
  const std::optional<QString> chosen = platform::current().saveFileName(this, PdfDialog.FileName, PdfDialog.Filter);
  if (!chosen) return;
  QString path = *chosen;
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
  PdfDialog.FileName = path;
  const std::unique_ptr<QTextDocument> document = reportDocument(text, withChart);
  WholeFile::Save(path, platform::DocumentPdf(*document, ReportDocument::Title()));
}

QString TfrmTemplateResults::MethodDocumentPath(const QString& programFilePath) {
  const QString installed = QFileInfo(programFilePath).dir().filePath(QStringLiteral("../share/tessaline/METHOD.md"));
  QStringList candidates{installed};
#ifdef TESSALINE_SOURCE_DOCS
  candidates.append(QStringLiteral(TESSALINE_SOURCE_DOCS "/METHOD.md"));
#endif
  for (const QString& candidate : candidates)
    if (QFileInfo(candidate).isFile()) return QDir::cleanPath(QFileInfo(candidate).absoluteFilePath());
  return {};
}

void TfrmTemplateResults::mnuMethodClick() {
  const QString path = MethodDocumentPath(platform::current().programFilePath());
  if (path.isEmpty()) {
    platform::current().errorBox(
        QStringLiteral("The description of the method (METHOD.md) is not installed with this program."));
    return;
  }
  if (!platform::current().openUrl(QUrl::fromLocalFile(path)))
    platform::current().errorBox(
        QStringLiteral("No program opened the description of the method. It is the file \"%1\".")
            .arg(QDir::toNativeSeparators(path)));
}

void TfrmTemplateResults::SetLastRun(const simulation::RunRecord& run,
                                     const std::optional<simulation::RunRecord>& criterion,
                                     const std::optional<simulation::Request>& request) {
  if (!lastRun || lastRun->k != run.k) profileEntry = {};
  lastRun = run;
  lastCriterionRun = criterion;
  lastRequest = request;
  lastProfile.reset();
  mnuProfile->setEnabled(true);
  mnuChart->setEnabled(true);
}

void TfrmTemplateResults::mnuProfileClick() {
  if (!lastRun) return;
  ProfileWindow::TfrmProfile window(*lastRun, profileEntry, this);
  const int result = platform::current().execModal(window);
  // What was typed is offered again next time, whether added or not.
  profileEntry = window.Entry();
  if (result != QDialog::Accepted || !window.Result()) return;
  lastProfile = window.Result();
  const char separator = platform::CoreDecimalSeparator();
  for (const std::string& line : simulation::ProfileReportLines(*lastProfile, *lastRun, separator))
    AddLine(QString::fromStdString(line));
  if (lastCriterionRun) {
    const simulation::Profile underCriterion = simulation::ProfileUnder(*lastProfile, *lastCriterionRun);
    for (const std::string& line : simulation::ProfileReportLines(underCriterion, *lastCriterionRun, separator))
      AddLine(QString::fromStdString(line));
  }
  AddConditionLines();
}

void TfrmTemplateResults::AddConditionLines() {
  if (!lastRequest) return;
  // Only a whole-number scale, an ability or a metric adds a condition; the
  // same run again (the same seeds, the same numbers) costs a run's time.
  auto whole = [](simulation::ScoreScale scale) {
    return scale == simulation::ScoreScale::T || scale == simulation::ScoreScale::Index ||
           scale == simulation::ScoreScale::Scaled;
  };
  bool wholeScale = whole(profileEntry.scale);
  for (const std::optional<simulation::ScoreScale>& scale : profileEntry.scales)
    if (scale) wholeScale = wholeScale || whole(*scale);
  if (!wholeScale && !lastRequest->ability && !lastRequest->metric) return;

  simulation::Request request = *lastRequest;
  simulation::ScoresRequest& scores = request.scores.emplace();
  scores.scale = profileEntry.scale;
  scores.scaleGiven = true;
  scores.scales = profileEntry.scales;
  scores.scales.resize(static_cast<std::size_t>(lastRun->k));
  for (const QString& score : profileEntry.scores) scores.scores.push_back(score.toStdString());
  for (const QString& name : profileEntry.names) scores.names.push_back(name.toStdString());
  platform::Platform& platform = platform::current();
  simulation::CalculationContext context;
  context.naming = simulation::Naming::Key;
  context.decimalSeparator = platform::CoreDecimalSeparator();
  context.hooks = {[&platform] { platform.setBusyCursor(true); }, [&platform] { platform.setBusyCursor(false); }};
  simulation::Outcome outcome = simulation::Calculate(request, context);
  if (!outcome.completed()) {
    if (!outcome.errors.empty())
      platform::showMessage(platform::MessageKind::Warning, QString::fromStdString(outcome.errors.front().text));
    return;
  }
  const char separator = context.decimalSeparator;
  // The run's report has the metric's section when it was asked for; the
  // profile under the criterion is above.
  if (outcome.metricFromScores)
    for (const std::string& line : simulation::MetricReportLines(outcome, separator))
      AddLine(QString::fromStdString(line));
  std::erase_if(outcome.profileConditions, [](const simulation::ProfileCondition& condition) {
    return condition.kind == simulation::ProfileCondition::Kind::Criterion;
  });
  for (const std::string& line : simulation::ProfileConditionLines(outcome, separator))
    AddLine(QString::fromStdString(line));
}

void TfrmTemplateResults::SetLastOutcome(const simulation::Outcome& outcome) {
  lastOutcome = std::make_shared<const simulation::Outcome>(outcome);
  mnuTable->menuAction()->setEnabled(true);
}

void TfrmTemplateResults::mnuSaveTableClick(bool longTable) {
  if (!lastOutcome) return;
  const std::optional<QString> chosen =
      platform::current().saveFileName(this, TableDialog.FileName, TableDialog.Filter);
  if (!chosen) return;
  TableDialog.FileName = *chosen;
  std::ostringstream table;
  if (longTable)
    simulation::WriteLong(table, *lastOutcome);
  else
    simulation::WriteCsv(table, *lastOutcome);
  WholeFile::Save(*chosen, QByteArray::fromStdString(table.str()));
}

void TfrmTemplateResults::mnuChartClick() {
  if (!lastRun) return;
  const char separator = platform::CoreDecimalSeparator();
  const std::string svg = simulation::ChartSvg(
      simulation::DescribeBaseRateChart(*lastRun, lastProfile ? &*lastProfile : nullptr, separator));
  ChartWindow::TfrmChart window(QByteArray::fromStdString(svg), this);
  platform::current().execModal(window);
}

void TfrmTemplateResults::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) platform::runHandler([this] { FormShow(); });
}

void TfrmTemplateResults::closeEvent(QCloseEvent* event) {
  // A close request from the window manager (its close button, Alt+F4, a
  // taskbar menu) goes back to the worksheet, as "Return to Worksheet" does;
  // the window itself stays for the next report. The application's own
  // close, when it quits or the session ends, goes through.
  if (event->spontaneous()) {
    event->ignore();
    platform::runHandler([this] { cmdReturnClick(); });
  } else {
    event->accept();
  }
}

}  // namespace TemplateResults
