// The worksheet headless, through the recording platform: its controls,
// program start with and without a state file, the k field's checks while
// typing, the notes field, "Clear Data ", saving and "Exit".
#include "forms/proflimForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "forms/Metrics_Papers.h"
#include "forms/WorksheetControls.h"
#include "platform/RecordingPlatform.h"
#include "tests/support/program_state.h"
#include "tests/support/scripted_platform.h"

// Readable failures for the Qt strings the tests compare.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using proflimForm::TfrmTemplate;
using Message = std::pair<QString, QString>;

const QString MaximumMessage = QStringLiteral("Maximum number of variables is 20.");
const QString InvalidEntryMessage =
    QStringLiteral("There is an invalid data entry, which will be highlighted once you click 'OK', please re-enter.");

// The state file of a run with k = 5 and R(i, j) = (10 i + j) / 100.
QByteArray OrderFiveFile() {
  // The first line holds k, then the lower triangle row by row, row i giving columns 1 to i.
  // Diagonals are written as 1.000 and the others as (10 i + j) / 100 to three decimals, each line
  // ending in CRLF. For example, i = 3, j = 2 gives "0.320". For k = 5 that makes 1 + 15 = 16
  // lines.
  QByteArray bytes = "5\r\n";
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= i; ++j)
      bytes += i == j ? QByteArray("1.000\r\n") : QByteArray::number((10 * i + j) / 100.0, 'f', 3) + "\r\n";
  return bytes;
}

