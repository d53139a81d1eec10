#pragma once
// The look the windows share: the two faces every layout is measured in, with
// the nearest installed face where one is missing, and the button-face
// background.
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QStringList>

class QBoxLayout;
class QPushButton;
class QWidget;

namespace WindowStyle {

// The faces the windows ask for where they name the "System" face, in order
// of preference. On Windows "System" is a bitmap face that neither scales nor
// bolds: there the list starts with Arial, whose metrics the layouts were
// measured in; elsewhere no face has that name and the first installed of the
// others is used.
QStringList SystemFaceFamilies();

// The faces' sizes are given in pixels at the standard 96 dots per inch and
// set in points, so that they follow the user's text size setting (the
// screen's logical DPI: Windows' text scaling, Xft.dpi, QT_FONT_DPI); at 96
// DPI they are the designed pixel sizes.
//
// Sets `font` to `pixels` at 96 DPI, in points.
void SetDesignedSize(QFont& font, int pixels);

// The "System" face at 13 pixels, or the nearest sans-serif face installed.
QFont SystemFont(bool bold);

// "Courier New" at `pixelSize` pixels, or the nearest fixed-pitch face
// installed.
QFont CourierFont(int pixelSize);

// A push button of the dialogs' buttons row: `caption` in the bold System
// face, at least 161 x 37 pixels, named `name` for tests.
QPushButton* DialogButton(QWidget* parent, const char* name, const QString& caption);

// A dialog's closing row: `left` and `right` (made with DialogButton),
// right-aligned, added to the bottom of `layout`.
void AddButtonRow(QBoxLayout& layout, QPushButton* left, QPushButton* right);

// The colour of a fixed value (the matrix's diagonal): blue on a light base,
// a light blue where the palette's base is dark, so it stays readable in a
// dark theme.
QColor FixedTextColour(const QPalette& palette);

// A radio button or check box whose indicator stands out in a dark theme:
// the style draws its outline a shade darker than the window colour, which
// on a dark window is black on black, so there the button's own window
// colour is a mid grey (it fills no background).
void KeepIndicatorVisible(QWidget& button);

// Gives a window the button-face colour as its background.
void UseButtonFace(QWidget& window);

// A tooltip that shows `text` as it is. Qt shows a tooltip that looks like
// markup as rich text, so a test's name "<b>Coding</b>" would show as a bold
// "Coding": the text is escaped into rich text whose shown text is `text`.
// Empty for an empty text (no tooltip). Every label that shows a text from
// outside (a name, a file's) is set to Qt::PlainText for the same reason.
QString PlainToolTip(const QString& text);

}  // namespace WindowStyle
