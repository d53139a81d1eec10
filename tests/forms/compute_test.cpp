// The whole calculation from the worksheet, headless: the recording platform
// plays the user in the matrix window and answers the message boxes.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <csignal>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "calculation/calculate.h"
#include "engine/run.h"
#include "formats/matrix_text.h"
#include "formats/test_subset.h"
#include "forms/MatrixEntryWindow.h"
#include "forms/Metrics_Papers.h"
#include "forms/MoreCriteriaDialog.h"
#include "forms/TemplateResults.h"
#include "forms/WorksheetControls.h"
#include "forms/proflimForm.h"
#include "numerics/distrib.h"
#include "numerics/format.h"
#include "outputs/report.h"
#include "outputs/tables.h"
#include "platform/RecordingPlatform.h"
#include "tests/support/program_state.h"
#include "tests/support/scripted_platform.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using Message = std::pair<QString, QString>;
using proflimForm::TfrmTemplate;
using TemplateResults::TfrmTemplateResults;

const QString kBattery25 = QStringLiteral(TESSALINE_TEST_DATA "/batteries/battery25.txt");

// Three named tests, as a labelled lower triangle.
const char kNamedThree[] = "\tVocabulary\tDigit Span\tCoding\nVocabulary\t1\nDigit Span\t0.6\t1\nCoding\t0.5\t0.4\t1\n";

QString resultsTitle() { return QStringLiteral("Results viewer: ") + proflimForm::ProgramTitle; }

QString goldenFile(const char* name) {
  std::ifstream file(std::string(TESSALINE_GOLDEN_DIR) + "/" + name, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  EXPECT_FALSE(text.empty()) << name;
  // The results window keeps Windows line ends.
  return QString::fromStdString(text).replace(QLatin1String("\n"), QLatin1String("\r\n"));
}

// A golden report as the results window holds it: the report's lines, then
// its appendix, whose version line names this build's version.
QString golden(const char* name) {
  const QString appendix = QString::fromLatin1(name).startsWith(QLatin1String("k3_level7"))
                               ? QStringLiteral("k3_level7_appendix.txt")
                               : QStringLiteral("k3_level5_appendix.txt");
  return goldenFile(name) +
         goldenFile(appendix.toLatin1().constData())
             .replace(QLatin1String("@VERSION@"), QString::fromStdString(simulation::ProgramVersion()));
}

// The checklist of a larger matrix's tests: ticks the tests named, in any
// order, and takes them.
std::function<void(QDialog&)> tickTests(QStringList names, QStringList* listed = nullptr) {
  return [names, listed](QDialog& window) {
    auto* list = window.findChild<QListWidget*>(QStringLiteral("lstTests"));
    ASSERT_NE(list, nullptr);
    for (int row = 0; row < list->count(); ++row) {
      QListWidgetItem* item = list->item(row);
      if (listed) *listed << item->text();
      const QString name = item->text().section(QLatin1Char(' '), 1);
      if (names.contains(name)) item->setCheckState(Qt::Checked);
    }
    window.findChild<QPushButton*>(QStringLiteral("cmdTakeTests"))->click();
  };
}

QString cellText(QDialog& window, int c, int r) {
  auto* cell = window.findChild<QLineEdit*>(QStringLiteral("mat%1x%2").arg(c).arg(r));
  return cell ? cell->text() : QStringLiteral("<no cell>");
}

// The user's part in the matrix window: types the lower triangle (row by
// row, left of the diagonal; a null entry leaves the cell as offered), keeps
// what was offered in `offered`, and presses "Continue".
std::function<void(QDialog&)> enterMatrix(int k, std::vector<const char*> lower, QStringList* offered = nullptr) {
  return [k, lower, offered](QDialog& window) {
    std::size_t next = 0;
    for (int r = 2; r <= k; ++r)
      for (int c = 1; c < r; ++c) {
        if (offered) *offered << cellText(window, c, r);
        const char* value = next < lower.size() ? lower[next] : nullptr;
        ++next;
        if (!value) continue;
        auto* cell = window.findChild<QLineEdit*>(QStringLiteral("mat%1x%2").arg(c).arg(r));
        ASSERT_NE(cell, nullptr);
        cell->setText(QString::fromLatin1(value));
      }
    window.findChild<QPushButton*>(QStringLiteral("CloseBtn"))->click();
  };
}

std::function<void(QDialog&)> returnToWorksheet(QStringList* offered = nullptr, int k = 0) {
  return [offered, k](QDialog& window) {
    for (int r = 2; r <= k; ++r)
      for (int c = 1; c < r; ++c)
        if (offered) *offered << cellText(window, c, r);
    window.findChild<QPushButton*>(QStringLiteral("ReturnBtn"))->click();
  };
}

class ComputeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    fake->programPath = folder.filePath(QStringLiteral("tessaline"));
    test_support::ResetProgramState();
    // Something else drew from the generator before the click.
    numerics::reseed_uniform_random(12345, 67890);
  }
  void TearDown() override { test_support::ResetProgramState(); }

  // Program start: the worksheet, then the results window, hidden.
  void Start() { test_support::OpenProgramWindows(worksheet, results); }

  void Compute(const QString& k, std::function<void(QDialog&)> matrixWindow = {}) {
    worksheet->txtInput1->setText(k);
    if (matrixWindow) fake->modalScript.push_back(std::move(matrixWindow));
    worksheet->cmdCompute->click();
  }

  QString StatePath() const { return folder.filePath(QStringLiteral("Tessaline.txt")); }
  QByteArray ReadState() const {
    QFile file(StatePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  test_support::ScriptedPlatform fake;
  QTemporaryDir folder;
  std::unique_ptr<TfrmTemplate> worksheet;
  std::unique_ptr<TfrmTemplateResults> results;
};

TEST_F(ComputeTest, ARunAppendsTheReportTheCommandLinePrints) {
  Start();
  Compute(QStringLiteral("3"), enterMatrix(3, {"0.5", "0.25", "-0.1"}));

  EXPECT_EQ(fake->unscripted, 0);
  EXPECT_TRUE(fake->messages().empty());
  EXPECT_EQ(test_support::WithoutRecordLines(results->MemoText()), golden("k3_level5.txt"));
  EXPECT_EQ(results->windowTitle(), resultsTitle());
  EXPECT_TRUE(results->isVisible());
  EXPECT_FALSE(worksheet->isVisible());
  // The state file is written before the simulation, which runs under the
  // busy cursor after the pending events have been handled.
  EXPECT_EQ(ReadState(), QByteArray("3\r\n1.000\r\n0.500\r\n1.000\r\n0.250\r\n-0.100\r\n1.000\r\n"));
  QStringList order;
  for (const auto& call : fake->calls)
    if (call.kind != QLatin1String("front")) order << call.kind;
  EXPECT_EQ(order, (QStringList{"modal", "events", "busy", "idle"}));
  EXPECT_FALSE(fake->busy);

  // The level, the notes and the notes' caption reach the report.
  TemplateResults::frmTemplateResults->cmdClearResultsClick();
  results->hide();
  worksheet->show();
  worksheet->RadioGroup1->setItemIndex(7);
  worksheet->memoComments->setPlainText(QStringLiteral("Patient 17, retest after six months\nSecond line of notes\n"));
  Compute(QStringLiteral("3"), enterMatrix(3, {"0.5", "0.25", "-0.1"}));
  EXPECT_EQ(test_support::WithoutRecordLines(results->MemoText()), golden("k3_level7_notes.txt"));
}

TEST_F(ComputeTest, ARunLeavesItsBatteryForAProfile) {
  Start();
  EXPECT_FALSE(results->LastRun());
  worksheet->RadioGroup1->setItemIndex(3);
  Compute(QStringLiteral("3"), enterMatrix(3, {"0.5", "0.25", "-0.1"}));
  ASSERT_TRUE(results->LastRun());
  const simulation::RunRecord& run = *results->LastRun();
  EXPECT_EQ(run.k, 3);
  EXPECT_EQ(run.level, 3);
  EXPECT_EQ(run.R(3, 2), -0.1);
  EXPECT_EQ(run.trialCount, 1000000);
  EXPECT_TRUE(run.names.empty());
  // The rates are the report's.
  EXPECT_NE(test_support::WithoutRecordLines(results->MemoText())
                .indexOf(QString::fromStdString(
                    simulation::ResultLine(simulation::Analysis::Differences, 2, run.rates, '.'))),
            -1);
}

TEST_F(ComputeTest, TwoRunsAppendTwoIdenticalReportsWithTheRuleBetween) {
  Start();
  Compute(QStringLiteral("3"), enterMatrix(3, {"0.5", "0.25", "-0.1"}));
  results->cmdReturnClick();
  ASSERT_TRUE(worksheet->isVisible());
  Compute(QStringLiteral("3"), enterMatrix(3, {"0.5", "0.25", "-0.1"}));
  const QString one = golden("k3_level5.txt");
  EXPECT_EQ(test_support::WithoutRecordLines(results->MemoText()),
            one + QString(102, QLatin1Char('_')) + QStringLiteral("\r\n") + one);
}

// A report for the record: each appendix gives the run's date and time
// after the version and says what its intervals cover, and the window opens
// at the start of the new report, not at the end of the memo.
TEST_F(ComputeTest, AReportSaysWhenItRanAndOpensAtItsStart) {
  Start();
  Compute(QStringLiteral("3"), enterMatrix(3, {"0.5", "0.25", "-0.1"}));
  results->cmdReturnClick();
  Compute(QStringLiteral("3"), enterMatrix(3, {"0.5", "0.25", "-0.1"}));
  const QStringList lines = results->MemoText().split(QStringLiteral("\r\n"));
  const QRegularExpression when(
      QStringLiteral("^ Run: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\(UTC[+-]\\d\\d:\\d\\d\\)$"));
  int dated = 0, scoped = 0;
  for (qsizetype n = 1; n < lines.size(); ++n) {
    if (lines[n - 1].startsWith(QLatin1String(" Program: Tessaline "))) {
      EXPECT_TRUE(when.match(lines[n]).hasMatch()) << lines[n].toStdString();
      ++dated;
    }
    if (lines[n - 1].startsWith(QLatin1String(" Each percentage with its 95% interval"))) {
      EXPECT_EQ(lines[n], QLatin1String(simulation::IntervalScopeLine));
      ++scoped;
    }
  }
  EXPECT_EQ(dated, 2);
  EXPECT_EQ(scoped, 2);

  // The second report starts with the rule line, after the first report.
  const int second = static_cast<int>(lines.indexOf(QString(102, QLatin1Char('_'))));
  ASSERT_GT(second, 0);
  const auto* memo = results->findChild<QPlainTextEdit*>(QStringLiteral("memoResults"));
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->textCursor().blockNumber(), second);
  EXPECT_EQ(memo->cursorForPosition(QPoint(2, 2)).blockNumber(), second);
}

