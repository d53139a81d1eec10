// The results window: its memo as Compute fills it, saving, printing,
// clearing, returning to the worksheet and quitting, through the recording
// platform.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtTest/qtestspontaneevent.h>
#include <QtTest/QTest>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QFrame>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QUrl>

#include "forms/TemplateResults.h"
#include "model/battery.h"
#include "platform/RecordingPlatform.h"
#include "tests/support/scripted_platform.h"

namespace {

using platform::Answer;
using TemplateResults::TfrmTemplateResults;

// Each test builds a fresh results window wired to the recording platform, with a temporary folder
// for the files it writes.
class ResultsWindow : public ::testing::Test {
 protected:
  // The window shows this widget on "Return to Worksheet", on Escape and on a window-manager
  // close; the tests read its visibility.
  ResultsWindow() { window.worksheet = &worksheet; }

  QPlainTextEdit* memo() { return window.findChild<QPlainTextEdit*>(QStringLiteral("memoResults")); }
  QPushButton* button(const char* name) { return window.findChild<QPushButton*>(QLatin1String(name)); }
  QAction* action(const char* name) { return window.findChild<QAction*>(QLatin1String(name)); }

  void addLines(const QStringList& lines) {
    for (const QString& line : lines) window.AddLine(line);
  }

  // Selects characters [from, to) of the memo's document.
  void select(int from, int to) {
    // Positions count characters in the document, with one position for each paragraph break: over
    // "alpha", "beta", select(2, 9) takes "pha", the break and "bet".
    QTextCursor cursor = memo()->textCursor();
    cursor.setPosition(from);
    // KeepAnchor leaves the anchor at from, so the selection spans from from to to.
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    memo()->setTextCursor(cursor);
  }

  // A file that cannot be opened gives a marker no test expects, so a missing file fails the
  // comparison instead of matching empty contents.
  static QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
  }

  // recorder is built first and destroyed last; worksheet is declared before window, so the window
  // is destroyed before the widget it points to.
  test_support::ScriptedPlatform recorder;
  QWidget worksheet;
  TfrmTemplateResults window;
  QTemporaryDir dir;
};

// ---------------------------------------------------------------- layout

