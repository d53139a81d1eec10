/*
 * Builds the fonts, buttons and palette changes the windows share. Each font names a list of
 * families so that Qt falls back to the first one installed. Every size goes through
 * SetDesignedSize, and DialogButton takes its face from SystemFont. The palette helpers each judge
 * whether the theme is dark by the lightness of one palette colour.
 */
#include "forms/WindowStyle.h"

#include <QBoxLayout>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

namespace WindowStyle {

QStringList SystemFaceFamilies() {
#ifdef Q_OS_WIN
  return {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
#else
  return {QStringLiteral("System"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
          QStringLiteral("DejaVu Sans")};
#endif
}

// 72 points make an inch, so 13 pixels become 13 * 72 / 96 = 9.75 points, which are drawn 13
// pixels tall at 96 DPI.
void SetDesignedSize(QFont& font, int pixels) { font.setPointSizeF(pixels * 72.0 / 96.0); }

QFont SystemFont(bool bold) {
  QFont font;
  font.setFamilies(SystemFaceFamilies());
  font.setStyleHint(QFont::SansSerif);
  SetDesignedSize(font, 13);
  font.setBold(bold);
  return font;
}

QFont CourierFont(int pixelSize) {
  QFont font;
  font.setFamilies(
      {QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  SetDesignedSize(font, pixelSize);
  return font;
}

QPushButton* DialogButton(QWidget* parent, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  button->setFont(SystemFont(true));
  button->setMinimumSize(161, 37);
  return button;
}

void AddButtonRow(QBoxLayout& layout, QPushButton* left, QPushButton* right) {
  auto* row = new QHBoxLayout;
  // The stretch takes up all the free width on the left, which pushes both buttons to the right
  // edge.
  row->addStretch(1);
  row->addWidget(left);
  row->addWidget(right);
  layout.addLayout(row);
}

QColor FixedTextColour(const QPalette& palette) {
  // Lightness runs from 0 to 255, so 128 or more counts as a light base.
  return palette.color(QPalette::Base).lightness() >= 128 ? QColor(Qt::blue) : QColor(0x8a, 0xb4, 0xf8);
}

void KeepIndicatorVisible(QWidget& button) {
  QPalette palette = button.palette();
  // A light window keeps its palette unchanged.
  if (palette.color(QPalette::Window).lightness() >= 128) return;
  palette.setColor(QPalette::Window, QColor(0xb0, 0xb0, 0xb0));
  button.setPalette(palette);
}

void UseButtonFace(QWidget& window) {
  QPalette face = window.palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  window.setPalette(face);
  // Without this the widget does not paint the Window colour behind its children.
  window.setAutoFillBackground(true);
}

QString PlainToolTip(const QString& text) {
  // An empty tooltip string makes Qt show no tooltip.
  if (text.isEmpty()) return {};
  // Rich text by its first tag, whatever the text holds; its blanks kept.
  return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace WindowStyle
