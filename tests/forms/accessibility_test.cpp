// The windows for users of the keyboard, screen readers and dark themes:
// every control named through Qt's accessibility interface, the matrix cells
// by row and column, the profile's Tab order, readable colours.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <functional>
#include <memory>
#include <vector>

#include "forms/ChartWindow.h"
#include "forms/MatrixEntryWindow.h"
#include "forms/MatrixSource.h"
#include "forms/Metrics_Papers.h"
#include "forms/ProfileWindow.h"
#include "forms/TemplateResults.h"
#include "forms/proflimForm.h"
#include "model/battery.h"
#include "outputs/chart.h"
#include "tests/support/program_state.h"
#include "tests/support/scripted_platform.h"

// Readable failures for the Qt strings the tests compare.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using namespace Metrics_Papers;

simulation::RunRecord Battery(int k) {
  simulation::RunRecord run;
  run.k = k;
  for (int i = 1; i <= k; ++i)
    for (int j = 1; j <= k; ++j) run.R(i, j) = i == j ? 1.0 : 0.3;
  for (int j = 1; j <= k; ++j) {
    run.rates.lowScorePercent[j] = 30.0L / j;
    run.rates.deviationPercent[j] = 20.0L / j;
  }
  for (int j = 1; j <= simulation::pairCount(k); ++j) run.rates.differencePercent[j] = 25.0 / j;
  return run;
}

QString AccessibleName(QWidget* widget) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  return face ? face->text(QAccessible::Name) : QString();
}

// The controls of `window` the keyboard can reach (Tab or a click) that
// have no accessible name, by object name.
QStringList UnnamedControls(QWidget& window) {
  QStringList unnamed;
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    if (widget->focusPolicy() == Qt::NoFocus || widget->isHidden()) continue;
    // Qt's own parts of a control (a combo box's list, a scroll area's
    // viewport) are named through the control.
    if (widget->objectName().startsWith(QLatin1String("qt_"))) continue;
    if (AccessibleName(widget).trimmed().isEmpty())
      unnamed << QStringLiteral("%1 (%2)").arg(widget->objectName(), QLatin1String(widget->metaObject()->className()));
  }
  return unnamed;
}

// Text and background roles whose colours a control is drawn in.
struct Roles {
  QPalette::ColorRole text;
  QPalette::ColorRole background;
};

Roles RolesOf(const QWidget* widget) {
  if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
      qobject_cast<const QTextEdit*>(widget))
    return {QPalette::Text, QPalette::Base};
  if (qobject_cast<const QPushButton*>(widget)) return {QPalette::ButtonText, QPalette::Button};
  return {QPalette::WindowText, QPalette::Window};
}

// The controls whose text has too little contrast with what it is drawn on.
QStringList UnreadableControls(QWidget& window) {
  QStringList unreadable;
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    if (!qobject_cast<QLineEdit*>(widget) && !qobject_cast<QPlainTextEdit*>(widget) &&
        !qobject_cast<QTextEdit*>(widget) && !qobject_cast<QAbstractButton*>(widget) && !qobject_cast<QLabel*>(widget))
      continue;
    const Roles roles = RolesOf(widget);
    const QPalette palette = widget->palette();
    // A widget that fills no background is drawn on its parent's.
    const QColor background = widget->autoFillBackground() || roles.background != QPalette::Window
                                  ? palette.color(roles.background)
                                  : widget->parentWidget()->palette().color(QPalette::Window);
    const QColor text = palette.color(roles.text);
    if (std::abs(text.lightness() - background.lightness()) < 100)
      unreadable << QStringLiteral("%1 (%2 on %3)").arg(widget->objectName(), text.name(), background.name());
    // A radio button's circle: the style outlines it a shade darker than the
    // button's window colour.
    if (qobject_cast<QRadioButton*>(widget) &&
        std::abs(palette.color(QPalette::Window).darker(140).lightness() - background.lightness()) < 40)
      unreadable << QStringLiteral("%1 (indicator)").arg(widget->objectName());
  }
  return unreadable;
}

QPalette DarkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
  dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
  dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
  dark.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x33));
  dark.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
  dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
  dark.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xe8));
  dark.setColor(QPalette::Highlight, QColor(0x3d, 0x7a, 0xd6));
  dark.setColor(QPalette::HighlightedText, Qt::white);
  return dark;
}