TEST_F(ResultsWindow, LayoutNamesAndTexts) {
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Output"));
  // The window is built hidden and is shown only when asked.
  EXPECT_FALSE(window.isVisible());

  // The designed size is the first and the smallest; the window may grow.
  // The client area is below the menu bar; the title bar has the window
  // manager's own buttons.
  const auto* client = window.findChild<QWidget*>(QStringLiteral("ClientArea"));
  ASSERT_NE(client, nullptr);
  // The client area keeps the designed 792 by 554 and sits below the menu bar with nothing under
  // it: the window's height is its top plus 554.
  EXPECT_EQ(client->size(), QSize(792, 554));
  const auto* menuBar = window.findChild<QMenuBar*>(QStringLiteral("MainMenu1"));
  ASSERT_NE(menuBar, nullptr);
  EXPECT_GE(client->y(), menuBar->geometry().bottom());
  EXPECT_EQ(window.height(), client->y() + 554);
  // The designed size is the minimum, while the maximum is larger both ways.
  EXPECT_EQ(window.minimumSize(), window.size());
  EXPECT_GT(window.maximumSize().width(), window.width());
  EXPECT_GT(window.maximumSize().height(), window.height());
  // Without CustomizeWindowHint the window manager draws its usual title-bar buttons.
  EXPECT_FALSE(window.windowFlags() & Qt::CustomizeWindowHint);

  struct Placed {
    const char* name;
    QRect geometry;  // within the client area, the memo within Panel1
    const char* caption;
  };
  // The memo's rectangle is relative to Panel1; the others are in the client area, the buttons
  // inside Panel2's band at y 482.
  const Placed placed[] = {
      {"Panel1", {12, 2, 765, 468}, nullptr},
      {"memoResults", {8, 8, 749, 452}, nullptr},
      {"Panel2", {12, 482, 765, 49}, nullptr},
      {"cmdSaveOutput", {28, 488, 161, 37}, "Save Output"},
      {"cmdClearResults", {220, 488, 161, 37}, "Clear Results"},
      {"cmdReturn", {411, 488, 161, 37}, "Return to Worksheet"},
      {"cmdExit", {603, 488, 161, 37}, "Exit"},
  };
  for (const Placed& p : placed) {
    const auto* widget = window.findChild<QWidget*>(QLatin1String(p.name));
    ASSERT_NE(widget, nullptr) << p.name;
    EXPECT_EQ(widget->geometry(), p.geometry) << p.name;
    if (!p.caption) continue;
    const auto* pushButton = qobject_cast<const QPushButton*>(widget);
    ASSERT_NE(pushButton, nullptr) << p.name;
    EXPECT_EQ(pushButton->text(), QLatin1String(p.caption));
    // Every button caption is bold at 13 pixels.
    EXPECT_TRUE(pushButton->font().bold()) << p.name;
    EXPECT_EQ(QFontInfo(pushButton->font()).pixelSize(), 13) << p.name;
  }
  EXPECT_EQ(window.findChild<QFrame*>(QStringLiteral("Panel2"))->frameShadow(), QFrame::Sunken);

  // The menu.
  const auto* file = window.findChild<QMenu*>(QStringLiteral("File1"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->title(), QStringLiteral("Printer options..."));
  // Six entries, with a separator third, between the plain printing items and the dialog and PDF
  // items.
  ASSERT_EQ(file->actions().size(), 6);
  EXPECT_EQ(file->actions().at(0), action("mnuPrint"));
  EXPECT_EQ(file->actions().at(0)->text(), QStringLiteral("Print All"));
  EXPECT_EQ(file->actions().at(1), action("mnuPrintSelection"));
  EXPECT_EQ(file->actions().at(1)->text(), QStringLiteral("Print Selection"));
  EXPECT_TRUE(file->actions().at(2)->isSeparator());
  EXPECT_EQ(file->actions().at(3), action("mnuPrintDialog"));
  EXPECT_EQ(file->actions().at(3)->text(), QStringLiteral("Print..."));
  EXPECT_EQ(file->actions().at(3)->shortcut(), QKeySequence(QKeySequence::Print));
  EXPECT_EQ(file->actions().at(4), action("mnuExportPdf"));
  EXPECT_EQ(file->actions().at(4)->text(), QStringLiteral("Export PDF..."));
  EXPECT_EQ(file->actions().at(5), action("mnuExportAllPdf"));
  EXPECT_EQ(file->actions().at(5)->text(), QStringLiteral("Export PDF of All Runs..."));

  // The memo: editable, wrapping, fixed-pitch 12 px, Tab leaves it.
  QPlainTextEdit* m = memo();
  // The user may type into the results; that text is saved and printed with the reports.
  EXPECT_FALSE(m->isReadOnly());
  EXPECT_EQ(m->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(m->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(QFontInfo(m->font()).pixelSize(), 12);
  EXPECT_TRUE(QFontInfo(m->font()).fixedPitch()) << QFontInfo(m->font()).family().toStdString();
  // With tabChangesFocus, Tab moves to the next control instead of inserting a tab character.
  EXPECT_TRUE(m->tabChangesFocus());
  // The selection keeps its colour when the window is inactive, so a selection stays visible while
  // a menu or dialog has the focus.
  EXPECT_EQ(m->palette().color(QPalette::Inactive, QPalette::Highlight),
            m->palette().color(QPalette::Active, QPalette::Highlight));

  // Tab order, and the button that has the focus when the window opens.
  const std::vector<QWidget*> tabOrder = {m, button("cmdSaveOutput"), button("cmdClearResults"), button("cmdReturn"),
                                          button("cmdExit")};
  // Walks the focus chain from each widget, skipping those that take no Tab focus, such as frames
  // and labels, to find the next stop.
  for (std::size_t i = 0; i + 1 < tabOrder.size(); ++i) {
    QWidget* next = tabOrder[i]->nextInFocusChain();
    while (!(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
    EXPECT_EQ(next, tabOrder[i + 1]) << "after " << tabOrder[i]->objectName().toStdString();
  }
  // "Return to Worksheet" has the focus when the window is built, so Enter pressed at once goes
  // back to the worksheet.
  EXPECT_EQ(window.focusWidget(), button("cmdReturn"));
}

// ---------------------------------------------------------------- the memo's lines

TEST_F(ResultsWindow, StartsEmpty) {
  EXPECT_EQ(window.LineCount(), 0);
  EXPECT_EQ(window.MemoText(), QString());
  EXPECT_TRUE(memo()->toPlainText().isEmpty());
}

TEST_F(ResultsWindow, AddedLinesEndInCrLfAndAreCounted) {
  // Empty and blank lines count as lines: four added, four counted.
  addLines({QStringLiteral(""), QStringLiteral("Tessaline.EXE: report"), QStringLiteral(" "), QStringLiteral("")});
  EXPECT_EQ(window.LineCount(), 4);
  // Each added line ends in CRLF in MemoText, while the document itself holds plain line feeds.
  EXPECT_EQ(window.MemoText(), QStringLiteral("\r\nTessaline.EXE: report\r\n \r\n\r\n"));
  // The document ends with an empty paragraph after the last line end; LineCount does not count
  // it.
  EXPECT_EQ(memo()->toPlainText(), QStringLiteral("\nTessaline.EXE: report\n \n\n"));
}

TEST_F(ResultsWindow, RuleLineBetweenReportsFitsOnOneScreenLine) {
  // Shown so that the memo has its real width and the blocks are laid out at it.
  window.show();
  // The rule is 102 underscores, and the next line is the longest kind of summary line.
  const QString rule(102, QLatin1Char('_'));
  addLines(
      {rule, QStringLiteral(
                 " Percentage of individuals with 100 or more abnormal pairwise difference scores =   100.0000%")});
  // Stops at the first empty block, the one after the last line end.
  for (QTextBlock block = memo()->document()->begin(); block.isValid() && !block.text().isEmpty();
       block = block.next()) {
    // Blocks are laid out only on demand; asking for the bounding rectangle lays this one out so
    // that lineCount is valid.
    memo()->document()->documentLayout()->blockBoundingRect(block);  // lays the block out
    ASSERT_NE(block.layout(), nullptr);
    // At the designed width neither line wraps.
    EXPECT_EQ(block.layout()->lineCount(), 1) << block.text().size() << " characters";
  }
}

TEST_F(ResultsWindow, LineCountOfTypedText) {
  struct Case {
    QString typed;
    int lines;
    QString saved;
  };
  // In "a\n\n" the second line is the empty one typed, and the empty paragraph after it is not
  // counted, giving 2; U+2028 is turned into CRLF like a paragraph break, so "a", break, "b" saves
  // as "a\r\nb\r\n".
  const Case cases[] = {
      // The text as it stands: a last line typed without a line end gets none.
      {QStringLiteral(""), 0, QStringLiteral("")},
      {QStringLiteral("a"), 1, QStringLiteral("a")},
      {QStringLiteral("a\n"), 1, QStringLiteral("a\r\n")},
      {QStringLiteral("\n"), 1, QStringLiteral("\r\n")},
      {QStringLiteral("a\nb"), 2, QStringLiteral("a\r\nb")},
      {QStringLiteral("a\n\n"), 2, QStringLiteral("a\r\n\r\n")},
      // Shift+Enter breaks the line inside a paragraph: a line end all the same.
      {QStringLiteral("a\u2028b\n"), 2, QStringLiteral("a\r\nb\r\n")},
  };
  for (const Case& c : cases) {
    // setPlainText replaces the whole text, as typing over it would.
    memo()->setPlainText(c.typed);
    EXPECT_EQ(window.LineCount(), c.lines) << c.typed.toStdString();
    EXPECT_EQ(window.MemoText(), c.saved) << c.typed.toStdString();
  }
}

TEST_F(ResultsWindow, LineAddedAfterTypedTextStartsItsOwnLine) {
  addLines({QStringLiteral("first")});
  QTextCursor cursor = memo()->textCursor();
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(QStringLiteral("my note"));  // typed at the end, no Enter
  memo()->setTextCursor(cursor);
  // The typed text already counts as a second line.
  EXPECT_EQ(window.LineCount(), 2);
  // AddLine starts a new line rather than continuing "my note".
  window.AddLine(QStringLiteral("next"));
  EXPECT_EQ(window.LineCount(), 3);
  // The typed line gets its CRLF once the next line is added.
  EXPECT_EQ(window.MemoText(), QStringLiteral("first\r\nmy note\r\nnext\r\n"));
}

TEST_F(ResultsWindow, ClearResultsEmptiesTheMemoSoTheNextReportStartsFresh) {
  // Clearing an empty memo asks nothing and records no call.
  button("cmdClearResults")->click();  // on an empty memo: nothing happens
  EXPECT_EQ(window.LineCount(), 0);

  addLines({QStringLiteral(""), QStringLiteral("report one"), QStringLiteral("")});
  ASSERT_EQ(window.LineCount(), 3);
  button("cmdClearResults")->click();
  EXPECT_EQ(window.LineCount(), 0);
  EXPECT_EQ(window.MemoText(), QString());

  // What Compute asks before its first line: no lines, so no rule line.
  EXPECT_EQ(window.LineCount(), 0);
  // After clearing, a new report starts at the first line with nothing before it.
  addLines({QStringLiteral(""), QStringLiteral("report two")});
  EXPECT_EQ(window.LineCount(), 2);
  EXPECT_EQ(window.MemoText(), QStringLiteral("\r\nreport two\r\n"));
  // Clearing asks no question and writes no file, even with text in the memo.
  EXPECT_TRUE(recorder->calls.empty());  // no question, no file
}

// ---------------------------------------------------------------- save

TEST_F(ResultsWindow, SaveWritesTheMemoTextWithCrLfUnderTheChosenName) {
  addLines({QStringLiteral(""), QStringLiteral(" INPUTS:"), QStringLiteral(" ")});
  // The user's own edit is saved with the report.
  QTextCursor cursor = memo()->textCursor();
  cursor.movePosition(QTextCursor::Start);
  // Inserted into the first, empty paragraph, so it becomes the file's first line.
  cursor.insertText(QStringLiteral("Patient 17, résumé"));
  memo()->setTextCursor(cursor);
  const QString before = memo()->toPlainText();

  // A name without an extension is kept as given: no ".txt" is added.
  const QString name = dir.filePath(QStringLiteral("results-without-extension"));
  // Answers are used in order, one for each save dialog.
  recorder->saveAnswers.push_back(name);
  button("cmdSaveOutput")->click();

  ASSERT_EQ(recorder->calls.size(), 1u);
  // A call records its kind, the filter and the name offered; "results.txt" is the name offered
  // before any save.
  EXPECT_EQ(recorder->calls[0],
            (platform::RecordedCall{QStringLiteral("save"), QStringLiteral("*.txt"), QStringLiteral("results.txt")}));
  // The accented text is written in UTF-8, each line ending in CRLF.
  EXPECT_EQ(readFile(name), QStringLiteral("Patient 17, résumé\r\n INPUTS:\r\n \r\n").toUtf8());
  // Only the target exists afterwards: no temporary file is left in the folder.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("results-without-extension")});
  // Saving does not change what the memo shows.
  EXPECT_EQ(memo()->toPlainText(), before);
}

// The file holds the memo's text exactly, in UTF-8: nothing added after a
// last line typed without a line end, and characters that no single-byte code
// page holds together (Greek, Cyrillic, a dash, CJK) kept.
TEST_F(ResultsWindow, SaveWritesTheMemoTextUnchangedInUtf8) {
  struct Case {
    const char* name;
    QString memo;
    QByteArray file;
  };
  const Case cases[] = {
      {"report lines", QStringLiteral("\n RESULTS (A):\n"), QByteArray("\r\n RESULTS (A):\r\n")},
      {"last line typed without a line end", QStringLiteral("report\nseen by Dr. K"),
       QByteArray("report\r\nseen by Dr. K")},
      {"only a line end typed", QStringLiteral("report\n\n"), QByteArray("report\r\n\r\n")},
      {"characters of several scripts", QStringLiteral("\u03b1 = 0.05 \u2013 \u0422\u0435\u0441\u0442 \u6d4b\u8bd5"),
       QByteArray("\xce\xb1 = 0.05 \xe2\x80\x93 \xd0\xa2\xd0\xb5\xd1\x81\xd1\x82 \xe6\xb5\x8b\xe8\xaf\x95")},
      {"a no-break space", QStringLiteral("p\u00a0<\u00a00.05"),
       QByteArray("p\xc2\xa0<\xc2\xa0"
                  "0.05")},
  };
  // The same file is saved over in every case.
  const QString name = dir.filePath(QStringLiteral("results.txt"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memo()->setPlainText(c.memo);
    // Taken before the save, to check that saving leaves the text as it was.
    const QString before = window.MemoText();
    recorder->saveAnswers.push_back(name);
    button("cmdSaveOutput")->click();
    // The bytes must match exactly: line feeds become CRLF, and a last line without one stays
    // without.
    EXPECT_EQ(readFile(name), c.file);
    EXPECT_EQ(window.MemoText(), before);
  }
  EXPECT_TRUE(recorder->texts(QStringLiteral("error")).isEmpty());
}

TEST_F(ResultsWindow, SaveReplacesAnExistingFileAndOffersTheNameAgain) {
  const QString name = dir.filePath(QStringLiteral("results.txt"));
  {
    QFile old(name);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The old file is longer than the new text, so a save that only overwrote its start would
    // leave x's behind.
    old.write(QByteArray(5000, 'x'));
  }
  addLines({QStringLiteral("short")});
  recorder->saveAnswers.push_back(name);
  button("cmdSaveOutput")->click();
  // The file holds only the new text.
  EXPECT_EQ(readFile(name), QByteArray("short\r\n"));

  // The next save proposes the name chosen last.
  window.AddLine(QStringLiteral("more"));
  recorder->saveAnswers.push_back(name);
  button("cmdSaveOutput")->click();
  const QStringList proposed = recorder->texts(QStringLiteral("save"));
  ASSERT_EQ(proposed.size(), 2);
  // The second dialog offers the full path chosen the first time, not the default.
  EXPECT_EQ(proposed[1], name);
  // The file is written whole again, with the added line.
  EXPECT_EQ(readFile(name), QByteArray("short\r\nmore\r\n"));
  EXPECT_EQ(window.SaveDialog1.FileName, name);
}

TEST_F(ResultsWindow, CancelledSaveChangesNothing) {
  addLines({QStringLiteral("kept")});
  // nullopt answers the dialog as cancelled.
  recorder->saveAnswers.push_back(std::nullopt);
  button("cmdSaveOutput")->click();
  // Only the default name was offered.
  EXPECT_EQ(recorder->texts(QStringLiteral("save")), QStringList{QStringLiteral("results.txt")});
  EXPECT_TRUE(recorder->texts(QStringLiteral("error")).isEmpty());
  // Hidden entries are listed too, so even a temporary file would show.
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
  // A cancelled dialog leaves the name offered next unchanged.
  EXPECT_EQ(window.SaveDialog1.FileName, QStringLiteral("results.txt"));
  EXPECT_EQ(window.MemoText(), QStringLiteral("kept\r\n"));
}

TEST_F(ResultsWindow, UnwritableTargetShowsTheErrorAndKeepsTheMemo) {
  // Four targets that cannot be written: a path under a missing folder, an existing folder, a
  // named pipe and a link to /dev/full.
  const QString missingFolder = dir.filePath(QStringLiteral("no-such-folder/results.txt"));
  const QString aFolder = dir.filePath(QStringLiteral("a-folder"));
  const QString aPipe = dir.filePath(QStringLiteral("a-pipe"));
  const QString aLinkToDevFull = dir.filePath(QStringLiteral("full.txt"));
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("a-folder")));
  // A named pipe, which a save must refuse by its kind instead of writing into it.
  ASSERT_EQ(::mkfifo(QFile::encodeName(aPipe).constData(), 0644), 0);
  // /dev/full fails every write for lack of space; reached through the link it is still refused as
  // a device.
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), aLinkToDevFull));

  addLines({QStringLiteral("line one"), QStringLiteral("line two")});
  const QString before = memo()->toPlainText();
  const struct {
    QString target;
    QString error;
  } cases[] = {
      {missingFolder, QStringLiteral("Cannot create file \"%1\". No such file or directory")},
      {aFolder, QStringLiteral("Cannot create file \"%1\". It is a folder, not a regular file")},
      {aPipe, QStringLiteral("Cannot create file \"%1\". It is a named pipe, not a regular file")},
      {aLinkToDevFull, QStringLiteral("Cannot create file \"%1\". It is a device, not a regular file")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.toStdString());
    // Each case starts from an empty record.
    recorder->clear();
    recorder->saveAnswers.push_back(c.target);
    button("cmdSaveOutput")->click();
    // Exactly one error, naming the target with native separators and saying why.
    EXPECT_EQ(recorder->texts(QStringLiteral("error")), QStringList{c.error.arg(QDir::toNativeSeparators(c.target))});
    // Errors are recorded apart from message boxes; no message box is shown.
    EXPECT_TRUE(recorder->messages().empty());
    EXPECT_EQ(memo()->toPlainText(), before);
  }
  EXPECT_FALSE(QFile::exists(missingFolder));
  // The folder is not written into.
  EXPECT_TRUE(QDir(aFolder).isEmpty());
  EXPECT_EQ(QFileInfo(aPipe).isFile(), false);
  // The link itself stays in place, not replaced by a regular file.
  EXPECT_TRUE(QFileInfo(aLinkToDevFull).isSymLink());
  // Nothing half-written left beside the targets.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
            (QStringList{QStringLiteral("a-folder"), QStringLiteral("a-pipe"), QStringLiteral("full.txt")}));
}

