#include "platform/Application.h"

#include <csignal>
#include <exception>

#include "platform/Platform.h"

namespace platform {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  // The program ends only by "Exit" or by closing the worksheet. The
  // worksheet is hidden while the matrix and results windows are up, and a
  // message box closed then would otherwise count as the last window closing
  // and end the program in the middle of a run.
  setQuitOnLastWindowClosed(false);
  // A write beyond the process's file size limit fails with EFBIG, which the
  // writer reports, instead of raising SIGXFSZ, whose default action would end
  // the program and lose the results it holds.
  std::signal(SIGXFSZ, SIG_IGN);
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    current().errorBox(QString::fromLocal8Bit(error.what()));
  } catch (...) {
    current().errorBox(QStringLiteral("Unknown error"));
  }
  return false;
}

}  // namespace platform
