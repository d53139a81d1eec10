/*
 * Carries out the Platform calls on Qt Widgets. Message texts pass through displayText so each
 * "\r" shows as a line break. printText sends plain lines to the default printer through
 * printLines, with no dialog. printDocument opens the print dialog, first switching the printer to
 * PDF output when none is installed, then lays the document out through PrintOnPages. busyDepth_
 * is the only state: it counts the wait cursors pushed since the last reset.
 */
#include "platform/QtPlatform.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QTextDocument>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace platform {

// The pair is replaced before lone returns, so "a\r\nb\rc" becomes "a\nb\nc", with two breaks
// rather than three.
QString displayText(const QString& text) {
  QString shown = text;
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

namespace {

// Tells a message box closed from its title bar (or Alt+F4) from one answered
// with a button: QMessageBox reports both as its escape button, but a
// confirmation closed that way is neither Yes nor No.
class MessageBox : public QMessageBox {
 public:
  // Set only by closeEvent below; messageBox reads it after exec() to return Closed instead of No.
  bool closedByTitleBar = false;

 protected:
  void closeEvent(QCloseEvent* event) override {
    QMessageBox::closeEvent(event);
    // The box is marked only when the base class accepted the close, so a refused close leaves it
    // unmarked.
    if (event->isAccepted()) closedByTitleBar = true;
  }
};

}  // namespace

Answer QtPlatform::messageBox(MessageKind kind, const QString& text) {
  MessageBox box;
  box.setWindowTitle(messageCaption(kind));
  box.setText(displayText(text));
  box.setTextFormat(Qt::PlainText);
  switch (kind) {
    case MessageKind::Warning:
      box.setIcon(QMessageBox::Warning);
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case MessageKind::Information:
      box.setIcon(QMessageBox::Information);
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case MessageKind::Confirmation:
      box.setIcon(QMessageBox::Question);
      // Escape answers No, as in the system's own Yes/No boxes.
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setEscapeButton(QMessageBox::No);
      break;
  }
  const int result = box.exec();
  if (kind != MessageKind::Confirmation) return Answer::Ok;
  // Checked before the result, because a title-bar close reports the escape button, No, as its
  // result.
  if (box.closedByTitleBar) return Answer::Closed;
  return result == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

void QtPlatform::errorBox(const QString& text) {
  QMessageBox box;
  box.setWindowTitle(QCoreApplication::applicationName());
  box.setIcon(QMessageBox::Critical);
  box.setTextFormat(Qt::PlainText);
  box.setText(displayText(text));
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

void QtPlatform::beep() { QApplication::beep(); }

// Each true call pushes one more wait cursor onto Qt's override stack, and a single false call
// pops all of them. For example, three busy calls raise busyDepth_ to 3, and one idle call
// restores three times, back to the default cursor; an idle call with nothing pushed does nothing.
void QtPlatform::setBusyCursor(bool busy) {
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++busyDepth_;
  } else {
    while (busyDepth_ > 0) {
      QApplication::restoreOverrideCursor();
      --busyDepth_;
    }
  }
}

void QtPlatform::processPendingEvents() { QCoreApplication::processEvents(); }

QString QtPlatform::programFilePath() { return QCoreApplication::applicationFilePath(); }

QString QtPlatform::userDataFolder() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  // mkpath also succeeds for a folder that already exists, so only an unknown location or a failed
  // creation gives empty.
  if (folder.isEmpty() || !QDir().mkpath(folder)) return {};
  return folder;
}

QChar QtPlatform::decimalSeparator() {
  const QString point = QLocale::system().decimalPoint();
  // An empty separator from the locale falls back to the full stop; otherwise only its first
  // character is used.
  return point.isEmpty() ? QLatin1Char('.') : point.at(0);
}

int QtPlatform::execModal(QDialog& dialog) { return dialog.exec(); }

void QtPlatform::bringToFront(QWidget* window) {
  if (!window) return;
  window->raise();
  window->activateWindow();
}

// Asks the main event loop to return with code 0; this call itself returns to its caller first.
void QtPlatform::terminate() { QCoreApplication::exit(0); }

std::optional<QString> QtPlatform::saveFileName(QWidget* parent, const QString& fileName, const QString& filter) {
  // Qt's own dialog asks before overwriting and adds no extension.
  const QString chosen =
      QFileDialog::getSaveFileName(parent, QString(), fileName, filter, nullptr, QFileDialog::DontUseNativeDialog);
  if (chosen.isEmpty()) return std::nullopt;
  return chosen;
}

std::optional<QString> QtPlatform::openFileName(QWidget* parent, const QString& fileName, const QString& filter) {
  const QString chosen =
      QFileDialog::getOpenFileName(parent, QString(), fileName, filter, nullptr, QFileDialog::DontUseNativeDialog);
  if (chosen.isEmpty()) return std::nullopt;
  return chosen;
}

QString QtPlatform::clipboardText() { return QGuiApplication::clipboard()->text(); }

QFont printerFont(const QString& family, int pointSize) {
  QFont font(family);
  font.setPointSize(pointSize);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  return font;
}

QString printLines(QPrinter& printer, const QString& text, const QFont& font) {
  QPainter painter;
  // When the painter cannot start on the printer, nothing is printed and this text is the result.
  if (!painter.begin(&printer)) return QStringLiteral("Printing failed: the printer could not be opened.");
  // Rebuilds the font for the printer device, so its size and metrics follow the printer's
  // resolution rather than the screen's.
  painter.setFont(QFont(font, painter.device()));
  painter.setPen(Qt::black);
  const QFontMetrics metrics(painter.font(), painter.device());
  const int lineHeight = metrics.lineSpacing();
  const int pageHeight = painter.viewport().height();
  QString normalised = text;
  normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = normalised.split(QLatin1Char('\n'));
  // A line end ends the line before it; it does not open another one.
  if (lines.size() > 1 && lines.back().isEmpty()) lines.removeLast();
  // A page that runs out is only ejected once there is something to print on
  // a later one, so line ends and blanks at the end of the text never cost a
  // blank sheet; whole pages of empty lines inside the text still do.
  int y = 0;
  // Counts the pages that ran out but have not yet been ejected; they are flushed with newPage
  // only when a non-blank line follows.
  int pagesPending = 0;
  for (const QString& line : lines) {
    // The y > 0 test puts at least one line on each page, even a line taller than the page.
    // Example with lineHeight 100 and pageHeight 250: lines go at 0 and 100; the third finds 200 +
    // 100 > 250, so it counts one pending page and restarts at 0.
    if (y > 0 && y + lineHeight > pageHeight) {
      ++pagesPending;
      y = 0;
    }
    // Blank and whitespace-only lines only advance y; they draw nothing and flush no pages.
    if (!line.trimmed().isEmpty()) {
      for (; pagesPending > 0; --pagesPending) printer.newPage();
      // drawText places text by its baseline, so the ascent is added to put the line's top at y.
      painter.drawText(0, y + metrics.ascent(), line);
    }
    y += lineHeight;
  }
  painter.end();
  return {};
}

QString QtPlatform::printText(const QString& text, const QString& fontFamily, int pointSize) {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull()) return QStringLiteral("There is no default printer currently selected");
  QPrinter printer(info, QPrinter::HighResolution);
  return printLines(printer, text, printerFont(fontFamily, pointSize));
}

