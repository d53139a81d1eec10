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
#include <QTest>

#include <functional>

#include "forms/MatrixEntryWindow.h"
#include "forms/Metrics_Papers.h"
#include "platform/RecordingPlatform.h"
#include "tests/support/program_state.h"
#include "tests/support/scripted_platform.h"

namespace {

using namespace Metrics_Papers;
using platform::Answer;

const QString kRangeMessage = QStringLiteral("Valid matrix values are BETWEEN -1 and 1. Please re-enter matrix values");
const QString kEntryWarning =
    QStringLiteral("There is an invalid data entry, which will be highlighted once you click 'OK', please re-enter.");
const QString kClearQuestion = QStringLiteral("Clear data from matrix ?");

QString defaultQuestion(int r, int c) {
  return QStringLiteral("Do you want continue with cell (%1,%2) set to the default value of '0.000'?").arg(r).arg(c);
}

std::pair<QString, QString> information(const QString& text) { return {QStringLiteral("Information"), text}; }
std::pair<QString, QString> warning(const QString& text) { return {QStringLiteral("Warning"), text}; }
std::pair<QString, QString> confirm(const QString& text) { return {QStringLiteral("Confirm"), text}; }

MatrixCell* cell(QDialog& window, int c, int r) {
  return window.findChild<MatrixCell*>(QStringLiteral("mat%1x%2").arg(c).arg(r));
}

QPushButton* button(QDialog& window, const char* name) {
  return window.findChild<QPushButton*>(QString::fromLatin1(name));
}

void click(QDialog& window, const char* name) {
  QPushButton* b = button(window, name);
  ASSERT_NE(b, nullptr) << name;
  b->click();
}

class MatrixWindow : public ::testing::Test {
 protected:
  void SetUp() override { test_support::ResetProgramState(); }

  // The identity in the leading k x k block, as Compute fills it without a
  // state file; a sentinel outside it shows whether the window strays.
  void identity(int k) {
    matrix = EntryMatrix{};
    for (int i = 1; i <= k; ++i) matrix(i, i) = 1.0;
    for (int i = 1; i <= 50; ++i) {
      if (i > k) matrix(i, 1) = matrix(1, i) = matrix(i, i) = 7.0;
    }
  }

  // A k x k block with `value` off the diagonal, so that no cell asks about
  // the default.
  void filled(int k, double value) {
    identity(k);
    for (int c = 1; c <= k; ++c)
      for (int r = c + 1; r <= k; ++r) matrix(c, r) = matrix(r, c) = value;
  }

  // Opens the window for k tests; `play` acts as the user inside the modal
  // loop.
  void run(int k, std::function<void(QDialog&)> play) {
    fake->modalScript.push_back([play](QDialog& window) {
      window.show();
      window.activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
      play(window);
    });
    ShowMatrixEntry(matrix, {k, k}, QStringLiteral("Matrix Entry"), nullptr);
    EXPECT_TRUE(fake->modalScript.empty()) << "the window was never shown";
  }

