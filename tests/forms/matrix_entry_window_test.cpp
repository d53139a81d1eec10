// The matrix entry window, driven headless through the recording platform:
// each test's script plays the user inside the modal loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "formats/matrix_text.h"
#include "formats/spreadsheet.h"
#include "forms/MatrixEntryWindow.h"
#include "forms/Metrics_Papers.h"
#include "numerics/number_text.h"
#include "platform/RecordingPlatform.h"
#include "tests/support/program_state.h"
#include "tests/support/scripted_platform.h"

// Lets googletest print a QString as quoted text in failure messages. It is declared in the global
// namespace, where QString lives, so argument-dependent lookup finds it.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using namespace Metrics_Papers;
using platform::Answer;

// The information text that Continue, Save and the error scroll case expect for a value outside
// the open range.
const QString kRangeMessage = QStringLiteral("Valid matrix values are BETWEEN -1 and 1. Please re-enter matrix values");
const QString kEntryWarning =
    QStringLiteral("There is an invalid data entry, which will be highlighted once you click 'OK', please re-enter.");
// The Confirm text of Clear Data. Only a Yes answer clears the cells.
const QString kClearQuestion = QStringLiteral("Clear data from matrix ?");

// The Confirm text for an off-diagonal cell showing "0.000". The arguments are row then column, so
// cell mat1x2 asks about (2,1).
QString defaultQuestion(int r, int c) {
  return QStringLiteral("Do you want continue with cell (%1,%2) set to the default value of '0.000'?").arg(r).arg(c);
}

// Caption and text pairs in the same shape as fake->messages() returns them, so whole message
// lists compare with EXPECT_EQ.
std::pair<QString, QString> information(const QString& text) { return {QStringLiteral("Information"), text}; }
std::pair<QString, QString> warning(const QString& text) { return {QStringLiteral("Warning"), text}; }
std::pair<QString, QString> confirm(const QString& text) { return {QStringLiteral("Confirm"), text}; }

// Column first, then row, as in the object name "mat<c>x<r>". It returns null for any cell the
// window does not build, such as the upper triangle.
MatrixCell* cell(QDialog& window, int c, int r) {
  return window.findChild<MatrixCell*>(QStringLiteral("mat%1x%2").arg(c).arg(r));
}

// Returns null when the window has no button of that name.
QPushButton* button(QDialog& window, const char* name) {
  return window.findChild<QPushButton*>(QString::fromLatin1(name));
}

// The ASSERT ends only this helper, so the calling script goes on after a missing button.
void click(QDialog& window, const char* name) {
  QPushButton* b = button(window, name);
  ASSERT_NE(b, nullptr) << name;
  b->click();
}

// Each test resets the shared program state and then drives one or more windows through run().
class MatrixWindow : public ::testing::Test {
 protected:
  void SetUp() override { test_support::ResetProgramState(); }

  // The identity in the leading k x k block, as Compute fills it without a
  // state file; a sentinel outside it shows whether the window strays.
  void identity(int k) {
    // Starts from a value-initialized matrix so earlier cases leave nothing behind.
    matrix = EntryMatrix{};
    for (int i = 1; i <= k; ++i) matrix(i, i) = 1.0;
    // Outside the k x k block, the first row, the first column and the diagonal all get 7.0. For k
    // = 2, (3,1), (1,3) and (3,3) through (50,50) hold 7.0, so any write beyond the block shows.
    for (int i = 1; i <= 50; ++i) {
      if (i > k) matrix(i, 1) = matrix(1, i) = matrix(i, i) = 7.0;
    }
  }

  // A k x k block with `value` off the diagonal, so that no cell asks about
  // the default.
  void filled(int k, double value) {
    // Starts from the identity with its sentinels, then writes value symmetrically into every
    // off-diagonal pair of the block.
    identity(k);
    for (int c = 1; c <= k; ++c)
      for (int r = c + 1; r <= k; ++r) matrix(c, r) = matrix(r, c) = value;
  }

  // Opens the window for k tests; `play` acts as the user inside the modal
  // loop.
  void run(int k, std::function<void(QDialog&)> play) {
    // The script is queued before ShowMatrixEntry and runs inside its modal loop. The window is
    // shown and activated first so that focus and key clicks reach it.
    fake->modalScript.push_back([play](QDialog& window) {
      window.show();
      window.activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
      play(window);
    });
    // The window gets k rows and k columns, a null parent, and the fixture's context, which
    // carries test names and repair data.
    ShowMatrixEntry(matrix, {k, k}, QStringLiteral("Matrix Entry"), nullptr, context);
    // A script still in the queue means the modal loop never started.
    EXPECT_TRUE(fake->modalScript.empty()) << "the window was never shown";
  }

  // Records message boxes, dialogs and modal loops. It also supplies the scripted answers,
  // clipboard, separator and program path.
  test_support::ScriptedPlatform fake;
  // The matrix the window reads its cells from and writes accepted values back to.
  EntryMatrix matrix;
  // Optional names and a matrix from before a repair, which the window shows alongside the cells.
  MatrixEntryContext context;
};

// ---------------------------------------------------------------- building

TEST_F(MatrixWindow, TwoTestsGiveThreeCellsWithReadOnlyBlueDiagonal) {
  // With two tests the window builds three cells: the two diagonal cells and the one below them.
  identity(2);
  // QPointer nulls itself when the dialog is destroyed, so the check after the modal loop can tell
  // that the window was deleted.
  QPointer<QDialog> seen;
  run(2, [&](QDialog& window) {
    seen = &window;
    EXPECT_EQ(window.objectName(), "SqMatFrm");
    EXPECT_EQ(window.windowTitle(), "Matrix Entry");
    // MatrixForm points at the open window for as long as it is shown.
    EXPECT_EQ(MatrixForm, &window);
    EXPECT_EQ(window.findChildren<MatrixCell*>().size(), 3);
    for (int i : {1, 2}) {
      MatrixCell* diagonal = cell(window, i, i);
      ASSERT_NE(diagonal, nullptr);
      EXPECT_EQ(diagonal->text(), "1.000");
      EXPECT_TRUE(diagonal->isReadOnly());
      EXPECT_EQ(diagonal->focusPolicy(), Qt::ClickFocus) << "diagonal cells are no tab stops";
      EXPECT_EQ(diagonal->palette().color(QPalette::Text), QColor(Qt::blue));
      // CellIndex(c, r) returns the same cell object the window built, while the window is open.
      EXPECT_EQ(CellIndex(i, i), diagonal);
    }
    MatrixCell* offDiagonal = cell(window, 1, 2);
    ASSERT_NE(offDiagonal, nullptr);
    EXPECT_EQ(offDiagonal->text(), "0.000");
    EXPECT_FALSE(offDiagonal->isReadOnly());
    // Six characters, the same limit TruncateInput enforces.
    EXPECT_EQ(offDiagonal->maxLength(), 6);
    // Tag starts at 0; it becomes 1 once the user keeps the default for that cell.
    EXPECT_EQ(offDiagonal->Tag, 0);
    EXPECT_EQ(cell(window, 2, 1), nullptr) << "only the lower triangle has cells";

    EXPECT_EQ(button(window, "CloseBtn")->text(), "Continue");
    EXPECT_EQ(button(window, "ClearBtn")->text(), "Clear Data");
    EXPECT_EQ(button(window, "ReturnBtn")->text(), "Return to Worksheet");
    // Each of the three buttons is built as its own button class.
    EXPECT_NE(qobject_cast<MatrixButton*>(button(window, "CloseBtn")), nullptr);
    EXPECT_NE(qobject_cast<ClearMatrixButton*>(button(window, "ClearBtn")), nullptr);
    EXPECT_NE(qobject_cast<ReturnMatrixButton*>(button(window, "ReturnBtn")), nullptr);
    click(window, "ReturnBtn");
  });
  EXPECT_TRUE(seen.isNull()) << "the window is destroyed when it closes";
  EXPECT_EQ(MatrixForm, nullptr);
  // After the window closes, CellIndex no longer returns its cells.
  EXPECT_EQ(CellIndex(1, 2), nullptr);
  ASSERT_FALSE(fake->calls.empty());
  // The first recorded call is the modal loop itself, carrying the window title and object name.
  EXPECT_EQ(fake->calls.front(), (platform::RecordedCall{"modal", "Matrix Entry", "SqMatFrm"}));
}

