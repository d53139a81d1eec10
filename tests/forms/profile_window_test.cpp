// "Profile..." and "Chart..." of the results window, headless: the recording
// platform plays the user in the profile and chart windows.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <string>

#include "calculation/calculate.h"
#include "forms/ChartWindow.h"
#include "forms/ProfileWindow.h"
#include "forms/TemplateResults.h"
#include "model/profile.h"
#include "outputs/profile_report.h"
#include "outputs/statistics_report.h"
#include "platform/RecordingPlatform.h"
#include "tests/support/program_state.h"
#include "tests/support/scripted_platform.h"

// gtest looks for a PrintTo overload to print values in failure messages; this one shows a QString
// as its text in double quotes, so a mismatch in the memo or in the offered fields reads as plain
// text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using TemplateResults::TfrmTemplateResults;

// A run of k tests at level 5 with made-up rates, distinct for every j.
simulation::RunRecord Battery(int k) {
  // Every table is indexed from 1 to k here, in the correlations and in each rate table alike.
  simulation::RunRecord run;
  run.k = k;
  // The correlations are 1 on the diagonal and 0.3 for every pair of different tests.
  for (int i = 1; i <= k; ++i)
    for (int j = 1; j <= k; ++j) run.R(i, j) = i == j ? 1.0 : 0.3;
  for (int j = 1; j <= k; ++j) {
    // The rates fall with j so that each test has its own value: for k = 3 the low-score rates are
    // 30, 15 and 10 percent, the deviation rates 20, 10 and 6.67.
    run.rates.lowScorePercent[j] = 30.0L / j;
    run.rates.deviationPercent[j] = 20.0L / j;
  }
  // There is one difference rate for each pair of tests, pairCount(k) of them, again falling as
  // 25/j so that no two are equal.
  for (int j = 1; j <= simulation::pairCount(k); ++j) run.rates.differencePercent[j] = 25.0 / j;
  return run;
}

// The profile window names its fields "txt" + kind + row, so Field(window, "Score", 3) looks for
// "txtScore3"; the result is null when the window has no such row.
QLineEdit* Field(QDialog& window, const char* kind, int i) {
  return window.findChild<QLineEdit*>(QStringLiteral("txt%1%2").arg(QLatin1String(kind)).arg(i));
}

// Looks a push button up by its object name; the result is null when none matches.
QPushButton* Button(QWidget& window, const char* name) { return window.findChild<QPushButton*>(QLatin1String(name)); }

// The user's part in the profile window: picks the scale, types the scores
// (a null entry leaves the field as offered) and the names given, clicks
// "Add to Results".
std::function<void(QDialog&)> TypeProfile(simulation::ScoreScale scale, std::vector<const char*> scores,
                                          std::vector<const char*> names = {}, QStringList* offered = nullptr) {
  // The lambda captures by value, so scores and names outlive the call that built it; only the
  // offered pointer is copied, so that list must still exist when the platform runs the script.
  return [=](QDialog& window) {
    auto* scaleBox = window.findChild<QComboBox*>(QStringLiteral("cboScale"));
    // An ASSERT inside the lambda returns from the lambda only: the window is left as it stands
    // and the test goes on to its own checks.
    ASSERT_NE(scaleBox, nullptr);
    // The offered values are read before anything is changed, so the list records what the window
    // showed on opening: score then name for each row, then the window's scale text last.
    for (int i = 1; i <= static_cast<int>(scores.size()); ++i) {
      QLineEdit* score = Field(window, "Score", i);
      ASSERT_NE(score, nullptr) << i;
      if (offered) *offered << score->text() << Field(window, "Name", i)->text();
    }
    if (offered) *offered << scaleBox->currentText();
    // The ScoreScale value is used as the combo box index, so the enum's order has to match the
    // order of the scale items in the window.
    scaleBox->setCurrentIndex(static_cast<int>(scale));
    for (std::size_t n = 0; n < scores.size(); ++n)
      if (scores[n]) Field(window, "Score", static_cast<int>(n) + 1)->setText(QLatin1String(scores[n]));
    for (std::size_t n = 0; n < names.size(); ++n)
      if (names[n]) Field(window, "Name", static_cast<int>(n) + 1)->setText(QString::fromUtf8(names[n]));
    // The click is what checks the scores; on a faulty score the window stays open, so callers
    // that expect a failure inspect it after this returns.
    Button(window, "cmdAddProfile")->click();
  };
}