// "Save Table..." writes the last run's table as the command line's
// --format csv and --format long write it for the same request.
TEST_F(ComputeTest, SaveTableWritesTheRunsCsvAndLongTable) {
  Start();
  EXPECT_FALSE(results->findChild<QMenu*>(QStringLiteral("mnuTable"))->menuAction()->isEnabled());
  Compute(QStringLiteral("3"), enterMatrix(3, {"0.5", "0.25", "-0.1"}));
  ASSERT_TRUE(results->findChild<QMenu*>(QStringLiteral("mnuTable"))->menuAction()->isEnabled());

  simulation::Request request;
  request.battery.k = 3;
  const double r[3][3] = {{1, 0.5, 0.25}, {0.5, 1, -0.1}, {0.25, -0.1, 1}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) request.battery.R(i, j) = r[i - 1][j - 1];
  request.level = 5;
  const simulation::Outcome outcome = simulation::Calculate(request, {});
  ASSERT_TRUE(outcome.completed());
  for (const bool longTable : {false, true}) {
    SCOPED_TRACE(longTable ? "long" : "csv");
    std::ostringstream expected;
    if (longTable)
      simulation::WriteLong(expected, outcome);
    else
      simulation::WriteCsv(expected, outcome);
    const QString path = folder.filePath(longTable ? QStringLiteral("long.csv") : QStringLiteral("table.csv"));
    fake->saveAnswers.push_back(path);
    results->findChild<QAction*>(longTable ? QStringLiteral("mnuSaveLong") : QStringLiteral("mnuSaveCsv"))->trigger();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), expected.str());
  }
}

TEST_F(ComputeTest, ReturnToWorksheetWritesNothingAndTouchesNoReport) {
  Start();
  results->AddLine(QStringLiteral("earlier text"));
  const QString before = test_support::WithoutRecordLines(results->MemoText());
  QStringList offered;
  Compute(QStringLiteral("3"), returnToWorksheet(&offered, 3));

  EXPECT_EQ(offered, (QStringList{"0.000", "0.000", "0.000"}));
  EXPECT_FALSE(QFile::exists(StatePath()));
  EXPECT_EQ(test_support::WithoutRecordLines(results->MemoText()), before);
  EXPECT_EQ(results->windowTitle(), QStringLiteral("Output"));
  EXPECT_TRUE(worksheet->isVisible());
  EXPECT_FALSE(results->isVisible());
  EXPECT_FALSE(Metrics_Papers::MatrixCancelled);
  EXPECT_EQ(proflimForm::StoredMatrix(2, 1), 0.0);

  // A stopped "Continue" then "Return to Worksheet" still cancels.
  Compute(QStringLiteral("3"), [](QDialog& window) {
    window.findChild<QLineEdit*>(QStringLiteral("mat1x2"))->setText(QStringLiteral("0.4"));
    window.findChild<QLineEdit*>(QStringLiteral("mat1x3"))->setText(QStringLiteral("5"));
    window.findChild<QPushButton*>(QStringLiteral("CloseBtn"))->click();
    window.findChild<QPushButton*>(QStringLiteral("ReturnBtn"))->click();
  });
  EXPECT_FALSE(QFile::exists(StatePath()));
  EXPECT_EQ(proflimForm::StoredMatrix(2, 1), 0.0);
  EXPECT_EQ(test_support::WithoutRecordLines(results->MemoText()), before);
}