// The cell in row r and column c shows and edits element (c, r). The element (r, c) above the
// diagonal is not shown and is overwritten by the mirror on Continue.
TEST_F(MatrixWindow, CellOfRowRAndColumnCEditsElementCR) {
  identity(3);
  matrix(1, 3) = 0.25;  // shown in row 3, column 1
  matrix(3, 1) = -0.5;  // not shown: the upper triangle
  matrix(2, 3) = 0.125;
  matrix(1, 2) = -0.75;
  run(3, [&](QDialog& window) {
    EXPECT_EQ(cell(window, 1, 3)->text(), "0.250");
    EXPECT_EQ(cell(window, 2, 3)->text(), "0.125");
    EXPECT_EQ(cell(window, 1, 2)->text(), "-0.750");
    // A comma typed in a cell is accepted as the separator.
    cell(window, 2, 3)->setText(QStringLiteral("-0,3"));
    click(window, "CloseBtn");
  });
  EXPECT_FALSE(MatrixCancelled);
  EXPECT_TRUE(fake->messages().empty());
  // Accepted values are stored at [c, r] and mirrored to [r, c]; the cells
  // are read back from their three-decimal text.
  EXPECT_EQ(matrix(1, 3), 0.25);
  // The mirror replaces the -0.5 that was stored above the diagonal.
  EXPECT_EQ(matrix(3, 1), 0.25);
  EXPECT_EQ(matrix(2, 3), -(0.3));
  EXPECT_EQ(matrix(3, 2), -(0.3));
  EXPECT_EQ(matrix(1, 2), -0.75);
  EXPECT_EQ(matrix(2, 1), -0.75);
  // Diagonal elements stay 1.
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(matrix(i, i), 1.0);
  // Nothing outside the 3 x 3 block is touched.
  EXPECT_EQ(matrix(4, 1), 7.0);
  EXPECT_EQ(matrix(1, 4), 7.0);
  EXPECT_EQ(matrix(4, 4), 7.0);
}

// The stored 0.12345 is shown as "0.123". On Continue that text is scanned again, so the matrix
// ends up with the digit-by-digit sum of 0.123 rather than 0.12345.
TEST_F(MatrixWindow, ShowsStoredValuesWithThreeDecimals) {
  identity(2);
  matrix(1, 2) = 0.12345;
  run(2, [&](QDialog& window) {
    EXPECT_EQ(cell(window, 1, 2)->text(), "0.123");
    click(window, "CloseBtn");
  });
  EXPECT_EQ(matrix(1, 2), 0.1 + 0.02 + 0.003) << "the value typed on screen is the one kept";
}

// ---------------------------------------------------------------- Continue

TEST_F(MatrixWindow, AcceptsOnlyOffDiagonalValuesStrictlyBetweenMinusOneAndOne) {
  // The text typed into cell (1,2), whether Continue closes the window, the value expected in
  // (1,2) and (2,1), and the messages expected in order.
  struct Case {
    const char* text;
    bool accepted;
    double stored;
    std::vector<std::pair<QString, QString>> messages;
  };
  const Case cases[] = {
      {"0.999", true, 0.999, {}},
      {"-0.999", true, -0.999, {}},
      {"0,5", true, 0.5, {}},
      {"", true, 0, {}},  // empty reads as 0, and only "0.000" is questioned
      {"0", true, 0, {}},
      {"1.000", false, 0, {information(kRangeMessage)}},
      {"-1.000", false, 0, {information(kRangeMessage)}},
      // The state file keeps three decimals: a value it keeps as 1.000 or
      // -1.000 is refused, so that a stored matrix is accepted again.
      {"0.9995", true, 0.9 + 0.09 + 0.009 + 0.0005, {}},
      {"-.9995", true, -(0.9 + 0.09 + 0.009 + 0.0005), {}},
      {"0.9996", false, 0, {information(kRangeMessage)}},
      {"-.9996", false, 0, {information(kRangeMessage)}},
      {"5", false, 0, {information(kRangeMessage)}},
      {"-5", false, 0, {information(kRangeMessage)}},
      {"a", false, 0, {warning(kEntryWarning)}},
      {"5-", false, 0, {warning(kEntryWarning)}},
  };
  // Every case reopens the window with 0.4 in (1,2), so the stored value shows whether Continue
  // wrote anything.
  for (const Case& c : cases) {
    identity(2);
    matrix(1, 2) = 0.4;
    fake->clear();
    bool open = false;
    QWidget* focused = nullptr;
    run(2, [&](QDialog& window) {
      cell(window, 1, 2)->setText(QString::fromLatin1(c.text));
      click(window, "CloseBtn");
      // Read after Continue. A refused value leaves the window open, with the offending cell
      // focused and its whole text selected.
      open = window.isVisible();
      focused = window.focusWidget();
      if (open) {
        EXPECT_EQ(focused, cell(window, 1, 2)) << c.text;
        EXPECT_EQ(cell(window, 1, 2)->selectedText(), QString::fromLatin1(c.text)) << "highlighted: " << c.text;
        // Return to Worksheet ends the loop, so a refused case leaves MatrixCancelled set.
        click(window, "ReturnBtn");
      }
    });
    // Accepted means the window closed, and MatrixCancelled is always the opposite of accepted.
    EXPECT_EQ(!open, c.accepted) << c.text;
    EXPECT_EQ(MatrixCancelled, !c.accepted) << c.text;
    EXPECT_EQ(fake->messages(), c.messages) << c.text;
    // No box was shown that asked for an answer the case did not script.
    EXPECT_EQ(fake->unscripted, 0) << c.text;
    if (c.accepted) {
      EXPECT_EQ(matrix(1, 2), c.stored) << c.text;
      EXPECT_EQ(matrix(2, 1), c.stored) << c.text;
    }
  }
}

// Cells are checked column by column. The range error in row 4, column 1 is reported before the
// letter in row 3, column 2, even though row 3 lies above row 4.
TEST_F(MatrixWindow, ReportsTheFirstBadCellInColumnOrder) {
  filled(4, 0.1);
  run(4, [&](QDialog& window) {
    cell(window, 2, 3)->setText(QStringLiteral("x"));  // row 3, column 2
    cell(window, 1, 4)->setText(QStringLiteral("5"));  // row 4, column 1
    cell(window, 1, 2)->setText(QStringLiteral("0.4"));
    click(window, "CloseBtn");
    EXPECT_EQ(fake->messages(), (std::vector{information(kRangeMessage)}));
    EXPECT_EQ(window.focusWidget(), cell(window, 1, 4));
    // Cells that passed before the stop are already stored.
    EXPECT_EQ(matrix(1, 2), 0.4);
    EXPECT_EQ(matrix(2, 1), 0.4);

    fake->clear();
    cell(window, 1, 4)->setText(QStringLiteral("0.2"));
    click(window, "CloseBtn");
    EXPECT_EQ(fake->messages(), (std::vector{warning(kEntryWarning)}));
    EXPECT_EQ(window.focusWidget(), cell(window, 2, 3));
    // The entry warning path sets InputError, the same flag ReadEntryValue sets.
    EXPECT_TRUE(InputError);

    fake->clear();
    cell(window, 2, 3)->setText(QStringLiteral("-0.2"));
    click(window, "CloseBtn");
    EXPECT_TRUE(fake->messages().empty());
  });
  EXPECT_FALSE(MatrixCancelled);
  EXPECT_EQ(matrix(4, 1), 0.2);
  EXPECT_EQ(matrix(3, 2), -0.2);
}