// The state is reset in the constructor body, which runs after the members are built, and in the
// destructor body, which runs before they are destroyed, so no test sees what another left behind.
class ProfileWindowTest : public ::testing::Test {
 protected:
  ProfileWindowTest() { test_support::ResetProgramState(); }
  ~ProfileWindowTest() override { test_support::ResetProgramState(); }

  // The menu items are found by object name, so a caption change does not break the lookup.
  QAction* Action(const char* name) { return results.findChild<QAction*>(QLatin1String(name)); }

  // The lines the memo gains from a profile, as the core writes them.
  QString Section(const simulation::RunRecord& run, simulation::ScoreScale scale, std::vector<std::string> scores,
                  std::vector<std::string> names = {}, char separator = '.') {
    // ASSERT cannot be used in a function that returns a value, so a profile the core refuses only
    // marks the test failed and the text is still built; lines are joined with CRLF, the line end
    // the memo's text uses.
    simulation::ProfileInput input{scale, std::move(scores), std::move(names), {}};
    simulation::Profile profile;
    simulation::ProfileError error;
    EXPECT_TRUE(simulation::EvaluateProfile(run, input, profile, error));
    QString text;
    for (const std::string& line : simulation::ProfileReportLines(profile, run, separator))
      text += QString::fromStdString(line) + QStringLiteral("\r\n");
    return text;
  }

  // Declared before results, so the platform is built before the window and destroyed after it.
  test_support::ScriptedPlatform fake;
  TfrmTemplateResults results;
  // The temporary folder and every file saved into it are removed when the fixture is destroyed.
  QTemporaryDir folder;
};

TEST_F(ProfileWindowTest, OfferedBesideThePrinterMenuFromTheFirstRun) {
  const auto* menuBar = results.findChild<QMenuBar*>(QStringLiteral("MainMenu1"));
  ASSERT_NE(menuBar, nullptr);
  const QList<QAction*> items = menuBar->actions();
  // The bar holds exactly five entries; the last, "Save Table...", starts disabled.
  ASSERT_EQ(items.size(), 5);
  EXPECT_EQ(items[0]->text(), QStringLiteral("Printer options..."));
  // Comparing pointers checks that the bar holds that very action, not only one with the same
  // caption.
  EXPECT_EQ(items[1], Action("mnuProfile"));
  EXPECT_EQ(items[1]->text(), QStringLiteral("Profile..."));
  EXPECT_EQ(items[2], Action("mnuChart"));
  EXPECT_EQ(items[2]->text(), QStringLiteral("Chart..."));
  EXPECT_EQ(items[3], Action("mnuMethod"));
  EXPECT_EQ(items[4]->text(), QStringLiteral("Save Table..."));
  EXPECT_FALSE(items[4]->isEnabled());
  // Both items start disabled while there is no run.
  EXPECT_FALSE(Action("mnuProfile")->isEnabled());
  EXPECT_FALSE(Action("mnuChart")->isEnabled());
  // Before a run there is nothing to work on: no window opens.
  results.mnuProfileClick();
  // The handlers are called directly because triggering a disabled action does nothing; this
  // checks that the handlers themselves open no window without a run.
  results.mnuChartClick();
  // Every window the results window opens goes through the platform, so an empty call list means
  // nothing was shown.
  EXPECT_TRUE(fake->calls.empty());

  // Storing a run is what enables both items.
  results.SetLastRun(Battery(3));
  EXPECT_TRUE(Action("mnuProfile")->isEnabled());
  EXPECT_TRUE(Action("mnuChart")->isEnabled());
}

