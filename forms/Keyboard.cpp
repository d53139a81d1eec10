/*
 * Lets buttons work from the keyboard: an event filter turns Enter or Return on a focused, enabled
 * button into a click, and window shortcuts run their handler through platform::guarded.
 * ButtonKeys builds on AddShortcut and names the keys in the button's tooltip and accessible
 * description.
 */
#include "forms/Keyboard.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPushButton>
#include <QShortcut>
#include <QWidget>

#include "platform/Platform.h"

namespace Keyboard {

namespace {

class EnterFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    // Only the keypad modifier may come with the key, so keypad Enter counts while Shift+Enter or
    // Ctrl+Enter pass on.
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!button || !button->isEnabled()) return false;
    button->click();
    return true;
  }
};

}  // namespace

void EnterPressesButtons(QWidget& window) {
  // Parented to the window, the filter lives as long as it; buttons created after this call are
  // not filtered.
  auto* filter = new EnterFilter(&window);
  for (QPushButton* button : window.findChildren<QPushButton*>()) button->installEventFilter(filter);
}

QShortcut* AddShortcut(QWidget& window, const QKeySequence& keys, std::function<void()> handler) {
  auto* shortcut = new QShortcut(keys, &window);
  QObject::connect(shortcut, &QShortcut::activated, &window, platform::guarded(std::move(handler)));
  return shortcut;
}

void ButtonKeys(QPushButton& button, const QKeySequence& keys, const QString& description) {
  QPushButton* target = &button;
  AddShortcut(*button.window(), keys, [target] {
    // A hidden or disabled button ignores the keys.
    if (target->isVisible() && target->isEnabled()) target->click();
  });
  const QString named = QStringLiteral("%1 (%2)").arg(description, keys.toString(QKeySequence::NativeText));
  button.setToolTip(named);
  button.setAccessibleDescription(named);
}

}  // namespace Keyboard
