#include "platform/Platform.h"

#include <QBuffer>
#include <QByteArray>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QTextDocument>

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

void PrintOnPages(const QTextDocument& document, QPagedPaintDevice& device) {
  // Qt lays a copy out for the device's printable area less a margin of its
  // own (2 cm), wrapping what does not fit, so no line is cut at the edge;
  // the caller's document keeps its own layout.
  document.print(&device);
}

QByteArray DocumentPdf(const QTextDocument& document, const QString& title) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Tessaline"));
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    PrintOnPages(document, writer);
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
