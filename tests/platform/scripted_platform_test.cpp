// The window suites rely on ScriptedPlatform to fail a test whose questions
// and script do not match; these cases show that it does, and that the
// opt-outs let exactly the intended mismatch through.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDialog>

#include "tests/support/scripted_platform.h"

namespace {

using platform::Answer;
using platform::MessageKind;

// Goes through platform::showMessage, as the program's own code does, so the question reaches the
// ScriptedPlatform that the caller has in scope.
void Ask(const char* text) { platform::showMessage(MessageKind::Confirmation, QString::fromLatin1(text)); }

// Each case lives in its own function, so the fake is destroyed inside EXPECT_NONFATAL_FAILURE.
// The unused-answer cases ask nothing, so their failure can only come from that destruction.
void AskUnscripted() {
  test_support::ScriptedPlatform fake;
  Ask("Exit from program?");
}

void OpenUnscriptedWindow() {
  test_support::ScriptedPlatform fake;
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("Matrix Entry"));
  platform::current().execModal(dialog);
}

void LeaveAnAnswer() {
  test_support::ScriptedPlatform fake;
  // Two answers for one question: the question uses Yes, and No is left over as "1 unused".
  fake->answers = {Answer::Yes, Answer::No};
  Ask("Clear data from matrix ?");
}

void LeaveASaveAnswer() {
  test_support::ScriptedPlatform fake;
  fake->saveAnswers = {QStringLiteral("results.txt")};
}

void LeaveAnOpenAnswer() {
  test_support::ScriptedPlatform fake;
  fake->openAnswers = {QStringLiteral("battery.csv")};
}

void OpenUnscriptedFileDialog() {
  test_support::ScriptedPlatform fake;
  platform::current().openFileName(nullptr, QStringLiteral("battery.csv"), QStringLiteral("All files (*)"));
}

TEST(ScriptedPlatform, AQuestionWithoutAnAnswerFailsTheTest) {
  // Each statement must report exactly one nonfatal failure whose text contains the given words.
  EXPECT_NONFATAL_FAILURE(AskUnscripted(), "unscripted confirmation: Exit from program?");
  EXPECT_NONFATAL_FAILURE(OpenUnscriptedWindow(), "unscripted modal window: Matrix Entry");
  EXPECT_NONFATAL_FAILURE(OpenUnscriptedFileDialog(), "unscripted open dialog: battery.csv");
}

TEST(ScriptedPlatform, AnAnswerNobodyAskedForFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(LeaveAnAnswer(), "1 confirmation answer(s) unused");
  EXPECT_NONFATAL_FAILURE(LeaveASaveAnswer(), "1 save dialog answer(s) unused");
  EXPECT_NONFATAL_FAILURE(LeaveAnOpenAnswer(), "1 open dialog answer(s) unused");
}

TEST(ScriptedPlatform, OptOutsLetTheStatedMismatchThrough) {
  {
    test_support::ScriptedPlatform fake;
    // The opt-out is set on the ScriptedPlatform itself, while the counters and answers are
    // reached through ->. The unscripted question is counted rather than failed.
    fake.allowUnscripted = true;
    Ask("Exit from program?");
    EXPECT_EQ(fake->unscripted, 1);
  }
  {
    test_support::ScriptedPlatform fake;
    // Lets the unanswered Yes pass when this scope ends.
    fake.allowUnusedAnswers = true;
    fake->answers = {Answer::Yes};
  }
  // A matching script passes.
  test_support::ScriptedPlatform fake;
  fake->answers = {Answer::Yes};
  Ask("Exit from program?");
}

}  // namespace
