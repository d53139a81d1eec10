// Every handler of the windows is a boundary: an exception it lets out is
// shown in the error box there and never unwinds through Qt's event dispatch
// (this suite runs under a plain QApplication, which catches nothing: an
// exception that crosses a handler reaches the test and fails it).
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <stdexcept>

#include "forms/TemplateResults.h"
#include "forms/proflimForm.h"
#include "platform/RecordingPlatform.h"
#include "tests/support/program_state.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

const QString kFailure = QStringLiteral("the message box could not be shown");

// Records every call, and fails every message box after recording it.
class FailingMessageBoxes : public platform::RecordingPlatform {
 public:
  platform::Answer messageBox(platform::MessageKind kind, const QString& text) override {
    RecordingPlatform::messageBox(kind, text);
    throw std::runtime_error(kFailure.toStdString());
  }
};

class HandlerBoundary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    fake.programPath = folder.filePath(QStringLiteral("tessaline"));
    platform::install(&fake);
    test_support::ResetProgramState();
    test_support::OpenProgramWindows(worksheet, results);
  }
  void TearDown() override {
    results.reset();
    worksheet.reset();
    test_support::ResetProgramState();
    platform::install(nullptr);
  }

  // Compute for two tests, with `play` as the user in the matrix window,
  // who then leaves it with "Return to Worksheet".
  void InMatrixWindow(std::function<void(QDialog&)> play) {
    worksheet->txtInput1->setText(QStringLiteral("2"));
    fake.modalScript.push_back([play](QDialog& window) {
      play(window);
      window.findChild<QPushButton*>(QStringLiteral("ReturnBtn"))->click();
    });
    worksheet->cmdCompute->click();
  }

  FailingMessageBoxes fake;
  QTemporaryDir folder;
  std::unique_ptr<proflimForm::TfrmTemplate> worksheet;
  std::unique_ptr<TemplateResults::TfrmTemplateResults> results;
};

TEST_F(HandlerBoundary, AnExceptionAHandlerLetsOutEndsInTheErrorBox) {
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"worksheet: Exit", [&] { worksheet->ExitBtn->click(); }},
      {"worksheet: Compute with the k field empty", [&] { worksheet->cmdCompute->click(); }},
      {"worksheet: a letter set into the k field", [&] { worksheet->txtInput1->setText(QStringLiteral("a")); }},
      {"worksheet: a key released in the k field holding 25",
       [&] {
         worksheet->txtInput1->setText(QStringLiteral("25"));
         QTest::keyClick(worksheet->txtInput1, Qt::Key_End);
       }},
      {"results window: Exit", [&] { results->findChild<QPushButton*>(QStringLiteral("cmdExit"))->click(); }},
      {"results window: Print Selection with nothing selected",
       [&] { results->findChild<QAction*>(QStringLiteral("mnuPrintSelection"))->trigger(); }},
      {"matrix window: Clear Data",
       [&] {
         InMatrixWindow([](QDialog& window) { window.findChild<QPushButton*>(QStringLiteral("ClearBtn"))->click(); });
       }},
      {"matrix window: Paste Matrix of a text that holds no matrix",
       [&] {
         fake.clipboard = QStringLiteral("0.5 0.6 0.7");
         InMatrixWindow([](QDialog& window) { window.findChild<QPushButton*>(QStringLiteral("PasteBtn"))->click(); });
       }},
      {"matrix window: Ctrl+V in a cell of a text that holds no matrix",
       [&] {
         fake.clipboard = QStringLiteral("0.5 0.6 0.7");
         InMatrixWindow([](QDialog& window) {
           QTest::keySequence(window.findChild<QLineEdit*>(QStringLiteral("mat1x2")), QKeySequence::Paste);
         });
       }},
      {"matrix window: Continue with a letter in a cell",
       [&] {
         InMatrixWindow([](QDialog& window) {
           window.findChild<QLineEdit*>(QStringLiteral("mat1x2"))->setText(QStringLiteral("x"));
           window.findChild<QPushButton*>(QStringLiteral("CloseBtn"))->click();
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clear();
    EXPECT_NO_THROW(c.act());
    EXPECT_EQ(fake.texts(QStringLiteral("error")), QStringList{kFailure});
  }
  // The windows go on working.
  fake.clear();
  worksheet->txtInput1->setText(QStringLiteral("7"));
  EXPECT_EQ(proflimForm::GridRows, 7);
  EXPECT_TRUE(fake.calls.empty());
}

}  // namespace
