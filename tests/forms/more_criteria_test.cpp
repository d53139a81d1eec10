// "More criteria..." on the worksheet: the dialog's choice reaches the run,
// its section follows the level's report in the results window exactly as
// the core writes it, and a bad choice is refused with a message, losing
// nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/run.h"
#include "forms/MoreCriteriaDialog.h"
#include "forms/TemplateResults.h"
#include "forms/proflimForm.h"
#include "numerics/distrib.h"
#include "outputs/criteria_report.h"
#include "outputs/report.h"
#include "platform/RecordingPlatform.h"
#include "tests/support/program_state.h"
#include "tests/support/scripted_platform.h"

namespace {

using MoreCriteria::MoreCriteriaDialog;

// Fills the three cells above the diagonal of a 3-test matrix dialog, column before row: mat1x2 =
// 0.5, mat1x3 = 0.25, mat2x3 = -0.1. These are the same values the first test puts into R(2,1),
// R(3,1) and R(3,2) for the core run. It then closes the dialog with CloseBtn. It assumes the
// worksheet was set to 3 tests, since only then do these three cells exist.
void enterMatrix(QDialog& window) {
  const char* values[] = {"0.5", "0.25", "-0.1"};
  int next = 0;
  for (int r = 2; r <= 3; ++r)
    for (int c = 1; c < r; ++c)
      window.findChild<QLineEdit*>(QStringLiteral("mat%1x%2").arg(c).arg(r))
          ->setText(QString::fromLatin1(values[next++]));
  window.findChild<QPushButton*>(QStringLiteral("CloseBtn"))->click();
}

// The user's part in the dialog: the 9th percentile at or below, relative
// weaknesses, one rule (2 or more below the 16th), an ability band of index
// 70 to 79 with `correlations`.
std::function<void(QDialog&)> chooseCriteria(const QString& correlations) {
  // The correlations text is captured by value, so the lambda still holds it when the worksheet
  // opens the dialog, after chooseCriteria has returned.
  return [correlations](QDialog& window) {
    auto& dialog = dynamic_cast<MoreCriteriaDialog&>(window);
    dialog.chkOwnCriterion->setChecked(true);
    dialog.cboPreset->setCurrentIndex(2);  // below average: the 9th percentile
    dialog.chkAtOrBelow->setChecked(true);
    dialog.chkWeaknessesOnly->setChecked(true);
    dialog.spnRuleCount[0]->setValue(2);
    dialog.spnRulePercentile[0]->setValue(16);
    dialog.chkAbility->setChecked(true);
    dialog.txtAbilityCorrelations->setText(correlations);
    // Scale index 0 is the index scale, as the cases table below records.
    dialog.cboAbilityScale->setCurrentIndex(0);
    dialog.rdoAbilityBand->setChecked(true);
    dialog.spnAbilityLow->setValue(70);
    dialog.spnAbilityHigh->setValue(79);
    dialog.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
  };
}

class MoreCriteriaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp stops here if the temporary folder could not be made, so no test runs without one.
    ASSERT_TRUE(folder.isValid());
    // The fake platform's program path points into this test's own temporary folder.
    fake->programPath = folder.filePath(QStringLiteral("tessaline"));
    // Program state is reset both before and after each test, so no choice or result carries from
    // one test into the next.
    test_support::ResetProgramState();
    test_support::OpenProgramWindows(worksheet, results);
  }
  void TearDown() override { test_support::ResetProgramState(); }

  test_support::ScriptedPlatform fake;
  QTemporaryDir folder;
  std::unique_ptr<proflimForm::TfrmTemplate> worksheet;
  std::unique_ptr<TemplateResults::TfrmTemplateResults> results;
};

