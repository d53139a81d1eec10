#pragma once
// render: SVG text to pixels with Qt SVG, and the PNG bytes of them. The
// chart window shows these pixels, and both the window and tessaline-cli take
// their PNG files' bytes from here, so a chart looks the same wherever it is
// drawn. Files are written by the callers, through files/.
//
// Uses Qt Gui and Qt SVG, never Qt Widgets: a program without windows (the
// command line) links it and needs no display.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>
#include <string>

namespace render {

// The picture's own size in SVG pixels; empty when the text is no SVG Qt can
// draw.
QSize SvgSize(const QByteArray& svg);

// The picture drawn on a white background, `scale` device pixels per SVG
// pixel. A null image when the text is no SVG Qt can draw. Needs a
// QGuiApplication.
QImage RenderSvg(const QByteArray& svg, qreal scale = 1);

// The picture as the bytes of a PNG file; empty when the text is no SVG Qt
// can draw. Needs a QGuiApplication.
QByteArray PngBytes(const QByteArray& svg);

// PngBytes for a program without a QGuiApplication (the command line): one
// is created for the call on Qt's offscreen platform, so no display is
// needed. Nothing when the picture cannot be drawn.
std::optional<std::string> PngOfSvg(const std::string& svg);

}  // namespace render