// With the identity all three off-diagonal cells show "0.000", so each is asked about, in column
// order. The answers Yes, Closed and No keep the first two cells and stop at row 3, column 2,
// whose Tag stays 0.
TEST_F(MatrixWindow, AsksAboutTheDefaultOncePerCellAlsoAfterClearData) {
  identity(3);
  fake->answers = {Answer::Yes, Answer::Closed, Answer::No};
  run(3, [&](QDialog& window) {
    click(window, "CloseBtn");
    // Yes and a box closed from its title bar both keep the default.
    EXPECT_EQ(fake->messages(), (std::vector{confirm(defaultQuestion(2, 1)), confirm(defaultQuestion(3, 1)),
                                             confirm(defaultQuestion(3, 2))}));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.focusWidget(), cell(window, 2, 3));
    EXPECT_EQ(cell(window, 1, 2)->Tag, 1);
    EXPECT_EQ(cell(window, 1, 3)->Tag, 1);
    EXPECT_EQ(cell(window, 2, 3)->Tag, 0);

    fake->clear();
    cell(window, 1, 2)->setText(QStringLiteral("0.3"));
    fake->answers = {Answer::Yes};
    click(window, "ClearBtn");
    EXPECT_EQ(cell(window, 1, 2)->text(), "0.000");
    EXPECT_EQ(cell(window, 1, 2)->Tag, 1) << "Clear Data keeps the marks";

    fake->answers = {Answer::Yes};
    click(window, "CloseBtn");
    // After Clear Data only the unmarked cell is asked about again, so a Tag of 1 survives the
    // clearing.
    EXPECT_EQ(fake->messages(), (std::vector{confirm(kClearQuestion), confirm(defaultQuestion(3, 2))}));
  });
  EXPECT_EQ(fake->unscripted, 0);
  EXPECT_FALSE(MatrixCancelled);
  // Both kept defaults are stored as 0.
  EXPECT_EQ(matrix(1, 2), 0.0);
  EXPECT_EQ(matrix(3, 2), 0.0);
}

// The question is only asked for the text "0.000". Empty cells read as 0 and pass silently.
TEST_F(MatrixWindow, EmptyCellIsAcceptedAsZeroWithoutAQuestion) {
  identity(3);
  run(3, [&](QDialog& window) {
    for (auto [c, r] : {std::pair{1, 2}, std::pair{1, 3}, std::pair{2, 3}}) cell(window, c, r)->clear();
    click(window, "CloseBtn");
  });
  EXPECT_TRUE(fake->messages().empty());
  EXPECT_EQ(fake->unscripted, 0);
  EXPECT_FALSE(MatrixCancelled);
  EXPECT_EQ(matrix(3, 1), 0.0);
}

// ---------------------------------------------------------------- Clear Data

TEST_F(MatrixWindow, ClearDataZeroesTheLowerTriangleOnlyAfterYes) {
  // The comma separator makes the cells show "0,500". The Clear Data result is checked under the
  // same comma.
  identity(3);
  matrix(1, 2) = matrix(2, 1) = 0.5;
  matrix(1, 3) = 0.25;
  matrix(2, 3) = -0.5;
  fake->separator = QLatin1Char(',');
  run(3, [&](QDialog& window) {
    fake->answers = {Answer::No};
    click(window, "ClearBtn");
    EXPECT_EQ(cell(window, 1, 2)->text(), "0,500");
    // No leaves both the cell and the matrix as they were.
    EXPECT_EQ(matrix(1, 2), 0.5);

    fake->answers = {Answer::Closed};
    click(window, "ClearBtn");
    EXPECT_EQ(cell(window, 1, 2)->text(), "0,500") << "only Yes clears";

    fake->answers = {Answer::Yes};
    click(window, "ClearBtn");
    // A point whatever the user's separator: the literal default.
    for (auto [c, r] : {std::pair{1, 2}, std::pair{1, 3}, std::pair{2, 3}}) {
      EXPECT_EQ(cell(window, c, r)->text(), "0.000");
      EXPECT_EQ(matrix(c, r), 0.0);
    }
    EXPECT_EQ(matrix(2, 1), 0.5) << "the mirror is refreshed by Continue, not by Clear Data";
    // Diagonal cells are never cleared and keep the user's separator.
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(cell(window, i, i)->text(), "1,000");
    click(window, "ReturnBtn");
  });
  // Each of the three clicks asked once, whatever the answer.
  EXPECT_EQ(fake->messages(), (std::vector{confirm(kClearQuestion), confirm(kClearQuestion), confirm(kClearQuestion)}));
  // The window was left with Return to Worksheet, so the run counts as cancelled even though the
  // cells were cleared.
  EXPECT_TRUE(MatrixCancelled);
  // A sentinel outside the 3 x 3 block shows that Clear Data stayed inside it.
  EXPECT_EQ(matrix(4, 4), 7.0);
}

// ---------------------------------------------------------------- Return to Worksheet

TEST_F(MatrixWindow, ReturnToWorksheetCancelsAfterAStoppedContinue) {
  // The "7" in row 3, column 1 stops Continue after (1,2) has already been stored. Return to
  // Worksheet then closes without reading any cell.
  identity(3);
  run(3, [&](QDialog& window) {
    cell(window, 1, 2)->setText(QStringLiteral("0.5"));
    cell(window, 1, 3)->setText(QStringLiteral("7"));
    click(window, "CloseBtn");
    EXPECT_EQ(matrix(2, 1), 0.5) << "stored before the stop";
    fake->clear();
    click(window, "ReturnBtn");
    EXPECT_TRUE(fake->messages().empty()) << "no cell is read";
    EXPECT_FALSE(window.isVisible());
  });
  EXPECT_TRUE(MatrixCancelled);
}

// The script returns without pressing any button, yet ShowMatrixEntry still sets MatrixCancelled
// even though it was false beforehand.
TEST_F(MatrixWindow, ModalLoopEndingWithoutEitherButtonCountsAsCancelled) {
  identity(2);
  MatrixCancelled = false;
  fake->modalScript.push_back([](QDialog&) {});  // the loop ends with the window untouched
  ShowMatrixEntry(matrix, {2, 2}, QStringLiteral("Matrix Entry"), nullptr, context);
  EXPECT_TRUE(MatrixCancelled);
}

// ---------------------------------------------------------------- decimal comma

TEST_F(MatrixWindow, DecimalCommaSystemShowsCommasAndAcceptsThemWithoutQuestion) {
  // The cells show commas. The zero cells read "0,000", not the literal "0.000", so Continue takes
  // them as 0 without asking about the default.
  identity(3);
  matrix(1, 2) = 0.25;
  fake->separator = QLatin1Char(',');
  run(3, [&](QDialog& window) {
    EXPECT_EQ(cell(window, 1, 1)->text(), "1,000");
    EXPECT_EQ(cell(window, 1, 2)->text(), "0,250");
    EXPECT_EQ(cell(window, 1, 3)->text(), "0,000");
    click(window, "CloseBtn");
  });
  EXPECT_TRUE(fake->messages().empty());
  EXPECT_EQ(fake->unscripted, 0);
  EXPECT_FALSE(MatrixCancelled);
  EXPECT_EQ(matrix(2, 1), 0.25);
  EXPECT_EQ(matrix(3, 1), 0.0);
}

// ---------------------------------------------------------------- closing

TEST_F(MatrixWindow, OnlyItsTwoButtonsCloseIt) {
  // The window closes only through its buttons and keys. Window-manager close requests, close
  // events and reject() all leave it open.
  identity(3);
  run(3, [&](QDialog& window) {
    EXPECT_TRUE(window.isModal());
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // Designed at 800 x 600; it shrinks, scrolling, and grows.
    EXPECT_EQ(window.size(), QSize(800, 600));
    EXPECT_LT(window.minimumSize().width(), 800);
    EXPECT_LT(window.minimumSize().height(), 600);
    EXPECT_GT(window.maximumSize().width(), 800);

    // Return typed in a cell triggers no default button and shows no message.
    cell(window, 1, 2)->setFocus();
    QTest::keyClick(cell(window, 1, 2), Qt::Key_Return);
    EXPECT_TRUE(window.isVisible()) << "Enter in a cell presses no button";
    EXPECT_TRUE(fake->messages().empty());
    // close() returns false because the close event is ignored.
    EXPECT_FALSE(window.close()) << "the window manager's close request (Alt+F4)";
    EXPECT_TRUE(window.isVisible());
    // A close event sent straight to the window is left unaccepted.
    QCloseEvent closeRequest;
    QApplication::sendEvent(&window, &closeRequest);
    EXPECT_FALSE(closeRequest.isAccepted());
    // reject() is refused too, and MatrixForm keeps pointing at the window afterwards.
    window.reject();
    EXPECT_TRUE(window.isVisible()) << "reject";
    EXPECT_EQ(MatrixForm, &window);

    // Enter on a focused button presses it.
    button(window, "ReturnBtn")->setFocus();
    QTest::keyClick(button(window, "ReturnBtn"), Qt::Key_Return);
    EXPECT_FALSE(window.isVisible());
  });
  EXPECT_TRUE(MatrixCancelled);
}