  test_support::ScriptedPlatform fake;
  EntryMatrix matrix;
};

// ---------------------------------------------------------------- building

TEST_F(MatrixWindow, TwoTestsGiveThreeCellsWithReadOnlyBlueDiagonal) {
  identity(2);
  QPointer<QDialog> seen;
  run(2, [&](QDialog& window) {
    seen = &window;
    EXPECT_EQ(window.objectName(), "SqMatFrm");
    EXPECT_EQ(window.windowTitle(), "Matrix Entry");
    EXPECT_EQ(MatrixForm, &window);
    EXPECT_EQ(window.findChildren<MatrixCell*>().size(), 3);
    for (int i : {1, 2}) {
      MatrixCell* diagonal = cell(window, i, i);
      ASSERT_NE(diagonal, nullptr);
      EXPECT_EQ(diagonal->text(), "1.000");
      EXPECT_TRUE(diagonal->isReadOnly());
      EXPECT_EQ(diagonal->focusPolicy(), Qt::ClickFocus) << "diagonal cells are no tab stops";
      EXPECT_EQ(diagonal->palette().color(QPalette::Text), QColor(Qt::blue));
      EXPECT_EQ(CellIndex(i, i), diagonal);
    }
    MatrixCell* offDiagonal = cell(window, 1, 2);
    ASSERT_NE(offDiagonal, nullptr);
    EXPECT_EQ(offDiagonal->text(), "0.000");
    EXPECT_FALSE(offDiagonal->isReadOnly());
    EXPECT_EQ(offDiagonal->maxLength(), 6);
    EXPECT_EQ(offDiagonal->Tag, 0);
    EXPECT_EQ(cell(window, 2, 1), nullptr) << "only the lower triangle has cells";

    EXPECT_EQ(button(window, "CloseBtn")->text(), "Continue");
    EXPECT_EQ(button(window, "ClearBtn")->text(), "Clear Data");
    EXPECT_EQ(button(window, "ReturnBtn")->text(), "Return to Worksheet");
    EXPECT_NE(qobject_cast<MatrixButton*>(button(window, "CloseBtn")), nullptr);
    EXPECT_NE(qobject_cast<ClearMatrixButton*>(button(window, "ClearBtn")), nullptr);
    EXPECT_NE(qobject_cast<ReturnMatrixButton*>(button(window, "ReturnBtn")), nullptr);
    click(window, "ReturnBtn");
  });
  EXPECT_TRUE(seen.isNull()) << "the window is destroyed when it closes";
  EXPECT_EQ(MatrixForm, nullptr);
  EXPECT_EQ(CellIndex(1, 2), nullptr);
  ASSERT_FALSE(fake->calls.empty());
  EXPECT_EQ(fake->calls.front(), (platform::RecordedCall{"modal", "Matrix Entry", "SqMatFrm"}));
}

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
    cell(window, 2, 3)->setText(QStringLiteral("-0,3"));
    click(window, "CloseBtn");
  });
  EXPECT_FALSE(MatrixCancelled);
  EXPECT_TRUE(fake->messages().empty());
  // Accepted values are stored at [c, r] and mirrored to [r, c]; the cells
  // are read back from their three-decimal text.
  EXPECT_EQ(matrix(1, 3), 0.25);
  EXPECT_EQ(matrix(3, 1), 0.25);
  EXPECT_EQ(matrix(2, 3), -(0.3));
  EXPECT_EQ(matrix(3, 2), -(0.3));
  EXPECT_EQ(matrix(1, 2), -0.75);
  EXPECT_EQ(matrix(2, 1), -0.75);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(matrix(i, i), 1.0);
  // Nothing outside the 3 x 3 block is touched.
  EXPECT_EQ(matrix(4, 1), 7.0);
  EXPECT_EQ(matrix(1, 4), 7.0);
  EXPECT_EQ(matrix(4, 4), 7.0);
}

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
      {"5", false, 0, {information(kRangeMessage)}},
      {"-5", false, 0, {information(kRangeMessage)}},
      {"a", false, 0, {warning(kEntryWarning)}},
      {"5-", false, 0, {warning(kEntryWarning)}},
  };
  for (const Case& c : cases) {
    identity(2);
    matrix(1, 2) = 0.4;
    fake->clear();
    bool open = false;
    QWidget* focused = nullptr;
    run(2, [&](QDialog& window) {
      cell(window, 1, 2)->setText(QString::fromLatin1(c.text));
      click(window, "CloseBtn");
      open = window.isVisible();
      focused = window.focusWidget();
      if (open) {
        EXPECT_EQ(focused, cell(window, 1, 2)) << c.text;
        EXPECT_EQ(cell(window, 1, 2)->selectedText(), QString::fromLatin1(c.text)) << "highlighted: " << c.text;
        click(window, "ReturnBtn");
      }
    });
    EXPECT_EQ(!open, c.accepted) << c.text;
    EXPECT_EQ(MatrixCancelled, !c.accepted) << c.text;
    EXPECT_EQ(fake->messages(), c.messages) << c.text;
    EXPECT_EQ(fake->unscripted, 0) << c.text;
    if (c.accepted) {
      EXPECT_EQ(matrix(1, 2), c.stored) << c.text;
      EXPECT_EQ(matrix(2, 1), c.stored) << c.text;
    }
  }
}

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
    EXPECT_EQ(fake->messages(), (std::vector{confirm(kClearQuestion), confirm(defaultQuestion(3, 2))}));
  });
  EXPECT_EQ(fake->unscripted, 0);
  EXPECT_FALSE(MatrixCancelled);
  EXPECT_EQ(matrix(1, 2), 0.0);
  EXPECT_EQ(matrix(3, 2), 0.0);
}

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
  identity(3);
  matrix(1, 2) = matrix(2, 1) = 0.5;
  matrix(1, 3) = 0.25;
  matrix(2, 3) = -0.5;
  fake->separator = QLatin1Char(',');
  run(3, [&](QDialog& window) {
    fake->answers = {Answer::No};
    click(window, "ClearBtn");
    EXPECT_EQ(cell(window, 1, 2)->text(), "0,500");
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
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(cell(window, i, i)->text(), "1,000");
    click(window, "ReturnBtn");
  });
  EXPECT_EQ(fake->messages(), (std::vector{confirm(kClearQuestion), confirm(kClearQuestion), confirm(kClearQuestion)}));
  EXPECT_TRUE(MatrixCancelled);
  EXPECT_EQ(matrix(4, 4), 7.0);
}