TEST_F(ProfileWindowTest, AddToResultsAppendsTheSectionAfterTheReport) {
  const simulation::RunRecord run = Battery(4);
  results.AddLine(QStringLiteral("the report"));
  results.SetLastRun(run);
  QStringList offered;
  // Scores on the T scale; of the names, row 3 is left as offered ("Test 3") and row 4 is cleared
  // to an empty name.
  fake->modalScript.push_back(TypeProfile(simulation::ScoreScale::T, {"38", "31", "62", "45"},
                                          {"Vocabulary", "Digit Span", nullptr, ""}, &offered));
  Action("mnuProfile")->trigger();

  // With no earlier profile, each row offers an empty score and "Test i", and the window's scale
  // starts on z scores.
  EXPECT_EQ(offered, (QStringList{"", "Test 1", "", "Test 2", "", "Test 3", "", "Test 4", "z scores"}));
  // The expected names are the ones the fields ended with, so the memo matches only if the window
  // passes both the default name and the cleared one through unchanged.
  EXPECT_EQ(results.MemoText(),
            QStringLiteral("the report\r\n") + Section(run, simulation::ScoreScale::T, {"38", "31", "62", "45"},
                                                       {"Vocabulary", "Digit Span", "Test 3", ""}));
  ASSERT_TRUE(results.LastProfile());
  // The profile the window keeps has exactly one low score among the four.
  EXPECT_EQ(results.LastProfile()->counts.low, 1);
  // The profile window is the only platform call, shown modal under this caption.
  EXPECT_EQ(fake->calls.size(), 1u);
  EXPECT_EQ(fake->calls[0].kind, QStringLiteral("modal"));
  EXPECT_EQ(fake->calls[0].caption, QStringLiteral("Profile of one person"));
}

// With the run's request kept, whole scores on a whole-number scale and an
// ability add the core's sections: the base rates on the scores' own metric
// and the profile under each condition, after the profile at the level,
// exactly as the core writes them for the same request given the scores.
// Continuous z scores and no condition run nothing again.
TEST_F(ProfileWindowTest, TheProfileUnderTheRunsConditionsFollowsTheProfile) {
  // A three-test battery with correlations of 0.5, run once through the core; every case below
  // reuses this outcome's record.
  simulation::Request request;
  request.battery.k = 3;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) request.battery.R(i, j) = i == j ? 1.0 : 0.5;
  request.trials = 20000;
  simulation::CalculationContext context;
  context.naming = simulation::Naming::Key;
  const simulation::Outcome run = simulation::Calculate(request, context);
  ASSERT_TRUE(run.completed());

  const struct {
    const char* what;
    bool ability;
    simulation::ScoreScale scale;
    std::vector<std::string> scores;
    bool added;  // the core's sections follow
  } cases[] = {
      {"whole scaled scores", false, simulation::ScoreScale::Scaled, {"5", "6", "12"}, true},
      {"continuous z scores", false, simulation::ScoreScale::Z, {"-1.75", "-1.5", "0.5"}, false},
      {"z scores given an ability", true, simulation::ScoreScale::Z, {"-1.75", "-1.5", "0.5"}, true},
  };
  // Each case works on its own copy of the request, so the ability added for one case does not
  // reach the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    simulation::Request asked = request;
    if (c.ability) {
      simulation::AbilityRequest& ability = asked.ability.emplace();
      ability.correlationsGiven = true;
      ability.correlations = {0.6, 0.5, 0.4};
      ability.value = 85;
      ability.scale = simulation::AbilityScale::Index;
    }
    // Clearing first leaves only this case's text in the memo, so it can be compared whole.
    results.cmdClearResultsClick();
    // The third argument keeps the request with the run; the window needs it to run the request
    // again with the scores.
    results.SetLastRun(run.result.record, std::nullopt, asked);
    std::vector<const char*> typed;
    // The pointers point into c.scores, which lives in cases for the whole loop; the script runs
    // inside trigger() before the loop moves on.
    for (const std::string& score : c.scores) typed.push_back(score.c_str());
    fake->modalScript.push_back(TypeProfile(c.scale, typed));
    Action("mnuProfile")->trigger();

    // The expected text starts with the profile at the level, written as it would be without any
    // request.
    QString expected = Section(run.result.record, c.scale, c.scores, {"Test 1", "Test 2", "Test 3"});
    // The same request with the scores filled in and their scale marked as given is what the core
    // is handed when scores come with a request.
    simulation::Request withScores = asked;
    simulation::ScoresRequest& scores = withScores.scores.emplace();
    scores.scale = c.scale;
    scores.scaleGiven = true;
    scores.scores = c.scores;
    // The memo must equal this text exactly, so the window's own run of the request has to come
    // out identical to this one.
    const simulation::Outcome outcome = simulation::Calculate(withScores, context);
    ASSERT_TRUE(outcome.completed());
    std::vector<std::string> added;
    // The metric section is written only when the core took its metric from the scores; the
    // condition lines follow either way and may be empty.
    if (outcome.metricFromScores) added = simulation::MetricReportLines(outcome);
    for (const std::string& line : simulation::ProfileConditionLines(outcome)) added.push_back(line);
    // Keeps the comparison below from passing trivially: the whole-score and ability cases must
    // add lines, the continuous z case none.
    EXPECT_EQ(!added.empty(), c.added);
    for (const std::string& line : added) expected += QString::fromStdString(line) + QStringLiteral("\r\n");
    EXPECT_EQ(results.MemoText(), expected);
  }
}

