#include "platform/Platform.h"

#include <exception>
#include <stdexcept>

namespace platform {
namespace {
Platform* installed = nullptr;
}

QString messageCaption(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning:
      return QStringLiteral("Warning");
    case MessageKind::Information:
      return QStringLiteral("Information");
    case MessageKind::Confirmation:
      return QStringLiteral("Confirm");
  }
  return {};
}

Platform& current() {
  if (!installed) throw std::logic_error("no platform installed");
  return *installed;
}

void install(Platform* platform) { installed = platform; }

char CoreDecimalSeparator() { return current().decimalSeparator() == QLatin1Char(',') ? ',' : '.'; }

void showHandlerError() {
  try {
    throw;
  } catch (const std::exception& error) {
    current().errorBox(QString::fromLocal8Bit(error.what()));
  } catch (...) {
    current().errorBox(QStringLiteral("Unknown error"));
  }
}

}  // namespace platform