class Accessibility : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::ResetProgramState();
    ASSERT_TRUE(folder.isValid());
    fake->programPath = folder.filePath(QStringLiteral("tessaline"));
  }

  // Each window of the program, built as it is shown, handed to `check`.
  void ForEachWindow(const std::function<void(const char*, QWidget&)>& check) {
    proflimForm::TfrmTemplate worksheet;
    check("worksheet", worksheet);

    TemplateResults::TfrmTemplateResults results;
    check("results", results);

    EntryMatrix matrix{};
    for (int i = 1; i <= 4; ++i) matrix(i, i) = 1.0;
    MatrixEntryContext context;
    fake->modalScript.push_back([&](QDialog& window) {
      check("matrix", window);
      static_cast<MatrixEntryWindow&>(window).Finish(QDialog::Rejected);
    });
    ShowMatrixEntry(matrix, {4, 4}, QStringLiteral("Matrix Entry"), nullptr, context);

    simulation::MatrixText larger;
    larger.k = 3;
    larger.names = {"Vocabulary", "Digit Span", "Coding"};
    fake->modalScript.push_back([&](QDialog& window) {
      check("checklist", window);
      window.reject();
    });
    MatrixSource::ChooseTests(nullptr, larger, 2);

    ProfileWindow::TfrmProfile profile(Battery(4), {}, nullptr);
    check("profile", profile);

    const std::string svg = simulation::ChartSvg(simulation::DescribeBaseRateChart(Battery(4), nullptr, '.'));
    ChartWindow::TfrmChart chart(QByteArray::fromStdString(svg), nullptr);
    check("chart", chart);
  }

  test_support::ScriptedPlatform fake;
  QTemporaryDir folder;
};

TEST_F(Accessibility, EveryControlOfEveryWindowHasAName) {
  ForEachWindow([](const char* name, QWidget& window) { EXPECT_EQ(UnnamedControls(window), QStringList()) << name; });
}

TEST_F(Accessibility, MatrixCellsAreNamedByRowAndColumnAndTheTestsNames) {
  struct Case {
    std::vector<std::string> names;  // the context's tests' names
    QString cell31;                  // grid row 3, column 1
    QString cell22;
  };
  const Case cases[] = {
      {{}, QStringLiteral("row 3, column 1"), QStringLiteral("row 2, column 2")},
      {{"Vocabulary", "Digit Span", "Coding"},
       QStringLiteral("row 3 Coding, column 1 Vocabulary"),
       QStringLiteral("row 2 Digit Span, column 2 Digit Span")},
      // A blank name is no name; a list shorter than the battery names what it can.
      {{"Vocabulary", " "}, QStringLiteral("row 3, column 1 Vocabulary"), QStringLiteral("row 2, column 2")},
  };
  for (const Case& c : cases) {
    EntryMatrix matrix{};
    for (int i = 1; i <= 3; ++i) matrix(i, i) = 1.0;
    MatrixEntryContext context;
    context.names = c.names;
    fake->modalScript.push_back([&](QDialog& window) {
      EXPECT_EQ(AccessibleName(window.findChild<QWidget*>(QStringLiteral("mat1x3"))), c.cell31);
      EXPECT_EQ(AccessibleName(window.findChild<QWidget*>(QStringLiteral("mat2x2"))), c.cell22);
      static_cast<MatrixEntryWindow&>(window).Finish(QDialog::Rejected);
    });
    ShowMatrixEntry(matrix, {3, 3}, QStringLiteral("Matrix Entry"), nullptr, context);
  }

  // A matrix pasted with names renames the cells.
  EntryMatrix matrix{};
  for (int i = 1; i <= 3; ++i) matrix(i, i) = 1.0;
  MatrixEntryContext context;
  fake->modalScript.push_back([&](QDialog& window) {
    static_cast<MatrixEntryWindow&>(window).FillFromText(
        ",Vocabulary,Digit Span,Coding\nVocabulary,1,0.6,0.5\nDigit Span,0.6,1,0.4\nCoding,0.5,0.4,1\n",
        QStringLiteral("The clipboard"));
    EXPECT_EQ(AccessibleName(window.findChild<QWidget*>(QStringLiteral("mat2x3"))),
              QStringLiteral("row 3 Coding, column 2 Digit Span"));
    static_cast<MatrixEntryWindow&>(window).Finish(QDialog::Rejected);
  });
  ShowMatrixEntry(matrix, {3, 3}, QStringLiteral("Matrix Entry"), nullptr, context);
}

TEST_F(Accessibility, ProfileTabGoesScoreScaleNameNextScore) {
  ProfileWindow::TfrmProfile profile(Battery(3), {}, nullptr);
  profile.show();
  profile.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&profile));
  QStringList visited;
  QWidget* at = profile.findChild<QWidget*>(QStringLiteral("cboScale"));
  at->setFocus();
  for (int i = 0; i < 11; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited << QApplication::focusWidget()->objectName();
  }
  EXPECT_EQ(visited, (QStringList{"txtScore1", "cboScale1", "txtName1", "txtScore2", "cboScale2", "txtName2",
                                  "txtScore3", "cboScale3", "txtName3", "cmdAddProfile", "cmdCancel"}));
}

TEST_F(Accessibility, ADarkThemeLeavesEveryTextReadable) {
  const QPalette before = QApplication::palette();
  QApplication::setPalette(DarkPalette());
  ForEachWindow(
      [](const char* name, QWidget& window) { EXPECT_EQ(UnreadableControls(window), QStringList()) << name; });
  QApplication::setPalette(before);
}

}  // namespace