// As the state file and the command line refuse it, Save Output refuses a
// write-protected file and keeps it as it is.
TEST_F(ResultsWindow, AWriteProtectedFileIsRefused) {
  const QString target = dir.filePath(QStringLiteral("results.txt"));
  {
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("previous");
  }
  // Read-only for everyone.
  ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
  // A user who may write anyway, such as root, would never see the refusal, so the test is skipped
  // then.
  if (::access(QFile::encodeName(target).constData(), W_OK) == 0) GTEST_SKIP() << "this user may write into any file";
  addLines({QStringLiteral("line one")});
  recorder->saveAnswers.push_back(target);
  button("cmdSaveOutput")->click();
  EXPECT_EQ(recorder->texts(QStringLiteral("error")),
            QStringList{QStringLiteral("Cannot create file \"%1\". The file is write-protected")
                            .arg(QDir::toNativeSeparators(target))});
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The old contents are untouched.
  EXPECT_EQ(file.readAll(), QByteArray("previous"));
}

// ---------------------------------------------------------------- print

TEST_F(ResultsWindow, PrintAllSendsTheWholeTextAndOneLineEnd) {
  addLines({QStringLiteral(""), QStringLiteral(" RESULTS (A):"), QStringLiteral(" ")});
  action("mnuPrint")->trigger();
  ASSERT_EQ(recorder->printed.size(), 1);
  // Printing sends the memo text with CRLF line ends plus one more CRLF at the end.
  EXPECT_EQ(recorder->printed[0], QStringLiteral("\r\n RESULTS (A):\r\n \r\n\r\n"));
  // Printed in 8-point Courier New.
  EXPECT_EQ(recorder->printedFont, QStringLiteral("Courier New"));
  EXPECT_EQ(recorder->printedPointSize, 8);
  EXPECT_TRUE(recorder->messages().empty());
}

