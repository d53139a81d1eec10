#pragma once
// The look the windows share: the fonts the layouts were drawn with, with
// look-alikes where a face is not installed, and the button-face background.
#include <QFont>

class QWidget;

namespace WindowStyle {

// The platform's "System" face at 13 pixels; the nearest sans-serif stands
// in where it does not exist.
QFont SystemFont(bool bold);

// "Courier New" at `pixelSize` pixels, or a fixed-pitch look-alike.
QFont CourierFont(int pixelSize);

// Gives a window the button-face colour as its background.
void UseButtonFace(QWidget& window);

}  // namespace WindowStyle
