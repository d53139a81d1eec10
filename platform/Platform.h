#pragma once
// platform: the thin layer between the windows and Qt.
//
// Every message box, error box, beep, cursor change, modal loop, file dialog,
// clipboard read and print job of the windows goes through one Platform object, so window
// logic runs headless in tests against RecordingPlatform, which records each
// call (kind, caption, text) and answers from a script. QtPlatform is the real
// thing. Message texts are passed exactly as the windows build them: a "\r"
// is one line break on screen, but the text itself keeps the "\r".
#include <QChar>
#include <QString>

#include <optional>

class QByteArray;
class QDialog;
class QPagedPaintDevice;
class QTextDocument;
class QUrl;
class QWidget;

namespace platform {

enum class MessageKind { Warning, Information, Confirmation };

// What the user did with a message box. `Closed` is a confirmation box
// dismissed by its title bar: neither Yes nor No.
enum class Answer { Ok, Yes, No, Closed };

// What became of a document handed to the print dialog. `error` says why
// nothing was printed when the status is Failed.
struct PrintOutcome {
  enum class Status { Printed, Cancelled, Failed };
  Status status = Status::Cancelled;
  QString error;
};

// The caption the platform gives a message box of this kind: "Warning",
// "Information" or "Confirm".
QString messageCaption(MessageKind kind);

class Platform {
 public:
  virtual ~Platform() = default;

  // The standard message dialog, centred on the screen: warning and
  // information with OK, confirmation with Yes and No.
  virtual Answer messageBox(MessageKind kind, const QString& text) = 0;

  // The standard error box for an error that no routine caught.
  virtual void errorBox(const QString& text) = 0;

  virtual void beep() = 0;

  // The busy (hourglass) cursor on, or back to the default cursor.
  virtual void setBusyCursor(bool busy) = 0;

  // Lets the pending window messages be handled once.
  virtual void processPendingEvents() = 0;

  // Full path of the running program file.
  virtual QString programFilePath() = 0;

  // The user's own folder for the program's data, created when missing
  // (~/.local/share/tessaline). Empty when there is none.
  virtual QString userDataFolder() = 0;

  // The user's decimal separator for numbers shown or reported.
  virtual QChar decimalSeparator() = 0;

  // Runs a window modally; returns when it has closed (the dialog's result).
  virtual int execModal(QDialog& dialog) = 0;

  // Brings the application to the front with `window` active.
  virtual void bringToFront(QWidget* window) = 0;

  // Ends the application at once.
  virtual void terminate() = 0;

  // The save-file dialog: proposes `fileName`, filters by `filter`, asks
  // before overwriting an existing file. No value when the user cancels.
  virtual std::optional<QString> saveFileName(QWidget* parent, const QString& fileName, const QString& filter) = 0;

  // The open-file dialog: starts at `fileName`, filters by `filter`, offers
  // existing files only. No value when the user cancels.
  virtual std::optional<QString> openFileName(QWidget* parent, const QString& fileName, const QString& filter) = 0;

  // The text on the clipboard; empty when it holds none.
  virtual QString clipboardText() = 0;

  // A text channel to the default printer: one printed line per line of
  // `text`, in `fontFamily` at `pointSize` points, new pages as needed, no
  // printer dialog. Returns an error text when nothing could be printed (no
  // default printer, for instance), empty on success.
  virtual QString printText(const QString& text, const QString& fontFamily, int pointSize) = 0;

  // The print dialog for `document`: the user chooses the printer (a PDF
  // file among the choices), the pages and the copies, and the document is
  // printed as laid out there. With no printer installed the dialog still
  // opens, set to write a PDF file named after `title`, so the user is never
  // left without a way to put the report on paper.
  virtual PrintOutcome printDocument(QWidget* parent, const QTextDocument& document, const QString& title) = 0;

  // Opens `url` with the program the desktop associates with it (a local
  // file in the user's viewer). False when nothing could open it.
  virtual bool openUrl(const QUrl& url) = 0;
};

// `document` as a PDF file's bytes, A4, its text kept as text so a reader
// can search and copy it; `title` goes into the file's properties. Needs a
// QGuiApplication; draws no window, so it runs offscreen.
QByteArray DocumentPdf(const QTextDocument& document, const QString& title);

// Prints `document` on `device` (a printer, a PDF writer), laid out for the
// width of its printable area.
void PrintOnPages(const QTextDocument& document, QPagedPaintDevice& device);

// The platform object in use. QtPlatform is installed by main(); tests
// install a RecordingPlatform.
Platform& current();
void install(Platform* platform);

// The decimal separator the core formats and reads numbers with: ',' where
// the user's separator is a comma, else '.'. The core takes one byte; a
// separator outside ASCII (the Arabic U+066B, the Persian U+066B as well)
// falls back to the full stop rather than becoming a byte no reader takes.
char CoreDecimalSeparator();

// Convenience for the windows: a message box through the current platform.
inline Answer showMessage(MessageKind kind, const QString& text) { return current().messageBox(kind, text); }

// The boundary of every window handler. Qt does not support an exception
// that unwinds through its event dispatch, so whatever a handler throws ends
// here: the error box shows its text ("Unknown error" for an exception that
// is no std::exception), the handler ends, and the window goes on. The
// application's notify() stays only as the last resort.
//
// Called from inside a catch block: shows the exception being handled.
void showHandlerError();

// Runs `handler` at the boundary; used in event overrides and filters.
template <class Handler>
void runHandler(Handler&& handler) {
  try {
    handler();
  } catch (...) {
    showHandlerError();
  }
}

// `handler` as a slot for connect(), run at the boundary.
template <class Handler>
auto guarded(Handler handler) {
  return [handler = std::move(handler)]() mutable { runHandler(handler); };
}

}  // namespace platform