TEST_F(ResultsWindow, PrintSelectionSendsTheSelectedTextAndOneLineEnd) {
  addLines({QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")});
  select(2, 9);  // "pha\nbet"
  action("mnuPrintSelection")->trigger();
  ASSERT_EQ(recorder->printed.size(), 1);
  // The selection's paragraph break becomes CRLF, and one CRLF is added at the end as with Print
  // All.
  EXPECT_EQ(recorder->printed[0], QStringLiteral("pha\r\nbet\r\n"));
  EXPECT_EQ(recorder->printedFont, QStringLiteral("Courier New"));
  EXPECT_EQ(recorder->printedPointSize, 8);
  // The selection is left as it was.
  EXPECT_EQ(memo()->textCursor().selectedText(), QStringLiteral("pha") + QChar::ParagraphSeparator + "bet");
}

TEST_F(ResultsWindow, PrintSelectionWithNothingSelectedWarnsAndPrintsNothing) {
  addLines({QStringLiteral("alpha")});
  // An empty selection at position 3.
  select(3, 3);
  action("mnuPrintSelection")->trigger();
  EXPECT_EQ(recorder->messages(), (std::vector<std::pair<QString, QString>>{
                                      {QStringLiteral("Warning"), QStringLiteral("You have not selected any text.")}}));
  // No print call at all.
  EXPECT_TRUE(recorder->texts(QStringLiteral("print")).isEmpty());
}

TEST_F(ResultsWindow, NoPrinterShowsTheErrorAndNothingElse) {
  // The platform fails every print with this message.
  recorder->printError = QStringLiteral("There is no default printer currently selected");
  addLines({QStringLiteral("alpha"), QStringLiteral("beta")});
  const QString before = memo()->toPlainText();
  for (const char* item : {"mnuPrint", "mnuPrintSelection"}) {
    recorder->clear();
    // Four characters are selected so that Print Selection reaches the printer instead of warning
    // about an empty selection.
    select(0, 4);
    action(item)->trigger();
    // The attempt is recorded, then the error exactly as the platform gave it.
    ASSERT_EQ(recorder->calls.size(), 2u) << item;
    EXPECT_EQ(recorder->calls[0].kind, QStringLiteral("print")) << item;
    EXPECT_EQ(recorder->calls[1],
              (platform::RecordedCall{
                  QStringLiteral("error"), {}, QStringLiteral("There is no default printer currently selected")}))
        << item;
    EXPECT_EQ(memo()->toPlainText(), before);
  }
  // Neither item printed anything.
  EXPECT_TRUE(recorder->printed.isEmpty());
}

// ---------------------------------------------------------------- leaving the window

TEST_F(ResultsWindow, ExitAsksAndEndsOnlyOnYes) {
  struct Case {
    Answer answer;
    bool ends;
  };
  // Closed stands for the question closed without a choice; like No, it does not end the program.
  for (const Case c : {Case{Answer::No, false}, Case{Answer::Closed, false}, Case{Answer::Yes, true}}) {
    recorder->clear();
    // Reset each case, because only Yes sets it.
    recorder->terminated = false;
    recorder->answers.push_back(c.answer);
    button("cmdExit")->click();
    EXPECT_EQ(
        recorder->messages(),
        (std::vector<std::pair<QString, QString>>{{QStringLiteral("Confirm"), QStringLiteral("Exit from program?")}}));
    EXPECT_EQ(recorder->terminated, c.ends);
  }
  // Every question got a scripted answer.
  EXPECT_EQ(recorder->unscripted, 0);
}

TEST_F(ResultsWindow, ReturnHidesThisWindowAndShowsTheWorksheet) {
  window.show();
  worksheet.hide();
  // Showing the window asks the platform to bring it to the front, naming it by its object name.
  EXPECT_EQ(recorder->texts(QStringLiteral("front")), QStringList{QStringLiteral("frmTemplateResults")});
  button("cmdReturn")->click();
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(worksheet.isVisible());

  // Shown again by the next run: brought to the front again.
  window.show();
  // Each show brings it to the front again.
  EXPECT_EQ(recorder->texts(QStringLiteral("front")).size(), 2);
}

TEST_F(ResultsWindow, WindowManagerCloseGoesBackToTheWorksheet) {
  window.show();
  addLines({QStringLiteral("report")});
  // A close from the window system is handled differently from the application's own close(),
  // which must still succeed below.
  QCloseEvent request;
  QSpontaneKeyEvent::setSpontaneous(&request);  // as it comes from the window system
  // sendEvent would clear the flag; the window system's events go to notify.
  QCoreApplication::instance()->notify(&window, &request);
  // Not closed for good: hidden as "Return to Worksheet" hides it, the
  // reports kept for the next run.
  EXPECT_FALSE(request.isAccepted());
  // Hidden, with the worksheet shown, as "Return to Worksheet" leaves them.
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(worksheet.isVisible());
  // The reports stay in the memo.
  EXPECT_EQ(window.MemoText(), QStringLiteral("report\r\n"));
  window.show();

  // The application's own close (quitting, the end of the session) is not
  // held up by it.
  EXPECT_TRUE(window.close());
  // close() returns true, so the application's own close is accepted.
  EXPECT_FALSE(window.isVisible());
}

// ---------------------------------------------------------------- growing

TEST_F(ResultsWindow, AGrownWindowGivesTheRoomToTheMemoAndKeepsTheButtonsUnderIt) {
  window.show();
  const QSize designed = window.size();
  window.resize(designed + QSize(300, 200));
  // processEvents lets the layout place the children at the new size.
  QCoreApplication::processEvents();
  auto* client = window.findChild<QWidget*>(QStringLiteral("ClientArea"));
  ASSERT_EQ(client->size(), QSize(792 + 300, 554 + 200));
  // The memo takes all the extra room, 300 wider and 200 taller.
  EXPECT_EQ(memo()->size(), QSize(749 + 300, 452 + 200));
  const QRect panel2 = window.findChild<QFrame*>(QStringLiteral("Panel2"))->geometry();
  // Panel2 moves down by the 200 added, to y 482 + 200 = 682, and widens by 300, to 765 + 300 =
  // 1065, keeping its height of 49.
  EXPECT_EQ(panel2, QRect(12, 682, 1065, 49));
  int left = 0;
  // The buttons stay inside Panel2, left to right without overlapping.
  for (const char* name : {"cmdSaveOutput", "cmdClearResults", "cmdReturn", "cmdExit"}) {
    const QRect placed = button(name)->geometry();
    EXPECT_TRUE(panel2.contains(placed.center())) << name;
    EXPECT_GT(placed.left(), left) << name;
    left = placed.right();
  }
  // Back at the designed size, everything is where it was designed to be.
  window.resize(designed);
  QCoreApplication::processEvents();
  // Shrinking back restores the designed geometry.
  EXPECT_EQ(memo()->geometry(), QRect(8, 8, 749, 452));
  EXPECT_EQ(button("cmdExit")->geometry(), QRect(603, 488, 161, 37));
}

// ---------------------------------------------------------------- keyboard

// Each key does what its button or menu item does, with the window active.
TEST_F(ResultsWindow, KeysDoWhatTheirButtonsAndMenuItemsDo) {
  struct Case {
    const char* what;
    QKeySequence keys;
    const char* focus;  // the button with the focus, when the key is Enter
    QString expectedKind;
  };
  const Case cases[] = {
      {"Ctrl+S saves", QKeySequence::Save, nullptr, QStringLiteral("save")},
      {"Ctrl+P prints through the dialog", QKeySequence::Print, nullptr, QStringLiteral("print dialog")},
      {"Ctrl+Q asks to exit", QKeySequence(Qt::CTRL | Qt::Key_Q), nullptr, QStringLiteral("message")},
      {"Enter presses the focused button", QKeySequence(Qt::Key_Return), "cmdSaveOutput", QStringLiteral("save")},
      {"keypad Enter too", QKeySequence(Qt::KeypadModifier | Qt::Key_Enter), "cmdExit", QStringLiteral("message")},
  };
  window.show();
  window.activateWindow();
  // Shortcuts act only in the active window, so the test waits until it is.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  for (const Case& c : cases) {
    recorder->clear();
    // One answer of each kind is queued so that whatever the key opens ends at once: the save and
    // the print are cancelled and Exit is answered No.
    recorder->saveAnswers.push_back(std::nullopt);
    recorder->printOutcomes.push_back({platform::PrintOutcome::Status::Cancelled, {}});
    recorder->answers.push_back(Answer::No);
    // Enter is sent to the focused button; the other keys go to the memo.
    QWidget* target = c.focus ? static_cast<QWidget*>(button(c.focus)) : memo();
    target->setFocus();
    QTest::keySequence(target, c.keys);
    ASSERT_FALSE(recorder->calls.empty()) << c.what;
    // Only the first call is checked: it tells which action the key reached.
    EXPECT_EQ(recorder->calls.front().kind, c.expectedKind) << c.what;
    // Unused answers are cleared so the next case starts with a fresh queue.
    recorder->saveAnswers.clear();
    recorder->printOutcomes.clear();
    recorder->answers.clear();
    recorder->unscriptedCalls.clear();
  }
  // Ctrl+Q and keypad Enter on Exit were both answered No.
  EXPECT_FALSE(recorder->terminated);

  // Escape goes back to the worksheet, as "Return to Worksheet" does.
  memo()->setFocus();
  // Escape from the memo hides the window.
  QTest::keyClick(memo(), Qt::Key_Escape);
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(worksheet.isVisible());
}

// ---------------------------------------------------------------- print dialog and PDF

simulation::RunRecord ThreeTests() {
  // Three tests with correlations of 0.3 and rates falling as 30/j, 20/j and 25/j, so each rate
  // differs.
  simulation::RunRecord run;
  run.k = 3;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) run.R(i, j) = i == j ? 1.0 : 0.3;
  for (int j = 1; j <= 3; ++j) {
    run.rates.lowScorePercent[j] = 30.0L / j;
    run.rates.deviationPercent[j] = 20.0L / j;
  }
  for (int j = 1; j <= simulation::pairCount(3); ++j) run.rates.differencePercent[j] = 25.0 / j;
  return run;
}

