#include "platform/Platform.h"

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

}  // namespace platform
