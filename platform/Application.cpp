#include "platform/Application.h"

#include <exception>

#include "platform/Platform.h"

namespace platform {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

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
