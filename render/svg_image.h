#pragma once
// render: SVG text to pixels with Qt SVG, and PNG files of it. The chart
// window shows these pixels, and both the window and tessaline-cli write
// PNG files through here, so a chart looks the same wherever it is drawn.
//
// Uses Qt Gui and Qt SVG, never Qt Widgets: a program without windows (the
// command line) links it and needs no display.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <string>

namespace render {

// The picture's own size in SVG pixels; empty when the text is no SVG Qt can
// draw.
QSize SvgSize(const QByteArray& svg);

// The picture drawn on a white background, `scale` device pixels per SVG
// pixel. A null image when the text is no SVG Qt can draw. Needs a
// QGuiApplication.
QImage RenderSvg(const QByteArray& svg, qreal scale = 1);

// Writes the picture as a PNG file, written beside `path` and put in its
// place only when complete. Returns an error text, empty on success. Needs a
// QGuiApplication.
QString WritePng(const QByteArray& svg, const QString& path);

// WritePng for a program without a QGuiApplication (the command line): one
// is created for the call on Qt's offscreen platform, so no display is
// needed.
std::string WritePngFile(const std::string& svg, const std::string& path);

}  // namespace render
