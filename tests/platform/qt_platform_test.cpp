// The real Qt platform: message boxes, the error box and a modal window,
// answered by a timer that plays the user.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include "forms/Metrics_Papers.h"
#include "platform/QtPlatform.h"
#include "tests/platform/modal_player.h"

namespace {

using platform::Answer;
using platform::MessageKind;
using testing_support::ModalPlayer;

// The click acts look up that standard button on the box, so each act must match the buttons its
// kind shows: Ok for warnings and information, Yes and No for confirmations.
enum class Act { ClickOk, ClickYes, ClickNo, PressEscape, CloseFromTitleBar };

// Filled by answerBox while the box is still open, then read by the test after the call that
// showed the box has returned.
struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
};

// Records what the box shows, then does what the user would.
ModalPlayer::Step answerBox(SeenBox& seen, Act act) {
  // Captures `seen` by reference, so the SeenBox must outlive the step. In each test it is a local
  // declared before the player, and the modal call returns only after the step has run.
  return [&seen, act](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    // ASSERT in this void lambda leaves only the lambda. It still records a fatal failure for the
    // running test.
    ASSERT_NE(box, nullptr) << "expected a message box, got " << modal->metaObject()->className();
    // Read before acting, because every act below ends the box.
    seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
    switch (act) {
      case Act::ClickOk:
        box->button(QMessageBox::Ok)->click();
        break;
      case Act::ClickYes:
        box->button(QMessageBox::Yes)->click();
        break;
      case Act::ClickNo:
        box->button(QMessageBox::No)->click();
        break;
      case Act::PressEscape:
        // Escape goes through the box's own escape handling. For a confirmation the test expects
        // Answer::No from it, while closing from the title bar gives Answer::Closed.
        QTest::keyClick(box, Qt::Key_Escape);
        break;
      case Act::CloseFromTitleBar:
        // close() sends the same close event as the title bar's button. A warning still answers Ok
        // this way, and a confirmation answers Closed.
        box->close();
        break;
    }
  };
}

// Each test installs the real QtPlatform as the current platform and removes it afterwards, so
// code that shows boxes through the platform, such as the matrix window, reaches `qt`. No later
// test is left with a pointer to the destroyed member.
class QtPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::install(&qt); }
  void TearDown() override { platform::install(nullptr); }
  platform::QtPlatform qt;
};

// Each case gets a fresh one-step player. The box is modal, so messageBox returns only after the
// step has answered it, and done() then shows the step was used.
TEST_F(QtPlatformTest, MessageBoxesShowCaptionButtonsAndReturnTheAnswer) {
  struct Case {
    MessageKind kind;
    Act act;
    Answer answer;
    const char* caption;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
  };
  // Wrapped as StandardButtons so it compares with box->standardButtons() as flags, like yesNo.
  const auto ok = QMessageBox::StandardButtons(QMessageBox::Ok);
  const auto yesNo = QMessageBox::Yes | QMessageBox::No;
  const Case cases[] = {
      {MessageKind::Warning, Act::ClickOk, Answer::Ok, "Warning", QMessageBox::Warning, ok},
      {MessageKind::Warning, Act::CloseFromTitleBar, Answer::Ok, "Warning", QMessageBox::Warning, ok},
      {MessageKind::Information, Act::ClickOk, Answer::Ok, "Information", QMessageBox::Information, ok},
      {MessageKind::Confirmation, Act::ClickYes, Answer::Yes, "Confirm", QMessageBox::Question, yesNo},
      {MessageKind::Confirmation, Act::ClickNo, Answer::No, "Confirm", QMessageBox::Question, yesNo},
      {MessageKind::Confirmation, Act::PressEscape, Answer::No, "Confirm", QMessageBox::Question, yesNo},
      {MessageKind::Confirmation, Act::CloseFromTitleBar, Answer::Closed, "Confirm", QMessageBox::Question, yesNo},
  };
  for (const Case& c : cases) {
    SeenBox seen;
    ModalPlayer player({answerBox(seen, c.act)});
    const Answer answer = qt.messageBox(c.kind, QStringLiteral("INPUT ERROR\r\rEnter numeric data only."));
    EXPECT_TRUE(player.done());
    // The enum class is streamed as int because it has no stream operator.
    EXPECT_EQ(answer, c.answer) << c.caption << " " << int(c.act);
    EXPECT_EQ(seen.title, c.caption);
    EXPECT_EQ(seen.icon, c.icon) << c.caption;
    EXPECT_EQ(seen.buttons, c.buttons) << c.caption;
    EXPECT_EQ(seen.text, "INPUT ERROR\n\nEnter numeric data only.") << "each \\r is one line break";
  }
}

