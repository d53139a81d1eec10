#include "forms/WindowStyle.h"

#include <QPalette>
#include <QWidget>

namespace WindowStyle {

QFont SystemFont(bool bold) {
  QFont font;
  font.setFamilies({QStringLiteral("System"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                    QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(13);
  font.setBold(bold);
  return font;
}

QFont CourierFont(int pixelSize) {
  QFont font;
  font.setFamilies(
      {QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(pixelSize);
  return font;
}

void UseButtonFace(QWidget& window) {
  QPalette face = window.palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  window.setPalette(face);
  window.setAutoFillBackground(true);
}

}  // namespace WindowStyle