// A matrix accepted in this session is offered to the next Compute, as it is
// after a restart: going back to change the level loses no typing.
TEST_F(ComputeTest, WithoutAStateFileTheFirstRunOffersTheIdentityAndTheNextTheAcceptedMatrix) {
  Start();
  QStringList first, second;
  Compute(QStringLiteral("3"), enterMatrix(3, {"0.5", "0.25", "-0.1"}, &first));
  results->cmdReturnClick();
  Compute(QStringLiteral("3"), returnToWorksheet(&second, 3));
  EXPECT_EQ(first, (QStringList{"0.000", "0.000", "0.000"}));
  EXPECT_EQ(second, (QStringList{"0.500", "0.250", "-0.100"}));
  EXPECT_TRUE(fake->messages().empty());

  // "Clear Data " forgets it.
  worksheet->btnclearDataClick();
  QStringList third;
  Compute(QStringLiteral("3"), returnToWorksheet(&third, 3));
  EXPECT_EQ(third, first);
}

// Another k never fills the new matrix silently with the old one's values:
// the user is asked, and No starts from the identity.
TEST_F(ComputeTest, AnotherNumberOfTestsAsksBeforeTheKeptMatrixFillsTheNewOne) {
  Start();
  Compute(QStringLiteral("3"), enterMatrix(3, {"0.5", "0.25", "-0.1"}));
  results->cmdReturnClick();
  const QString question = QStringLiteral(
      "The matrix kept from the last battery is of 3 tests; this battery has 4.\r\rStart from it in the first 3 "
      "rows and columns (the other cells 0.000)? No starts from the identity.");
  QStringList refused, taken, smaller;
  fake->answers.push_back(platform::Answer::No);
  Compute(QStringLiteral("4"), returnToWorksheet(&refused, 4));
  fake->answers.push_back(platform::Answer::Yes);
  Compute(QStringLiteral("4"), returnToWorksheet(&taken, 4));
  EXPECT_EQ(fake->messages(), (std::vector<std::pair<QString, QString>>{{QStringLiteral("Confirm"), question},
                                                                        {QStringLiteral("Confirm"), question}}));
  EXPECT_EQ(refused, (QStringList{"0.000", "0.000", "0.000", "0.000", "0.000", "0.000"}));
  EXPECT_EQ(taken, (QStringList{"0.500", "0.250", "-0.100", "0.000", "0.000", "0.000"}));

  fake->clear();
  fake->answers.push_back(platform::Answer::Yes);
  Compute(QStringLiteral("2"), returnToWorksheet(&smaller, 2));
  EXPECT_EQ(smaller, QStringList{"0.500"});
  ASSERT_EQ(fake->messages().size(), 1u);
  EXPECT_TRUE(fake->messages()[0].second.contains(QStringLiteral("Start from its first 2 rows and columns?")));
}

