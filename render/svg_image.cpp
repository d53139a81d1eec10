/*
 * Turns SVG text into a picture on a white background and into PNG bytes with Qt SVG. RenderSvg
 * sizes the image from the picture's own size times `scale` and paints it antialiased. PngBytes
 * encodes RenderSvg's image at scale 1 into a buffer in memory, and PngOfSvg creates an offscreen
 * QGuiApplication for the call when none exists, muting Qt's messages for that time. Text that is
 * no valid SVG comes out along this chain as an empty size, a null image, empty bytes or no value.
 */
#include "render/svg_image.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMessageLogContext>
#include <QPainter>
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
  // For example, a default size of 400×300 at scale 1.5 gives a 600×450 image. The picture is
  // stretched over the whole image.
  QImage image((QSizeF(size) * scale).toSize(), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
  painter.end();
  return image;
}

QByteArray PngBytes(const QByteArray& svg) {
  const QImage image = RenderSvg(svg);
  if (image.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(image)) return {};
  return bytes;
}

std::optional<std::string> PngOfSvg(const std::string& svg) {
  const QByteArray picture = QByteArray::fromStdString(svg);
  QByteArray png;
  if (QGuiApplication::instance()) {
    png = PngBytes(picture);
  } else {
    int argc = 3;
    char name[] = "tessaline-cli";
    char platformOption[] = "-platform";
    char offscreen[] = "offscreen";
    // QGuiApplication keeps argc and argv by reference, so both are declared in the scope that
    // outlives the application.
    char* argv[] = {name, platformOption, offscreen, nullptr};
    // Qt's notes about the session (no runtime folder, no fonts configured)
    // are not for the command line's user: a picture that cannot be drawn
    // comes back as no value.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    {
      const QGuiApplication application(argc, argv);
      png = PngBytes(picture);
    }
    qInstallMessageHandler(previous);
  }
  if (png.isEmpty()) return std::nullopt;
  return png.toStdString();
}

}  // namespace render
