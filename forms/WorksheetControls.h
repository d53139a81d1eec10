#pragma once
// Two controls the worksheet needs that Qt does not have as such: a radio
// group that owns its items and answers by index, and a notes field with a
// length limit.
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QStringList>

#include <vector>

class QButtonGroup;
class QRadioButton;

namespace proflimForm {

// A framed group of radio items in one column, spread evenly over its
// height below the caption. ItemIndex() is the checked item, -1 for none.
class RadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  RadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);

  int ItemIndex() const;
  void setItemIndex(int index);
  QRadioButton* item(int index) const { return items_.at(static_cast<std::size_t>(index)); }
  int itemCount() const { return static_cast<int>(items_.size()); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ArrangeButtons();
  // The group is one stop in the tab order, at its selected item; the arrow
  // keys move the selection. Without this, Tab would walk through all ten
  // items and a blank typed on the way would change the level.
  void KeepOneTabStop();

  QButtonGroup* group_ = nullptr;
  std::vector<QRadioButton*> items_;
};

// A multi-line field that holds at most maxLength() characters: typing,
// pasting and dropping beyond the limit are refused, a paste is cut to fit.
class LimitedMemo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit LimitedMemo(QWidget* parent = nullptr) : QPlainTextEdit(parent) {}

  int maxLength() const { return maxLength_; }
  void setMaxLength(int length) { maxLength_ = length; }
  // Lines as shown, wrapped lines counted one by one.
  int lineCount() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  // How many characters may still be inserted in place of the selection.
  int room() const;

  int maxLength_ = 32767;
};

}  // namespace proflimForm