TEST_F(ComputeTest, WithAStateFileEveryRunOffersTheStoredMatrix) {
  {
    QFile file(StatePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("3\r\n1.000\r\n0.500\r\n1.000\r\n0.250\r\n-0.100\r\n1.000\r\n");
  }
  Start();
  ASSERT_TRUE(proflimForm::PreviousDataLoaded);
  EXPECT_EQ(worksheet->cmdCompute->text(), QStringLiteral("Continue"));

  // A larger k pads the new cells with 0.000, once the user agrees.
  QStringList offered;
  fake->answers.push_back(platform::Answer::Yes);
  Compute(QStringLiteral("4"), returnToWorksheet(&offered, 4));
  EXPECT_EQ(offered, (QStringList{"0.500", "0.250", "-0.100", "0.000", "0.000", "0.000"}));

  // After a run with another matrix, the next run offers that one, and a
  // changed level takes effect.
  Compute(QStringLiteral("3"), enterMatrix(3, {"0.6", nullptr, nullptr}));
  const QString level5 = test_support::WithoutRecordLines(results->MemoText());
  results->cmdReturnClick();
  worksheet->RadioGroup1->setItemIndex(2);
  offered.clear();
  Compute(QStringLiteral("3"), enterMatrix(3, {}, &offered));
  EXPECT_EQ(offered, (QStringList{"0.600", "0.250", "-0.100"}));
  const QString both = test_support::WithoutRecordLines(results->MemoText());
  ASSERT_TRUE(both.startsWith(level5));
  const QString second = both.mid(level5.size());
  EXPECT_TRUE(second.contains(QStringLiteral("below the 15th percentile (i.e z = -1.036)")));
  EXPECT_FALSE(level5.contains(QStringLiteral("15th percentile")));
  EXPECT_TRUE(second.contains(QStringLiteral(" 2:  0.600  1.000 ")));
}

// The state file keeps three decimals. A value it keeps as 1.000 or -1.000
// (0.9996) is refused in the matrix window before anything runs or is
// stored, so the matrix the next start offers is always accepted again.
TEST_F(ComputeTest, TheStoredMatrixIsAcceptedAgainAtTheNextStart) {
  const Message range{QStringLiteral("Information"),
                      QStringLiteral("Valid matrix values are BETWEEN -1 and 1. Please re-enter matrix values")};
  Start();
  for (const char* typed : {"0.9996", "-.9996"}) {
    SCOPED_TRACE(typed);
    fake->clear();
    Compute(QStringLiteral("2"), enterMatrix(2, {typed}));
    EXPECT_EQ(fake->messages(), std::vector<Message>{range});
    EXPECT_EQ(results->LineCount(), 0);
    EXPECT_FALSE(QFile::exists(StatePath()));
  }
  Compute(QStringLiteral("2"), enterMatrix(2, {"0.9995"}));
  ASSERT_GT(results->LineCount(), 0);
  EXPECT_EQ(ReadState(), QByteArray("2\r\n1.000\r\n0.999\r\n1.000\r\n"));

  Start();
  ASSERT_TRUE(proflimForm::PreviousDataLoaded);
  fake->clear();
  QStringList offered;
  Compute(QStringLiteral("2"), enterMatrix(2, {}, &offered));
  EXPECT_EQ(offered, QStringList{QStringLiteral("0.999")});
  EXPECT_TRUE(fake->messages().empty());
  EXPECT_GT(results->LineCount(), 0);
}

TEST_F(ComputeTest, AnUnwritableStateFileStopsTheRunBeforeTheSimulation) {
  // A folder where the file should be: replacing it fails even for root.
  ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Tessaline.txt")));
  Start();
  fake->clear();
  Compute(QStringLiteral("3"), enterMatrix(3, {"0.5", "0.25", "-0.1"}));

  EXPECT_EQ(fake->texts(QStringLiteral("error")).size(), 1);
  EXPECT_TRUE(fake->texts(QStringLiteral("busy")).isEmpty());
  EXPECT_TRUE(worksheet->isVisible());
  EXPECT_FALSE(results->isVisible());
  EXPECT_EQ(results->LineCount(), 0);
  // The accepted matrix is kept for the next run all the same.
  EXPECT_EQ(proflimForm::StoredMatrix(2, 1), 0.5);
  EXPECT_EQ(worksheet->txtInput1->text(), QStringLiteral("3"));
}

TEST_F(ComputeTest, AMatrixThatIsNotPositiveDefiniteGivesNoReport) {
  Start();
  struct Case {
    const char* name;
    QString k;
    std::vector<const char*> lower;
    QString kind;  // "message" (information box) or "error" (error box)
    QString text;
  };
  const Case cases[] = {
      {"factorisation fails",
       QStringLiteral("4"),
       {"-0.4", "-0.4", "-0.4", "-0.4", "-0.4", "-0.4"},
       QStringLiteral("message"),
       QStringLiteral("Not pos def 2nd : sum=  -1.400000000  i=  4  j=   4")},
      {"negative deviation variance",
       QStringLiteral("3"),
       {"0.9", "0.9", "-0.9"},
       QStringLiteral("error"),
       QStringLiteral("Invalid floating point operation")},
  };
  for (const auto& c : cases) {
    worksheet->btnclearDataClick();  // no kept matrix of another battery to offer
    fake->clear();
    // The nearest valid matrix offered after the message is declined.
    fake->answers.push_back(platform::Answer::No);
    Compute(c.k, enterMatrix(c.k.toInt(), c.lower));
    const QStringList texts = fake->texts(c.kind);
    ASSERT_EQ(texts.size(), c.kind == QLatin1String("message") ? 2 : 1) << c.name;
    EXPECT_EQ(texts.front(), c.text) << c.name;
    if (c.kind == QLatin1String("message")) {
      EXPECT_EQ(fake->messages().front().first, QStringLiteral("Information"));
    }
    EXPECT_EQ(fake->messages().back().first, QStringLiteral("Confirm")) << c.name;
    EXPECT_EQ(fake->texts(QStringLiteral("modal")).size(), 1) << c.name << ": no second matrix window after No";
    EXPECT_TRUE(worksheet->isVisible()) << c.name;
    EXPECT_FALSE(results->isVisible()) << c.name;
    EXPECT_EQ(results->LineCount(), 0) << c.name;
    EXPECT_FALSE(fake->busy) << c.name;
    // The matrix was saved before the simulation stopped.
    EXPECT_TRUE(ReadState().startsWith(c.k.toLatin1() + "\r\n")) << c.name;
  }
}

// The lines the core's run gives for a matrix text read as the command
// line reads it, as the results memo holds them.
QString reportOf(const std::string& text) {
  simulation::MatrixText matrix;
  simulation::MatrixTextError error;
  EXPECT_TRUE(simulation::ReadMatrixText(text, matrix, error)) << error.message;
  simulation::RunRequest request;
  request.k = matrix.k;
  request.R = matrix.R;
  request.names = matrix.names;
  const simulation::RunResult run = simulation::RunBaseRates(request);
  QString memo;
  const std::vector<std::string> report = simulation::RunReports(request, run, {}).front();
  for (const std::string& line : report) memo += QString::fromStdString(line) + QStringLiteral("\r\n");
  return memo;
}

TEST_F(ComputeTest, AMatrixPastedFromASpreadsheetRunsWithTheValuesTheCommandLineReads) {
  // Ten tests as a spreadsheet copies them: tabs, the tests' names in the
  // first row and column, decimal commas, the empty cells above the diagonal.
  // One common factor with loadings 0.54 to 0.90, to two decimals.
  const auto loading = [](int i) { return 50 + 4 * i; };
  const char* names[] = {"Vocabulary",   "Similarities", "Information",   "Digit Span", "Arithmetic",
                         "Block Design", "Matrices",     "Symbol Search", "Coding",     "Visual Puzzles"};
  std::string copied;
  for (const char* name : names) copied += std::string("\t") + name;
  copied += "\r\n";
  for (int i = 1; i <= 10; ++i) {
    copied += names[i - 1];
    for (int j = 1; j <= 10; ++j) {
      copied += '\t';
      if (j < i) copied += "0," + std::to_string((loading(i) * loading(j) + 50) / 100);
      if (j == i) copied += "1";
    }
    copied += "\r\n";
  }
  fake->clipboard = QString::fromStdString(copied);
  Start();
  QStringList shown;
  Compute(QStringLiteral("10"), [&](QDialog& window) {
    window.findChild<QPushButton*>(QStringLiteral("PasteBtn"))->click();
    shown << cellText(window, 1, 2) << cellText(window, 9, 10);
    window.findChild<QPushButton*>(QStringLiteral("CloseBtn"))->click();
  });
  EXPECT_EQ(shown, (QStringList{"0.310", "0.770"}));
  EXPECT_TRUE(fake->messages().empty());
  ASSERT_TRUE(results->isVisible());
  // Pasted or read by the command line, the battery gives the same report.
  EXPECT_EQ(test_support::WithoutRecordLines(results->MemoText()), reportOf(copied));
  // The pasted names go with the run, for a profile; a run of a matrix not
  // pasted this time names no test.
  ASSERT_TRUE(results->LastRun());
  EXPECT_EQ(results->LastRun()->names, std::vector<std::string>(std::begin(names), std::end(names)));
  results->cmdReturnClick();
  fake->answers.push_back(platform::Answer::No);  // the kept matrix of 10 tests is not wanted
  Compute(QStringLiteral("3"), enterMatrix(3, {"0.5", "0.25", "-0.1"}));
  EXPECT_EQ(results->LastRun()->k, 3);
  EXPECT_TRUE(results->LastRun()->names.empty());
}

TEST_F(ComputeTest, ARepairedMatrixOpensTheMatrixWindowAgainAndRuns) {
  const QString battery = QStringLiteral(TESSALINE_TEST_DATA "/rounded20.txt");
  Start();
  QStringList offered;
  fake->answers.push_back(platform::Answer::Yes);
  // First the published matrix, loaded from its file ...
  fake->modalScript.push_back([&](QDialog& window) {
    fake->openAnswers.push_back(battery);
    window.findChild<QPushButton*>(QStringLiteral("LoadBtn"))->click();
    window.findChild<QPushButton*>(QStringLiteral("CloseBtn"))->click();
  });
  // ... then, after the question, the repaired one as the window offers it,
  // the cells the repair changed marked and what it changed said.
  QString said, changed, unchanged;
  fake->modalScript.push_back([&](QDialog& window) {
    offered << cellText(window, 1, 2) << cellText(window, 4, 20) << cellText(window, 19, 20);
    said = window.findChild<QLabel*>(QStringLiteral("lblRepair"))->text();
    changed = window.findChild<QLineEdit*>(QStringLiteral("mat4x20"))->accessibleDescription();
    unchanged = window.findChild<QLineEdit*>(QStringLiteral("mat4x4"))->accessibleDescription();
    window.findChild<QPushButton*>(QStringLiteral("CloseBtn"))->click();
  });
  Compute(QStringLiteral("20"));

  const std::vector<Message> expected = {
      {QStringLiteral("Information"), QStringLiteral("Not pos def 2nd : sum=  -1.149609375  i=  3  j=   3")},
      {QStringLiteral("Confirm"),
       QStringLiteral("The correlation matrix is not positive definite: its smallest eigenvalue is -0.287, and a "
                      "correlation matrix has none below 0.\r\rUse the nearest valid correlation matrix instead? Its "
                      "values are rounded to three decimals; the largest change is 0.223, at row 20, column 4.\r\rYes "
                      "opens the matrix window with these values; No leaves the matrix as it is.")},
  };
  EXPECT_EQ(fake->messages(), expected);
  EXPECT_EQ(offered, (QStringList{"0.799", "-0.127", "0.548"}));
  EXPECT_EQ(said, QStringLiteral("The nearest valid correlation matrix: the repair changed 184 values (marked); the "
                                 "largest change, 0.223, is at row 20, column 4."));
  EXPECT_EQ(changed, QStringLiteral("Changed by the repair from -0.350"));
  EXPECT_EQ(unchanged, QStringLiteral("A test with itself: always 1"));
  ASSERT_TRUE(results->isVisible());
  EXPECT_TRUE(test_support::WithoutRecordLines(results->MemoText())
                  .contains(QStringLiteral(" 20:  0.374  0.311  0.377 -0.127  0.327")));
  // The appendix says that the matrix was repaired, and where most.
  const QString memo = test_support::WithoutRecordLines(results->MemoText()).simplified();
  EXPECT_TRUE(memo.contains(QStringLiteral("Matrix: repaired to the nearest valid correlation matrix")))
      << memo.toStdString();
  EXPECT_TRUE(memo.contains(QStringLiteral("the largest by 0.223 at row 20, column 4"))) << memo.toStdString();
  // The repaired matrix is the one kept for the next start.
  EXPECT_TRUE(ReadState().contains("\r\n-0.127\r\n"));

  // The repair stays with the stored matrix: the next Compute reopens it
  // with the changed cells marked, and its appendix says so again ...
  const QString repaired = QStringLiteral("Matrix: repaired to the nearest valid correlation matrix");
  results->cmdReturnClick();
  said.clear();
  changed.clear();
  fake->modalScript.push_back([&](QDialog& window) {
    said = window.findChild<QLabel*>(QStringLiteral("lblRepair"))->text();
    changed = window.findChild<QLineEdit*>(QStringLiteral("mat4x20"))->accessibleDescription();
    window.findChild<QPushButton*>(QStringLiteral("CloseBtn"))->click();
  });
  Compute(QStringLiteral("20"));
  EXPECT_EQ(said, QStringLiteral("The nearest valid correlation matrix: the repair changed 184 values (marked); the "
                                 "largest change, 0.223, is at row 20, column 4."));
  EXPECT_EQ(changed, QStringLiteral("Changed by the repair from -0.350"));
  EXPECT_EQ(results->MemoText().simplified().count(repaired), 2);

  // ... until the matrix changes: a value edited is the user's own matrix.
  results->cmdReturnClick();
  fake->modalScript.push_back([&](QDialog& window) {
    window.findChild<QLineEdit*>(QStringLiteral("mat1x2"))->setText(QStringLiteral("0.798"));
    window.findChild<QPushButton*>(QStringLiteral("CloseBtn"))->click();
  });
  Compute(QStringLiteral("20"));
  EXPECT_EQ(results->MemoText().simplified().count(repaired), 2);
  results->cmdReturnClick();
  unchanged.clear();
  fake->modalScript.push_back([&](QDialog& window) {
    unchanged = window.findChild<QLineEdit*>(QStringLiteral("mat4x20"))->accessibleDescription();
    window.findChild<QPushButton*>(QStringLiteral("CloseBtn"))->click();
  });
  Compute(QStringLiteral("20"));
  EXPECT_FALSE(unchanged.startsWith(QStringLiteral("Changed by the repair"))) << unchanged.toStdString();
  EXPECT_EQ(results->MemoText().simplified().count(repaired), 2);
}

// Ability correlations that do not fit a repaired matrix are refused where
// the user is looking, in a message box that names the repair as a cause
// beside the correlations; no report is added.
TEST_F(ComputeTest, AnAbilityThatDoesNotFitARepairedMatrixIsSaidInAMessage) {
  Start();
  fake->modalScript.push_back([](QDialog& window) {
    auto& dialog = dynamic_cast<MoreCriteria::MoreCriteriaDialog&>(window);
    dialog.chkAbility->setChecked(true);
    QStringList all;
    for (int i = 0; i < 20; ++i) all << QStringLiteral("0.97");
    dialog.txtAbilityCorrelations->setText(all.join(QStringLiteral(", ")));
    dialog.spnAbilityLow->setValue(85);
    dialog.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
  });
  worksheet->btnMoreCriteria->click();
  ASSERT_TRUE(fake->messages().empty());

  fake->answers.push_back(platform::Answer::Yes);
  fake->modalScript.push_back([&](QDialog& window) {
    fake->openAnswers.push_back(QStringLiteral(TESSALINE_TEST_DATA "/rounded20.txt"));
    window.findChild<QPushButton*>(QStringLiteral("LoadBtn"))->click();
    window.findChild<QPushButton*>(QStringLiteral("CloseBtn"))->click();
  });
  fake->modalScript.push_back(
      [](QDialog& window) { window.findChild<QPushButton*>(QStringLiteral("CloseBtn"))->click(); });
  Compute(QStringLiteral("20"));
  ASSERT_EQ(fake->messages().size(), 3u);
  EXPECT_EQ(fake->messages()[2].first, QStringLiteral("Warning"));
  const QString said = fake->messages()[2].second;
  EXPECT_TRUE(said.startsWith(QStringLiteral("These ability correlations do not fit the battery")))
      << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("The battery is the repair of the matrix entered"))) << said.toStdString();
  EXPECT_TRUE(said.endsWith(QStringLiteral("Correct them with \"More criteria...\"."))) << said.toStdString();
  EXPECT_EQ(results->LineCount(), 0);
}

