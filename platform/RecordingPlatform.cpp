/*
 * Stands in for the real platform in tests. Each interface call is appended to calls as a kind,
 * caption and text, and each question is answered from its own front-first deque. A question whose
 * deque is empty is counted in unscripted, named in unscriptedCalls and given a negative answer,
 * so the test goes on. ScriptProblems reads those records and the deques left over once the test
 * has run.
 */
#include "platform/RecordingPlatform.h"

#include <QObject>
#include <QTextDocument>
#include <QUrl>
#include <QWidget>

namespace platform {

std::vector<std::pair<QString, QString>> RecordingPlatform::messages() const {
  std::vector<std::pair<QString, QString>> result;
  // Confirmation boxes are included too; error boxes, recorded as "error", are not.
  for (const auto& call : calls)
    if (call.kind == QLatin1String("message")) result.emplace_back(call.caption, call.text);
  return result;
}

QStringList RecordingPlatform::texts(const QString& kind) const {
  QStringList result;
  for (const auto& call : calls)
    if (call.kind == kind) result << call.text;
  return result;
}

// For example, one unscripted confirmation and two unused save answers give two entries: one
// starting "unscripted confirmation: " and "2 save dialog answer(s) unused".
QStringList RecordingPlatform::ScriptProblems() const {
  QStringList problems;
  for (const QString& call : unscriptedCalls) problems << QStringLiteral("unscripted ") + call;
  if (!answers.empty()) problems << QStringLiteral("%1 confirmation answer(s) unused").arg(answers.size());
  if (!modalScript.empty()) problems << QStringLiteral("%1 modal window script(s) unused").arg(modalScript.size());
  if (!saveAnswers.empty()) problems << QStringLiteral("%1 save dialog answer(s) unused").arg(saveAnswers.size());
  if (!printOutcomes.empty()) problems << QStringLiteral("%1 print dialog outcome(s) unused").arg(printOutcomes.size());
  if (!openAnswers.empty()) problems << QStringLiteral("%1 open dialog answer(s) unused").arg(openAnswers.size());
  return problems;
}

Answer RecordingPlatform::messageBox(MessageKind kind, const QString& text) {
  // Recorded before answering, so unscripted confirmations also appear in calls.
  calls.push_back({QStringLiteral("message"), messageCaption(kind), text});
  if (kind != MessageKind::Confirmation) return Answer::Ok;
  if (answers.empty()) {
    ++unscripted;
    unscriptedCalls << QStringLiteral("confirmation: ") + text;
    // Non-confirmation boxes never consume answers; only an unscripted confirmation takes this No.
    return Answer::No;
  }
  const Answer answer = answers.front();
  answers.pop_front();
  return answer;
}

void RecordingPlatform::errorBox(const QString& text) { calls.push_back({QStringLiteral("error"), {}, text}); }

void RecordingPlatform::beep() { calls.push_back({QStringLiteral("beep"), {}, {}}); }

void RecordingPlatform::setBusyCursor(bool on) {
  busy = on;
  calls.push_back({on ? QStringLiteral("busy") : QStringLiteral("idle"), {}, {}});
}

void RecordingPlatform::processPendingEvents() { calls.push_back({QStringLiteral("events"), {}, {}}); }

QString RecordingPlatform::programFilePath() { return programPath; }

QString RecordingPlatform::userDataFolder() { return dataFolder; }

QChar RecordingPlatform::decimalSeparator() { return separator; }

int RecordingPlatform::execModal(QDialog& dialog) {
  // The caption holds the window title and the text its object name, so tests can check which
  // window was shown.
  calls.push_back({QStringLiteral("modal"), dialog.windowTitle(), dialog.objectName()});
  if (modalScript.empty()) {
    ++unscripted;
    unscriptedCalls << QStringLiteral("modal window: ") + dialog.windowTitle();
    // Rejected, so the unscripted window closes as if cancelled.
    dialog.reject();
    return QDialog::Rejected;
  }
  // The entry is popped before it runs, so a script that opens another modal window gets the next
  // entry.
  auto play = std::move(modalScript.front());
  modalScript.pop_front();
  play(dialog);
  // The answer is whatever result the script left through accept, reject or done.
  return dialog.result();
}

void RecordingPlatform::bringToFront(QWidget* window) {
  calls.push_back({QStringLiteral("front"), {}, window ? window->objectName() : QString()});
}

void RecordingPlatform::terminate() {
  terminated = true;
  calls.push_back({QStringLiteral("terminate"), {}, {}});
}

std::optional<QString> RecordingPlatform::saveFileName(QWidget*, const QString& fileName, const QString& filter) {
  calls.push_back({QStringLiteral("save"), filter, fileName});
  if (saveAnswers.empty()) {
    ++unscripted;
    unscriptedCalls << QStringLiteral("save dialog: ") + fileName;
    return std::nullopt;
  }
  // A scripted empty optional stands for Cancel and still uses up its entry.
  const bool chosen = saveAnswers.front().has_value();
  const QString name = chosen ? *saveAnswers.front() : QString();
  saveAnswers.pop_front();
  if (!chosen) return std::nullopt;
  return name;
}

std::optional<QString> RecordingPlatform::openFileName(QWidget*, const QString& fileName, const QString& filter) {
  calls.push_back({QStringLiteral("open"), filter, fileName});
  if (openAnswers.empty()) {
    ++unscripted;
    unscriptedCalls << QStringLiteral("open dialog: ") + fileName;
    return std::nullopt;
  }
  const std::optional<QString> answer = openAnswers.front();
  openAnswers.pop_front();
  return answer;
}

QString RecordingPlatform::clipboardText() {
  calls.push_back({QStringLiteral("clipboard"), {}, clipboard});
  return clipboard;
}

QString RecordingPlatform::printText(const QString& text, const QString& fontFamily, int pointSize) {
  calls.push_back({QStringLiteral("print"), fontFamily, text});
  // With printError set, the call is recorded but nothing is added to printed.
  if (!printError.isEmpty()) return printError;
  printed << text;
  printedFont = fontFamily;
  printedPointSize = pointSize;
  return {};
}

PrintOutcome RecordingPlatform::printDocument(QWidget*, const QTextDocument& document, const QString& title) {
  // The document's plain text is recorded, so tests can check the report's content without
  // printing.
  calls.push_back({QStringLiteral("print dialog"), title, document.toPlainText()});
  if (printOutcomes.empty()) {
    ++unscripted;
    unscriptedCalls << QStringLiteral("print dialog: ") + title;
    return {PrintOutcome::Status::Cancelled, {}};
  }
  const PrintOutcome outcome = printOutcomes.front();
  printOutcomes.pop_front();
  return outcome;
}

bool RecordingPlatform::openUrl(const QUrl& url) {
  calls.push_back({QStringLiteral("open url"), {}, url.toString()});
  return openUrlSucceeds;
}

}  // namespace platform