TEST_F(ResultsWindow, PrintDialogGetsTheReportAndTheChartAndOnlyAFailureIsShown) {
  struct Case {
    platform::PrintOutcome outcome;
    QStringList errors;
  };
  // Printed and Cancelled show nothing; only a failure is shown, with the platform's own text.
  const Case cases[] = {
      {{platform::PrintOutcome::Status::Printed, {}}, {}},
      {{platform::PrintOutcome::Status::Cancelled, {}}, {}},
      {{platform::PrintOutcome::Status::Failed, QStringLiteral("Printing failed: the printer could not be opened.")},
       {QStringLiteral("Printing failed: the printer could not be opened.")}},
  };
  addLines({QStringLiteral(" RESULTS (A):"), QStringLiteral("  j = 1   12.50")});
  for (const Case& c : cases) {
    recorder->clear();
    recorder->printOutcomes.push_back(c.outcome);
    action("mnuPrintDialog")->trigger();
    const QStringList printed = recorder->texts(QStringLiteral("print dialog"));
    ASSERT_EQ(printed.size(), 1);
    // The dialog gets the text with plain line feeds and no line end after the last line.
    EXPECT_EQ(printed[0], QStringLiteral(" RESULTS (A):\n  j = 1   12.50"));
    EXPECT_EQ(recorder->texts(QStringLiteral("error")), c.errors);
  }
  // The print dialog is captioned "Tessaline report".
  EXPECT_EQ(recorder->calls.front().caption, QStringLiteral("Tessaline report"));
  // The dialog path does not use the plain text printer.
  EXPECT_TRUE(recorder->texts(QStringLiteral("print")).isEmpty()) << "not through the plain text channel";

  // After a run the chart follows the report, as an image of its own.
  window.SetLastRun(ThreeTests());
  recorder->clear();
  recorder->printOutcomes.push_back({platform::PrintOutcome::Status::Printed, {}});
  action("mnuPrintDialog")->trigger();
  EXPECT_EQ(recorder->texts(QStringLiteral("print dialog")).value(0),
            QStringLiteral(" RESULTS (A):\n  j = 1   12.50\n") + QChar::ObjectReplacementCharacter);
}