// ---------------------------------------------------------------- Return to Worksheet

TEST_F(MatrixWindow, ReturnToWorksheetCancelsAfterAStoppedContinue) {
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

TEST_F(MatrixWindow, ModalLoopEndingWithoutEitherButtonCountsAsCancelled) {
  identity(2);
  MatrixCancelled = false;
  fake->modalScript.push_back([](QDialog&) {});  // the loop ends with the window untouched
  ShowMatrixEntry(matrix, {2, 2}, QStringLiteral("Matrix Entry"), nullptr);
  EXPECT_TRUE(MatrixCancelled);
}

// ---------------------------------------------------------------- decimal comma

TEST_F(MatrixWindow, DecimalCommaSystemShowsCommasAndAcceptsThemWithoutQuestion) {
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
  identity(3);
  run(3, [&](QDialog& window) {
    EXPECT_TRUE(window.isModal());
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window.minimumSize(), QSize(800, 600));
    EXPECT_EQ(window.maximumSize(), QSize(800, 600));

    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible()) << "Escape";
    cell(window, 1, 2)->setFocus();
    QTest::keyClick(cell(window, 1, 2), Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible()) << "Escape in a cell";
    QTest::keyClick(cell(window, 1, 2), Qt::Key_Return);
    EXPECT_TRUE(window.isVisible()) << "Enter in a cell presses no button";
    EXPECT_TRUE(fake->messages().empty());
    EXPECT_FALSE(window.close()) << "the window manager's close request (Alt+F4)";
    EXPECT_TRUE(window.isVisible());
    QCloseEvent closeRequest;
    QApplication::sendEvent(&window, &closeRequest);
    EXPECT_FALSE(closeRequest.isAccepted());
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

TEST_F(MatrixWindow, TabVisitsEditableCellsRowByRowThenTheButtons) {
  identity(3);
  run(3, [&](QDialog& window) {
    cell(window, 1, 2)->setFocus();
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

TEST_F(MatrixWindow, LaysOutCellsNumbersPanelsAndButtons) {
  identity(5);
  run(5, [&](QDialog& window) {
    for (int r = 1; r <= 5; ++r)
      for (int c = 1; c <= r; ++c)
        EXPECT_EQ(cell(window, c, r)->geometry(), QRect(37 * (c - 1) + 33, 16 * (r - 1) + 50, 37, 16)) << c << "x" << r;
    auto* upper = window.findChild<QFrame*>(QStringLiteral("pnlMatrix"));
    auto* lower = window.findChild<QFrame*>(QStringLiteral("pnlButtons"));
    ASSERT_TRUE(upper && lower);
    EXPECT_EQ(upper->geometry(), QRect(7, 5, 780, 483));
    EXPECT_EQ(lower->geometry(), QRect(7, 500, 780, 49));
    EXPECT_EQ(upper->frameShadow(), QFrame::Raised);
    EXPECT_EQ(lower->frameShadow(), QFrame::Sunken);
    int left = 16;
    for (const char* name : {"CloseBtn", "ClearBtn", "ReturnBtn"}) {
      EXPECT_EQ(button(window, name)->geometry(), QRect(left, 506, 161, 37)) << name;
      EXPECT_EQ(button(window, name)->font().family(), "System") << name;
      EXPECT_EQ(button(window, name)->font().pointSize(), 10) << name;
      left += 200;
    }
    // Column numbers under the grid, row numbers to its left, in the panel.
    QMap<QString, QRect> columnNumbers, rowNumbers;
    for (QLabel* label : upper->findChildren<QLabel*>()) {
      (label->geometry().left() == 7 ? rowNumbers : columnNumbers)[label->text()] = label->geometry();
    }
    ASSERT_EQ(columnNumbers.size(), 5);
    ASSERT_EQ(rowNumbers.size(), 5);
    for (int i = 1; i <= 5; ++i) {
      EXPECT_EQ(columnNumbers.value(QString::number(i)), QRect(37 * (i - 1) + 44, 16 * 5 + 60, 15, 16)) << i;
      EXPECT_EQ(rowNumbers.value(QString::number(i)), QRect(7, 16 * (i - 1) + 50, 15, 16)) << i;
    }
    click(window, "ReturnBtn");
  });
}

struct ScrollCase {
  int k;
  bool horizontal;
  bool vertical;
};

TEST_F(MatrixWindow, ScrollBarsOnlyForGridsLargerThanTheWindow) {
  const ScrollCase cases[] = {
      {2, false, false}, {20, false, false}, {21, true, false}, {30, true, true}, {50, true, true}};
  for (const ScrollCase& c : cases) {
    filled(c.k, 0.1);
    run(c.k, [&](QDialog& window) {
      EXPECT_EQ(window.size(), QSize(800, 600)) << c.k;
      auto* area = window.findChild<QScrollArea*>();
      ASSERT_NE(area, nullptr);
      QScrollBar* h = area->horizontalScrollBar();
      QScrollBar* v = area->verticalScrollBar();
      EXPECT_EQ(h->isVisible(), c.horizontal) << c.k;
      EXPECT_EQ(v->isVisible(), c.vertical) << c.k;
      EXPECT_EQ(h->value(), 0);
      EXPECT_EQ(v->value(), 0);
      EXPECT_EQ(h->singleStep(), 4);
      EXPECT_EQ(v->singleStep(), 4);

      // Every cell and number lies within the scrolled surface, and no cell
      // covers a button.
      QWidget* surface = area->widget();
      const QRect all = surface->rect();
      for (MatrixCell* each : surface->findChildren<MatrixCell*>()) {
        EXPECT_TRUE(all.contains(each->geometry())) << each->objectName().toStdString();
        for (const char* name : {"CloseBtn", "ClearBtn", "ReturnBtn"})
          EXPECT_FALSE(each->geometry().intersects(button(window, name)->geometry()))
              << each->objectName().toStdString() << " " << name;
      }
      for (QLabel* label : surface->findChildren<QLabel*>()) {
        const QRect shown(label->mapTo(surface, QPoint(0, 0)), label->size());
        EXPECT_TRUE(label->parentWidget()->rect().contains(label->geometry())) << label->text().toStdString();
        EXPECT_TRUE(all.contains(shown)) << label->text().toStdString();
      }
      if (c.k <= 20) {
        EXPECT_EQ(button(window, "CloseBtn")->geometry().top(), 506);
      }

      // A complaint about a cell out of sight scrolls it into view.
      cell(window, 1, c.k)->setText(QStringLiteral("9"));
      click(window, "CloseBtn");
      const QRect target(cell(window, 1, c.k)->mapTo(area->viewport(), QPoint(0, 0)), cell(window, 1, c.k)->size());
      EXPECT_TRUE(area->viewport()->rect().contains(target)) << c.k;
      if (c.k == 50) {
        EXPECT_GT(v->value(), 0);
      }
      click(window, "ReturnBtn");
    });
    fake->clear();
  }
}

}  // namespace