TEST_F(ComputeTest, ANumberOfTestsThatIsRefusedOpensNoMatrixWindow) {
  Start();
  const Message notEntered{QStringLiteral("Warning"),
                           QStringLiteral("INPUT ERROR\r\r(  Number of tests in battery:  )\r\rData have not been "
                                          "entered in this field.")};
  auto notInteger = [](const char* shown) {
    return Message{QStringLiteral("Warning"), QStringLiteral("INPUT ERROR\r(  Number of tests in battery:  ") +
                                                  QString::fromLatin1(shown) +
                                                  QStringLiteral("  )\rValue must be an integer greater than 1.")};
  };
  const struct {
    QString k;
    Message message;
  } cases[] = {
      {QString(), notEntered},
      {QStringLiteral("1"), notInteger("1.000")},
      {QStringLiteral("2.5"), notInteger("2.500")},
      {QStringLiteral("-3"), notInteger("-3.000")},
      {QStringLiteral("21"), {QStringLiteral("Warning"), QStringLiteral("Maximum number of variables is 20.")}},
  };
  for (const auto& c : cases) {
    worksheet->txtInput1->setText(c.k);
    fake->clear();
    worksheet->cmdCompute->setFocus();
    worksheet->cmdCompute->click();
    ASSERT_EQ(fake->messages().size(), 1u) << c.k.toStdString();
    EXPECT_EQ(fake->messages().front(), c.message);
    EXPECT_TRUE(fake->texts(QStringLiteral("modal")).isEmpty());
    EXPECT_TRUE(worksheet->isVisible());
    EXPECT_EQ(worksheet->txtInput1->text(), c.k) << "the typed text is kept";
    EXPECT_FALSE(QFile::exists(StatePath()));
    // Nothing was simulated: the generator is where it was.
    EXPECT_EQ(numerics::uniform_seed1, 12345);
    EXPECT_EQ(numerics::uniform_seed2, 67890);
  }
}