// Escape backs out as "Return to Worksheet" does, from a cell or a button.
TEST_F(MatrixWindow, EscapeReturnsToTheWorksheet) {
  // Both a cell and a button without a key of its own back out on Escape.
  for (const char* from : {"mat1x2", "SaveBtn"}) {
    identity(3);
    // Cleared first so that a true afterwards can only come from the Escape.
    MatrixCancelled = false;
    run(3, [&](QDialog& window) {
      auto* target = window.findChild<QWidget*>(QLatin1String(from));
      target->setFocus();
      QTest::keyClick(target, Qt::Key_Escape);
      EXPECT_FALSE(window.isVisible()) << from;
    });
    EXPECT_TRUE(MatrixCancelled) << from;
  }
}

// Alt+C continues from a cell without typing into it; another Alt with a
// letter types nothing, while the letter alone still types.
TEST_F(MatrixWindow, AltCContinuesAndAltWithALetterTypesNothing) {
  // Filled off-diagonal cells raise no default question. MatrixCancelled starts true, so a false
  // afterwards proves that Alt+C continued.
  filled(3, 0.25);
  MatrixCancelled = true;
  run(3, [&](QDialog& window) {
    MatrixCell* first = cell(window, 1, 2);
    first->setFocus();
    first->setText(QStringLiteral("0.5"));
    // Alt with another letter leaves the text alone, while the plain key 5 that follows is typed.
    QTest::keyClick(first, Qt::Key_X, Qt::AltModifier);
    EXPECT_EQ(first->text(), QStringLiteral("0.5"));
    QTest::keyClick(first, Qt::Key_5);
    EXPECT_EQ(first->text(), QStringLiteral("0.55"));
    EXPECT_TRUE(button(window, "CloseBtn")->toolTip().endsWith(QStringLiteral("(Alt+C)")))
        << button(window, "CloseBtn")->toolTip().toStdString();
    // Alt+C adds no letter to the cell and closes the window through Continue. The "0.55" in the
    // cell is what gets stored.
    QTest::keyClick(first, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(first->text(), QStringLiteral("0.55"));
    EXPECT_FALSE(window.isVisible());
  });
  EXPECT_FALSE(MatrixCancelled);
  EXPECT_EQ(matrix(1, 2), 0.55);
}

// The diagonal cells take focus only by click, so Tab goes 1x2, 1x3, 2x3, which is row 2 then row
// 3, left to right.
TEST_F(MatrixWindow, TabVisitsEditableCellsRowByRowThenTheButtons) {
  identity(3);
  run(3, [&](QDialog& window) {
    cell(window, 1, 2)->setFocus();
    // The start is recorded, then five Tabs each append the newly focused widget's name. An empty
    // name marks a moment when nothing had focus.
    QStringList visited{QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString()};
    for (int i = 0; i < 5; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
    }
    EXPECT_EQ(visited, (QStringList{"mat1x2", "mat1x3", "mat2x3", "CloseBtn", "ClearBtn", "ReturnBtn"}));
    click(window, "ReturnBtn");
  });
}

// ---------------------------------------------------------------- geometry

// The grid: cells of one size, at least the designed 37 x 16, side by side
// without a gap or an overlap, centred in the upper panel, the column numbers
// under their columns and the row numbers beside their rows; the six buttons
// of one size, at least the designed 161 x 37, in two rows in the lower panel.
void ExpectLaidOut(QDialog& window, int k) {
  // Both panels are children of one surface widget, inside the scroll area. All geometry below is
  // in that widget's coordinates.
  auto* upper = window.findChild<QFrame*>(QStringLiteral("pnlMatrix"));
  auto* lower = window.findChild<QFrame*>(QStringLiteral("pnlButtons"));
  ASSERT_TRUE(upper && lower);
  QWidget* surface = upper->parentWidget();
  const QRect upperPanel = upper->geometry();
  const QRect lowerPanel = lower->geometry();
  EXPECT_LT(upperPanel.bottom(), lowerPanel.top());
  // The panels span the surface less a fixed margin, and the lower panel ends a fixed distance
  // above the surface's bottom.
  EXPECT_EQ(upperPanel.width(), surface->width() - 14) << "the panels span the surface";
  EXPECT_EQ(lowerPanel.width(), upperPanel.width());
  EXPECT_EQ(lowerPanel.bottom(), surface->height() - 8);

  // Every cell has the size of cell (1,1). Cell (c, r) sits at the corner plus (c-1) widths across
  // and (r-1) heights down, so neighbours touch without overlapping.
  const QSize size = cell(window, 1, 1)->size();
  EXPECT_GE(size.width(), 37);
  EXPECT_GE(size.height(), 16);
  const QPoint corner = cell(window, 1, 1)->pos();
  for (int r = 1; r <= k; ++r)
    for (int c = 1; c <= r; ++c)
      EXPECT_EQ(cell(window, c, r)->geometry(),
                QRect(corner + QPoint(size.width() * (c - 1), size.height() * (r - 1)), size))
          << c << "x" << r;
  // The full k x k square, although only the lower triangle has cells, is what must fit in the
  // upper panel.
  const QRect grid(corner, QSize(size.width() * k, size.height() * k));
  EXPECT_TRUE(upperPanel.contains(grid));
  // Centred: the row numbers to the left take the room the grid leaves.
  EXPECT_GT(grid.left() - upperPanel.left(), upperPanel.right() - grid.right());

  // Labels below the grid are column numbers, the rest are row numbers. Each is keyed by the first
  // word of its text, since a row label may go on with a test name after the number.
  QMap<QString, QRect> columnNumbers, rowNumbers;
  for (QLabel* label : upper->findChildren<QLabel*>()) {
    const QRect placed(label->mapTo(surface, QPoint(0, 0)), label->size());
    (placed.top() > grid.bottom() ? columnNumbers : rowNumbers)[label->text().section(QLatin1Char(' '), 0, 0)] = placed;
  }
  ASSERT_EQ(columnNumbers.size(), k);
  ASSERT_EQ(rowNumbers.size(), k);
  for (int i = 1; i <= k; ++i) {
    // Column i's x comes from its bottom cell (i, k), and row i's y from its first cell (1, i).
    const QRect column = cell(window, i, k)->geometry();
    const QRect row = cell(window, 1, i)->geometry();
    EXPECT_EQ(columnNumbers.value(QString::number(i)).center().x(), column.center().x()) << i;
    EXPECT_EQ(rowNumbers.value(QString::number(i)).center().y(), row.center().y()) << i;
    EXPECT_LT(rowNumbers.value(QString::number(i)).right(), row.left()) << i;
  }

  // Every button has the size of Continue. Within each row of three they run left to right without
  // overlap and share one top, and Paste starts the row below.
  const QSize buttonSize = button(window, "CloseBtn")->size();
  EXPECT_GE(buttonSize.width(), 161);
  EXPECT_GE(buttonSize.height(), 37);
  for (const auto& names :
       {std::array{"CloseBtn", "ClearBtn", "ReturnBtn"}, std::array{"PasteBtn", "LoadBtn", "SaveBtn"}}) {
    int left = lowerPanel.left();
    for (const char* name : names) {
      const QRect placed = button(window, name)->geometry();
      EXPECT_EQ(placed.size(), buttonSize) << name;
      EXPECT_TRUE(lowerPanel.contains(placed)) << name;
      EXPECT_GT(placed.left(), left) << name;
      EXPECT_EQ(placed.top(), button(window, names[0])->geometry().top()) << name;
      left = placed.right();
    }
  }
  EXPECT_GT(button(window, "PasteBtn")->geometry().top(), button(window, "CloseBtn")->geometry().bottom());
  // The buttons centred in their panel.
  EXPECT_LE(std::abs((button(window, "CloseBtn")->geometry().left() - lowerPanel.left()) -
                     (lowerPanel.right() - button(window, "ReturnBtn")->geometry().right())),
            1);
}

TEST_F(MatrixWindow, LaysOutCellsNumbersPanelsAndButtons) {
  // Five tests give a grid with several rows of labels in a window of designed size.
  identity(5);
  run(5, [&](QDialog& window) {
    ExpectLaidOut(window, 5);
    auto* upper = window.findChild<QFrame*>(QStringLiteral("pnlMatrix"));
    auto* lower = window.findChild<QFrame*>(QStringLiteral("pnlButtons"));
    // The upper panel is raised and the lower one sunken.
    EXPECT_EQ(upper->frameShadow(), QFrame::Raised);
    EXPECT_EQ(lower->frameShadow(), QFrame::Sunken);
    for (const auto& [name, caption] :
         {std::pair{"CloseBtn", "Continue"}, std::pair{"ClearBtn", "Clear Data"},
          std::pair{"ReturnBtn", "Return to Worksheet"}, std::pair{"PasteBtn", "Paste Matrix"},
          std::pair{"LoadBtn", "Load Matrix..."}, std::pair{"SaveBtn", "Save Matrix..."}}) {
      EXPECT_EQ(button(window, name)->text(), caption);
      // Every button uses the family "System" at 10 points.
      EXPECT_EQ(button(window, name)->font().family(), "System") << name;
      EXPECT_EQ(button(window, name)->font().pointSize(), 10) << name;
    }
    click(window, "ReturnBtn");
  });
}

// Grown (maximised), the window gives the panels the room and keeps the grid
// centred; shrunk, it scrolls, the grid and the buttons keeping their sizes.
TEST_F(MatrixWindow, UsesTheRoomOfALargerWindowAndScrollsInASmallerOne) {
  // Before resizing, the sizes of a cell and a button are kept to compare after shrinking.
  identity(5);
  run(5, [&](QDialog& window) {
    auto* area = window.findChild<QScrollArea*>();
    const QSize cellSize = cell(window, 1, 1)->size();
    const QSize buttonSize = button(window, "CloseBtn")->size();
    window.resize(1400, 1000);
    // Lets the resize be laid out before anything is measured.
    QCoreApplication::processEvents();
    // The scrolled surface fills the viewport exactly, so no horizontal bar shows.
    EXPECT_EQ(area->widget()->size(), area->viewport()->size());
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    ExpectLaidOut(window, 5);
    const QRect upper = window.findChild<QFrame*>(QStringLiteral("pnlMatrix"))->geometry();
    EXPECT_GT(upper.width(), 1300);
    EXPECT_GT(cell(window, 1, 1)->geometry().top() - upper.top(), 200) << "centred down the panel too";

    // At its minimum size the window scrolls instead of squeezing, and the layout checks still
    // pass.
    window.resize(window.minimumSize());
    QCoreApplication::processEvents();
    EXPECT_TRUE(area->horizontalScrollBar()->isVisible() || area->verticalScrollBar()->isVisible());
    EXPECT_EQ(cell(window, 1, 1)->size(), cellSize);
    EXPECT_EQ(button(window, "CloseBtn")->size(), buttonSize);
    ExpectLaidOut(window, 5);
    click(window, "ReturnBtn");
  });
}

// The cells show their widest value whole in every style at hand and in a
// larger font: the text is never scrolled inside its cell.
TEST_F(MatrixWindow, TheWidestValueFitsItsCellInEveryStyleAndFont) {
  // The application's style and font are process-wide, so they are saved here and restored at the
  // end to keep later tests unaffected.
  QStyle* const previousStyle = QApplication::style();
  const QString previousStyleName = previousStyle->name();
  const QFont previousFont = QApplication::font();
  // Every style the factory offers, each with the current font size (0 keeps it) and with 16
  // points.
  for (const QString& styleName : QStyleFactory::keys()) {
    for (const int points : {0, 16}) {
      // QApplication takes ownership of the style it is given.
      QApplication::setStyle(QStyleFactory::create(styleName));
      QFont font = previousFont;
      if (points > 0) font.setPointSize(points);
      QApplication::setFont(font);
      identity(4);
      // Names make the row labels carry text, so the grid shifts as it would in real use.
      context.names = {"Vocabulary", "Similarities", "Information", "Comprehension"};
      run(4, [&](QDialog& window) {
        for (int r = 1; r <= 4; ++r)
          for (int c = 1; c < r; ++c) {
            MatrixCell* each = cell(window, c, r);
            // The caret where the cell paints it, its scrolling applied.
            const auto caret = [each] {
              // grab() paints the cell, so its internal scroll offset is up to date before the
              // caret rectangle is read.
              each->grab();
              return each->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
            };
            // Both "-0.000" and the cell's own widest value must fit.
            for (const QString& text : {QStringLiteral("-0.000"), each->WidestValue()}) {
              each->setText(text);
              each->setCursorPosition(0);
              // If the text fits, moving the caret from start to end spans at least its whole
              // advance, less one pixel for rounding. A scrolled text would give a shorter span.
              const int start = caret();
              each->setCursorPosition(static_cast<int>(text.size()));
              const int end = caret();
              EXPECT_GE(end - start, each->fontMetrics().horizontalAdvance(text) - 1)
                  << styleName.toStdString() << " " << points << " " << text.toStdString()
                  << ": the text scrolled in its cell";
              // The end caret also stays inside the cell's width.
              EXPECT_LT(end, each->width()) << styleName.toStdString();
            }
          }
        ExpectLaidOut(window, 4);
        click(window, "ReturnBtn");
      });
      // Each style and font round starts with an empty record.
      fake->clear();
    }
  }
  QApplication::setFont(previousFont);
  // The style is rebuilt by name, since the earlier object was replaced and is no longer the
  // application's.
  QApplication::setStyle(QStyleFactory::create(previousStyleName));
}

TEST_F(MatrixWindow, ScrollBarsOnlyForGridsLargerThanTheWindow) {
  // Sizes on both sides of the point where bars appear, up to the 50 the matrix holds.
  for (const int k : {2, 20, 21, 30, 50}) {
    filled(k, 0.1);
    run(k, [&](QDialog& window) {
      auto* area = window.findChild<QScrollArea*>();
      ASSERT_NE(area, nullptr);
      QScrollBar* h = area->horizontalScrollBar();
      QScrollBar* v = area->verticalScrollBar();
      // Bars exactly where the grid and the buttons need more than the
      // window shows: none for two tests, both for thirty and more.
      QWidget* surface = area->widget();
      // The horizontal bar shows exactly when the surface's minimum width exceeds the viewport.
      EXPECT_EQ(h->isVisible(), surface->minimumWidth() > area->viewport()->width()) << k;
      if (k == 2) {
        EXPECT_FALSE(h->isVisible());
        EXPECT_FALSE(v->isVisible());
      }
      if (k >= 30) {
        EXPECT_TRUE(h->isVisible()) << k;
        EXPECT_TRUE(v->isVisible()) << k;
      }
      // The view opens at the top left, and each arrow step scrolls 4 pixels.
      EXPECT_EQ(h->value(), 0);
      EXPECT_EQ(v->value(), 0);
      EXPECT_EQ(h->singleStep(), 4);
      EXPECT_EQ(v->singleStep(), 4);

      // Every cell and number lies within the scrolled surface, and no cell
      // covers a button.
      const QRect all = surface->rect();
      for (MatrixCell* each : surface->findChildren<MatrixCell*>()) {
        EXPECT_TRUE(all.contains(each->geometry())) << each->objectName().toStdString();
        for (const char* name : {"CloseBtn", "ClearBtn", "ReturnBtn", "PasteBtn", "LoadBtn", "SaveBtn"})
          EXPECT_FALSE(each->geometry().intersects(button(window, name)->geometry()))
              << each->objectName().toStdString() << " " << name;
      }
      for (QLabel* label : surface->findChildren<QLabel*>()) {
        const QRect shown(label->mapTo(surface, QPoint(0, 0)), label->size());
        // Each label also lies within its own parent, not only within the surface.
        EXPECT_TRUE(label->parentWidget()->rect().contains(label->geometry())) << label->text().toStdString();
        EXPECT_TRUE(all.contains(shown)) << label->text().toStdString();
      }

      // A complaint about a cell out of sight scrolls it into view.
      cell(window, 1, k)->setText(QStringLiteral("9"));
      click(window, "CloseBtn");
      const QRect target(cell(window, 1, k)->mapTo(area->viewport(), QPoint(0, 0)), cell(window, 1, k)->size());
      EXPECT_TRUE(area->viewport()->rect().contains(target)) << k;
      // With 50 tests that cell lies below the window, so the vertical bar must have moved.
      if (k == 50) {
        EXPECT_GT(v->value(), 0);
      }
      click(window, "ReturnBtn");
    });
    // Each size starts with an empty record.
    fake->clear();
  }
}

// ---------------------------------------------------------------- focus

TEST_F(MatrixWindow, OpensOnTheFirstEditableCellAndTabNeverStopsOnTheScrollArea) {
  // Focus opens on the first editable cell. Ten Tabs go round the whole chain and back to mat1x2,
  // never stopping on the scroll area or on a diagonal cell.
  identity(3);
  run(3, [&](QDialog& window) {
    EXPECT_EQ(QApplication::focusWidget(), cell(window, 1, 2)) << "typed digits go to the first editable cell";
    QStringList visited;
    for (int i = 0; i < 10; ++i) {
      QWidget* focused = QApplication::focusWidget();
      ASSERT_NE(focused, nullptr) << "after " << visited.join(QLatin1Char(' ')).toStdString();
      visited << focused->objectName();
      QTest::keyClick(focused, Qt::Key_Tab);
    }
    // Round the whole chain, past "Return to Worksheet" and back to the
    // first cell, without stopping on anything unseen.
    EXPECT_EQ(visited, (QStringList{"mat1x2", "mat1x3", "mat2x3", "CloseBtn", "ClearBtn", "ReturnBtn", "PasteBtn",
                                    "LoadBtn", "SaveBtn", "mat1x2"}));
    click(window, "ReturnBtn");
  });
}

// ---------------------------------------------------------------- paste, load, save

// The texts of the cells below the diagonal, row by row.
QStringList lowerTexts(QDialog& window, int k) {
  // Row by row, left to right: for k = 3 that is (1,2), (1,3), (2,3), the same order as the cases'
  // expected lists.
  QStringList texts;
  for (int r = 2; r <= k; ++r)
    for (int c = 1; c < r; ++c) texts << cell(window, c, r)->text();
  return texts;
}

// Focus first, so Ctrl+V goes to that widget as a user's key press would.
void pressPaste(QWidget* widget) {
  widget->setFocus();
  QTest::keySequence(widget, QKeySequence::Paste);
}

TEST_F(MatrixWindow, APastedMatrixFillsEveryCellAsTheCellsShowValues) {
  using Play = std::function<void(QDialog&)>;
  // Three ways to paste: the button, Ctrl+V in a given cell, and Ctrl+V on a button.
  const Play pasteButton = [](QDialog& window) { click(window, "PasteBtn"); };
  const auto ctrlVInCell = [](int c, int r) {
    return Play([c, r](QDialog& window) { pressPaste(cell(window, c, r)); });
  };
  const auto ctrlVOnButton = [](const char* name) {
    return Play([name](QDialog& window) { pressPaste(button(window, name)); });
  };
  // What the identity shows and what a refused paste must leave.
  const QStringList unchanged{"0.000", "0.000", "0.000"};
  // The lower triangle 0.5, 0.25, -0.1 in lowerTexts order.
  const QStringList three{"0.500", "0.250", "-0.100"};
  struct Case {
    const char* name;
    int k;
    QString clipboard;
    Play paste;
    QStringList cells;
    std::vector<std::pair<QString, QString>> messages;
    // Most cases use a point; only the last sets a comma.
    QChar separator = QLatin1Char('.');
  };
  // The clipboards cover a spreadsheet copy with header names, a space-separated full square, a
  // semicolon upper triangle with decimal commas, and a lower triangle without its diagonal. They
  // also cover values with four or more decimals, a copy with dashes and marks, a wrong size, a
  // non-number and an empty clipboard.
  const Case cases[] = {
      {"Paste Matrix: a spreadsheet's copy with names",
       3,
       QStringLiteral("\tA\tB\tC\r\nA\t1\t\t\r\nB\t0.5\t1\t\r\nC\t0.25\t-0.1\t1\r\n"),
       pasteButton,
       three,
       {}},
      {"Ctrl+V in a cell other than the first: every cell",
       3,
       QStringLiteral("1 0.5 0.25\n0.5 1 -0.1\n0.25 -0.1 1\n"),
       ctrlVInCell(2, 3),
       three,
       {}},
      {"Ctrl+V in a diagonal cell", 3, QStringLiteral("1;0,5;0,25\n1;-0,1\n1\n"), ctrlVInCell(2, 2), three, {}},
      {"Ctrl+V on a button", 3, QStringLiteral("0.5\n0.25 -0.1\n"), ctrlVOnButton("ClearBtn"), three, {}},
      {"more decimals are rounded, and the user told once",
       3,
       QStringLiteral("1\n0.5004 1\n0.2506 -0.10049 1\n"),
       pasteButton,
       QStringList{"0.500", "0.251", "-0.100"},
       {information(QStringLiteral("Some values have more than three decimals: the cells show them rounded to three "
                                   "decimals, and \"Continue\" takes them as shown."))}},
      {"a PDF's copy: what was cleaned and what was rounded are told in one message",
       3,
       QStringLiteral("\u2014\n.5004* \u2014\n.25 \u2212.1 \u2014\n"),
       pasteButton,
       QStringList{"0.500", "0.250", "-0.100"},
       {information(QStringLiteral("The clipboard: cleaned: minus signs read as '-' ('\u2212.1'); dashes on the "
                                   "diagonal read as 1 ('\u2014'); footnote marks after numbers left out ('.5004*')."
                                   "\r\rSome values have more than three decimals: the cells show them rounded to "
                                   "three decimals, and \"Continue\" takes them as shown."))}},
      {"a matrix of another size fills nothing",
       3,
       QStringLiteral("1\n0.5 1\n0.25 -0.1 1\n0.1 0.2 0.3 1\n"),
       pasteButton,
       unchanged,
       {warning(QStringLiteral("The clipboard holds a matrix of 4 tests, but this matrix has 3 tests; nothing was "
                               "filled.\r\rTo use it, click \"Return to Worksheet\", enter 4 as the number of tests "
                               "and click \"Compute\" again."))}},
      {"a text that is no matrix fills nothing",
       3,
       QStringLiteral("1\n0.5 1\n0.25 x 1\n"),
       ctrlVInCell(1, 2),
       unchanged,
       {warning(QStringLiteral("The clipboard, line 3: row 3, column 2: 'x' is not a number"))}},
      {"an empty clipboard",
       3,
       QString(),
       pasteButton,
       unchanged,
       {warning(QStringLiteral("The clipboard: no matrix rows found; expected the lower triangle (with or without its "
                               "diagonal), the upper triangle or the full square of a correlation matrix of 2 to 20 "
                               "tests"))}},
      {"a system with a decimal comma shows commas",
       2,
       QStringLiteral("1\t0,5\n0,5\t1\n"),
       pasteButton,
       QStringList{"0,500"},
       {},
       QLatin1Char(',')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    identity(c.k);
    fake->clear();
    // Each case sets its own separator and clipboard on the fake before the window opens.
    fake->separator = c.separator;
    fake->clipboard = c.clipboard;
    QStringList shown;
    run(c.k, [&](QDialog& window) {
      c.paste(window);
      shown = lowerTexts(window, c.k);
      // After any paste the diagonal still shows 1 in the system's separator.
      for (int i = 1; i <= c.k; ++i) EXPECT_EQ(cell(window, i, i)->text(), c.separator == ',' ? "1,000" : "1.000");
      click(window, "ReturnBtn");
    });
    // Compared after the window has closed, so a failure here cannot stop the loop halfway.
    EXPECT_EQ(shown, c.cells);
    EXPECT_EQ(fake->messages(), c.messages);
  }
}

// After a repair the window marks what it changed, as kept: a cell whose
// three decimals differ, with its value before; a matrix pasted over it is
// the user's own again, nothing marked.
TEST_F(MatrixWindow, TheCellsARepairChangedAreMarkedUntilAnotherMatrixIsPasted) {
  // (1,3) is 0.42 against 0.4 before the repair, a change of 0.020, so it is marked. (2,3) differs
  // from 0.5 only past three decimals, so it is not, and the label counts one change.
  filled(3, 0.5);
  matrix(1, 3) = matrix(3, 1) = 0.42;    // repaired (1, 3): before 0.4
  matrix(2, 3) = matrix(3, 2) = 0.5002;  // no change as kept
  simulation::CorrelationMatrix before{};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) before(i, j) = i == j ? 1 : 0.5;
  before(1, 3) = before(3, 1) = 0.4;
  context.beforeRepair = before;
  const auto* const cells = &CellIndex;
  run(3, [&](QDialog& window) {
    // The repair label is visible as the window opens.
    auto* said = window.findChild<QLabel*>(QStringLiteral("lblRepair"));
    ASSERT_NE(said, nullptr);
    EXPECT_TRUE(said->isVisible());
    EXPECT_EQ(said->text(), QStringLiteral("The nearest valid correlation matrix: the repair changed 1 value (marked); "
                                           "the largest change, 0.020, is at row 3, column 1."));
    MatrixCell* changed = (*cells)(1, 3);
    MatrixCell* kept = (*cells)(2, 3);
    // The changed cell's description gives its value before the repair, and its background differs
    // from an unmarked cell.
    EXPECT_EQ(changed->accessibleDescription(), QStringLiteral("Changed by the repair from 0.400"));
    EXPECT_NE(changed->palette().color(QPalette::Base), kept->palette().color(QPalette::Base));
    EXPECT_EQ(kept->accessibleDescription(), QStringLiteral("Correlation, between -1 and 1"));

    // Filling from another text clears every mark and hides the label.
    static_cast<MatrixEntryWindow&>(window).FillFromText("1\n0.3 1\n0.2 0.1 1\n", QStringLiteral("The clipboard"));
    EXPECT_FALSE(said->isVisible());
    EXPECT_EQ(changed->accessibleDescription(), QStringLiteral("Correlation, between -1 and 1"));
    EXPECT_EQ(changed->palette().color(QPalette::Base), kept->palette().color(QPalette::Base));
    // Finish(Rejected) ends the modal loop directly, in place of a button.
    static_cast<MatrixEntryWindow&>(window).Finish(QDialog::Rejected);
  });
}

// What a label or a tooltip shows of its text: rich text when Qt takes it
// for markup (Qt::AutoText and Qt::mightBeRichText, as a tooltip always is),
// else the text itself.
QString Shown(const QString& text, Qt::TextFormat format) {
  // Plain text, or automatic text that Qt does not take for markup, is shown as it stands.
  // Anything else is parsed as HTML and reduced to the plain text a user would see.
  if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text))) return text;
  QTextDocument document;
  document.setHtml(text);
  return document.toPlainText();
}