TEST_F(QtPlatformTest, ErrorBoxShowsTheErrorsText) {
  SeenBox seen;
  ModalPlayer player({answerBox(seen, Act::ClickOk)});
  qt.errorBox(QStringLiteral("Invalid floating point operation"));
  EXPECT_TRUE(player.done());
  EXPECT_EQ(seen.text, "Invalid floating point operation");
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

TEST_F(QtPlatformTest, ClipboardTextIsTheSystemClipboards) {
  // The clipboard is set and cleared directly. After the clear, clipboardText is expected to give
  // an empty string rather than fail.
  QGuiApplication::clipboard()->setText(QStringLiteral("1\n0.5\t1\n"));
  EXPECT_EQ(qt.clipboardText(), "1\n0.5\t1\n");
  QGuiApplication::clipboard()->clear();
  EXPECT_EQ(qt.clipboardText(), "");
}

TEST_F(QtPlatformTest, OpenDialogGivesTheChosenFileOrNothing) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("battery.csv"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const QString filter = QStringLiteral("Matrix files (*.txt *.csv);;All files (*)");
  // The same dialog is run twice. Choosing types the name and accepts, which expects the file's
  // full path. Rejecting expects no value.
  for (const bool choose : {true, false}) {
    QString shownFilter;
    ModalPlayer player({[&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(dialog, nullptr) << "expected a file dialog, got " << modal->metaObject()->className();
      // Qt splits the filter string into name filters at ";;", so joining them back with ";;" must
      // give the string that was passed in.
      shownFilter = dialog->nameFilters().join(QStringLiteral(";;"));
      if (choose) {
        // Typed as a user types it: the folder's listing comes later.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // The line edit is found by object name; when it is absent the step stops here.
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("battery.csv"));
        static_cast<QDialog*>(dialog)->accept();  // the dialog's own accept, public on QDialog
      } else {
        dialog->reject();
      }
    }});
    // Opened with no parent, starting in the temporary folder that holds the empty battery.csv.
    const std::optional<QString> chosen = qt.openFileName(nullptr, folder.path(), filter);
    EXPECT_TRUE(player.done());
    EXPECT_EQ(shownFilter, filter);
    if (choose) {
      ASSERT_TRUE(chosen.has_value());
      EXPECT_EQ(*chosen, path);
    } else {
      EXPECT_FALSE(chosen.has_value());
    }
  }
}

TEST_F(QtPlatformTest, ProgramFolderIsTheFolderOfTheRunningProgram) {
  EXPECT_EQ(Metrics_Papers::GetProgramFolder(), QCoreApplication::applicationDirPath());
}

// The first step plays the matrix window. The second answers the confirmation that the window
// raises when its CloseBtn is clicked.
TEST_F(QtPlatformTest, MatrixWindowRunsModallyWithRealMessageBoxes) {
  Metrics_Papers::EntryMatrix matrix;
  // Cell (2,1) is not set here. The second step answers Yes to leaving it at its default, and the
  // test then expects 0.0 there.
  matrix(1, 1) = matrix(2, 2) = 1.0;
  matrix(1, 2) = 0.0;
  SeenBox question;
  bool centred = false;
  bool survivedClose = false;
  ModalPlayer player({
      [&](QWidget* modal) {
        auto* window = qobject_cast<QDialog*>(modal);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->objectName(), "SqMatFrm");
        const QPoint screenCentre = window->screen()->availableGeometry().center();
        // Within the window frame's few pixels, which are not known before
        // the window is shown.
        centred = (window->geometry().center() - screenCentre).manhattanLength() <= 10;
        // A plain close must leave the window open, recorded in survivedClose. Only the CloseBtn
        // click below ends it.
        window->close();
        survivedClose = window->isVisible();
        // The click opens the confirmation as a nested modal loop. Because the player runs steps
        // queued, its polling goes on and the second step answers that box.
        window->findChild<QPushButton*>(QStringLiteral("CloseBtn"))->click();
      },
      answerBox(question, Act::ClickYes),
  });
  // Set to true first, so the check after the call shows the window cleared it rather than that it
  // started false.
  Metrics_Papers::MatrixCancelled = true;
  Metrics_Papers::MatrixEntryContext context;
  Metrics_Papers::ShowMatrixEntry(matrix, {2, 2}, QStringLiteral("Matrix Entry"), nullptr, context);
  EXPECT_TRUE(player.done());
  EXPECT_TRUE(survivedClose);
  EXPECT_TRUE(centred);
  EXPECT_FALSE(Metrics_Papers::MatrixCancelled);
  EXPECT_EQ(question.title, "Confirm");
  EXPECT_EQ(question.text, "Do you want continue with cell (2,1) set to the default value of '0.000'?");
  EXPECT_EQ(matrix(2, 1), 0.0);
}