QString PdfText(const QString& path) {
  QProcess tool;
  // "-" sends the text to standard output; -layout keeps words on their lines.
  tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
  // A minute at most; on time-out a marker string is returned that no expectation contains.
  if (!tool.waitForFinished(60000)) return QStringLiteral("<pdftotext did not finish>");
  return QString::fromUtf8(tool.readAllStandardOutput());
}

TEST_F(ResultsWindow, ExportPdfWritesASearchableReportUnderTheChosenName) {
  // The report's widest kind of line, whose end a page must not cut.
  const QString wide = QStringLiteral(
      " Percentage of individuals with  6 or more abnormal pairwise difference scores = "
      "    0.0372%  wide end");
  // The accented word checks that non-ASCII text can be read back out of the PDF, not only drawn.
  addLines({QStringLiteral(" RESULTS (A): Vocabulary"), QStringLiteral("  j = 1   12.50  Ærø"), wide});
  window.SetLastRun(ThreeTests());
  // A name without an extension is given ".pdf"; the name is offered again.
  recorder->saveAnswers.push_back(dir.filePath(QStringLiteral("report")));
  action("mnuExportPdf")->trigger();
  const QString path = dir.filePath(QStringLiteral("report.pdf"));
  ASSERT_TRUE(QFile::exists(path));
  // The file starts with the PDF header.
  EXPECT_TRUE(readFile(path).startsWith("%PDF-"));
  // "results.pdf" is offered under the PDF filter.
  EXPECT_EQ(recorder->calls.front(),
            (platform::RecordedCall{QStringLiteral("save"), QStringLiteral("PDF files (*.pdf)"),
                                    QStringLiteral("results.pdf")}));
  // The name kept for next time is the one with ".pdf" added.
  EXPECT_EQ(window.PdfDialog.FileName, path);
  EXPECT_TRUE(recorder->texts(QStringLiteral("error")).isEmpty());
  // The checks above run even without the tool; only the text checks are skipped.
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
    GTEST_SKIP() << "pdftotext (poppler-utils) not installed";
  // pdftotext places words by their positions: blanks between them are
  // compared as one.
  const QString text = PdfText(path).simplified();
  EXPECT_TRUE(text.contains(QStringLiteral("RESULTS (A): Vocabulary j = 1 12.50 Ærø"))) << text.toStdString();
  // The wide line is found whole, its end not cut off by the page.
  EXPECT_TRUE(text.contains(wide.simplified())) << text.toStdString();
}