// Tests' names from outside show as they are written in every label and
// tooltip of the window: markup, entities and script are text, never
// formatting.
TEST_F(MatrixWindow, NamesShowAsTheyAreWrittenNeverAsMarkup) {
  // A short case name and the test name given to the window.
  const struct {
    const char* name;
    std::string given;
  } cases[] = {
      {"bold", "<b>Coding</b>"},
      {"a font", "<font color=red size=7>Digit Span</font>"},
      {"an entity", "Trails &amp; Mazes"},
      {"a script", "<script>alert(1)</script>"},
      {"an image", "<img src=x onerror=alert(1)>"},
      {"a heading", "<h1>Block Design"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    filled(3, 0.25);
    // The name under test is the second of three, so it labels row 2.
    context.names = {"Vocabulary", c.given, "Matrices"};
    QStringList rowLabels, tips;
    run(3, [&](QDialog& window) {
      for (QLabel* label : window.findChildren<QLabel*>())
        if (label->isVisibleTo(&window)) rowLabels << Shown(label->text(), label->textFormat());
      for (QWidget* widget : window.findChildren<QWidget*>())
        if (!widget->toolTip().isEmpty()) tips << Shown(widget->toolTip(), Qt::AutoText);
      click(window, "ReturnBtn");
    });
    const QString name = QString::fromStdString(c.given);
    // The row's label (elided to its margin) begins with the name as written.
    EXPECT_TRUE(std::any_of(rowLabels.begin(), rowLabels.end(), [&](const QString& shown) {
      // Row labels may be elided, so only the row number and the first eight characters are
      // required. If the markup were rendered, the tags would vanish and this check would fail.
      return shown.startsWith(QStringLiteral("2 ") + name.left(8));
    })) << rowLabels.join(QLatin1Char('|')).toStdString();
    // Each tooltip that names the test shows the name whole.
    EXPECT_TRUE(tips.contains(name)) << tips.join(QLatin1Char('|')).toStdString();
    // Tooltips carry the name alone and the name after its row number, both unchanged.
    EXPECT_TRUE(tips.contains(QStringLiteral("2 ") + name)) << tips.join(QLatin1Char('|')).toStdString();
  }
}

// A single number with a line end replaces the selected text of the focused cell. The other cells
// stay as they were and no message is shown.
TEST_F(MatrixWindow, CtrlVOfOneNumberPastesIntoTheCell) {
  identity(3);
  fake->clipboard = QStringLiteral("0.42\n");
  QStringList shown;
  run(3, [&](QDialog& window) {
    cell(window, 1, 3)->setFocus();
    cell(window, 1, 3)->selectAll();
    QTest::keySequence(cell(window, 1, 3), QKeySequence::Paste);
    shown = lowerTexts(window, 3);
    click(window, "ReturnBtn");
  });
  // A spreadsheet's one cell comes with a line end; the cell takes the number.
  EXPECT_EQ(shown, (QStringList{"0.000", "0.42", "0.000"}));
  EXPECT_TRUE(fake->messages().empty());
}

// Adds a temporary folder for files that Save writes and Load reads.
class MatrixFiles : public MatrixWindow {
 protected:
  void SetUp() override {
    MatrixWindow::SetUp();
    ASSERT_TRUE(folder.isValid());
  }
  QString path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }
  // The ASSERT ends only this helper if the file cannot be opened.
  void write(const QString& file, const QByteArray& bytes) const {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
  }
  // An unreadable file gives an empty array, which then fails the comparison that follows.
  QByteArray read(const QString& file) const {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  }

  QTemporaryDir folder;
};