TEST_F(ProfileWindowTest, NumbersTakeTheUsersDecimalSeparator) {
  // The platform reports a comma as the user's decimal separator.
  fake->separator = QLatin1Char(',');
  const simulation::RunRecord run = Battery(3);
  results.SetLastRun(run);
  // Both separators are typed, "-1,75" with the user's comma and "0.5" with a point, and both must
  // be read.
  fake->modalScript.push_back(TypeProfile(simulation::ScoreScale::Z, {"-1,75", "0.5", "1"}));
  results.mnuProfileClick();
  // The expected section is written with the comma as well.
  EXPECT_EQ(results.MemoText(), Section(run, simulation::ScoreScale::Z, {"-1,75", "0.5", "1"}, {}, ','));
  // -1.75 is reported to three decimals with the comma, as "-1,750".
  EXPECT_NE(results.MemoText().indexOf(QStringLiteral("-1,750")), -1);
}

TEST_F(ProfileWindowTest, AScoreWithoutAZIsNamedAndNothingIsAppended) {
  results.SetLastRun(Battery(3));
  // focused is the 1-based row whose score is faulty; its field must take the focus with its text
  // selected.
  struct Case {
    const char* name;
    simulation::ScoreScale scale;
    std::vector<const char*> scores;
    std::vector<const char*> names;
    const char* message;
    int focused;
  };
  // In "text" rows 2 and 3 are both faulty, yet only row 2 is named: the first faulty row is
  // reported. A name given to the row is added in brackets after "test i".
  const Case cases[] = {
      {"missing", simulation::ScoreScale::Z, {"1", "2", ""}, {}, "The score of test 3: the score is missing.", 3},
      {"text",
       simulation::ScoreScale::T,
       {"45", "fifty", "x"},
       {},
       "The score of test 2: 'fifty' is not a number (such as -1.25 or 85).",
       2},
      {"percentile 100, named",
       simulation::ScoreScale::Percentile,
       {"50", "100", "3"},
       {nullptr, "Coding"},
       "The score of test 2 (Coding): '100' is not a percentile rank strictly between 0 and 100 (0 and 100 have no z "
       "score).",
       2},
      {"percentile 0",
       simulation::ScoreScale::Percentile,
       {"0", "50", "3"},
       {},
       "The score of test 1: '0' is not a percentile rank strictly between 0 and 100 (0 and 100 have no z score).",
       1},
      {"a T score typed as z",
       simulation::ScoreScale::Z,
       {"-1", "38", "0"},
       {nullptr, "Coding"},
       "The score of test 2 (Coding): '38' is implausible as one of the z scores: it gives z = 38, beyond 10 either "
       "way; the scores may be on another scale.",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case so that the messages compared are only this case's.
    fake->clear();
    QString selected;
    // Captured by reference: the script runs inside mnuProfileClick below, while c and selected
    // are still alive.
    fake->modalScript.push_back([&](QDialog& window) {
      TypeProfile(c.scale, c.scores, c.names)(window);
      // The window stays open on the faulty field.
      EXPECT_FALSE(window.result() == QDialog::Accepted);
      // Read before Cancel closes the window.
      selected = Field(window, "Score", c.focused)->selectedText();
      EXPECT_EQ(window.focusWidget(), Field(window, "Score", c.focused));
      // Cancel is needed to leave the modal window; nothing is added.
      Button(window, "cmdCancel")->click();
    });
    results.mnuProfileClick();
    // The whole faulty text is selected, e.g. "fifty" in row 2 of the "text" case.
    EXPECT_EQ(selected, QLatin1String(c.scores[static_cast<std::size_t>(c.focused - 1)]));
    // Exactly one warning, for the first faulty score.
    EXPECT_EQ(fake->messages(), (std::vector<std::pair<QString, QString>>{{"Warning", QString::fromUtf8(c.message)}}));
    // Nothing reaches the memo and no profile is kept.
    EXPECT_EQ(results.LineCount(), 0);
    EXPECT_FALSE(results.LastProfile());
  }
}

TEST_F(ProfileWindowTest, WhatWasTypedIsOfferedAgainUntilABatteryOfAnotherSize) {
  results.SetLastRun(Battery(3));
  fake->modalScript.push_back([](QDialog& window) {
    // Index 2 is the scale whose text reads "index scores (mean 100, SD 15)", as the next window
    // shows.
    window.findChild<QComboBox*>(QStringLiteral("cboScale"))->setCurrentIndex(2);
    Field(window, "Score", 1)->setText(QStringLiteral("85"));
    Field(window, "Name", 1)->setText(QStringLiteral("Vocabulary"));
    // Cancelled, yet what was typed is kept for the next opening.
    Button(window, "cmdCancel")->click();
  });
  results.mnuProfileClick();
  EXPECT_EQ(results.LineCount(), 0);

  QStringList offered;
  // The null first score leaves the "85" offered from the cancelled window in place.
  fake->modalScript.push_back(TypeProfile(simulation::ScoreScale::Index, {nullptr, "100", "90"}, {}, &offered));
  results.mnuProfileClick();
  // The first row keeps the cancelled window's score and name, the untouched rows offer their
  // defaults, and the scale is the one set last.
  EXPECT_EQ(offered, (QStringList{"85", "Vocabulary", "", "Test 2", "", "Test 3", "index scores (mean 100, SD 15)"}));
  EXPECT_GT(results.LineCount(), 0);

  // A new run of the same size keeps the scores but forgets the profile.
  results.SetLastRun(Battery(3));
  EXPECT_FALSE(results.LastProfile());
  offered.clear();
  fake->modalScript.push_back(TypeProfile(simulation::ScoreScale::Index, {"85", "100", "90"}, {}, &offered));
  results.mnuProfileClick();
  // Only the first offered value is checked: the scores typed in the last window stay.
  EXPECT_EQ(offered.first(), QStringLiteral("85"));

  // A battery of four tests does not match the three rows kept, so the window starts again from
  // the defaults.
  results.SetLastRun(Battery(4));
  offered.clear();
  fake->modalScript.push_back(TypeProfile(simulation::ScoreScale::Z, {"0", "0", "0", "0"}, {}, &offered));
  results.mnuProfileClick();
  EXPECT_EQ(offered, (QStringList{"", "Test 1", "", "Test 2", "", "Test 3", "", "Test 4", "z scores"}));
}

// A battery given on mixed scales: each row's scale follows the window's
// until the user picks another in the row; the profile is the one of the
// same scores converted to z by hand, the report names each row's scale, a
// faulty score is judged on its row's scale, and the rows' scales are
// offered again.
TEST_F(ProfileWindowTest, EachRowTakesItsOwnScale) {
  const simulation::RunRecord run = Battery(4);
  results.SetLastRun(run);
  // Each row has its own scale box named "cboScale" + row, beside the window's own "cboScale".
  const auto rowScale = [](QDialog& window, int i) {
    return window.findChild<QComboBox*>(QStringLiteral("cboScale%1").arg(i));
  };
  using simulation::ScoreScale;
  QStringList rowsBefore, rowsAfter;
  fake->modalScript.push_back([&](QDialog& window) {
    auto* scaleBox = window.findChild<QComboBox*>(QStringLiteral("cboScale"));
    scaleBox->setCurrentIndex(static_cast<int>(ScoreScale::Index));
    // Every row follows the window's scale until picked by hand, so all four read index scores
    // here.
    for (int i = 1; i <= 4; ++i) rowsBefore << rowScale(window, i)->currentText();
    rowScale(window, 2)->setCurrentIndex(static_cast<int>(ScoreScale::Scaled));
    rowScale(window, 3)->setCurrentIndex(static_cast<int>(ScoreScale::Percentile));
    rowScale(window, 4)->setCurrentIndex(static_cast<int>(ScoreScale::Z));
    // The window's scale moves the rows not chosen, only them.
    scaleBox->setCurrentIndex(static_cast<int>(ScoreScale::T));
    for (int i = 1; i <= 4; ++i) rowsAfter << rowScale(window, i)->currentText();
    EXPECT_EQ(rowScale(window, 2)->accessibleName(), QStringLiteral("Scale of test 2"));
    // 38 on the T scale is z = (38 − 50) / 10 = −1.2, −0.5 on z is as written, and 100 as a
    // percentile rank has no z.
    const char* scores[] = {"38", "7", "100", "-0.5"};
    for (int i = 1; i <= 4; ++i) Field(window, "Score", i)->setText(QLatin1String(scores[i - 1]));
    Button(window, "cmdAddProfile")->click();
    // A percentile rank of 100 has no z: the message is the percentile's.
    EXPECT_EQ(window.focusWidget(), Field(window, "Score", 3));
    // This percentile rank is the normal distribution's at z = −1, so after the second Add the
    // rows stand for the z values typed by hand below.
    Field(window, "Score", 3)->setText(QStringLiteral("15.865525393145707"));
    Button(window, "cmdAddProfile")->click();
  });
  results.mnuProfileClick();
  const QString index = QStringLiteral("index scores (mean 100, SD 15)");
  EXPECT_EQ(rowsBefore, (QStringList{index, index, index, index}));
  ASSERT_EQ(rowsAfter.size(), 4);
  EXPECT_EQ(rowsAfter[0], QStringLiteral("T scores (mean 50, SD 10)"));
  EXPECT_EQ(rowsAfter[3], QStringLiteral("z scores"));
  EXPECT_EQ(fake->messages(),
            (std::vector<std::pair<QString, QString>>{
                {"Warning",
                 "The score of test 3: '100' is not a percentile rank strictly between 0 and 100 (0 and 100 have no "
                 "z score)."}}));

  ASSERT_TRUE(results.LastProfile());
  const simulation::Profile& mixed = *results.LastProfile();
  // The same profile given directly as z scores, to compare with the mixed one.
  simulation::ProfileInput byHand{ScoreScale::Z, {"-1.2", "-1", "-1", "-0.5"}, {}, {}};
  simulation::Profile expected;
  simulation::ProfileError error;
  ASSERT_TRUE(simulation::EvaluateProfile(run, byHand, expected, error));
  // The percentile rank's z is its quantile's, within the quantile's own
  // accuracy of the -1 it stands for; the others are the z typed by hand.
  for (int i : {1, 2, 4}) EXPECT_EQ(mixed.z[i], expected.z[i]) << i;
  // The percentile row's z must be exactly what the core's conversion gives; its nearness to −1 is
  // checked apart.
  EXPECT_EQ(mixed.z[3], simulation::ScoreToZ("15.865525393145707", ScoreScale::Percentile).z);
  EXPECT_NEAR(mixed.z[3], -1, 1e-10);
  EXPECT_EQ(mixed.counts.low, expected.counts.low);
  // The profile keeps each row's scale in row order.
  EXPECT_EQ(mixed.scales,
            (std::vector<ScoreScale>{ScoreScale::T, ScoreScale::Scaled, ScoreScale::Percentile, ScoreScale::Z}));
  // The report names a row's own scale after its score, e.g. "7 scaled".
  EXPECT_NE(results.MemoText().indexOf(QStringLiteral("7 scaled")), -1);

  QStringList offered;
  // Reopened, the window offers each row's scale as it was left.
  fake->modalScript.push_back([&](QDialog& window) {
    for (int i = 1; i <= 4; ++i) offered << rowScale(window, i)->currentText();
    Button(window, "cmdCancel")->click();
  });
  results.mnuProfileClick();
  EXPECT_EQ(offered, rowsAfter);
}

TEST_F(ProfileWindowTest, TheChartShowsTheRunAndSavesAsPngOrSvg) {
  results.SetLastRun(Battery(4));
  // The profile is added first, so the chart has a person to draw.
  fake->modalScript.push_back(TypeProfile(simulation::ScoreScale::Z, {"-2", "-1.9", "1.5", "0"}));
  results.mnuProfileClick();
  ASSERT_TRUE(results.LastProfile());

  const QString png = folder.filePath(QStringLiteral("chart.png"));
  // The extension is matched regardless of case: "Chart.SVG" is saved as a drawing.
  const QString svg = folder.filePath(QStringLiteral("Chart.SVG"));
  const QString other = folder.filePath(QStringLiteral("chart.pdf"));
  // One answer per click below: PNG, SVG, a refused PDF, and a cancelled dialog.
  fake->saveAnswers = {png, svg, other, std::nullopt};
  QImage shown;
  fake->modalScript.push_back([&](QDialog& window) {
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Chart of the base rates"));
    const auto* image = window.findChild<QLabel*>(QStringLiteral("imgChart"));
    ASSERT_NE(image, nullptr);
    // Copied while the window is still open.
    shown = image->pixmap().toImage();
    for (int n = 0; n < 4; ++n) Button(window, "cmdSaveChart")->click();
    Button(window, "cmdClose")->click();
  });
  results.mnuChartClick();

  EXPECT_FALSE(shown.isNull());
  EXPECT_GE(shown.width(), 480);
  QImage saved;
  ASSERT_TRUE(saved.load(png, "PNG"));
  // The saved picture has its own size, 960 by 680, whatever the label shows.
  EXPECT_EQ(saved.size(), QSize(960, 680));
  QFile drawing(svg);
  ASSERT_TRUE(drawing.open(QIODevice::ReadOnly));
  const QByteArray text = drawing.readAll();
  EXPECT_TRUE(text.startsWith("<?xml"));
  EXPECT_TRUE(text.contains("id=\"person-A\""));
  // The refused name writes no file.
  EXPECT_FALSE(QFile::exists(other));

  QStringList saves;
  // Traced click by click: the default "chart.png", the PNG path chosen at the first click, the
  // SVG path chosen at the second, and the SVG path again at the fourth, since the PDF of the
  // third was refused.
  for (const auto& call : fake->calls)
    if (call.kind == QLatin1String("save")) saves << call.text;
  // Each save offers the name chosen last; a refused name is not kept.
  EXPECT_EQ(saves, (QStringList{"chart.png", png, svg, svg}));
  // Only the refused PDF warns; the cancelled fourth dialog shows nothing.
  EXPECT_EQ(fake->messages(),
            (std::vector<std::pair<QString, QString>>{
                {"Warning",
                 "Please give the file name the extension .png (a picture) or .svg (a drawing); nothing was saved."}}));
}

TEST_F(ProfileWindowTest, AChartThatCannotBeSavedSaysWhy) {
  // A run is enough to open the chart window; no profile is needed.
  results.SetLastRun(Battery(2));
  // Both answers lie in a folder that does not exist, so each save fails to create its file.
  fake->saveAnswers = {QStringLiteral("/nonexistent-folder/chart.svg"), QStringLiteral("/nonexistent-folder/c.png")};
  fake->modalScript.push_back([&](QDialog& window) {
    Button(window, "cmdSaveChart")->click();
    Button(window, "cmdSaveChart")->click();
    Button(window, "cmdClose")->click();
  });
  results.mnuChartClick();
  // Each failed save is shown as an error, one per click, starting with the name asked for.
  const QStringList errors = fake->texts(QStringLiteral("error"));
  ASSERT_EQ(errors.size(), 2);
  EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Cannot create file \"/nonexistent-folder/chart.svg\".")))
      << errors[0].toStdString();
  EXPECT_TRUE(errors[1].startsWith(QStringLiteral("Cannot create file \"/nonexistent-folder/c.png\".")))
      << errors[1].toStdString();
}

}  // namespace