// "Export PDF..." writes the report the user is looking at: the new one after
// a Compute, an earlier one once the caret or the view is there; a profile's
// section added to a report goes with it. "Export PDF of All Runs..." writes
// every run.
TEST_F(ResultsWindow, ExportPdfWritesTheReportShownAndAllRunsOnRequest) {
  window.show();
  // Each report is shown from its first paragraph, as after a Compute: NextParagraph is read
  // before its lines are added.
  const auto report = [this](const QStringList& lines) {
    const int first = window.NextParagraph();
    addLines(lines);
    window.ShowFrom(first);
  };
  QStringList early{QStringLiteral("Tessaline.EXE: first run")};
  // 81 lines, more than the memo shows at once, so the view can hold the first report while the
  // caret is elsewhere.
  for (int line = 0; line < 80; ++line) early << QStringLiteral(" first run line %1").arg(line);
  report(early);
  report({QStringLiteral("Tessaline.EXE: second run"), QStringLiteral(" second run line")});
  // Lines added without a new report belong to the report before them.
  addLines({QStringLiteral(" profile of the second run")});
  const QString second =
      QStringLiteral("Tessaline.EXE: second run\r\n second run line\r\n profile of the second run\r\n");
  bool last = false;
  // last is set when the report is the newest.
  EXPECT_EQ(window.CurrentReportText(&last), second);
  EXPECT_TRUE(last);

  // The caret back in the first report.
  memo()->moveCursor(QTextCursor::Start);
  memo()->ensureCursorVisible();
  // The earlier report ends without the CRLF before the next report, while the newest keeps its
  // final CRLF.
  EXPECT_EQ(window.CurrentReportText(&last), early.join(QStringLiteral("\r\n")));
  EXPECT_FALSE(last);
  // The caret out of view: the report of the first line in view.
  memo()->moveCursor(QTextCursor::End);
  // Caret at the end but the view at the top: the first report in view decides.
  memo()->verticalScrollBar()->setValue(0);
  EXPECT_EQ(window.CurrentReportText(), early.join(QStringLiteral("\r\n")));
  memo()->verticalScrollBar()->setValue(memo()->verticalScrollBar()->maximum());
  EXPECT_EQ(window.CurrentReportText(), second);

  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
    GTEST_SKIP() << "pdftotext (poppler-utils) not installed";
  // Back to the first report for the export.
  memo()->moveCursor(QTextCursor::Start);
  memo()->ensureCursorVisible();
  recorder->saveAnswers.push_back(dir.filePath(QStringLiteral("first.pdf")));
  action("mnuExportPdf")->trigger();
  const QString first = PdfText(dir.filePath(QStringLiteral("first.pdf"))).simplified();
  // The whole first report, across pages, and nothing of the second.
  EXPECT_TRUE(first.contains(QStringLiteral("first run line 79"))) << first.toStdString();
  EXPECT_FALSE(first.contains(QStringLiteral("second run"))) << first.toStdString();
  recorder->saveAnswers.push_back(dir.filePath(QStringLiteral("all.pdf")));
  action("mnuExportAllPdf")->trigger();
  const QString all = PdfText(dir.filePath(QStringLiteral("all.pdf"))).simplified();
  // Every run: the first line of the first report and the profile lines after the second.
  EXPECT_TRUE(all.contains(QStringLiteral("first run line 0"))) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("profile of the second run"))) << all.toStdString();
  EXPECT_TRUE(recorder->texts(QStringLiteral("error")).isEmpty());
}