// The six texts fill the lower triangle row by row.
TEST_F(MatrixFiles, SaveWritesTheCellsThatLoadAndTheCommandLineReadBackUnchanged) {
  // As typed: a decimal comma, a blank, a leading point, more decimals.
  const char* typed[] = {"0.62", "0,45", " .51", "-0.3", "0.3815", "0.56"};
  const QString file = path("battery.txt");
  identity(4);
  run(4, [&](QDialog& window) {
    int n = 0;
    for (int r = 2; r <= 4; ++r)
      for (int c = 1; c < r; ++c) cell(window, c, r)->setText(QString::fromLatin1(typed[n++]));
    fake->saveAnswers.push_back(file);
    click(window, "SaveBtn");
    click(window, "ReturnBtn");
  });
  // One save dialog was recorded, with the text "Matrix.txt".
  EXPECT_EQ(fake->texts(QStringLiteral("save")), QStringList{"Matrix.txt"});
  const QByteArray saved = read(file);
  // The file is the lower triangle with "1.000" diagonals and CRLF line ends. Each off-diagonal
  // value is written as typed, with the comma turned into a point and the blanks dropped, so
  // 0.3815 keeps its four decimals.
  EXPECT_EQ(saved, QByteArray("1.000\r\n0.62 1.000\r\n0.45 .51 1.000\r\n-0.3 0.3815 0.56 1.000\r\n"));

  // The command line's reader gets each cell's own value, bit for bit.
  simulation::MatrixText text;
  simulation::MatrixTextError error;
  // The command line's reader parses the saved bytes, and each element must equal the cell's own
  // scan with a comma separator.
  ASSERT_TRUE(simulation::ReadMatrixText(saved.toStdString(), text, error)) << error.message;
  int n = 0;
  for (int r = 2; r <= 4; ++r)
    for (int c = 1; c < r; ++c, ++n)
      EXPECT_EQ(text.R(r, c), numerics::scan_typed_number(typed[n], true).value) << typed[n];

  // Loaded into the next window, the cells show the values and "Continue"
  // takes the same ones back (the value with four decimals, as shown).
  identity(4);
  QStringList shown;
  run(4, [&](QDialog& window) {
    // The load dialog is answered with the file just saved.
    fake->openAnswers.push_back(file);
    click(window, "LoadBtn");
    shown = lowerTexts(window, 4);
    click(window, "CloseBtn");
  });
  EXPECT_EQ(fake->texts(QStringLiteral("open")), QStringList{file}) << "the open dialog offers the file saved";
  // Loaded values show with three decimals, so 0.3815 appears as "0.382".
  EXPECT_EQ(shown, (QStringList{"0.620", "0.450", "0.510", "-0.300", "0.382", "0.560"}));
  n = 0;
  for (int r = 2; r <= 4; ++r)
    for (int c = 1; c < r; ++c, ++n)
      if (n != 4) {
        EXPECT_EQ(CellValue(matrix, r, c), text.R(r, c)) << typed[n];
      }
  // The only message is the one about rounding.
  EXPECT_EQ(fake->messages().size(), 1u) << "the four decimals of 0.3815 were rounded, and the user told so";
}

