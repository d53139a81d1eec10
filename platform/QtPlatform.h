#pragma once
// The platform layer on Qt Widgets.
#include <QFont>
#include <QString>

#include "platform/Platform.h"

class QPrinter;

namespace platform {

class QtPlatform : public Platform {
 public:
  Answer messageBox(MessageKind kind, const QString& text) override;
  void errorBox(const QString& text) override;
  void beep() override;
  void setBusyCursor(bool busy) override;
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

 private:
  int busyDepth_ = 0;
};

// Message texts carry "\r" as their line break, so that tests and files see
// one character per break; on screen each one is a line break.
QString displayText(const QString& text);

// Prints `text` on `printer`, one printed line per line of text, starting a
// new page when the next line would not fit. Returns an error text, or empty.
// Separate from QtPlatform so tests can print to a PDF printer.
QString printLines(QPrinter& printer, const QString& text, const QFont& font);

// Sets `printer` up for the print dialog: the default printer when there is
// one; otherwise PDF output to `pdfPath`, which the dialog offers as its
// choice.
void PreparePrinterForDialog(QPrinter& printer, const QString& pdfPath);

// The font the printer channel uses: `family` at `pointSize` points, black.
// Falls back to a fixed-pitch face when the family is not installed.
QFont printerFont(const QString& family, int pointSize);

}  // namespace platform
