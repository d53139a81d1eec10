#include "platform/Platform.h"

#include <QBuffer>
#include <QByteArray>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include <exception>
#include <memory>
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

QByteArray DocumentPdf(const QTextDocument& document, const QString& title) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Tessaline"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                     QPageLayout::Millimeter));
    // The document is laid out anew for the page, so the caller's copy keeps
    // its own page size.
    const std::unique_ptr<QTextDocument> copy(document.clone());
    copy->print(&writer);
  }
  buffer.close();
  return bytes;
}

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