// Each test gets a fresh temporary folder that stands as the program's folder, so every state file
// read or written lands there. ResetProgramState runs only after programPath is set.
class WorksheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    // The program path names a file inside the temporary folder. That makes the folder the place
    // where StatePath() is looked for and written at start and on save.
    fake->programPath = folder.filePath(QStringLiteral("tessaline"));
    test_support::ResetProgramState();
  }
  // Some tests set the folder to 0555. Owner write permission is given back here because removing
  // the folder's entries at teardown needs it.
  void TearDown() override { ::chmod(QFile::encodeName(folder.path()).constData(), 0700); }

  // Creates the worksheet, as program start does, and shows it.
  std::unique_ptr<TfrmTemplate> Start() {
    // Construction plus show() run the start steps the tests check: reading the state file,
    // filling the k field, the Compute caption and the focus.
    auto window = std::make_unique<TfrmTemplate>();
    window->show();
    return window;
  }
  // Shows the window as the active one, so that focus changes send their events.
  static void Activate(TfrmTemplate& window) {
    // An ASSERT failure here returns only from this helper, not from the calling test.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  QString StatePath() const { return folder.filePath(QStringLiteral("Tessaline.txt")); }
  void WriteState(const QByteArray& bytes) const {
    // WriteOnly truncates any earlier content. The QFile closes at the end of scope, so the bytes
    // are on disk before the next Start() reads them.
    QFile file(StatePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  QByteArray ReadState() const {
    QFile file(StatePath());
    // A missing or unreadable file also yields an empty array, just as an empty file does.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  test_support::ScriptedPlatform fake;
  QTemporaryDir folder;
};

// ---- The window ----

TEST_F(WorksheetTest, ControlsHaveTheirPlacesTextsAndFonts) {
  // The window opens at its designed 792 × 585. It may shrink below that and grow beyond it in
  // width, yet it offers no maximise button.
  auto w = Start();
  EXPECT_EQ(w->windowTitle(), proflimForm::ProgramTitle);
  EXPECT_EQ(w->size(), QSize(792, 585));
  EXPECT_LT(w->minimumSize().width(), 792) << "the window shrinks, its controls scrolling";
  EXPECT_LT(w->minimumSize().height(), 585);
  EXPECT_GT(w->maximumSize().width(), 792);
  EXPECT_TRUE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);

  struct Place {
    const char* name;
    QRect geometry;
    QString text;  // for labels and buttons
  };
  // Geometries are relative to each control's parent, which is why RadioGroup1 at (8, 16) sits
  // inside Panel1 (checked below). An empty text means the text is not compared.
  const Place places[] = {
      {"DescripFld", {12, 7, 768, 202}, {}},
      {"Panel3", {12, 218, 768, 33}, {}},
      {"memoComments", {112, 222, 666, 25}, {}},
      {"Panel1", {12, 256, 768, 233}, {}},
      {"RadioGroup1", {8, 16, 401, 209}, {}},
      {"Label1", {464, 68, 193, 16}, QStringLiteral("Number of tests in battery:")},
      {"txtInput1", {680, 64, 56, 24}, {}},
      {"btnLoadMatrix", {464, 91, 140, 25}, QStringLiteral("Load Matrix...")},
      {"btnPasteMatrix", {612, 91, 140, 25}, QStringLiteral("Paste Matrix")},
      {"pan1", {12, 500, 768, 49}, {}},
      {"cmdCompute", {28, 506, 165, 37}, QStringLiteral("Compute")},
      {"btnclearData", {220, 506, 161, 37}, QStringLiteral("Clear Data ")},
      {"ExitBtn", {603, 506, 161, 37}, QStringLiteral("Exit")},
  };
  for (const Place& place : places) {
    // ASSERT_NE ends the test at the first missing name, so no geometry is read through a null
    // pointer.
    auto* control = w->findChild<QWidget*>(QLatin1String(place.name));
    ASSERT_NE(control, nullptr) << place.name;
    EXPECT_EQ(control->geometry(), place.geometry) << place.name;
    if (auto* label = qobject_cast<QLabel*>(control)) {
      EXPECT_EQ(label->text(), place.text) << place.name;
    }
    // Every push button in the table must also be bold, whatever its text.
    if (auto* button = qobject_cast<QPushButton*>(control)) {
      EXPECT_EQ(button->text(), place.text) << place.name;
      EXPECT_TRUE(button->font().bold()) << place.name;
    }
  }
  EXPECT_EQ(w->RadioGroup1->parentWidget(), w->Panel1);
  EXPECT_EQ(w->txtInput1->parentWidget(), w->Panel1);
  EXPECT_EQ(w->lblComments->parentWidget(), w->Panel3);
  EXPECT_EQ(w->lblComments->pos(), QPoint(6, 8));
  EXPECT_EQ(w->lblComments->text(), QStringLiteral("User's Notes:"));
  EXPECT_TRUE(w->lblComments->font().bold());
  EXPECT_TRUE(w->txtInput1->font().bold());
  EXPECT_EQ(w->RadioGroup1->title(), QStringLiteral("Define an abnormally low score as..."));
  // Ten levels, with the first and last texts compared exactly as shown.
  ASSERT_EQ(w->RadioGroup1->itemCount(), 10);
  EXPECT_EQ(w->RadioGroup1->item(0)->text(), QStringLiteral("Below 25th percentie"));
  EXPECT_EQ(w->RadioGroup1->item(9)->text(), QStringLiteral("Below 1st percentile"));
  EXPECT_EQ(w->memoComments->maxLength(), 250);
  EXPECT_TRUE(w->DescripFld->isReadOnly());
  // The instructions are read-only and take no Tab stop, so Tab never lands on them.
  EXPECT_FALSE(w->DescripFld->focusPolicy() & Qt::TabFocus);
}

TEST_F(WorksheetTest, TabOrderRunsFromTheKFieldToExit) {
  auto w = Start();
  // The radio group is one stop, at its selected item, wherever that is.
  w->RadioGroup1->setItemIndex(7);
  // The controls added beside the designed ones follow its order.
  std::vector<QWidget*> expected{w->txtInput1,     w->RadioGroup1->item(7), w->memoComments,
                                 w->cmdCompute,    w->btnclearData,         w->ExitBtn,
                                 w->btnLoadMatrix, w->btnPasteMatrix,       w->btnMoreCriteria};

  // The walk follows nextInFocusChain from the k field and keeps only widgets that accept Tab. It
  // stops on returning to the start, or after 40 entries, so a chain that never closes cannot loop
  // forever. The other radio items must not accept Tab, or they would appear in the list.
  std::vector<QWidget*> chain;
  QWidget* widget = w->txtInput1;
  do {
    if (widget->focusPolicy() & Qt::TabFocus) chain.push_back(widget);
    widget = widget->nextInFocusChain();
  } while (widget != w->txtInput1 && chain.size() < 40);
  EXPECT_EQ(chain, expected);
}

TEST_F(WorksheetTest, TabEntersTheLevelsAtTheSelectedItemAndArrowsMoveIt) {
  auto w = Start();
  Activate(*w);
  w->txtInput1->setFocus();
  // With no state file the default level is item 5, so Tab from the k field lands on item 5.
  QTest::keyClick(w->txtInput1, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), w->RadioGroup1->item(5));
  // Space keeps the selection at 5, Down moves it to 6, and Tab then leaves the whole group for
  // the notes.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(w->RadioGroup1->ItemIndex(), 5);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(w->RadioGroup1->ItemIndex(), 6);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), w->memoComments);
}

TEST_F(WorksheetTest, DescriptionIsOneParagraphThatScrolls) {
  auto w = Start();
  const QString text = w->DescripFld->toPlainText();
  EXPECT_EQ(text, proflimForm::DescriptionText());
  // The text is one long paragraph with no line break and more than 550 characters.
  EXPECT_GT(text.size(), 550);
  EXPECT_FALSE(text.contains(QLatin1Char('\n')));
  EXPECT_TRUE(text.contains(QStringLiteral(
      "paper).  The program implements a Monte Carlo simulation method for (A) estimating the percentage")));
  EXPECT_TRUE(text.contains(QStringLiteral("battery.  After entering the number of tests")));
  EXPECT_TRUE(text.endsWith(QStringLiteral(
      "clinical practice. (Note: This version compiled 21/08/2008 to make minor changes related to use of this "
      "program with non-english keyboards)")));
  // The vertical bar is always on for the full text. After a short text is set, the policy turns
  // off, so it follows the content rather than staying fixed.
  EXPECT_EQ(w->DescripFld->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

  w->DescripFld->setPlainText(QStringLiteral("short"));
  EXPECT_EQ(w->DescripFld->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// ---- Program start ----

TEST_F(WorksheetTest, StartWithoutAStateFile) {
  // Without a state file the k field is empty and level 5 ("Below 5th percentile") is chosen.
  // Start makes no platform call and creates no file.
  auto w = Start();
  EXPECT_TRUE(w->txtInput1->text().isEmpty());
  EXPECT_EQ(w->focusWidget(), w->txtInput1);
  EXPECT_EQ(w->RadioGroup1->ItemIndex(), 5);
  EXPECT_TRUE(w->RadioGroup1->item(5)->isChecked());
  EXPECT_EQ(w->RadioGroup1->item(5)->text(), QStringLiteral("Below 5th percentile"));
  EXPECT_TRUE(w->memoComments->toPlainText().isEmpty());
  EXPECT_EQ(w->memoComments->height(), 25);
  EXPECT_EQ(w->cmdCompute->text(), QStringLiteral("Compute"));
  EXPECT_TRUE(w->txtInput1->isVisible());
  EXPECT_TRUE(w->Label1->isVisible());
  EXPECT_FALSE(proflimForm::PreviousDataLoaded);
  EXPECT_TRUE(fake->calls.empty()) << fake->calls.front().kind.toStdString();
  EXPECT_FALSE(QFile::exists(StatePath()));
}

TEST_F(WorksheetTest, StartWithAStateFile) {
  // The file holds k = 5 and the fifteen triangle values built by OrderFiveFile().
  WriteState(OrderFiveFile());
  auto w = Start();
  EXPECT_EQ(w->txtInput1->text(), QStringLiteral("5"));
  EXPECT_EQ(w->cmdCompute->text(), QStringLiteral("Continue"));
  EXPECT_TRUE(proflimForm::PreviousDataLoaded);
  EXPECT_EQ(proflimForm::GridRows, 5);
  EXPECT_EQ(w->focusWidget(), w->txtInput1);
  // One bring-to-front call, naming the window's own name, is made on start.
  EXPECT_EQ(fake->texts(QStringLiteral("front")), QStringList{QStringLiteral("frmTemplate")});
  EXPECT_TRUE(fake->messages().empty());
  EXPECT_TRUE(fake->texts(QStringLiteral("error")).isEmpty());
  // Row i, column j of the file's lower triangle is read into StoredMatrix(j, i), leaving (i, j)
  // at 0. For example, the file line for i = 3, j = 1 (0.310) lands at StoredMatrix(1, 3).
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(proflimForm::StoredMatrix(i, i), 1.0);
    for (int j = 1; j < i; ++j) {
      EXPECT_EQ(proflimForm::StoredMatrix(j, i), (10 * i + j) / 100.0) << i << "," << j;
      EXPECT_EQ(proflimForm::StoredMatrix(i, j), 0.0) << i << "," << j;
    }
  }

  // Every showing with k present brings the program to the front again.
  w->hide();
  // A second show() with k present makes a second bring-to-front call, so the count becomes 2.
  w->show();
  EXPECT_EQ(fake->texts(QStringLiteral("front")).size(), 2);
}

TEST_F(WorksheetTest, StartWithAFaultyStateFile) {
  // The error box names the file.
  const auto inFile = [&](const char* text) {
    // The error text uses the native form of the state path, followed by the reason.
    return QStringLiteral("Cannot read file \"%1\". %2")
        .arg(QDir::toNativeSeparators(StatePath()), QLatin1String(text));
  };
  struct Case {
    const char* name;
    QByteArray bytes;
    QStringList errors;
    QString k;
    QString caption;
    bool loaded;
  };
  const QString compute = QStringLiteral("Compute");
  const QString resume = QStringLiteral("Continue");
  // An empty file still counts as loaded, with k shown as "0" and the caption "Continue". " 05" is
  // shown as "5" even though its matrix is short. Text that is not a number leaves the k field
  // empty. A malformed value such as "0,250" keeps k but not the loaded state.
  const Case cases[] = {
      {"empty file", "", {}, QStringLiteral("0"), resume, true},
      {"k written as 05 with a blank, short matrix", " 05\r\n1\r\n0.5\r\n1\r\n", {}, QStringLiteral("5"), resume, true},
      {"k line not a number", "abc\r\n", {inFile("Invalid numeric input")}, QString(), compute, false},
      {"malformed matrix value",
       "3\r\n1.000\r\n0.500\r\n1.000\r\n0,250\r\n",
       {inFile("Invalid numeric input")},
       QStringLiteral("3"),
       compute,
       false},
      {"k above 20",
       "25\r\n1.000\r\n",
       {inFile("Maximum number of variables is 20.")},
       QStringLiteral("25"),
       compute,
       false},
      // The change handler and the load each convert the text, each reports.
      {"k not whole",
       "2.5\r\n1.000\r\n",
       {QStringLiteral("'2.5' is not a valid integer value"), inFile("'2.5' is not a valid integer value")},
       QStringLiteral("2.5"),
       compute,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each Start() in the loop reads into the same global matrix and flags, so they are reset
    // before each case.
    proflimForm::StoredMatrix = {};
    proflimForm::PreviousDataLoaded = false;
    // Clearing the recording leaves only the calls made by this case's start.
    fake->clear();
    WriteState(c.bytes);
    auto w = Start();
    EXPECT_EQ(fake->texts(QStringLiteral("error")), c.errors);
    EXPECT_EQ(w->txtInput1->text(), c.k);
    EXPECT_EQ(w->cmdCompute->text(), c.caption);
    EXPECT_EQ(proflimForm::PreviousDataLoaded, c.loaded);
    EXPECT_TRUE(w->txtInput1->isVisible());
    EXPECT_TRUE(w->Label1->isVisible());
    EXPECT_EQ(w->focusWidget(), w->txtInput1);
    // Whether the read succeeds or fails, the file's bytes stay as they were written.
    EXPECT_EQ(ReadState(), c.bytes) << "reading leaves the file as it is";
  }
  // What was read before the malformed value stays.
  WriteState("3\r\n1.000\r\n0.500\r\n1.000\r\n0,250\r\n");
  proflimForm::StoredMatrix = {};
  auto w = Start();
  EXPECT_EQ(proflimForm::StoredMatrix(1, 2), 0.5);
  EXPECT_EQ(proflimForm::StoredMatrix(2, 2), 1.0);
  EXPECT_EQ(proflimForm::StoredMatrix(1, 3), 0.0);
}

// A state file that is no regular file is refused at once with the error box
// of an unreadable file: the start neither waits on a named pipe nor reads a
// device without end, and the node is left as it is.
TEST_F(WorksheetTest, AStateFileThatIsNoRegularFileIsRefusedAtStart) {
  const QByteArray path = QFile::encodeName(StatePath());
  // Each case builds its node with make(). An ASSERT inside a lambda returns only from that
  // lambda.
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(path.constData(), 0644), 0); }},
      {"a link to a named pipe",
       [&] {
         const QByteArray pipe = QFile::encodeName(folder.filePath(QStringLiteral("pipe")));
         ASSERT_EQ(::mkfifo(pipe.constData(), 0644), 0);
         ASSERT_EQ(::symlink(pipe.constData(), path.constData()), 0);
       }},
      {"a link to /dev/zero", [&] { ASSERT_EQ(::symlink("/dev/zero", path.constData()), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    fake->clear();
    auto w = Start();
    // Each kind of node gives the same "File access denied" box that an unreadable file gives, and
    // the k field and caption keep their start values.
    EXPECT_EQ(
        fake->texts(QStringLiteral("error")),
        QStringList{
            QStringLiteral("Cannot read file \"%1\". File access denied").arg(QDir::toNativeSeparators(StatePath()))});
    EXPECT_EQ(w->txtInput1->text(), QString());
    EXPECT_EQ(w->cmdCompute->text(), QStringLiteral("Compute"));
    EXPECT_FALSE(proflimForm::PreviousDataLoaded);
    // The path must not have been replaced by a plain regular file, so whatever node is there was
    // left in place.
    EXPECT_FALSE(QFileInfo(StatePath()).isFile() && !QFileInfo(StatePath()).isSymLink()) << "left as it was";
    ::unlink(path.constData());
    ::unlink(QFile::encodeName(folder.filePath(QStringLiteral("pipe"))).constData());
  }
}

// A state file that is a link stays a link: the save replaces the file it
// names, and the next start reads it through the link.
TEST_F(WorksheetTest, ALinkedStateFileStaysALink) {
  // The real state file lives in a second temporary folder, and StatePath() is a symbolic link to
  // it.
  QTemporaryDir elsewhere;
  const QString real = elsewhere.filePath(QStringLiteral("kept.txt"));
  {
    QFile file(real);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("2\r\n1.000\r\n0.100\r\n1.000\r\n");
  }
  ASSERT_TRUE(QFile::link(real, StatePath()));
  auto w = Start();
  EXPECT_TRUE(proflimForm::PreviousDataLoaded);
  // Save takes each value below the diagonal from StoredMatrix(i, j). Setting (2, 1) to 0.5
  // produces the 0.500 line, while (1, 2) still holds the 0.1 read at start.
  w->txtInput1->setText(QStringLiteral("2"));
  Metrics_Papers::MatrixDims = {2, 2};
  proflimForm::StoredMatrix(2, 1) = 0.5;
  EXPECT_TRUE(w->SaveCurrentData());
  // After the save, the path is still a link.
  EXPECT_TRUE(QFileInfo(StatePath()).isSymLink());
  EXPECT_EQ(ReadState(), QByteArray("2\r\n1.000\r\n0.500\r\n1.000\r\n"));
  // Only the link remains in the program folder, with no temporary or backup file beside it.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("Tessaline.txt")});
}

// ---- The k field ----

TEST_F(WorksheetTest, KFieldChecksWhileTyping) {
  struct Case {
    const char* typed;
    std::vector<Message> messages;
    QStringList errors;
    QString text;
    int gridRows;
  };
  const QString warning = QStringLiteral("Warning");
  // keyClicks types one character at a time and each change is checked. "25" passes through "2"
  // and then "25", which is capped to a selected "20" with one warning. "2." sets 2 rows and then
  // reports the "2." text. "1 5" keeps 1 row and reports both "1 " and "1 5". For "0" and "-",
  // GridRows keeps the 3 set beforehand.
  const Case cases[] = {
      {"25", {{warning, MaximumMessage}}, {}, QStringLiteral("20"), 20},
      {"21", {{warning, MaximumMessage}}, {}, QStringLiteral("20"), 20},
      {"20", {}, {}, QStringLiteral("20"), 20},
      {"5", {}, {}, QStringLiteral("5"), 5},
      {"-7", {}, {}, QStringLiteral("-7"), -7},
      {"0", {}, {}, QStringLiteral("0"), 3},
      {"-", {}, {}, QStringLiteral("-"), 3},
      // The recording platform answers at once, so both the change and the
      // key release report the letter; on screen the box takes the release.
      {"a", {{warning, InvalidEntryMessage}, {warning, InvalidEntryMessage}}, {}, QStringLiteral("a"), 3},
      {"2.", {}, {QStringLiteral("'2.' is not a valid integer value")}, QStringLiteral("2."), 2},
      {"1 5",
       {},
       {QStringLiteral("'1 ' is not a valid integer value"), QStringLiteral("'1 5' is not a valid integer value")},
       QStringLiteral("1 5"),
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // GridRows is preset to 3, so a case that leaves it alone shows 3.
    proflimForm::GridRows = 3;
    auto w = Start();
    // Clearing after Start() leaves only the calls made while typing.
    fake->clear();
    QTest::keyClicks(w->txtInput1, QString::fromLatin1(c.typed));
    EXPECT_EQ(fake->messages(), c.messages);
    EXPECT_EQ(fake->texts(QStringLiteral("error")), c.errors);
    EXPECT_EQ(w->txtInput1->text(), c.text);
    EXPECT_EQ(proflimForm::GridRows, c.gridRows);
    // Only the capped cases check the selection. The selected "20" means the next keystroke
    // replaces it.
    if (c.text == QLatin1String("20") && !c.messages.empty()) {
      EXPECT_EQ(w->txtInput1->selectedText(), c.text);
    }
  }
}

// A message box closed with Enter or Escape takes the key press; the release
// then reaches the k field, which has the focus again. Only a key pressed in
// the field counts, so that release shows no warning again (else every Enter
// on the warning brings it back, endlessly).
TEST_F(WorksheetTest, TheKeyThatClosesAWarningDoesNotBringItBack) {
  struct Case {
    const char* name;
    QByteArray stateFile;  // empty: none
    QString typed;
    QString k;
  };
  // The second case types nothing. It relies on the k text shown after loading a k of 1234567,
  // which is then checked like typed text.
  const Case cases[] = {
      {"a letter typed", {}, QStringLiteral("a"), QStringLiteral("a")},
      {"a state file's 1234567", "1234567\r\n", {}, QStringLiteral("1.23457e+06")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty stateFile means no file is written, so the start reads none.
    if (!c.stateFile.isEmpty()) WriteState(c.stateFile);
    auto w = Start();
    Activate(*w);
    w->txtInput1->setFocus();
    QTest::keyClicks(w->txtInput1, c.typed);
    ASSERT_EQ(w->txtInput1->text(), c.k);
    for (const Qt::Key closing : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
      fake->clear();
      // A release with no matching press in the field must stay silent for each of the three
      // closing keys.
      QTest::keyRelease(w->txtInput1, closing);
      EXPECT_TRUE(fake->messages().empty()) << closing;
    }
    // A key pressed and released in the field checks the text again.
    fake->clear();
    // A full press and release of End checks the text again and warns once.
    QTest::keyClick(w->txtInput1, Qt::Key_End);
    EXPECT_EQ(fake->messages(), (std::vector<Message>{{QStringLiteral("Warning"), InvalidEntryMessage}}));
    // The file is removed so the next case starts without one.
    QFile::remove(StatePath());
  }
}

TEST_F(WorksheetTest, DeletingTheKFieldSaysNothingAndKeepsGridRows) {
  auto w = Start();
  // Typing "7" sets GridRows to 7. Backspace then empties the field with no platform call, and
  // GridRows stays 7.
  QTest::keyClicks(w->txtInput1, QStringLiteral("7"));
  QTest::keyClick(w->txtInput1, Qt::Key_Backspace);
  EXPECT_TRUE(w->txtInput1->text().isEmpty());
  EXPECT_EQ(proflimForm::GridRows, 7);
  EXPECT_TRUE(fake->calls.empty());
}

// ---- Growing and shrinking ----

// Grown (maximised), the instructions, the panels and the notes take the
// room, the buttons staying under the panels and centred; shrunk to its
// least, the window scrolls; back at the designed size, every control is at
// its designed place.
TEST_F(WorksheetTest, AGrownWindowUsesTheRoomAndASmallOneScrolls) {
  auto w = Start();
  w->show();
  // The helper gives each control's geometry relative to its parent, found by object name.
  const auto place = [&w](const char* name) { return w->findChild<QWidget*>(QLatin1String(name))->geometry(); };
  const QRect designedCompute = place("cmdCompute");
  const QRect designedLoad = place("btnLoadMatrix");
  // The worksheet's controls sit inside this scroll area, whose bars stay hidden at the designed
  // size.
  auto* area = w->findChild<QScrollArea*>(QStringLiteral("WorksheetScroll"));
  ASSERT_NE(area, nullptr);
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(area->verticalScrollBar()->isVisible());

  // At 1592 wide, the controls widen to 1200, which is 408 more than 792. DescripFld becomes 768 +
  // 408 = 1176 wide, and its left edge moves by (1592 − 1200) / 2 = 196 past its designed 12.
  w->resize(1592, 985);
  QCoreApplication::processEvents();
  // The controls widen to 1,200 pixels, centred across and down.
  const int wider = 1200 - 792;
  const QRect text = place("DescripFld");
  EXPECT_EQ(text.width(), 768 + wider);
  EXPECT_EQ(text.left() - 12, (1592 - 1200) / 2);
  EXPECT_GT(text.height(), 80);
  EXPECT_EQ(place("Panel1").width(), 768 + wider);
  EXPECT_EQ(place("memoComments").width(), 666 + wider);
  EXPECT_EQ(place("memoComments").top(), place("Panel3").top() + 4);
  EXPECT_GT(place("RadioGroup1").height(), 209) << "the levels spread out";
  // The load button moves right by half of the added width: 408 / 2 = 204.
  EXPECT_EQ(place("btnLoadMatrix").left(), designedLoad.left() + wider / 2) << "the column beside the levels";
  EXPECT_TRUE(QRect(QPoint(0, 0), place("Panel1").size()).contains(place("lblMoreCriteria")));
  const QRect bar = place("pan1");
  EXPECT_GT(bar.top(), place("Panel1").bottom());
  // The room above the instructions and the room below the button bar must agree within one pixel.
  EXPECT_LE(std::abs((text.top() - 7) - (985 - 37 - bar.bottom() - 1)), 1) << "centred down";
  for (const char* name : {"cmdCompute", "btnclearData", "ExitBtn"}) {
    EXPECT_TRUE(bar.contains(place(name))) << name;
    // The buttons keep their sizes when the window grows, with Compute at its designed size and
    // the other two at 161 × 37.
    EXPECT_EQ(place(name).size(), name == std::string("cmdCompute") ? designedCompute.size() : QSize(161, 37));
  }
  // The gaps from the bar's left edge to Compute and from Exit to the bar's right edge must agree
  // within 10 pixels.
  EXPECT_LE(std::abs((place("cmdCompute").left() - bar.left()) - (bar.right() - place("ExitBtn").right())), 10)
      << "centred";
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(area->verticalScrollBar()->isVisible());

  // At the least size, both scroll bars show. The instructions shrink no lower than 80, while
  // Panel1 and Compute keep their designed sizes.
  w->resize(w->minimumSize());
  QCoreApplication::processEvents();
  EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(area->verticalScrollBar()->isVisible());
  EXPECT_GE(place("DescripFld").height(), 80) << "the instructions give up height, down to a least";
  EXPECT_GT(place("Panel3").top(), place("DescripFld").bottom());
  EXPECT_EQ(place("Panel1").size(), QSize(768, 233));
  EXPECT_EQ(place("cmdCompute").size(), designedCompute.size());

  // Going back to the designed size restores every checked control to its designed geometry
  // exactly.
  w->resize(792, 585);
  QCoreApplication::processEvents();
  EXPECT_EQ(place("DescripFld"), QRect(12, 7, 768, 202));
  EXPECT_EQ(place("cmdCompute"), designedCompute);
  EXPECT_EQ(place("btnLoadMatrix"), designedLoad);
}

// ---- The notes field ----

TEST_F(WorksheetTest, NotesGrowWithASecondLineAndShrinkOnLeaving) {
  // One line keeps the notes at 25 high. A Return makes a second line and grows them to 70, and
  // moving the focus away shrinks them back to 25.
  auto w = Start();
  Activate(*w);
  w->memoComments->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(w->memoComments, QStringLiteral("one line"));
  EXPECT_EQ(w->memoComments->height(), 25);

  QTest::keyClick(w->memoComments, Qt::Key_Return);
  EXPECT_EQ(w->memoComments->height(), 70);

  w->txtInput1->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(w->memoComments->height(), 25);

  // Entering a field of two lines grows it at once.
  w->memoComments->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(w->memoComments->height(), 70);
  EXPECT_EQ(w->memoComments->geometry().topLeft(), QPoint(112, 222));
  w->ExitBtn->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(w->memoComments->height(), 25);
}

TEST_F(WorksheetTest, NotesGrowWhenALongLineWraps) {
  auto w = Start();
  Activate(*w);
  w->memoComments->setFocus(Qt::TabFocusReason);
  // Two hundred characters wrap inside the 666-wide field, making a second visual line, so it
  // grows to 70 without any Return.
  QTest::keyClicks(w->memoComments, QString(200, QLatin1Char('w')));
  EXPECT_EQ(w->memoComments->height(), 70);
}

TEST_F(WorksheetTest, EnterGrowsTheNotesEvenWhenTheLineIsRefused) {
  auto w = Start();
  Activate(*w);
  w->memoComments->setFocus(Qt::TabFocusReason);
  // At 250 characters the field is full, so the Return adds nothing to the text yet still grows
  // the field to 70.
  w->memoComments->setPlainText(QString(250, QLatin1Char('x')));
  w->memoComments->resize(666, 25);
  QTest::keyClick(w->memoComments, Qt::Key_Return);
  EXPECT_EQ(w->memoComments->toPlainText(), QString(250, QLatin1Char('x')));
  EXPECT_EQ(w->memoComments->height(), 70);
}

TEST_F(WorksheetTest, NotesHoldAtMost250Characters) {
  auto w = Start();
  // Of 260 typed characters, only the first 250 are kept.
  QTest::keyClicks(w->memoComments, QString(260, QLatin1Char('a')));
  EXPECT_EQ(w->memoComments->toPlainText(), QString(250, QLatin1Char('a')));

  // A paste is cut to what fits.
  w->memoComments->setPlainText(QString(240, QLatin1Char('a')));
  w->memoComments->moveCursor(QTextCursor::End);
  QApplication::clipboard()->setText(QStringLiteral("0123456789abcdefghij"));
  // With 240 characters present, only 10 of the 20 pasted fit: 240 + 10 = 250.
  w->memoComments->paste();
  EXPECT_EQ(w->memoComments->toPlainText(), QString(240, QLatin1Char('a')) + QStringLiteral("0123456789"));

  // Text in place of a selection may use the selection's room.
  w->memoComments->selectAll();
  QApplication::clipboard()->setText(QString(300, QLatin1Char('b')));
  // Replacing all 250 characters frees their room, so 250 of the 300 pasted characters are kept.
  w->memoComments->paste();
  EXPECT_EQ(w->memoComments->toPlainText(), QString(250, QLatin1Char('b')));
  w->memoComments->selectAll();
  // Typing over the whole selection replaces it with the single character.
  QTest::keyClicks(w->memoComments, QStringLiteral("c"));
  EXPECT_EQ(w->memoComments->toPlainText(), QStringLiteral("c"));
}

// ---- Saving, "Clear Data " and leaving ----

TEST_F(WorksheetTest, SaveWritesTheKFieldAsTypedAndTheNextStartReadsItBack) {
  {
    auto w = Start();
    // The leading blank is typed into the k field and is saved as it stands.
    QTest::keyClicks(w->txtInput1, QStringLiteral(" 5"));
    Metrics_Papers::MatrixDims = {5, 5};
    // The filled matrix is symmetric, so the lower triangle that is written matches
    // OrderFiveFile(). For example, (4, 5) = (50 + 4) / 100 = 0.54.
    for (int i = 1; i <= 5; ++i)
      for (int j = 1; j <= 5; ++j)
        proflimForm::StoredMatrix(i, j) = i == j ? 1.0 : (10 * std::max(i, j) + std::min(i, j)) / 100.0;
    fake->clear();
    EXPECT_TRUE(w->SaveCurrentData());
    // Saving makes no platform call.
    EXPECT_TRUE(fake->calls.empty());
  }
  QByteArray expected = OrderFiveFile();
  // The first byte "5" becomes " 5", as the k line was typed.
  expected.replace(0, 1, " 5");
  EXPECT_EQ(ReadState(), expected);
  // Only the state file is left in the folder, with no temporary file beside it.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Tessaline.txt")});

  // The matrix is emptied so that the values after the next start come only from the file. The
  // file's row 5, column 4 line gives StoredMatrix(4, 5) = 0.54.
  proflimForm::StoredMatrix = {};
  auto w = Start();
  EXPECT_EQ(w->txtInput1->text(), QStringLiteral("5"));
  EXPECT_EQ(w->cmdCompute->text(), QStringLiteral("Continue"));
  EXPECT_EQ(proflimForm::StoredMatrix(4, 5), 0.54);
}

TEST_F(WorksheetTest, ASaveOntoAFolderIsReported) {
  auto w = Start();
  w->txtInput1->setText(QStringLiteral("3"));
  Metrics_Papers::MatrixDims = {3, 3};
  for (int i = 1; i <= 3; ++i) proflimForm::StoredMatrix(i, i) = 1.0;

  // Refused for any user, root included.
  ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Tessaline.txt")));
  fake->clear();
  EXPECT_FALSE(w->SaveCurrentData());
  EXPECT_EQ(
      fake->texts(QStringLiteral("error")),
      QStringList{
          QStringLiteral("Cannot write file \"%1\". File access denied").arg(QDir::toNativeSeparators(StatePath()))});
  // The folder is left in place.
  EXPECT_TRUE(QFileInfo(StatePath()).isDir());
}

TEST_F(WorksheetTest, ASaveIntoAFolderWithoutWritePermissionKeepsThePreviousFile) {
  auto w = Start();
  w->txtInput1->setText(QStringLiteral("3"));
  Metrics_Papers::MatrixDims = {3, 3};
  for (int i = 1; i <= 3; ++i) proflimForm::StoredMatrix(i, i) = 1.0;
  WriteState("2\r\n1.000\r\n0.100\r\n1.000\r\n");
  const QByteArray folderPath = QFile::encodeName(folder.path());
  // A 0555 folder refuses new entries. Where the user may still write, as checked with access(),
  // the test is skipped because the refusal cannot be produced.
  ASSERT_EQ(::chmod(folderPath.constData(), 0555), 0);
  if (::access(folderPath.constData(), W_OK) == 0) GTEST_SKIP() << "this user may write into any folder";
  fake->clear();
  EXPECT_FALSE(w->SaveCurrentData());
  EXPECT_EQ(
      fake->texts(QStringLiteral("error")),
      QStringList{
          QStringLiteral("Cannot write file \"%1\". File access denied").arg(QDir::toNativeSeparators(StatePath()))});
  // The failed save leaves the earlier file's content unchanged.
  EXPECT_EQ(ReadState(), QByteArray("2\r\n1.000\r\n0.100\r\n1.000\r\n"));
}

// Installed for every user, the program lives in a folder its users cannot
// write and that holds no state file: each user's file goes to their own data
// folder, is read from there at the next start and cleared there.
TEST_F(WorksheetTest, AnInstalledProgramKeepsTheStateInTheUsersDataFolder) {
  QTemporaryDir own;
  // The platform's data folder for the user is a second temporary folder.
  fake->dataFolder = own.path();
  const QByteArray folderPath = QFile::encodeName(folder.path());
  ASSERT_EQ(::chmod(folderPath.constData(), 0555), 0);
  if (::access(folderPath.constData(), W_OK) == 0) GTEST_SKIP() << "this user may write into any folder";
  const QString ownFile = own.filePath(QStringLiteral("Tessaline.txt"));
  {
    auto w = Start();
    w->txtInput1->setText(QStringLiteral("2"));
    Metrics_Papers::MatrixDims = {2, 2};
    proflimForm::StoredMatrix(1, 1) = proflimForm::StoredMatrix(2, 2) = 1.0;
    proflimForm::StoredMatrix(2, 1) = 0.5;
    EXPECT_TRUE(w->SaveCurrentData());
    EXPECT_TRUE(fake->texts(QStringLiteral("error")).isEmpty());
  }
  // Nothing is written into the read-only program folder. The file goes to the data folder with
  // the same name and content.
  EXPECT_FALSE(QFile::exists(StatePath()));
  QFile saved(ownFile);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), QByteArray("2\r\n1.000\r\n0.500\r\n1.000\r\n"));

  // The next start reads the file back from the data folder, and "Clear Data " deletes it there.
  auto again = Start();
  EXPECT_TRUE(proflimForm::PreviousDataLoaded);
  EXPECT_EQ(again->txtInput1->text(), QStringLiteral("2"));
  QTest::mouseClick(again->btnclearData, Qt::LeftButton);
  EXPECT_FALSE(QFile::exists(ownFile));
}

TEST_F(WorksheetTest, ClearDataEmptiesTheWorksheetAndDeletesTheFile) {
  WriteState(OrderFiveFile());
  auto w = Start();
  Activate(*w);
  // Level 2 and the notes text are set only to see which of them "Clear Data " empties.
  w->RadioGroup1->setItemIndex(2);
  w->memoComments->setPlainText(QStringLiteral("notes"));
  fake->clear();
  QTest::mouseClick(w->btnclearData, Qt::LeftButton);
  EXPECT_TRUE(w->txtInput1->text().isEmpty());
  EXPECT_TRUE(w->memoComments->toPlainText().isEmpty());
  EXPECT_FALSE(QFile::exists(StatePath()));
  // Every one of the 20 × 20 cells returns to the identity: 1 on the diagonal and 0 elsewhere.
  for (int i = 1; i <= 20; ++i)
    for (int j = 1; j <= 20; ++j) ASSERT_EQ(proflimForm::StoredMatrix(i, j), i == j ? 1.0 : 0.0) << i << "," << j;
  EXPECT_EQ(QApplication::focusWidget(), w->txtInput1);
  // Left as they were:
  EXPECT_EQ(w->RadioGroup1->ItemIndex(), 2);
  EXPECT_EQ(w->cmdCompute->text(), QStringLiteral("Continue"));
  EXPECT_TRUE(proflimForm::PreviousDataLoaded);
  EXPECT_TRUE(fake->calls.empty());
}

TEST_F(WorksheetTest, ClearDataWithoutAFileTouchesNothingOnDisk) {
  auto w = Start();
  w->txtInput1->setText(QStringLiteral("4"));
  fake->clear();
  w->btnclearData->click();
  EXPECT_TRUE(w->txtInput1->text().isEmpty());
  // The folder stays empty, so clearing creates nothing on disk.
  EXPECT_TRUE(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
  EXPECT_TRUE(fake->calls.empty());
}

TEST_F(WorksheetTest, ExitAsksAndEndsOnlyOnYesWithoutSaving) {
  auto w = Start();
  w->txtInput1->setText(QStringLiteral("4"));
  const std::vector<Message> question{{QStringLiteral("Confirm"), QStringLiteral("Exit from program?")}};

  // Each answer is used by one question, in order. "No" keeps the window and the typed k.
  fake->answers = {platform::Answer::No};
  w->ExitBtn->click();
  EXPECT_EQ(fake->messages(), question);
  EXPECT_FALSE(fake->terminated);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->txtInput1->text(), QStringLiteral("4"));

  fake->clear();
  // "Yes" ends the program without writing a state file. unscripted is 0, so every question found
  // a scripted answer.
  fake->answers = {platform::Answer::Yes};
  w->ExitBtn->click();
  EXPECT_EQ(fake->messages(), question);
  EXPECT_TRUE(fake->terminated);
  EXPECT_FALSE(QFile::exists(StatePath()));
  EXPECT_EQ(fake->unscripted, 0);
}

TEST_F(WorksheetTest, ClosingFromTheTitleBarEndsWithoutAQuestion) {
  auto w = Start();
  w->txtInput1->setText(QStringLiteral("4"));
  fake->clear();
  // Closing the window ends the program with no question and writes no state file.
  w->close();
  EXPECT_TRUE(fake->messages().empty());
  EXPECT_TRUE(fake->terminated);
  EXPECT_FALSE(QFile::exists(StatePath()));
}

}  // namespace
