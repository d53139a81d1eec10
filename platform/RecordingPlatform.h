#pragma once
// A platform for tests: records every call in order and answers from a script.
//
// Confirmation boxes take their answers from `answers`, front first; warning
// and information boxes are always answered OK. Modal windows are handed to
// the functions in `modalScript`, front first, which play the user (fill
// cells, click buttons) and must close the window. Anything asked without a
// scripted answer is counted in `unscripted`, named in `unscriptedCalls` and
// answered No / Rejected, so a test can tell an unexpected question from an
// expected one; ScriptProblems() names those and every scripted answer left
// unused.
#include <QDialog>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/Platform.h"

namespace platform {

struct RecordedCall {
  QString kind;     // "message", "error", "beep", "busy", "idle", "events", "modal", "front",
                    // "terminate", "save", "open", "clipboard", "print",
                    // "print dialog" (caption: the title; text: the document's plain text),
                    // "open url" (text: the URL)
  QString caption;  // message boxes: "Warning", "Information", "Confirm"
  QString text;

  bool operator==(const RecordedCall&) const = default;
};

class RecordingPlatform : public Platform {
 public:
  std::vector<RecordedCall> calls;
  std::deque<Answer> answers;
  std::deque<std::function<void(QDialog&)>> modalScript;
  std::deque<std::optional<QString>> saveAnswers;
  std::deque<std::optional<QString>> openAnswers;
  QString clipboard;  // what clipboardText() reads
  QString programPath = QStringLiteral("/opt/tessaline/tessaline");
  QString dataFolder;  // what userDataFolder answers
  QChar separator = QLatin1Char('.');
  QString printError;   // what printText reports; empty = printed
  QStringList printed;  // texts sent to the printer
  QString printedFont;
  int printedPointSize = 0;
  int unscripted = 0;
  QStringList unscriptedCalls;  // "kind: text" of each call answered without a script
  // What the print dialog does, front first; Cancelled when none is left
  // (counted as unscripted).
  std::deque<PrintOutcome> printOutcomes;
  bool openUrlSucceeds = true;  // what openUrl answers
  bool busy = false;
  bool terminated = false;

  // The message-box calls only, as (caption, text).
  std::vector<std::pair<QString, QString>> messages() const;
  // The texts of the calls of one kind.
  QStringList texts(const QString& kind) const;
  void clear() { calls.clear(); }
  // The unscripted calls and the scripted answers nobody asked for, one text
  // each; empty when the script and the calls matched.
  QStringList ScriptProblems() const;

  Answer messageBox(MessageKind kind, const QString& text) override;
  void errorBox(const QString& text) override;
  void beep() override;
  void setBusyCursor(bool on) override;
  void processPendingEvents() override;
  QString programFilePath() override;
  QString userDataFolder() override;
  QChar decimalSeparator() override;
  int execModal(QDialog& dialog) override;
  void bringToFront(QWidget* window) override;
  void terminate() override;
  std::optional<QString> saveFileName(QWidget* parent, const QString& fileName, const QString& filter) override;
  std::optional<QString> openFileName(QWidget* parent, const QString& fileName, const QString& filter) override;
  QString clipboardText() override;
  QString printText(const QString& text, const QString& fontFamily, int pointSize) override;
  PrintOutcome printDocument(QWidget* parent, const QTextDocument& document, const QString& title) override;
  bool openUrl(const QUrl& url) override;
};

// Installs a RecordingPlatform for the lifetime of the object.
class ScopedRecordingPlatform {
 public:
  ScopedRecordingPlatform() { install(&platform); }
  ~ScopedRecordingPlatform() { install(nullptr); }
  RecordingPlatform* operator->() { return &platform; }
  RecordingPlatform& operator*() { return platform; }

  RecordingPlatform platform;
};

}  // namespace platform