// The print dialog: cancelled, nothing is printed; accepted, the document is
// printed where the dialog says (here a PDF file, which needs no printer).
TEST_F(QtPlatformTest, PrintDialogPrintsTheDocumentOrNothing) {
  // The cancelled case runs first, so the PDF does not exist yet and the exists check means
  // something. The accepted case then writes the file that pdftotext reads below.
  QTemporaryDir dir;
  QTextDocument document;
  document.setPlainText(QStringLiteral("RESULTS (A): twelve point nine\nsecond line"));
  const QString pdf = dir.filePath(QStringLiteral("printed.pdf"));
  struct Case {
    bool accept;
    platform::PrintOutcome::Status status;
  };
  for (const Case c :
       {Case{false, platform::PrintOutcome::Status::Cancelled}, Case{true, platform::PrintOutcome::Status::Printed}}) {
    QString title;
    ModalPlayer player({[&](QWidget* modal) {
      auto* dialog = qobject_cast<QPrintDialog*>(modal);
      ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
      title = dialog->windowTitle();
      // Returning the void reject() ends the step without filling in a file.
      if (!c.accept) return dialog->reject();
      // The file the dialog offers, when a PDF file is the choice; the
      // printer's own setting where a real printer is chosen.
      if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("filename"))) field->setText(pdf);
      dialog->printer()->setOutputFileName(pdf);
      dialog->accept();
    }});
    const platform::PrintOutcome outcome = qt.printDocument(nullptr, document, QStringLiteral("Tessaline report"));
    EXPECT_TRUE(player.done());
    EXPECT_EQ(title, QStringLiteral("Print"));
    EXPECT_EQ(outcome.status, c.status) << c.accept;
    EXPECT_EQ(QFile::exists(pdf), c.accept);
  }
  // The skip comes after the loop, so the dialog checks run even without pdftotext.
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) GTEST_SKIP() << "no pdftotext";
  QProcess tool;
  tool.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  ASSERT_TRUE(tool.waitForFinished(60000));
  const QString printed = QString::fromUtf8(tool.readAllStandardOutput());
  EXPECT_TRUE(printed.contains(QStringLiteral("twelve point nine"))) << printed.toStdString();
}

// With no printer installed the dialog opens set to write a PDF file, so
// the user always has a way to print.
TEST_F(QtPlatformTest, WithoutAPrinterTheDialogIsSetToWriteAPdf) {
  // The branch follows the machine's installed printers, so the test holds with or without them.
  QPrinter printer;
  platform::PreparePrinterForDialog(printer, QStringLiteral("/tmp/report.pdf"));
  if (QPrinterInfo::availablePrinters().isEmpty()) {
    EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(printer.outputFileName(), QStringLiteral("/tmp/report.pdf"));
  } else {
    EXPECT_EQ(printer.outputFormat(), QPrinter::NativeFormat);
  }
}

// A PDF export keeps the report's text as text, in order, whatever its
// characters, and carries the title.
TEST(DocumentPdf, TextStaysSearchableAndTheTitleIsKept) {
  // 300 copies of "line\n" follow the two heading lines, made by replacing each of 300 x
  // characters. The headings contain no "line", so the count below must be exactly 300.
  QTextDocument document;
  document.setPlainText(QStringLiteral("Base rates of low scores\nÆrø 12,50 %\n") +
                        QString(300, QLatin1Char('x')).replace(QLatin1Char('x'), QStringLiteral("line\n")));
  // A PDF file's bytes always begin with the "%PDF-" header.
  const QByteArray bytes = platform::DocumentPdf(document, QStringLiteral("Tessaline report"));
  ASSERT_TRUE(bytes.startsWith("%PDF-"));
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("doc.pdf")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  file.close();
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) GTEST_SKIP() << "no pdftotext";
  QProcess text;
  text.start(QStringLiteral("pdftotext"), {file.fileName(), QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(60000));
  const QString out = QString::fromUtf8(text.readAllStandardOutput());
  // Checks the characters beyond ASCII and the order of the first two lines.
  EXPECT_TRUE(out.startsWith(QStringLiteral("Base rates of low scores\nÆrø 12,50 %"))) << out.left(80).toStdString();
  EXPECT_EQ(out.count(QStringLiteral("line")), 300) << "every line, over several pages";
  QProcess info;
  info.start(QStringLiteral("pdfinfo"), {file.fileName()});
  ASSERT_TRUE(info.waitForFinished(60000));
  const QString properties = QString::fromUtf8(info.readAllStandardOutput());
  EXPECT_TRUE(properties.contains(QStringLiteral("Tessaline report"))) << properties.toStdString();
  // Matches pdfinfo's padded page-count line for one page, so it fails only when all 300 lines
  // landed on a single page.
  EXPECT_FALSE(properties.contains(QStringLiteral("Pages:           1\n"))) << properties.toStdString();
}

}  // namespace