// With the tests' names the window saves the labelled triangle, names the
// reader gives back as they are; names it would not are left out.
TEST_F(MatrixFiles, SaveKeepsTheTestsNamesTheReaderReadsBack) {
  // The names given to the window, and whether the reader must give them back.
  struct Case {
    const char* name;
    std::vector<std::string> names;
    bool kept;
  };
  const Case cases[] = {
      {"plain names", {"Vocabulary", "Digit Span", "Coding"}, true},
      {"a tab and a quote in a name", {"Vocabulary", "Digit\tSpan \"forward\"", "Coding"}, true},
      {"a name that reads as a number", {"Vocabulary", "2", "Coding"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same path is saved over in each case.
    const QString file = path("named.txt");
    filled(3, 0.25);
    context.names = c.names;
    run(3, [&](QDialog& window) {
      fake->saveAnswers.push_back(file);
      click(window, "SaveBtn");
      click(window, "ReturnBtn");
    });
    const std::string saved = read(file).toStdString();
    simulation::MatrixText back;
    simulation::MatrixTextError error;
    ASSERT_TRUE(simulation::ReadMatrixText(saved, back, error)) << error.message << "\n" << saved;
    EXPECT_EQ(back.names, c.kept ? c.names : std::vector<std::string>{});
    // Whatever happens to the names, the values read back unchanged.
    EXPECT_EQ(back.R(3, 2), 0.25);
  }
}

// A workbook of several sheets: the cells take the sheet a user sees, and
// the message says which it was.
TEST_F(MatrixFiles, AWorkbookSaysWhichSheetFilledTheCells) {
  // Builds without spreadsheet support skip this case.
  if (!simulation::SpreadsheetsReadable()) GTEST_SKIP() << "this build reads no spreadsheets";
  identity(10);
  QString first;
  run(10, [&](QDialog& window) {
    // The workbook comes from the test data folder that the build passes in as
    // TESSALINE_TEST_DATA.
    fake->openAnswers.push_back(QStringLiteral(TESSALINE_TEST_DATA "/batteries/battery10-hidden-first.xlsx"));
    click(window, "LoadBtn");
    first = cell(window, 1, 2)->text();
    click(window, "ReturnBtn");
  });
  // Its hidden first sheet holds another matrix, of 2 tests.
  EXPECT_EQ(fake->messages(), (std::vector<std::pair<QString, QString>>{information(QStringLiteral(
                                  "battery10-hidden-first.xlsx: read sheet 'Ten subtests', the active one of its 4 "
                                  "sheets."))}));
  // The value comes from the active sheet of ten tests.
  EXPECT_EQ(first, QStringLiteral("0.420"));
}

TEST_F(MatrixFiles, LoadAndSaveRefuseWhatTheyCannotUse) {
  // Six bytes that the loader reports as UTF-16. The length is given because the literal holds
  // zero bytes, which would otherwise end it.
  write(path("wide.txt"), QByteArray("\xFF\xFE"
                                     "1\0\n\0",
                                     6));
  // A full 4 x 4 square with comma separators, one test more than the window's 3.
  write(path("four.csv"), QByteArray("1,0.5,0.25,0.1\n0.5,1,-0.1,0.2\n0.25,-0.1,1,0.3\n0.1,0.2,0.3,1\n"));
  // A header line, then a third row holding a single number.
  write(path("broken.txt"), QByteArray("Battery\n1\n0.5 1\n0.25\n"));
  // -0.9996 rounds to -1.000 with three decimals, so loading refuses it.
  write(path("nearly.txt"), QByteArray("1\n0.5 1\n-0.9996 0.25 1\n"));
  struct Case {
    const char* name;
    std::function<void(QDialog&)> act;
    std::pair<QString, QString> message;
  };
  const Case cases[] = {
      {"UTF-16 text",
       [&](QDialog& window) {
         fake->openAnswers.push_back(path("wide.txt"));
         click(window, "LoadBtn");
       },
       warning(QStringLiteral("wide.txt is UTF-16 text: save it as UTF-8 or plain text"))},
      {"a matrix of another size",
       [&](QDialog& window) {
         fake->openAnswers.push_back(path("four.csv"));
         click(window, "LoadBtn");
       },
       warning(QStringLiteral("four.csv holds a matrix of 4 tests, but this matrix has 3 tests; nothing was "
                              "filled.\r\rTo use it, click \"Return to Worksheet\", enter 4 as the number of tests "
                              "and click \"Compute\" again."))},
      {"a ragged row",
       [&](QDialog& window) {
         fake->openAnswers.push_back(path("broken.txt"));
         click(window, "LoadBtn");
       },
       warning(QStringLiteral("broken.txt, line 4: row 3 holds 1 number; row 3 of the lower triangle with its "
                              "diagonal must hold exactly 3"))},
      {"saving a cell that is no number: no dialog",
       [&](QDialog& window) {
         cell(window, 1, 3)->setText(QStringLiteral("0.3x"));
         click(window, "SaveBtn");
         // A refused save focuses the bad cell without opening a save dialog.
         EXPECT_EQ(QApplication::focusWidget(), cell(window, 1, 3));
       },
       warning(kEntryWarning)},
      {"saving a value out of range: no dialog",
       [&](QDialog& window) {
         cell(window, 2, 3)->setText(QStringLiteral("1.5"));
         click(window, "SaveBtn");
       },
       information(kRangeMessage)},
      // "Continue" refuses 0.9996 (kept as 1.000): a saved file must not hold it either.
      {"saving a value kept as 1.000: no dialog",
       [&](QDialog& window) {
         cell(window, 2, 3)->setText(QStringLiteral("0.9996"));
         click(window, "SaveBtn");
       },
       information(kRangeMessage)},
      {"loading a value kept as -1.000",
       [&](QDialog& window) {
         fake->openAnswers.push_back(path("nearly.txt"));
         click(window, "LoadBtn");
       },
       warning(QStringLiteral("nearly.txt, line 3: row 3, column 1: '-0.9996' is kept as -1.000 with three decimals; "
                              "values off the diagonal must stay strictly between -1 and 1 (0.999 at most)"))},
  };
  // Each case opens a fresh 3 x 3 identity window with an empty record.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    identity(3);
    fake->clear();
    QStringList shown;
    run(3, [&](QDialog& window) {
      c.act(window);
      shown = lowerTexts(window, 3);
      click(window, "ReturnBtn");
    });
    // Every case ends with exactly its one message, and no case reaches a save dialog.
    EXPECT_EQ(fake->messages(), (std::vector<std::pair<QString, QString>>{c.message}));
    EXPECT_TRUE(fake->texts(QStringLiteral("save")).isEmpty());
    // The saving cases typed into cells, so the unchanged-cells check does not apply to them.
    if (QString(c.name).startsWith(QLatin1String("saving"))) continue;
    EXPECT_EQ(shown, (QStringList{"0.000", "0.000", "0.000"})) << "nothing filled";
  }

  // A cancelled dialog changes nothing.
  identity(3);
  fake->clear();
  run(3, [&](QDialog& window) {
    // A null answer stands for a cancelled dialog, for both Load and Save.
    fake->openAnswers.push_back(std::nullopt);
    click(window, "LoadBtn");
    fake->saveAnswers.push_back(std::nullopt);
    click(window, "SaveBtn");
    click(window, "ReturnBtn");
  });
  // Cancelling either dialog shows no message, and the temporary folder is still valid afterwards.
  EXPECT_TRUE(fake->messages().empty());
  EXPECT_TRUE(folder.isValid());
}

}  // namespace