void PreparePrinterForDialog(QPrinter& printer, const QString& pdfPath) {
  // Any installed printer, default or not, leaves the printer as constructed; PDF output is chosen
  // only when there is none.
  if (!QPrinterInfo::defaultPrinter().isNull() || !QPrinterInfo::availablePrinters().isEmpty()) return;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdfPath);
}

PrintOutcome QtPlatform::printDocument(QWidget* parent, const QTextDocument& document, const QString& title) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(title);
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Falls back to the home folder when the documents location is unknown or does not exist, so the
  // proposed PDF name always has a folder.
  const QString folder = !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
  PreparePrinterForDialog(printer, QDir(folder).filePath(title + QStringLiteral(".pdf")));
  QPrintDialog dialog(&printer, parent);
  dialog.setWindowTitle(QStringLiteral("Print"));
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  if (dialog.exec() != QDialog::Accepted) return {PrintOutcome::Status::Cancelled, {}};
  // The printer reports a failure to open (an unwritable PDF file, a printer
  // gone) through its state once printing has started.
  PrintOnPages(document, printer);
  if (printer.printerState() == QPrinter::Error)
    return {PrintOutcome::Status::Failed, QStringLiteral("Printing failed: the printer could not be opened.")};
  return {PrintOutcome::Status::Printed, {}};
}

bool QtPlatform::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace platform
