#pragma once
// What the windows share for use without a mouse and with assistive tools:
// Enter on a button, shortcuts run at the handler boundary, the keys of a
// button named where a screen reader and a tooltip tell them.
#include <QKeySequence>
#include <QString>

#include <functional>

class QPushButton;
class QShortcut;
class QWidget;

namespace Keyboard {

// In a window that is no dialog, Enter and Return press the button that has
// the focus, as Space does (a dialog does this by itself).
void EnterPressesButtons(QWidget& window);

// `keys` anywhere in `window` runs `handler` at the handler boundary.
QShortcut* AddShortcut(QWidget& window, const QKeySequence& keys, std::function<void()> handler);

// `keys` clicks `button` while its window is active; the keys are named in
// the button's tooltip and accessible description beside `description`. The
// caption stays as it is.
void ButtonKeys(QPushButton& button, const QKeySequence& keys, const QString& description);

}  // namespace Keyboard