TEST_F(ResultsWindow, ExportPdfCancelledOrUnwritableWritesNothing) {
  addLines({QStringLiteral("report")});
  recorder->saveAnswers.push_back(std::nullopt);
  action("mnuExportPdf")->trigger();
  // Only the cancelled dialog was recorded, and nothing was written.
  EXPECT_EQ(recorder->calls.size(), 1u);
  EXPECT_TRUE(QDir(dir.path()).isEmpty());

  const QString folder = dir.filePath(QStringLiteral("no such folder/report.pdf"));
  recorder->saveAnswers.push_back(folder);
  action("mnuExportPdf")->trigger();
  const QStringList errors = recorder->texts(QStringLiteral("error"));
  ASSERT_EQ(errors.size(), 1);
  // An export into a missing folder fails with an error.
  EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Cannot create file"))) << errors[0].toStdString();
  // The memo is kept after a failed export.
  EXPECT_EQ(window.MemoText(), QStringLiteral("report\r\n"));
}

// ---------------------------------------------------------------- the method

TEST_F(ResultsWindow, MethodOpensTheInstalledDescriptionElseTheSourceTreesOne) {
  // Installed: bin/tessaline beside share/tessaline/METHOD.md.
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("bin")));
  // Installed layout: the program in bin, the description in share/tessaline beside it.
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("share/tessaline")));
  QFile installed(dir.filePath(QStringLiteral("share/tessaline/METHOD.md")));
  ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
  installed.close();
  // The platform tells the window where the program is; the description is looked for relative to
  // that path.
  recorder->programPath = dir.filePath(QStringLiteral("bin/tessaline"));
  action("mnuMethod")->trigger();
  // Opened as a file URL of its absolute path.
  EXPECT_EQ(recorder->texts(QStringLiteral("open url")),
            QStringList{QUrl::fromLocalFile(QFileInfo(installed).absoluteFilePath()).toString()});

  // Run from the build: the source tree's file.
  recorder->clear();
  // No share folder lies near this path, so the source tree's docs/METHOD.md is opened, and it
  // must exist.
  recorder->programPath = dir.filePath(QStringLiteral("build/forms/tessaline"));
  action("mnuMethod")->trigger();
  const QStringList opened = recorder->texts(QStringLiteral("open url"));
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened[0].endsWith(QStringLiteral("/docs/METHOD.md"))) << opened[0].toStdString();
  EXPECT_TRUE(QFileInfo::exists(QUrl(opened[0]).toLocalFile()));
  EXPECT_TRUE(recorder->texts(QStringLiteral("error")).isEmpty());

  // Nothing on the desktop opens it: the file is named so the user can.
  recorder->clear();
  // The desktop cannot open the file; the error names METHOD.md so the user can find it.
  recorder->openUrlSucceeds = false;
  action("mnuMethod")->trigger();
  const QStringList errors = recorder->texts(QStringLiteral("error"));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains(QStringLiteral("METHOD.md"))) << errors[0].toStdString();
}

}  // namespace