// A separator outside ASCII (Arabic and Persian U+066B) is no byte the core
// can write or read: the windows fall back to the full stop, and the run
// gives the report a point-separated system gives.
TEST_F(ComputeTest, ASeparatorOutsideAsciiFallsBackToThePoint) {
  fake->separator = QChar(0x066B);
  Start();
  Compute(QStringLiteral("3"), enterMatrix(3, {"0.5", "0.25", "-0.1"}));
  EXPECT_EQ(test_support::WithoutRecordLines(results->MemoText()), golden("k3_level5.txt"));
}

TEST_F(ComputeTest, ADecimalCommaSystemReportsWithCommas) {
  fake->separator = QLatin1Char(',');
  Start();
  Compute(QStringLiteral("3"), enterMatrix(3, {"0,5", "0,25", "-0,1"}));
  // The numbers of the matrix and the results are written with the comma;
  // the fixed texts of the notes keep their points.
  QStringList lines = golden("k3_level5.txt").split(QStringLiteral("\r\n"));
  QRegularExpression decimal(QStringLiteral("(\\d)\\.(\\d)"));
  // In the appendix every number but the program's version takes the comma.
  bool appendix = false;
  for (QString& line : lines) {
    appendix = appendix || line == QLatin1String(simulation::AppendixHeading);
    if (line.endsWith(QLatin1Char('%')) || line.contains(QRegularExpression(QStringLiteral("^ \\d: "))) ||
        (appendix && !line.startsWith(QLatin1String(" Program:"))))
      line.replace(decimal, QStringLiteral("\\1,\\2"));
  }
  const QString expected = lines.join(QStringLiteral("\r\n"));
  EXPECT_TRUE(expected.contains(QStringLiteral(" 3:  0,250 -0,100  1,000 ")));
  EXPECT_EQ(test_support::WithoutRecordLines(results->MemoText()), expected);
}

}  // namespace

