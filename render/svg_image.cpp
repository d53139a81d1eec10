#include "render/svg_image.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMessageLogContext>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

namespace render {

QSize SvgSize(const QByteArray& svg) {
  const QSvgRenderer renderer(svg);
  return renderer.isValid() ? renderer.defaultSize() : QSize();
}

QImage RenderSvg(const QByteArray& svg, qreal scale) {
  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) return {};
  const QSize size = renderer.defaultSize();
  QImage image((QSizeF(size) * scale).toSize(), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
  painter.end();
  return image;
}

QString WritePng(const QByteArray& svg, const QString& path) {
  const QImage image = RenderSvg(svg);
  if (image.isNull()) return QStringLiteral("The chart could not be drawn.");
  QSaveFile file(path);
  file.setDirectWriteFallback(true);
  if (!file.open(QIODevice::WriteOnly))
    return QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString());
  QImageWriter writer(&file, "png");
  if (!writer.write(image) || !file.commit()) {
    const QString reason = writer.error() != QImageWriter::UnknownError ? writer.errorString() : file.errorString();
    file.cancelWriting();
    return QStringLiteral("Cannot write file \"%1\". %2").arg(path, reason);
  }
  return {};
}

std::string WritePngFile(const std::string& svg, const std::string& path) {
  const QByteArray picture = QByteArray::fromStdString(svg);
  const QString file = QFile::decodeName(path.c_str());
  if (QGuiApplication::instance()) return WritePng(picture, file).toStdString();
  int argc = 3;
  char name[] = "tessaline-cli";
  char platformOption[] = "-platform";
  char offscreen[] = "offscreen";
  char* argv[] = {name, platformOption, offscreen, nullptr};
  // Qt's notes about the session (no runtime folder, no fonts configured)
  // are not for the command line's user: what went wrong comes back as the
  // returned text.
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  std::string problem;
  {
    const QGuiApplication application(argc, argv);
    problem = WritePng(picture, file).toStdString();
  }
  qInstallMessageHandler(previous);
  return problem;
}

}  // namespace render
