/*
 * Two worksheet controls. RadioGroup places its radio buttons by hand in one column inside a group
 * box and keeps them in a QButtonGroup whose ids are their positions. It leaves one button as the
 * Tab stop. LimitedMemo is a plain-text editor that turns away input past maxLength_ characters.
 * It checks typed keys, pastes and input-method commits against room(), which counts a selection
 * as space the input will free.
 */
#include "forms/WorksheetControls.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

#include "forms/WindowStyle.h"
#include "platform/Platform.h"

namespace proflimForm {

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)) {
  for (int index = 0; index < items.size(); ++index) {
    auto* button = new QRadioButton(items.at(index), this);
    WindowStyle::KeepIndicatorVisible(*button);
    // The id is the button's position, so ItemIndex and setItemIndex both use positions.
    group_->addButton(button, index);
    items_.push_back(button);
  }
  // Each check change moves the Tab stop to the newly checked button.
  connect(group_, &QButtonGroup::idToggled, this, platform::guarded([this] { KeepOneTabStop(); }));
  ArrangeButtons();
  KeepOneTabStop();
}

void RadioGroup::KeepOneTabStop() {
  QAbstractButton* checked = group_->checkedButton();
  for (QRadioButton* button : items_) {
    // With nothing checked, the first button is the stop; every other button takes focus only by a
    // click.
    const bool stop = checked ? button == checked : button == items_.front();
    button->setFocusPolicy(stop ? Qt::StrongFocus : Qt::ClickFocus);
  }
}

// The group returns -1 when no button is checked.
int RadioGroup::ItemIndex() const { return group_->checkedId(); }

void RadioGroup::setItemIndex(int index) {
  if (index >= 0 && index < itemCount()) {
    items_[static_cast<std::size_t>(index)]->setChecked(true);
  } else if (QAbstractButton* checked = group_->checkedButton()) {
    // An exclusive group will not let its checked button be unchecked. Exclusivity is dropped for
    // that one step, so an out-of-range index leaves no button checked.
    group_->setExclusive(false);
    checked->setChecked(false);
    group_->setExclusive(true);
  }
}

void RadioGroup::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  ArrangeButtons();
}

void RadioGroup::ArrangeButtons() {
  if (items_.empty()) return;
  // One column; the height below the caption is shared out evenly and the
  // remainder split above and below, so the items sit centred in the frame.
  const int captionHeight = QFontMetrics(font()).height();
  const int count = itemCount();
  const int usable = height() - captionHeight - 5;
  const int itemHeight = std::max(usable / count, 1);
  // Example: height 100, caption 15, 3 items gives usable 80, item height 26 and a remainder of 2,
  // so the first item starts at 15 + 1 + 1 = 17.
  const int top = captionHeight + 1 + (usable % count) / 2;
  const int itemWidth = width() - 10;
  for (int index = 0; index < count; ++index)
    items_[static_cast<std::size_t>(index)]->setGeometry(8, top + index * itemHeight, itemWidth, itemHeight);
}

int LimitedMemo::lineCount() const {
  int lines = 0;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    // A block with no layout or no lines still counts as one line.
    lines += std::max(layout ? layout->lineCount() : 0, 1);
  }
  return lines;
}

int LimitedMemo::room() const {
  // The selection is added back because typing or pasting replaces it. Example: limit 100, text
  // 98, 5 selected gives room 7.
  return maxLength_ - static_cast<int>(toPlainText().size()) + static_cast<int>(textCursor().selectedText().size());
}

void LimitedMemo::keyPressEvent(QKeyEvent* event) {
  const bool lineBreak = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const QString text = event->text();
  const bool printable = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
  // Return inserts one character. Keys that insert nothing, such as arrows or Backspace, count 0
  // and always pass through, even when the memo is over its limit.
  const int inserted = lineBreak ? 1 : printable ? static_cast<int>(text.size()) : 0;
  if (inserted > 0 && inserted > room()) {
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void LimitedMemo::insertFromMimeData(const QMimeData* source) {
  if (!source || !source->hasText()) return;
  QString text = source->text();
  // Line ends become single '\n' characters, so the length checked matches what the memo stores.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  text.truncate(std::max(room(), 0));
  // When a selection exists, even an empty insert goes ahead and removes the selected text.
  if (text.isEmpty() && !textCursor().hasSelection()) return;
  insertPlainText(text);
}

void LimitedMemo::inputMethodEvent(QInputMethodEvent* event) {
  const int available = std::max(room(), 0);
  if (event->commitString().size() <= available) {
    QPlainTextEdit::inputMethodEvent(event);
    return;
  }
  // The pre-edit text and attributes are kept; only the committed text is cut to the room left.
  QInputMethodEvent cut(event->preeditString(), event->attributes());
  cut.setCommitString(event->commitString().left(available), event->replacementStart(), event->replacementLength());
  QPlainTextEdit::inputMethodEvent(&cut);
}

}  // namespace proflimForm