namespace {

// ---- A matrix read on the worksheet: k is taken from it ----

class WorksheetMatrixTest : public ComputeTest {
 protected:
  QString Write(const char* name, const std::string& bytes) {
    const QString path = folder.filePath(QLatin1String(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
  }
};

TEST_F(WorksheetMatrixTest, LoadPasteAndTheFileStartedWithTakeKFromTheMatrixAndOpenTheWindowFilled) {
  enum class Source { Load, Paste, Started };  // Started: tessaline FILE, a desktop's "Open With"
  struct Case {
    const char* name;
    Source source;
  };
  const Case cases[] = {{"load", Source::Load}, {"paste", Source::Paste}, {"started with", Source::Started}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake->clear();
    QFile::remove(StatePath());
    Start();
    ASSERT_TRUE(worksheet->txtInput1->text().isEmpty());
    if (c.source == Source::Paste)
      fake->clipboard = QString::fromLatin1(kNamedThree);
    else if (c.source == Source::Load)
      fake->openAnswers.push_back(Write("three.txt", kNamedThree));
    QStringList shown;
    QString rowLabel, columnLabel;
    fake->modalScript.push_back([&](QDialog& window) {
      shown << cellText(window, 1, 2) << cellText(window, 1, 3) << cellText(window, 2, 3);
      EXPECT_EQ(window.findChild<QLineEdit*>(QStringLiteral("mat4x4")), nullptr);
      for (QLabel* label : window.findChildren<QLabel*>())
        if (label->text().startsWith(QLatin1String("3 "))) rowLabel = label->text();
      const QWidget* columnName = window.findChild<QWidget*>(QStringLiteral("lblColumnName3"));
      ASSERT_NE(columnName, nullptr);
      columnLabel = columnName->isVisibleTo(&window) ? columnName->accessibleName() : QString();
      window.findChild<QPushButton*>(QStringLiteral("CloseBtn"))->click();
    });
    if (c.source == Source::Started)
      worksheet->LoadMatrixFile(Write("three.txt", kNamedThree));
    else
      (c.source == Source::Paste ? worksheet->btnPasteMatrix : worksheet->btnLoadMatrix)->click();
    EXPECT_EQ(shown, (QStringList{"0.600", "0.500", "0.400"}));
    EXPECT_EQ(rowLabel, QStringLiteral("3 Coding"));
    EXPECT_EQ(columnLabel, QStringLiteral("Coding"));
    EXPECT_EQ(worksheet->txtInput1->text(), QStringLiteral("3"));
    EXPECT_TRUE(fake->messages().empty());
    ASSERT_TRUE(results->LastRun());
    EXPECT_EQ(results->LastRun()->names, (std::vector<std::string>{"Vocabulary", "Digit Span", "Coding"}));
    EXPECT_EQ(test_support::WithoutRecordLines(results->MemoText()), reportOf(kNamedThree));
    EXPECT_TRUE(ReadState().startsWith("3\r\n"));
    results->cmdReturnClick();
  }
}

TEST_F(WorksheetMatrixTest, AStoredMatrixIsReplacedOnlyAfterYesAndAReturnKeepsTheWorksheet) {
  Start();
  Compute(QStringLiteral("2"), enterMatrix(2, {"0.3"}));
  results->cmdReturnClick();
  const QByteArray stored = ReadState();

  // No: nothing opens, nothing changes.
  fake->clear();
  fake->clipboard = QString::fromLatin1(kNamedThree);
  fake->answers.push_back(platform::Answer::No);
  worksheet->btnPasteMatrix->click();
  EXPECT_EQ(worksheet->txtInput1->text(), QStringLiteral("2"));
  EXPECT_EQ(fake->messages(),
            (std::vector<Message>{
                {"Confirm",
                 "Replace the matrix kept from the last battery (2 tests) with the one the clipboard holds (3 "
                 "tests)?\r\rNo keeps the stored matrix."}}));

  // Yes, then "Return to Worksheet": the worksheet and its file as they were.
  fake->answers.push_back(platform::Answer::Yes);
  fake->modalScript.push_back(returnToWorksheet());
  worksheet->btnPasteMatrix->click();
  EXPECT_EQ(worksheet->txtInput1->text(), QStringLiteral("2"));
  EXPECT_EQ(ReadState(), stored);
  QStringList offered;
  Compute(QStringLiteral("2"), returnToWorksheet(&offered, 2));
  EXPECT_EQ(offered, QStringList{"0.300"});

  // What is no matrix is refused before any question.
  fake->clear();
  fake->clipboard = QStringLiteral("0.5");
  worksheet->btnPasteMatrix->click();
  fake->clipboard = QStringLiteral("1\n0.5 1\n0.4 x 1\n");
  worksheet->btnPasteMatrix->click();
  const std::vector<Message> warned = fake->messages();
  ASSERT_EQ(warned.size(), 2u);
  EXPECT_EQ(warned[0], (Message{"Warning",
                                "The clipboard holds no matrix. Copy the matrix (from a spreadsheet, a text or a PDF's "
                                "table), then paste it again."}));
  EXPECT_TRUE(warned[1].second.startsWith(QStringLiteral("The clipboard, line 3: "))) << warned[1].second.toStdString();
  EXPECT_EQ(worksheet->txtInput1->text(), QStringLiteral("2"));
}

// Ctrl+V pastes a matrix where no text field has the focus; in the k field
// it is the field's own paste.
TEST_F(WorksheetMatrixTest, CtrlVPastesAMatrixOutsideTheTextFields) {
  Start();
  worksheet->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(worksheet.get()));
  fake->clipboard = QString::fromLatin1(kNamedThree);
  QStringList offered;
  fake->modalScript.push_back(returnToWorksheet(&offered, 3));
  worksheet->RadioGroup1->item(2)->setFocus();
  QTest::keyClick(worksheet->RadioGroup1->item(2), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(offered, (QStringList{"0.600", "0.500", "0.400"}));

  QApplication::clipboard()->setText(QStringLiteral("7"));
  worksheet->txtInput1->clear();
  worksheet->txtInput1->setFocus();
  QTest::keyClick(worksheet->txtInput1, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(worksheet->txtInput1->text(), QStringLiteral("7"));
}

// A published matrix of 25 tests: the battery's 10 are ticked in the
// checklist, and the run is the one of the same tests chosen on the command
// line, names and all.
TEST_F(WorksheetMatrixTest, AMatrixOfMoreThanTwentyTestsGivesTheChecklist) {
  Start();
  simulation::MatrixText whole;
  simulation::MatrixTextError error;
  std::ifstream file(kBattery25.toStdString(), std::ios::binary);
  ASSERT_TRUE(simulation::ReadMatrixText(file, whole, error, {simulation::maxReadableTests})) << error.message;
  const QStringList battery{QString::fromStdString(whole.names[0]),  QString::fromStdString(whole.names[1]),
                            QString::fromStdString(whole.names[3]),  QString::fromStdString(whole.names[6]),
                            QString::fromStdString(whole.names[8]),  QString::fromStdString(whole.names[11]),
                            QString::fromStdString(whole.names[14]), QString::fromStdString(whole.names[17]),
                            QString::fromStdString(whole.names[20]), QString::fromStdString(whole.names[24])};
  const simulation::MatrixText chosen = simulation::SelectTests(whole, {1, 2, 4, 7, 9, 12, 15, 18, 21, 25});

  // Too few ticked: said, and the checklist stays open.
  fake->openAnswers.push_back(kBattery25);
  QStringList listed;
  fake->modalScript.push_back([&](QDialog& window) {
    tickTests({battery.front()})(window);
    EXPECT_NE(window.result(), QDialog::Accepted);
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("lblChosenCount"))->text(),
              QStringLiteral("1 chosen, 2 to 20 wanted"));
    tickTests(battery, &listed)(window);
  });
  QStringList shown;
  fake->modalScript.push_back([&](QDialog& window) {
    for (int r = 2; r <= 10; ++r)
      for (int c = 1; c < r; ++c) shown << cellText(window, c, r);
    window.findChild<QPushButton*>(QStringLiteral("CloseBtn"))->click();
  });
  worksheet->btnLoadMatrix->click();
  ASSERT_EQ(listed.size(), 25);
  EXPECT_EQ(listed[2], QStringLiteral("3 ") + QString::fromStdString(whole.names[2]));
  EXPECT_EQ(fake->messages(), (std::vector<Message>{{"Warning", "Please tick 2 to 20 tests; 1 are ticked."}}));
  EXPECT_EQ(worksheet->txtInput1->text(), QStringLiteral("10"));
  QStringList expected;
  for (int r = 2; r <= 10; ++r)
    for (int c = 1; c < r; ++c) expected << QString::fromStdString(numerics::format_fixed(chosen.R(r, c), 5, 3, '.'));
  EXPECT_EQ(shown, expected);
  ASSERT_TRUE(results->LastRun());
  EXPECT_EQ(results->LastRun()->names, chosen.names);
}

// In the matrix window of a typed k, a larger labelled matrix asks for
// exactly k of its tests.
TEST_F(WorksheetMatrixTest, TheMatrixWindowChoosesKTestsFromALargerMatrix) {
  Start();
  QStringList shown;
  fake->modalScript.push_back([&](QDialog& window) {
    fake->openAnswers.push_back(kBattery25);
    fake->modalScript.push_front([&](QDialog& checklist) {
      EXPECT_EQ(checklist.findChild<QLabel*>(QStringLiteral("lblChooseTests"))->text(),
                QStringLiteral("The matrix holds 25 tests. Tick the 3 tests of this battery."));
      auto* list = checklist.findChild<QListWidget*>(QStringLiteral("lstTests"));
      for (int row : {4, 1, 0}) list->item(row)->setCheckState(Qt::Checked);
      checklist.findChild<QPushButton*>(QStringLiteral("cmdTakeTests"))->click();
    });
    window.findChild<QPushButton*>(QStringLiteral("LoadBtn"))->click();
    shown << cellText(window, 1, 2) << cellText(window, 1, 3) << cellText(window, 2, 3);
    window.findChild<QPushButton*>(QStringLiteral("ReturnBtn"))->click();
  });
  Compute(QStringLiteral("3"));
  simulation::MatrixText whole;
  simulation::MatrixTextError error;
  std::ifstream file(kBattery25.toStdString(), std::ios::binary);
  ASSERT_TRUE(simulation::ReadMatrixText(file, whole, error, {simulation::maxReadableTests}));
  const simulation::MatrixText chosen = simulation::SelectTests(whole, {1, 2, 5});
  EXPECT_EQ(shown, (QStringList{QString::fromStdString(numerics::format_fixed(chosen.R(2, 1), 5, 3, '.')),
                                QString::fromStdString(numerics::format_fixed(chosen.R(3, 1), 5, 3, '.')),
                                QString::fromStdString(numerics::format_fixed(chosen.R(3, 2), 5, 3, '.'))}));
}

// The names of a matrix stay with it: in the next Compute's window, in
// "Save Matrix..." as a labelled triangle the reader reads back, and beside
// the state file, whose own bytes are those of a matrix without names.
TEST_F(WorksheetMatrixTest, NamesStayWithTheStoredMatrixAndBesideTheStateFile) {
  Start();
  fake->clipboard = QString::fromLatin1(kNamedThree);
  fake->modalScript.push_back(enterMatrix(3, {}));
  worksheet->btnPasteMatrix->click();
  results->cmdReturnClick();
  const QString namesPath = folder.filePath(QStringLiteral("Tessaline.names.txt"));
  QFile namesFile(namesPath);
  ASSERT_TRUE(namesFile.open(QIODevice::ReadOnly));
  // The names, tied to the state file they were written with.
  EXPECT_EQ(namesFile.readAll(), QByteArray("state file d9c39fb49e8ba1d9\r\nVocabulary\r\nDigit Span\r\nCoding\r\n"));
  EXPECT_EQ(ReadState(), QByteArray("3\r\n1.000\r\n0.600\r\n1.000\r\n0.500\r\n0.400\r\n1.000\r\n"));

  // After a restart: the names label the rows and are saved with the matrix.
  test_support::ResetProgramState();
  Start();
  const QString saved = folder.filePath(QStringLiteral("saved.txt"));
  fake->saveAnswers = {saved};
  QString cellName;
  fake->modalScript.push_back([&](QDialog& window) {
    cellName = window.findChild<QLineEdit*>(QStringLiteral("mat1x3"))->accessibleName();
    window.findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
    window.findChild<QPushButton*>(QStringLiteral("ReturnBtn"))->click();
  });
  worksheet->cmdCompute->click();
  EXPECT_EQ(cellName, QStringLiteral("row 3 Coding, column 1 Vocabulary"));
  QFile savedFile(saved);
  ASSERT_TRUE(savedFile.open(QIODevice::ReadOnly));
  const std::string text = savedFile.readAll().toStdString();
  simulation::MatrixText back;
  simulation::MatrixTextError error;
  ASSERT_TRUE(simulation::ReadMatrixText(text, back, error)) << error.message;
  EXPECT_EQ(back.names, (std::vector<std::string>{"Vocabulary", "Digit Span", "Coding"}));
  EXPECT_EQ(back.R(3, 2), 0.4);

  // "Clear Data " forgets them with the matrix.
  worksheet->btnclearData->click();
  EXPECT_FALSE(QFile::exists(namesPath));
}

// Names go with the matrix they were written with. When the names file
// cannot be replaced as a new battery is stored, the error box names the
// file, and at the next start the new matrix has no names rather than the
// old battery's.
TEST_F(WorksheetMatrixTest, NamesOfAnotherBatteryAreNeverAttached) {
  Start();
  fake->clipboard = QString::fromLatin1(kNamedThree);
  fake->modalScript.push_back(enterMatrix(3, {}));
  worksheet->btnPasteMatrix->click();
  results->cmdReturnClick();
  const QString namesPath = folder.filePath(QStringLiteral("Tessaline.names.txt"));
  ASSERT_TRUE(QFile::exists(namesPath));

  // Another battery of three, one of its names too long for a file size
  // limit that the state file stays within (a full disk, for any user).
  const std::string longName(400, 'N');
  fake->clipboard = QString::fromStdString("\tMemory\t" + longName + "\tSpeed\nMemory\t1\n" + longName +
                                           "\t0.3\t1\nSpeed\t0.2\t0.1\t1\n");
  fake->clear();
  fake->answers.push_back(platform::Answer::Yes);  // replace the kept matrix
  fake->modalScript.push_back(enterMatrix(3, {}));
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tight = saved;
  tight.rlim_cur = 300;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  worksheet->btnPasteMatrix->click();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  const QStringList errors = fake->texts(QStringLiteral("error"));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(
      errors.front().startsWith(QStringLiteral("Cannot write file \"%1\". ").arg(QDir::toNativeSeparators(namesPath))))
      << errors.front().toStdString();
  EXPECT_EQ(ReadState(), QByteArray("3\r\n1.000\r\n0.300\r\n1.000\r\n0.200\r\n0.100\r\n1.000\r\n"));
  results->cmdReturnClick();

  test_support::ResetProgramState();
  Start();
  QString cellName;
  fake->modalScript.push_back([&](QDialog& window) {
    cellName = window.findChild<QLineEdit*>(QStringLiteral("mat1x3"))->accessibleName();
    window.findChild<QPushButton*>(QStringLiteral("ReturnBtn"))->click();
  });
  worksheet->cmdCompute->click();
  EXPECT_EQ(cellName, QStringLiteral("row 3, column 1"));
}

}  // namespace