// The dialog's choice is checked twice: first in the worksheet's summary label, then against a run
// the test builds directly through the core.
TEST_F(MoreCriteriaTest, TheChoiceRunsBesideTheLevelAndItsSectionFollowsTheReport) {
  fake->modalScript.push_back(chooseCriteria(QStringLiteral("0.6, 0.5, 0.4")));
  worksheet->btnMoreCriteria->click();
  // No message here means the dialog accepted the choice on OK.
  EXPECT_TRUE(fake->messages().empty());
  EXPECT_TRUE(worksheet->lblMoreCriteria->text().contains(QStringLiteral("9th percentile")))
      << worksheet->lblMoreCriteria->text().toStdString();
  EXPECT_TRUE(worksheet->lblMoreCriteria->text().contains(QStringLiteral("70 to 79 (index)")));

  worksheet->txtInput1->setText(QStringLiteral("3"));
  fake->modalScript.push_back(enterMatrix);
  worksheet->cmdCompute->click();
  // Compute must run without any message, or the results compared below would be empty.
  ASSERT_TRUE(fake->messages().empty());

  // The same run through the core, as the command line makes it.
  simulation::RunRequest request;
  // Mirrors enterMatrix: each off-diagonal value is set symmetrically, and the diagonal is 1.
  request.k = 3;
  request.R(2, 1) = request.R(1, 2) = 0.5;
  request.R(3, 1) = request.R(1, 3) = 0.25;
  request.R(3, 2) = request.R(2, 3) = -0.1;
  for (int i = 1; i <= 3; ++i) request.R(i, i) = 1;
  // The 9th percentile that chooseCriteria picks through the "below average" preset.
  request.criterion = simulation::CriterionForPercentile(9, std::nullopt, true, true);
  // One rule: 2 or more scores below the 16th percentile, counted as low scores.
  request.rules = {{2, 16, simulation::RuleCount::Low}};
  simulation::AbilityCondition ability;
  // Each ability correlation is keyed by its test's number, 1 to 3, in the order typed in "0.6,
  // 0.5, 0.4".
  ability.correlations[1] = 0.6;
  ability.correlations[2] = 0.5;
  ability.correlations[3] = 0.4;
  // Whole index scores 70 to 79: the scores that round into them.
  ability.low = (69.5 - 100) / 15;
  // Whole index scores 70 to 79 map to z from (69.5 − 100) / 15 ≈ −2.033 to (79.5 − 100) / 15 ≈
  // −1.367. This covers every score that rounds into the band.
  ability.high = (79.5 - 100) / 15;
  ability.scale = simulation::AbilityScale::Index;
  ability.wholeScores = true;
  request.ability = ability;
  const simulation::RunResult run = simulation::RunBaseRates(request);
  ASSERT_EQ(run.status, simulation::RunStatus::Completed);
  const simulation::ReportLayout layout;
  QStringList expected;
  // RunReports gives one list of lines per report; only the first, the level's report, is expected
  // in the results window.
  const std::vector<std::vector<std::string>> reports = simulation::RunReports(request, run, layout);
  for (const std::string& line : reports.front()) expected << QString::fromStdString(line);
  // The criteria section is appended straight after the level's report. It must not be empty, or
  // the comparison would not show that it was written at all.
  const std::vector<std::string> section = simulation::CriteriaReportLines(request, run);
  ASSERT_FALSE(section.empty());
  for (const std::string& line : section) expected << QString::fromStdString(line);
  // Results lines are joined with CRLF and end with one. Record lines are stripped from the memo
  // before comparing.
  EXPECT_EQ(test_support::WithoutRecordLines(results->MemoText()),
            expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

TEST_F(MoreCriteriaTest, ABadChoiceIsRefusedAndTheLastOneKept) {
  // Not a number: the dialog says so and stays open; Cancel keeps what was.
  fake->modalScript.push_back([](QDialog& window) {
    auto& dialog = dynamic_cast<MoreCriteriaDialog&>(window);
    dialog.chkAbility->setChecked(true);
    dialog.txtAbilityCorrelations->setText(QStringLiteral("0.6, high, 0.4"));
    dialog.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    // OK must be refused: the dialog is either still open or was not accepted.
    EXPECT_TRUE(dialog.isVisible() || dialog.result() != QDialog::Accepted);
    // Cancel, so the worksheet keeps its earlier choice.
    dialog.reject();
  });
  worksheet->btnMoreCriteria->click();
  // The refusal is said exactly once.
  ASSERT_EQ(fake->messages().size(), 1u);
  // The message quotes the token that could not be read.
  EXPECT_TRUE(fake->messages().front().second.contains(QStringLiteral("'high'")));
  // The label still shows the default text, so nothing of the refused choice was kept.
  EXPECT_EQ(worksheet->lblMoreCriteria->text(), QStringLiteral("Only the level above."));

  // Correlations for another number of tests: Compute says so before any run.
  fake->modalScript.push_back(chooseCriteria(QStringLiteral("0.6 0.5")));
  // The dialog accepts two correlations; the mismatch with the 3 tests only appears at Compute,
  // once k is known.
  worksheet->btnMoreCriteria->click();
  worksheet->txtInput1->setText(QStringLiteral("3"));
  fake->modalScript.push_back(enterMatrix);
  worksheet->cmdCompute->click();
  ASSERT_EQ(fake->messages().size(), 2u);
  EXPECT_TRUE(fake->messages().back().second.contains(QStringLiteral("2 are given for 3 tests")));
  // The run was refused before anything reached the results window.
  EXPECT_EQ(results->LineCount(), 0);

  // Correlations no ability can have with these tests: said, and no report.
  fake->modalScript.push_back(chooseCriteria(QStringLiteral("0.95, 0.95, 0.2")));
  worksheet->btnMoreCriteria->click();
  fake->modalScript.push_back(enterMatrix);
  worksheet->cmdCompute->click();
  ASSERT_EQ(fake->messages().size(), 3u);
  EXPECT_EQ(fake->messages().back().first, QStringLiteral("Warning"));
  const QString misfit = fake->messages().back().second;
  EXPECT_TRUE(misfit.startsWith(QStringLiteral("These ability correlations do not fit the battery")))
      << misfit.toStdString();
  // The message ends by telling the user where to correct the values.
  EXPECT_TRUE(misfit.endsWith(QStringLiteral(". Correct them with \"More criteria...\"."))) << misfit.toStdString();
  EXPECT_EQ(results->LineCount(), 0);
  // The worksheet stays open after the warning.
  EXPECT_TRUE(worksheet->isVisible());
}

// An ability the core's check refuses is said in the dialog's words: a band
// out of order, or an ability beyond 10 standard deviations on its scale.
TEST_F(MoreCriteriaTest, AnAbilityOutOfReachIsSaidInTheDialogsWords) {
  // Each case sets only the ability part of the dialog, gives the expected message, and says in
  // its name why the check refuses it.
  const struct {
    const char* name;
    int scale;  // 0: index, 1: z
    bool band;
    double low, high;
    const char* message;
  } cases[] = {
      {"index scores read as z", 1, true, 70, 79,
       "An ability more than 10 standard deviations from the mean is not plausible: check the scale."},
      {"an index score beyond 250", 0, false, 260, 260,
       "An ability more than 10 standard deviations from the mean is not plausible: check the scale."},
      {"a band out of order", 0, true, 79, 70, "A band runs from its lower end to its higher end."},
  };
  // Counts messages across the cases, because the fake platform's list grows for the whole test.
  std::size_t said = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The script captures the case by reference; it runs during the click below, while c is still
    // alive.
    fake->modalScript.push_back([&c](QDialog& window) {
      auto& dialog = dynamic_cast<MoreCriteriaDialog&>(window);
      dialog.chkAbility->setChecked(true);
      dialog.txtAbilityCorrelations->setText(QStringLiteral("0.6, 0.5, 0.4"));
      dialog.cboAbilityScale->setCurrentIndex(c.scale);
      (c.band ? dialog.rdoAbilityBand : dialog.rdoAbilityPoint)->setChecked(true);
      dialog.spnAbilityLow->setValue(c.low);
      dialog.spnAbilityHigh->setValue(c.high);
      dialog.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
      EXPECT_TRUE(dialog.isVisible() || dialog.result() != QDialog::Accepted);
      dialog.reject();
    });
    worksheet->btnMoreCriteria->click();
    // Each refused case adds exactly one message. Reading 70 as z puts it 70 SD out, and an index
    // score of 260 sits (260 − 100) / 15 ≈ 10.7 SD out, both beyond the limit of 10.
    ASSERT_EQ(fake->messages().size(), ++said);
    EXPECT_EQ(fake->messages().back().second, QString::fromLatin1(c.message));
    EXPECT_EQ(worksheet->lblMoreCriteria->text(), QStringLiteral("Only the level above."));
  }
}

// The choice's pieces as one line, for comparing two choices.
std::string Described(const MoreCriteria::Choice& choice) {
  // Every field goes into the string, so two choices describe equally only if each piece matches.
  std::ostringstream out;
  // Prints a cutoff's kind as an integer with its value and its text, or "none" when it is absent.
  // This keeps a preset label distinct from a typed percentile of the same value.
  auto cutoff = [&out](const std::optional<simulation::CutoffChoice>& c) {
    if (c)
      out << static_cast<int>(c->kind) << ':' << c->value << ':' << c->text << ' ';
    else
      out << "none ";
  };
  cutoff(choice.cutoff);
  cutoff(choice.differenceCutoff);
  // The two flags stream as 0 or 1 with no separator.
  out << choice.atOrBelow << choice.weaknessesOnly << " rules";
  for (const simulation::Rule& rule : choice.rules)
    out << ' ' << rule.atLeast << ':' << rule.percentile << ':' << static_cast<int>(rule.count);
  // Scopes and domain names are written in a second pass, after the counts and percentiles of all
  // rules.
  for (const simulation::Rule& rule : choice.rules) out << " scope " << static_cast<int>(rule.scope) << rule.domain;
  for (const simulation::DomainChoice& domain : choice.domains) out << " domain " << domain.name << '=' << domain.tests;
  if (choice.metric) out << " metric " << static_cast<int>(*choice.metric);
  if (choice.normative) out << " normative " << choice.normative->n << ':' << choice.normative->normsFromSample;
  // Ability parts are written only when present, so a point and a band of the same numbers still
  // differ.
  if (const auto& a = choice.ability) {
    out << " ability " << a->correlationsGiven;
    for (const double r : a->correlations) out << ' ' << r;
    if (a->value) out << " at " << *a->value;
    if (a->band) out << " from " << a->band->first << " to " << a->band->second;
    if (a->scale) out << " scale " << static_cast<int>(*a->scale);
  }
  return out.str();
}

// The dialog opens with the choice it took, and OK gives it back: a label
// stays a label and a typed percentile a typed one, a band a band and one
// ability one ability.
TEST_F(MoreCriteriaTest, TheDialogOpensWithTheChoiceItTook) {
  using Kind = simulation::CutoffChoice::Kind;
  // A choice made through a preset label, with a typed percentile for differences, two rules and
  // an ability band.
  MoreCriteria::Choice label;
  label.cutoff = simulation::CutoffChoice{Kind::Preset, 9, "below-average"};
  label.differenceCutoff = simulation::CutoffChoice{Kind::Percentile, 7, ""};
  label.atOrBelow = true;
  label.weaknessesOnly = true;
  label.rules = {{2, 16, simulation::RuleCount::Low}, {1, 5, simulation::RuleCount::Difference}};
  // emplace makes the ability and returns it, so band fills the choice in place.
  simulation::AbilityRequest& band = label.ability.emplace();
  band.correlationsGiven = true;
  band.correlations = {0.6, 0.5, 0.4};
  band.band = std::make_pair(70.0, 79.0);
  band.scale = simulation::AbilityScale::Index;
  // A typed percentile with a single z ability and two correlations.
  MoreCriteria::Choice typed;
  typed.cutoff = simulation::CutoffChoice{Kind::Percentile, 9, ""};
  simulation::AbilityRequest& point = typed.ability.emplace();
  point.correlationsGiven = true;
  point.correlations = {0.3, -0.25};
  point.value = -1.5;
  point.scale = simulation::AbilityScale::Z;

  // Domains by their tests' numbers, rules within them, the metric and the
  // normative sample.
  MoreCriteria::Choice domains;
  domains.domains = {{"Memory", "1,3"}, {"Speed", "2"}};
  // One rule in each scope: any domain, the named domain Speed, and the whole battery.
  domains.rules = {{2, 16, simulation::RuleCount::Low, {}, simulation::RuleScope::AnyDomain, ""},
                   {1, 5, simulation::RuleCount::Low, {}, simulation::RuleScope::Domain, "Speed"},
                   {1, 5, simulation::RuleCount::Low, {}, simulation::RuleScope::Battery, ""}};
  domains.metric = simulation::ScoreScale::Scaled;
  domains.normative = simulation::NormativeChoice{300, true};
  // The test names give the domain list its entries, so the dialog can show tests 1 and 3 for
  // Memory.
  const std::vector<QString> tests = {QStringLiteral("Test 1"), QStringLiteral("Test 2"), QStringLiteral("Test 3")};

  // The empty Choice checks that a dialog opened with nothing also gives back nothing.
  for (const MoreCriteria::Choice& choice : {label, typed, domains, MoreCriteria::Choice{}}) {
    SCOPED_TRACE(Described(choice));
    // The dialog is never shown; OK is clicked directly, and Taken holds what it accepted.
    MoreCriteriaDialog dialog(choice, nullptr, tests);
    dialog.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    ASSERT_TRUE(dialog.Taken());
    EXPECT_EQ(Described(*dialog.Taken()), Described(choice));
  }
  // The separator argument is the decimal mark. Passing ',' turns z = −1.5 into "-1,5" in the
  // typed summary.
  EXPECT_EQ(MoreCriteria::Summary(label, ','),
            QStringLiteral("Also: at or below the 9th percentile, deviations and differences at the 7th, weaknesses "
                           "only; 2 rules; given ability 70 to 79 (index)."));
  EXPECT_EQ(MoreCriteria::Summary(typed, ','),
            QStringLiteral("Also: below the 9th percentile; given ability -1,5 (z)."));
  EXPECT_EQ(MoreCriteria::Summary(domains, '.'),
            QStringLiteral("Also: 3 rules; 2 domains; counted on scaled scores; normative N = 300, norms too."));
  EXPECT_TRUE(fake->messages().empty());

  // A band that runs downwards is refused, naming what is wrong.
  MoreCriteriaDialog dialog(label);
  // Low 85 above high 79 makes the band run downwards.
  dialog.spnAbilityLow->setValue(85);
  dialog.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
  EXPECT_FALSE(dialog.Taken());
  EXPECT_EQ(fake->messages(),
            (std::vector<std::pair<QString, QString>>{
                {QStringLiteral("Warning"), QStringLiteral("A band runs from its lower end to its higher end.")}}));
}

// The user's part: a domain "Memory" of tests 1 and 3, one rule of 2 or
// more low scores below the 16th within it, and the run on scaled scores.
void chooseDomainRule(QDialog& window) {
  // Runs as the script for the dialog the worksheet opens, so the worksheet must already have 3
  // tests.
  auto& dialog = dynamic_cast<MoreCriteriaDialog&>(window);
  dialog.btnAddDomain->click();
  dialog.txtDomainName->setText(QStringLiteral("Memory"));
  // setText does not emit textEdited, so the signal is emitted by hand for the dialog to take the
  // name.
  dialog.txtDomainName->textEdited(QStringLiteral("Memory"));
  // Items 0 and 2 are tests 1 and 3.
  dialog.lstDomainTests->item(0)->setCheckState(Qt::Checked);
  dialog.lstDomainTests->item(2)->setCheckState(Qt::Checked);
  dialog.spnRuleCount[0]->setValue(2);
  dialog.spnRulePercentile[0]->setValue(16);
  dialog.cboRuleScope[0]->setCurrentIndex(2);  // within Memory
  dialog.cboMetric->setCurrentIndex(3);        // scaled scores
  dialog.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
}

TEST_F(MoreCriteriaTest, DomainsAndTheMetricReachTheRun) {
  // k is set before the dialog opens, so the domain list has three tests to tick.
  worksheet->txtInput1->setText(QStringLiteral("3"));
  fake->modalScript.push_back(chooseDomainRule);
  worksheet->btnMoreCriteria->click();
  // The message text is streamed only when the assertion fails.
  ASSERT_TRUE(fake->messages().empty()) << fake->messages().front().second.toStdString();
  EXPECT_TRUE(worksheet->lblMoreCriteria->text().contains(QStringLiteral("1 domain; counted on scaled scores")))
      << worksheet->lblMoreCriteria->text().toStdString();

  fake->modalScript.push_back(enterMatrix);
  worksheet->cmdCompute->click();
  ASSERT_TRUE(fake->messages().empty()) << fake->messages().front().second.toStdString();
  // The run's text must name the domain rule and the score metric chosen.
  const QString memo = test_support::WithoutRecordLines(results->MemoText());
  EXPECT_TRUE(memo.contains(QStringLiteral(" within the domain Memory"))) << memo.toStdString();
  EXPECT_TRUE(memo.contains(QStringLiteral(" Each individual's scores reported as"))) << memo.toStdString();
}

// Each choice that cannot hold is refused with the core's message naming
// its field; the dialog stays open, the focus on the field concerned.
TEST_F(MoreCriteriaTest, ADomainOrNormativeChoiceThatCannotHoldIsRefusedNamingItsField) {
  // Each case fills a fresh dialog, clicks OK, and expects one message with the given start and
  // the focus on the named field.
  const std::vector<QString> tests = {QStringLiteral("Vocabulary"), QStringLiteral("Coding"),
                                      QStringLiteral("Digit Span")};
  const struct {
    const char* what;
    std::function<void(MoreCriteriaDialog&)> choose;
    const char* said;       // the start of the message
    const char* focusName;  // the field then focused
  } cases[] = {
      {"a normative sample too small",
       [](MoreCriteriaDialog& d) {
         d.chkNormative->setChecked(true);
         // 2 is below the dialog's floor of 3.
         d.spnNormativeN->setValue(2);
       },
       "normative_n must be a whole number from 3", "spnNormativeN"},
      {"a domain without tests",
       [](MoreCriteriaDialog& d) {
         // A named domain with no test ticked.
         d.btnAddDomain->click();
         d.txtDomainName->setText(QStringLiteral("Memory"));
         d.txtDomainName->textEdited(QStringLiteral("Memory"));
       },
       "domains needs NAME=TEST,TEST,...", "lstDomainTests"},
      {"a domain named twice",
       [](MoreCriteriaDialog& d) {
         // Adds two domains, both named Speed, each with a different test ticked, so only the name
         // clashes.
         for (int n = 0; n < 2; ++n) {
           d.btnAddDomain->click();
           d.txtDomainName->setText(QStringLiteral("Speed"));
           d.txtDomainName->textEdited(QStringLiteral("Speed"));
           d.lstDomainTests->item(n)->setCheckState(Qt::Checked);
         }
       },
       "domains: the domain 'Speed' is named twice", "txtDomainName"},
      {"a rule within a domain and no domains",
       [](MoreCriteriaDialog& d) {
         d.spnRuleCount[0]->setValue(2);
         // Scope index 1 counts the rule within a domain, yet no domain exists.
         d.cboRuleScope[0]->setCurrentIndex(1);
       },
       "rules within a domain needs domains", "btnAddDomain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MoreCriteriaDialog dialog(MoreCriteria::Choice{}, nullptr, tests);
    // Shown, so the dialog can move focus to the field in question.
    dialog.show();
    c.choose(dialog);
    // Messages are counted from here, because the fake platform keeps those from earlier cases.
    const std::size_t before = fake->messages().size();
    dialog.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    EXPECT_FALSE(dialog.Taken());
    ASSERT_EQ(fake->messages().size(), before + 1);
    EXPECT_TRUE(fake->messages().back().second.startsWith(QString::fromLatin1(c.said)))
        << fake->messages().back().second.toStdString();
    // A refusal must leave focus on a field, not nowhere.
    ASSERT_NE(dialog.focusWidget(), nullptr);
    EXPECT_EQ(dialog.focusWidget()->objectName(), QString::fromLatin1(c.focusName));
  }
}

// A normative sample no larger than k + 1 is the battery's to refuse: said
// at Compute, naming the field, and nothing runs.
TEST_F(MoreCriteriaTest, ANormativeSampleTooSmallForTheBatteryIsRefusedAtCompute) {
  fake->modalScript.push_back([](QDialog& window) {
    auto& dialog = dynamic_cast<MoreCriteriaDialog&>(window);
    dialog.chkNormative->setChecked(true);
    // With k = 3, k + 1 = 4, and a sample of 4 is not above it. The dialog's own floor of 3 lets
    // it pass, so only Compute can refuse it.
    dialog.spnNormativeN->setValue(4);
    dialog.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
  });
  worksheet->btnMoreCriteria->click();
  worksheet->txtInput1->setText(QStringLiteral("3"));
  fake->modalScript.push_back(enterMatrix);
  worksheet->cmdCompute->click();
  // One message only: the dialog accepted the choice silently, and the refusal came at Compute.
  ASSERT_EQ(fake->messages().size(), 1u);
  EXPECT_TRUE(fake->messages().back().second.contains(QStringLiteral("normative_n must be above k + 1 = 4")))
      << fake->messages().back().second.toStdString();
  EXPECT_EQ(results->LineCount(), 0);
}

// The ability correlations come back as they were typed, not as the
// numbers they were read as.
TEST_F(MoreCriteriaTest, TheAbilityCorrelationsOpenAsTyped) {
  // Mixes a semicolon, a decimal comma and a bare space, to show the text survives as typed.
  const QString typed = QStringLiteral("0.78; 0,7 .65");
  MoreCriteriaDialog first(MoreCriteria::Choice{});
  first.chkAbility->setChecked(true);
  first.txtAbilityCorrelations->setText(QStringLiteral("0.78, 0.7, .65"));
  first.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
  ASSERT_TRUE(first.Taken());
  // Reopening from the taken choice must show the text exactly as typed, not the parsed numbers.
  MoreCriteriaDialog again(*first.Taken());
  EXPECT_EQ(again.txtAbilityCorrelations->text(), QStringLiteral("0.78, 0.7, .65"));
  again.txtAbilityCorrelations->setText(typed);
  again.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
  ASSERT_TRUE(again.Taken());
  // A third dialog, opened from the second one's choice, shows the mixed text unchanged.
  EXPECT_EQ(MoreCriteriaDialog(*again.Taken()).txtAbilityCorrelations->text(), typed);
  EXPECT_TRUE(fake->messages().empty());
}

TEST(MoreCriteriaText, CorrelationsReadAsTyped) {
  // Commas split values unless the values are space-separated. A correlation of 1 or −1 is
  // refused, as are empty text and a non-number.
  const struct {
    const char* text;
    std::vector<double> values;  // empty: refused
  } cases[] = {
      {"0.6, 0.5, 0.4", {0.6, 0.5, 0.4}},
      {"0.6 0.5 0.4", {0.6, 0.5, 0.4}},
      {"0.6;0.5;.4", {0.6, 0.5, 0.4}},
      {"0,6 0,5 0,4", {0.6, 0.5, 0.4}},
      {"0.6,0.5", {0.6, 0.5}},
      {"0.6, 1.0", {}},
      {"0.6, -1", {}},
      {"", {}},
      {"0.6, x", {}},
  };
  for (const auto& c : cases) {
    QString error;
    EXPECT_EQ(MoreCriteria::ReadCorrelations(QString::fromLatin1(c.text), error), c.values) << c.text;
    // An error is set exactly when the text is refused.
    EXPECT_EQ(error.isEmpty(), !c.values.empty()) << c.text;
  }
}

}  // namespace

namespace {

// On a screen too small for its two columns, the dialog fits the screen:
// the columns scroll and OK and Cancel stay in view.
TEST(MoreCriteriaLayout, FitsTheScreenWithItsButtonsInView) {
  // The dialog gets a list of test names, as it would from the worksheet, so its domain list is
  // filled.
  const std::vector<QString> tests{QStringLiteral("Vocabulary"), QStringLiteral("Similarities"),
                                   QStringLiteral("Information")};
  MoreCriteria::MoreCriteriaDialog dialog(MoreCriteria::Choice{}, nullptr, tests);
  dialog.show();
  // Lets the show and the layout settle before sizes are read.
  QCoreApplication::processEvents();
  // The available geometry leaves out the space the system keeps for itself, so the dialog must
  // fit within what remains.
  const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE(dialog.width(), room.width());
  EXPECT_LE(dialog.height(), room.height());
  auto* scroll = dialog.findChild<QScrollArea*>(QStringLiteral("MoreCriteriaScroll"));
  ASSERT_NE(scroll, nullptr);
  // A horizontal scroll bar is expected only when the columns are wider than the screen.
  if (scroll->widget()->sizeHint().width() > room.width()) {
    EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible());
  }
  for (const char* name : {"btnOk", "btnClear"}) {
    auto* button = dialog.findChild<QPushButton*>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    // Maps each button's origin into dialog coordinates and checks that the whole button lies
    // inside the dialog.
    EXPECT_TRUE(dialog.rect().contains(QRect(button->mapTo(&dialog, QPoint(0, 0)), button->size()))) << name;
  }
  // Cancel is found by its role in the button box, not by name.
  auto* cancel = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
  EXPECT_TRUE(dialog.rect().contains(QRect(cancel->mapTo(&dialog, QPoint(0, 0)), cancel->size())));
}

}  // namespace
