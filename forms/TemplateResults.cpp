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

#include "forms/ChartWindow.h"
#include "forms/ProfileWindow.h"
#include "forms/WholeFile.h"
#include "forms/WindowStyle.h"
#include "outputs/chart.h"
#include "outputs/profile_report.h"
#include "platform/Platform.h"

namespace TemplateResults {

TfrmTemplateResults* frmTemplateResults = nullptr;

namespace {

constexpr int kClientWidth = 792;
constexpr int kClientHeight = 554;

const QString kLineEnd = QStringLiteral("\r\n");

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
  QPalette palette = button->palette();
  palette.setColor(QPalette::ButtonText, Qt::black);
  button->setPalette(palette);
  return button;
}

}  // namespace

TfrmTemplateResults::TfrmTemplateResults(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("frmTemplateResults"));
  setWindowTitle(QStringLiteral("Output"));
  // No system menu: no close, minimise or maximise button. The window goes
  // only with the application.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

  WindowStyle::UseButtonFace(*this);

  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  File1 = MainMenu1->addMenu(QStringLiteral("Printer options..."));
  File1->setObjectName(QStringLiteral("File1"));
  mnuPrint = File1->addAction(QStringLiteral("Print All"));
  mnuPrint->setObjectName(QStringLiteral("mnuPrint"));
  mnuPrintSelection = File1->addAction(QStringLiteral("Print Selection"));
  mnuPrintSelection->setObjectName(QStringLiteral("mnuPrintSelection"));
  // Beside the printer's menu, commands of their own, offered once a run
  // has given them a battery.
  mnuProfile = MainMenu1->addAction(QStringLiteral("Profile..."));
  mnuProfile->setObjectName(QStringLiteral("mnuProfile"));
  mnuProfile->setEnabled(false);
  mnuChart = MainMenu1->addAction(QStringLiteral("Chart..."));
  mnuChart->setObjectName(QStringLiteral("mnuChart"));
  mnuChart->setEnabled(false);

  // The positions below are those of the client area, under the menu bar.
  clientArea = new QWidget(this);
  clientArea->setObjectName(QStringLiteral("ClientArea"));
  clientArea->setFixedSize(kClientWidth, kClientHeight);
  QFont clientFont(QStringLiteral("MS Sans Serif"));
  clientFont.setPixelSize(11);
  clientFont.setStyleHint(QFont::SansSerif);
  clientArea->setFont(clientFont);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(MainMenu1);
  layout->addWidget(clientArea);
  layout->setSizeConstraint(QLayout::SetFixedSize);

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
  memoPalette.setColor(QPalette::Text, Qt::black);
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

  using platform::guarded;
  connect(cmdSaveOutput, &QPushButton::clicked, this, guarded([this] { cmdSaveOutputClick(); }));
  connect(cmdClearResults, &QPushButton::clicked, this, guarded([this] { cmdClearResultsClick(); }));
  connect(cmdReturn, &QPushButton::clicked, this, guarded([this] { cmdReturnClick(); }));
  connect(cmdExit, &QPushButton::clicked, this, guarded([this] { cmdExitClick(); }));
  connect(mnuPrint, &QAction::triggered, this, guarded([this] { mnuPrintClick(); }));
  connect(mnuPrintSelection, &QAction::triggered, this, guarded([this] { mnuPrintSelectionClick(); }));
  connect(mnuProfile, &QAction::triggered, this, guarded([this] { mnuProfileClick(); }));
  connect(mnuChart, &QAction::triggered, this, guarded([this] { mnuChartClick(); }));

  adjustSize();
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

void TfrmTemplateResults::SetLastRun(const simulation::RunRecord& run) {
  if (!lastRun || lastRun->k != run.k) profileEntry = {};
  lastRun = run;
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
  // A close request from the window manager (Alt+F4, a taskbar menu) is
  // refused: the window has no close button and ends only with the program.
  // The application's own close, when it quits or the session ends, goes
  // through.
  if (event->spontaneous())
    event->ignore();
  else
    event->accept();
}

}  // namespace TemplateResults
