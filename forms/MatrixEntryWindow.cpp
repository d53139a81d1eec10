#include "forms/MatrixEntryWindow.h"
#include "forms/Keyboard.h"
#include "forms/WholeFile.h"
#include "forms/WindowStyle.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

#include "formats/matrix_text.h"
#include "formats/matrix_writer.h"
#include "forms/MatrixSource.h"
#include "model/correlation.h"
#include "numerics/format.h"
#include "numerics/nearest_correlation.h"
#include "platform/Platform.h"

namespace Metrics_Papers {

MatrixEntryWindow* MatrixForm = nullptr;
MatrixCellTable CellIndex;

namespace {

// The designed size, the first, which grows to show a larger grid whole
// where the screen has room; the smallest, below which everything scrolls.
const QSize kDesignedSize(800, 600);
const QSize kMinimumSize(400, 300);
// A cell is never smaller than the designed 37 x 16 pixels; it grows with the
// style and the font (MatrixCell::FittingSize).
const QSize kLeastCellSize(37, 16);

// The upper panel frames the grid, the lower one the buttons: both span the
// surface, 7 pixels from its sides; the grid lies centred in the upper one,
// below the room of the repair's note.
constexpr int kPanelLeft = 7;
constexpr int kUpperPanelTop = 5;
constexpr int kPanelGap = 12;
constexpr int kRepairRoom = 45;
constexpr int kGridMargin = 12;       // the least room between the grid and the panel's frame
constexpr int kLabelGap = 4;          // between the row labels and the cells, the cells and the numbers
constexpr int kColumnNameTall = 150;  // the tests' names under the column numbers
constexpr int kButtonInset = 6;       // buttons' top below the lower panel's top, and between two rows
// The designed button; a caption wider in the style and font widens all six.
const QSize kLeastButtonSize(161, 37);
constexpr int kButtonGap = 39;
constexpr int kScrollIncrement = 4;
// What the window manager's frame and title bar may take of the screen.
const QSize kWindowFrameAllowance(16, 48);

int heldToMatrix(int count) { return std::clamp(count, 0, MaxEntryOrder); }

QString cellText(double value) {
  return QString::fromStdString(numerics::format_fixed(value, 5, 3, platform::CoreDecimalSeparator()));
}

QString number(int value) { return QString::fromStdString(numerics::format_int(value)); }

const QString kRangeMessage = QStringLiteral("Valid matrix values are BETWEEN -1 and 1. Please re-enter matrix values");
// The widest row label with a test's name, in pixels; a longer name is
// elided (the cells' accessible names keep it whole).
constexpr int kNameLabelWidth = 150;

void warn(const QString& text) { platform::showMessage(platform::MessageKind::Warning, text); }

// A cell's text as a number of the matrix file: blanks dropped, a full stop
// for the decimal separator, and 0 for a text without a digit (the cells read
// an empty text as 0). The reader reads it back as the same value.
QString fileNumber(QString text) {
  text.remove(QLatin1Char(' '));
  text.replace(QLatin1Char(','), QLatin1Char('.'));
  const bool digit = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
  return digit ? text : QStringLiteral("0");
}

// A test's name under its column number, written upwards so that it fits
// the column's width; elided to the height it is given, its whole name in
// its tooltip and accessible name.
class ColumnName : public QWidget {
 public:
  using QWidget::QWidget;

  void SetName(const QString& name) {
    name_ = name;
    setToolTip(WindowStyle::PlainToolTip(name));
    setAccessibleName(name);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.translate(0, height());
    painter.rotate(-90);
    const QString shown = fontMetrics().elidedText(name_, Qt::ElideRight, height());
    painter.drawText(QRect(0, 0, height(), width()), Qt::AlignRight | Qt::AlignVCenter, shown);
  }

 private:
  QString name_;
};

}  // namespace

MatrixButton::MatrixButton(QWidget* parent) : QPushButton(parent) {
  connect(this, &QPushButton::clicked, this, platform::guarded([this] { Click(); }));
}

void MatrixButton::Click() {
  MatrixEntryWindow* form = MatrixForm;
  if (!form || !MatrixData) return;
  // Column by column from the diagonal down; the first complaint stops the
  // check, and cells stored before it stay stored (a later Continue stores
  // them all again).
  for (int c = 1; c <= MatrixDims.columns; ++c) {
    for (int r = c; r <= MatrixDims.rows; ++r) {
      MatrixCell* cell = CellIndex(c, r);
      if (!cell) continue;
      const QString text = cell->text();
      const double value = ReadEntryValue(text);
      if (InputError) {
        form->FocusCell(cell);
        return;
      }
      if (!MatrixValueInRange(value, r == c)) {
        platform::showMessage(platform::MessageKind::Information, kRangeMessage);
        form->FocusCell(cell);
        return;
      }
      if (r != c && text == QLatin1String("0.000") && cell->Tag == 0) {
        const platform::Answer answer =
            platform::showMessage(platform::MessageKind::Confirmation,
                                  QStringLiteral("Do you want continue with cell (") + number(r) + QStringLiteral(",") +
                                      number(c) + QStringLiteral(") set to the default value of '0.000'?"));
        if (answer == platform::Answer::No) {
          form->FocusCell(cell);
          return;
        }
        cell->Tag = 1;
      }
      // The accepted block is symmetric.
      CellValue(*MatrixData, r, c) = value;
      CellValue(*MatrixData, c, r) = value;
    }
  }
  form->Finish(QDialog::Accepted);
}

ClearMatrixButton::ClearMatrixButton(QWidget* parent) : QPushButton(parent) {
  connect(this, &QPushButton::clicked, this, platform::guarded([this] { Click(); }));
}

void ClearMatrixButton::Click() {
  if (!MatrixForm || !MatrixData) return;
  if (platform::showMessage(platform::MessageKind::Confirmation, QStringLiteral("Clear data from matrix ?")) !=
      platform::Answer::Yes)
    return;
  // Always with a point: the cleared text is the literal default, whatever
  // the user's separator, so that Continue asks about it.
  for (int c = 1; c <= MatrixDims.columns - 1; ++c) {
    for (int r = c + 1; r <= MatrixDims.columns; ++r) {
      MatrixCell* cell = r <= MatrixDims.rows ? CellIndex(c, r) : nullptr;
      if (!cell) continue;
      cell->setText(QStringLiteral("0.000"));
      CellValue(*MatrixData, r, c) = 0;
    }
  }
}

QString MatrixCell::WidestValue() const {
  // The widest text a cell holds: a minus, a digit, the separator and three
  // decimals, each digit the font's widest.
  const QFontMetrics metrics(font());
  QChar widestDigit = QLatin1Char('0');
  for (char digit = '1'; digit <= '9'; ++digit)
    if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widestDigit))
      widestDigit = QLatin1Char(digit);
  return QLatin1Char('-') + QString(widestDigit) + QLatin1Char(platform::CoreDecimalSeparator()) +
         QString(3, widestDigit);
}

QSize MatrixCell::FittingSize() const {
  // What QLineEdit needs around its text: 2 pixels either side and 1 for the
  // cursor, 1 above and below, and the style's frame and padding around
  // that, asked of the style as QLineEdit::sizeHint asks it.
  const QFontMetrics metrics(font());
  const QMargins margins = textMargins();
  const int textWide = metrics.horizontalAdvance(WidestValue()) + 1;
  const QSize contents(textWide + 2 * 2 + margins.left() + margins.right(),
                       metrics.height() + 2 * 1 + margins.top() + margins.bottom());
  QStyleOptionFrame option;
  initStyleOption(&option);
  QSize size = style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, this).expandedTo(kLeastCellSize);
  // A style whose contents rectangle is narrower than its size says gets the
  // difference too, so that the text is never scrolled.
  for (int step = 0; step < 4; ++step) {
    option.rect = QRect(QPoint(0, 0), size);
    const QRect room = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(margins);
    const int wantWide = textWide + 2 * 2 - room.width();
    const int wantHigh = metrics.height() + 2 * 1 - room.height();
    if (wantWide <= 0 && wantHigh <= 0) break;
    size += QSize(std::max(wantWide, 0), std::max(wantHigh, 0));
  }
  return size;
}

void MatrixCell::keyPressEvent(QKeyEvent* event) {
  // Alt with a key is a window's shortcut, never text: a combination no
  // shortcut takes types nothing into the cell. (AltGr, which types the
  // characters of many keyboards, is no Alt modifier.)
  if ((event->modifiers() & Qt::AltModifier) && !(event->modifiers() & Qt::ControlModifier) &&
      !event->text().isEmpty()) {
    event->ignore();
    return;
  }
  if (!event->matches(QKeySequence::Paste)) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  event->accept();
  platform::runHandler([this] {
    const QString text = platform::current().clipboardText();
    if (MatrixForm && MatrixForm->PasteWholeMatrix(text)) return;
    // A single cell copied from a spreadsheet ends with a line end.
    if (!isReadOnly()) insert(text.trimmed());
  });
}

ReturnMatrixButton::ReturnMatrixButton(QWidget* parent) : QPushButton(parent) {
  connect(this, &QPushButton::clicked, this, platform::guarded([this] { Click(); }));
}

void ReturnMatrixButton::Click() {
  MatrixCancelled = true;
  if (MatrixForm) MatrixForm->Finish(QDialog::Rejected);
}

PasteMatrixButton::PasteMatrixButton(QWidget* parent) : QPushButton(parent) {
  connect(this, &QPushButton::clicked, this, platform::guarded([this] { Click(); }));
}

void PasteMatrixButton::Click() {
  if (MatrixForm) MatrixForm->FillFromText(platform::current().clipboardText().toStdString(), MatrixSource::Clipboard);
}

LoadMatrixButton::LoadMatrixButton(QWidget* parent) : QPushButton(parent) {
  connect(this, &QPushButton::clicked, this, platform::guarded([this] { Click(); }));
}

void LoadMatrixButton::Click() {
  if (MatrixForm) MatrixForm->LoadMatrix();
}

SaveMatrixButton::SaveMatrixButton(QWidget* parent) : QPushButton(parent) {
  connect(this, &QPushButton::clicked, this, platform::guarded([this] { Click(); }));
}

void SaveMatrixButton::Click() {
  if (MatrixForm) MatrixForm->SaveMatrix();
}

MatrixEntryWindow::MatrixEntryWindow(QWidget* owner, MatrixEntryContext& context)
    // A title bar without system menu: no close, minimize or maximize button.
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), context_(context) {
  MatrixForm = this;
  CellIndex = {};
  setModal(true);
  // The designed size is the first (grown for a larger grid, Build); the
  // window shrinks to kMinimumSize, the surface scrolling, and grows, the
  // panels taking the room and the grid centred in its panel.
  setMinimumSize(kMinimumSize);
  resize(kDesignedSize);

  // Everything lies on a surface that scrolls inside the client area, so a
  // grid larger than the window stays reachable.
  scrollArea_ = new QScrollArea(this);
  scrollArea_->setObjectName(QStringLiteral("MatrixScroll"));
  scrollArea_->setFrameShape(QFrame::NoFrame);
  // The scroll area shows nothing of its own: Tab passes it by.
  scrollArea_->setFocusPolicy(Qt::NoFocus);
  scrollArea_->setGeometry(rect());
  scrollArea_->setWidgetResizable(true);
  scrollArea_->horizontalScrollBar()->setSingleStep(kScrollIncrement);
  scrollArea_->verticalScrollBar()->setSingleStep(kScrollIncrement);
  surface_ = new QWidget;
  surface_->setObjectName(QStringLiteral("MatrixSurface"));
  scrollArea_->setWidget(surface_);
}

MatrixEntryWindow::~MatrixEntryWindow() {
  if (MatrixForm == this) MatrixForm = nullptr;
  CellIndex = {};
}

void MatrixEntryWindow::Build(const QString& caption) {
  const int rows = MatrixDims.rows;
  const int columns = MatrixDims.columns;

  upperPanel_ = new QFrame(surface_);
  upperPanel_->setObjectName(QStringLiteral("pnlMatrix"));
  upperPanel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  lowerPanel_ = new QFrame(surface_);
  lowerPanel_->setObjectName(QStringLiteral("pnlButtons"));
  lowerPanel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);

  closeButton_ = new MatrixButton(surface_);
  closeButton_->setText(QStringLiteral("Continue"));
  closeButton_->setObjectName(QStringLiteral("CloseBtn"));
  clearButton_ = new ClearMatrixButton(surface_);
  clearButton_->setText(QStringLiteral("Clear Data"));
  clearButton_->setObjectName(QStringLiteral("ClearBtn"));
  returnButton_ = new ReturnMatrixButton(surface_);
  returnButton_->setText(QStringLiteral("Return to Worksheet"));
  returnButton_->setObjectName(QStringLiteral("ReturnBtn"));
  pasteButton_ = new PasteMatrixButton(surface_);
  pasteButton_->setText(QStringLiteral("Paste Matrix"));
  pasteButton_->setObjectName(QStringLiteral("PasteBtn"));
  loadButton_ = new LoadMatrixButton(surface_);
  loadButton_->setText(QStringLiteral("Load Matrix..."));
  loadButton_->setObjectName(QStringLiteral("LoadBtn"));
  saveButton_ = new SaveMatrixButton(surface_);
  saveButton_->setText(QStringLiteral("Save Matrix..."));
  saveButton_->setObjectName(QStringLiteral("SaveBtn"));

  setWindowTitle(caption);
  setObjectName(QStringLiteral("SqMatFrm"));

  QWidget* previousInTabOrder = nullptr;
  QPalette diagonalPalette = palette();
  diagonalPalette.setColor(QPalette::Text, WindowStyle::FixedTextColour(palette()));
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= r; ++c) {
      auto* cell = new MatrixCell(surface_);
      cell->setObjectName(QStringLiteral("mat") + number(c) + QStringLiteral("x") + number(r));
      cell->setMaxLength(6);
      cell->setText(cellText(CellValue(*MatrixData, r, c)));
      cell->setCursorPosition(0);
      if (c == r) {
        cell->setPalette(diagonalPalette);
        cell->setReadOnly(true);
        cell->setFocusPolicy(Qt::ClickFocus);
      } else {
        if (previousInTabOrder) QWidget::setTabOrder(previousInTabOrder, cell);
        previousInTabOrder = cell;
      }
      CellIndex(c, r) = cell;
    }
  }
  cellSize_ = CellIndex(1, 1) ? CellIndex(1, 1)->FittingSize() : kLeastCellSize;

  QFont buttonFont;
  buttonFont.setFamilies(WindowStyle::SystemFaceFamilies());
  buttonFont.setPointSize(10);
  QPushButton* const buttons[] = {closeButton_, clearButton_, returnButton_, pasteButton_, loadButton_, saveButton_};
  for (QPushButton* button : buttons) {
    button->setFont(buttonFont);
    // Enter in a cell must not press a button; Enter on a focused button
    // does (see keyPressEvent).
    button->setAutoDefault(false);
    if (previousInTabOrder) QWidget::setTabOrder(previousInTabOrder, button);
    previousInTabOrder = button;
  }

  for (int c = 1; c <= columns; ++c) {
    auto* label = new QLabel(number(c), upperPanel_);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    columnLabels_.push_back(label);
    auto* name = new ColumnName(upperPanel_);
    name->setObjectName(QStringLiteral("lblColumnName%1").arg(c));
    name->hide();
    columnNames_.push_back(name);
  }
  for (int r = 1; r <= rows; ++r) {
    // A row's label shows its test's name: plain text, as every label that
    // shows a text from outside.
    auto* label = new QLabel(number(r), upperPanel_);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    rowLabels_.push_back(label);
  }
  // What a repair changed, above the grid.
  repairLabel_ = new QLabel(surface_);
  repairLabel_->setTextFormat(Qt::PlainText);
  repairLabel_->setObjectName(QStringLiteral("lblRepair"));
  repairLabel_->hide();

  if (context_.pending) {
    // The worksheet's matrix: filled as this window's own "Load Matrix..."
    // fills it, its messages included.
    const simulation::MatrixText pending = *std::exchange(context_.pending, std::nullopt);
    FillFromMatrix(pending, context_.pendingSource);
  }
  Place();
  MarkRepair();
  GrowToShowWhole();
  surface_->installEventFilter(this);
  scrollArea_->horizontalScrollBar()->setValue(0);
  scrollArea_->verticalScrollBar()->setValue(0);

  NameCells();
  const QString buttonHelp[] = {
      QStringLiteral("Checks the matrix and runs the simulation"),
      QStringLiteral("Sets every cell below the diagonal to 0"),
      QStringLiteral("Closes this window without running (Escape)"),
      QStringLiteral("Fills the matrix from the clipboard (Ctrl+V)"),
      QStringLiteral("Fills the matrix from a file"),
      QStringLiteral("Writes the matrix to a file"),
  };
  for (int n = 0; n < 6; ++n) buttons[n]->setAccessibleDescription(buttonHelp[n]);
  // "Continue" from the keyboard without leaving the cells (its caption
  // stays as it is, without a mnemonic).
  Keyboard::ButtonKeys(*closeButton_, QKeySequence(Qt::ALT | Qt::Key_C), buttonHelp[0]);
  Keyboard::AddShortcut(*this, QKeySequence(Qt::ALT | Qt::Key_M), [this] {
    if (MatrixCell* first = MatrixDims.rows >= 2 ? CellIndex(1, 2) : nullptr) FocusCell(first);
  });

  // Typing starts in the first editable cell.
  if (MatrixCell* first = rows >= 2 ? CellIndex(1, 2) : nullptr) first->setFocus(Qt::OtherFocusReason);
}

void MatrixEntryWindow::Place() {
  const int columns = MatrixDims.columns;
  const int rows = MatrixDims.rows;
  const auto name = [this](int test) {
    const auto index = static_cast<std::size_t>(test - 1);
    return index < context_.names.size() ? QString::fromStdString(context_.names[index]).trimmed() : QString();
  };
  // Row labels: the numbers, or with the tests' names when any is known, in
  // a margin as wide as the widest of them (up to kNameLabelWidth).
  bool named = false;
  for (int r = 1; r <= rows; ++r) named = named || !name(r).isEmpty();
  const QFontMetrics metrics(rowLabels_.front()->font());
  int labelWidth = metrics.horizontalAdvance(number(std::max(rows, columns))) + 4;
  if (named) {
    for (int r = 1; r <= rows; ++r)
      labelWidth = std::max(labelWidth, metrics.horizontalAdvance(QStringLiteral("%1 %2").arg(r).arg(name(r))) + 8);
    labelWidth = std::min(labelWidth, kNameLabelWidth);
  }
  const QSize cell = cellSize_;
  const int numberHeight = std::max(cell.height(), metrics.height());
  const int namesHeight = named ? 2 + kColumnNameTall : 0;
  const int gridWidth = labelWidth + kLabelGap + cell.width() * columns;
  const int gridHeight = cell.height() * rows + kLabelGap + numberHeight + namesHeight;

  // Six buttons of one size, three to a row, centred in the lower panel.
  QPushButton* const buttons[] = {closeButton_, clearButton_, returnButton_, pasteButton_, loadButton_, saveButton_};
  QSize buttonSize = kLeastButtonSize;
  for (QPushButton* button : buttons) buttonSize = buttonSize.expandedTo(button->sizeHint());
  const int buttonsWidth = 3 * buttonSize.width() + 2 * kButtonGap;
  const int lowerHeight = kButtonInset + 2 * (buttonSize.height() + kButtonInset);

  // The surface needs the grid and the buttons whole; a larger one (the
  // window grown) gives the panels the room, the grid centred in its panel.
  const QSize needed(2 * kPanelLeft + std::max(gridWidth + 2 * kGridMargin, buttonsWidth + 2 * kGridMargin),
                     kUpperPanelTop + kRepairRoom + gridHeight + kGridMargin + kPanelGap + lowerHeight + kPanelLeft);
  surface_->setMinimumSize(needed);
  const QSize room = surface_->size().expandedTo(needed);
  const int panelWidth = room.width() - 2 * kPanelLeft;
  const int lowerTop = room.height() - kPanelLeft - lowerHeight;
  const int upperHeight = lowerTop - kPanelGap - kUpperPanelTop;
  upperPanel_->setGeometry(kPanelLeft, kUpperPanelTop, panelWidth, upperHeight);
  lowerPanel_->setGeometry(kPanelLeft, lowerTop, panelWidth, lowerHeight);

  // The grid's corner in panel coordinates, then the cells' in the surface's.
  const int gridLeft = (panelWidth - gridWidth) / 2;
  const int gridTop = kRepairRoom + (upperHeight - kRepairRoom - kGridMargin - gridHeight) / 2;
  const int cellsLeft = gridLeft + labelWidth + kLabelGap;
  const auto cellLeft = [&](int c) { return cellsLeft + cell.width() * (c - 1); };
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= std::min(r, columns); ++c)
      if (MatrixCell* each = CellIndex(c, r))
        each->setGeometry(kPanelLeft + cellLeft(c), kUpperPanelTop + gridTop + cell.height() * (r - 1), cell.width(),
                          cell.height());

  for (int n = 0; n < 6; ++n)
    buttons[n]->setGeometry(kPanelLeft + (panelWidth - buttonsWidth) / 2 + (n % 3) * (buttonSize.width() + kButtonGap),
                            lowerTop + kButtonInset + (n / 3) * (buttonSize.height() + kButtonInset),
                            buttonSize.width(), buttonSize.height());

  const int numbersTop = gridTop + cell.height() * rows + kLabelGap;
  for (int c = 1; c <= columns; ++c) {
    QLabel* label = columnLabels_[static_cast<std::size_t>(c - 1)];
    label->setGeometry(cellLeft(c), numbersTop, cell.width(), numberHeight);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setToolTip(WindowStyle::PlainToolTip(name(c)));
    // Under the number, upwards.
    auto* written = static_cast<ColumnName*>(columnNames_[static_cast<std::size_t>(c - 1)]);
    written->SetName(name(c));
    written->setGeometry(cellLeft(c) + (cell.width() - 18) / 2, numbersTop + numberHeight + 2, 18, kColumnNameTall);
    written->setVisible(named && !name(c).isEmpty());
  }
  for (int r = 1; r <= rows; ++r) {
    QLabel* label = rowLabels_[static_cast<std::size_t>(r - 1)];
    if (named) {
      const QString caption = name(r).isEmpty() ? number(r) : QStringLiteral("%1 %2").arg(r).arg(name(r));
      label->setText(label->fontMetrics().elidedText(caption, Qt::ElideRight, labelWidth));
      label->setToolTip(WindowStyle::PlainToolTip(caption));
      label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    } else {
      label->setText(number(r));
      label->setToolTip(QString());
      label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    }
    label->setGeometry(gridLeft, gridTop + cell.height() * (r - 1), labelWidth, cell.height());
  }
  repairLabel_->setGeometry(kPanelLeft + kGridMargin, kUpperPanelTop + 6, panelWidth - 2 * kGridMargin,
                            kRepairRoom - 9);
}

void MatrixEntryWindow::GrowToShowWhole() {
  const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
  if (!screen) return;
  const QSize room = screen->availableGeometry().size() - kWindowFrameAllowance;
  const QSize needed = surface_->minimumSize();
  resize(std::max(width(), std::min(needed.width(), room.width())),
         std::max(height(), std::min(needed.height(), room.height())));
  // Grown while shown, it stays on the screen.
  if (isVisible()) {
    const QRect available = screen->availableGeometry();
    const QRect frame = frameGeometry();
    move(pos() -
         QPoint(std::max(0, frame.right() - available.right()), std::max(0, frame.bottom() - available.bottom())));
  }
}

bool MatrixEntryWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == surface_ && event->type() == QEvent::Resize && !rowLabels_.empty())
    platform::runHandler([this] { Place(); });
  return QDialog::eventFilter(watched, event);
}

void MatrixEntryWindow::MarkRepair() {
  if (!context_.beforeRepair || !MatrixData) return;
  const int k = MatrixDims.rows;
  simulation::CorrelationMatrix after{};
  for (int r = 1; r <= k; ++r)
    for (int c = 1; c <= k; ++c) after(r, c) = CellValue(*MatrixData, r, c);
  const simulation::CorrelationMatrix& before = *context_.beforeRepair;
  const simulation::KeptChanges changes = simulation::CompareKept(before, after, k);
  const char separator = platform::CoreDecimalSeparator();
  // The palette's highlight, lightened so the cell's text stays readable in
  // a light and a dark theme alike.
  QPalette marked = palette();
  const QColor highlight = palette().color(QPalette::Highlight);
  const bool dark = palette().color(QPalette::Base).lightness() < 128;
  marked.setColor(QPalette::Base, dark ? highlight.darker(250) : highlight.lighter(185));
  for (int r = 2; r <= k; ++r)
    for (int c = 1; c < r; ++c) {
      if (simulation::KeptCorrelationText(before(r, c)) == simulation::KeptCorrelationText(after(r, c))) continue;
      MatrixCell* cell = CellIndex(c, r);
      if (!cell) continue;
      cell->setPalette(marked);
      cell->setProperty("repaired", true);
      cell->setToolTip(QStringLiteral("Changed by the repair from ") +
                       QString::fromStdString(numerics::format_fixed(before(r, c), 1, 3, separator)));
    }
  repairLabel_->setText(
      changes.count == 0
          ? QStringLiteral("The nearest valid correlation matrix: the repair changed no value as shown.")
          : QStringLiteral("The nearest valid correlation matrix: the repair changed %1 value%2 (marked); the "
                           "largest change, %3, is at row %4, column %5.")
                .arg(changes.count)
                .arg(changes.count == 1 ? QString() : QStringLiteral("s"))
                .arg(QString::fromStdString(numerics::format_fixed(changes.largest, 1, 3, separator)))
                .arg(changes.row)
                .arg(changes.column));
  repairLabel_->setWordWrap(true);
  repairLabel_->setAccessibleName(repairLabel_->text());
  repairLabel_->show();
}

void MatrixEntryWindow::FillFromText(const std::string& text, const QString& source) {
  if (const std::optional<simulation::MatrixText> matrix = MatrixSource::FromText(text, source))
    FillFromMatrix(*matrix, source);
}

void MatrixEntryWindow::FillFromMatrix(const simulation::MatrixText& given, const QString& source) {
  const int k = MatrixDims.rows;
  simulation::MatrixText matrix = given;
  // A larger matrix that names its tests: the battery's k tests are chosen
  // from it by name.
  if (given.k > k && !given.names.empty() && MatrixDims.columns == k && k >= 2 && k <= numerics::max_tests) {
    std::optional<simulation::MatrixText> chosen = MatrixSource::ChooseTests(this, given, k);
    if (!chosen) return;
    matrix = std::move(*chosen);
  }
  if (matrix.k != k || MatrixDims.columns != k) {
    warn(source + QStringLiteral(" holds a matrix of ") + number(matrix.k) +
         QStringLiteral(" tests, but this matrix has ") + number(k) +
         QStringLiteral(" tests; nothing was filled.\r\rTo use it, click \"Return to Worksheet\", enter ") +
         number(matrix.k) + QStringLiteral(" as the number of tests and click \"Compute\" again."));
    return;
  }
  bool rounded = false;
  for (int r = 2; r <= k; ++r)
    for (int c = 1; c < r; ++c) {
      const double value = matrix.R(r, c);
      const double shown = numerics::cell_rounded(value);
      rounded = rounded || shown != value;
      MatrixCell* cell = CellIndex(c, r);
      cell->setText(cellText(shown));
      cell->setCursorPosition(0);
    }
  context_.names = matrix.names;
  // Values of the user's own replace the repair's: nothing is marked.
  context_.beforeRepair.reset();
  if (repairLabel_) repairLabel_->hide();
  for (int r = 2; r <= k; ++r)
    for (int c = 1; c < r; ++c)
      if (MatrixCell* cell = CellIndex(c, r); cell && cell->property("repaired").toBool()) {
        cell->setPalette(palette());
        cell->setProperty("repaired", false);
        cell->setToolTip(QString());
      }
  if (!rowLabels_.empty()) {
    Place();
    GrowToShowWhole();
  }
  NameCells();
  // One message says what was read past and what was rounded.
  QStringList notes;
  if (!matrix.cleaned.empty()) notes << source + QStringLiteral(": ") + QString::fromStdString(matrix.cleaned) + '.';
  if (rounded)
    notes << QStringLiteral(
        "Some values have more than three decimals: the cells show them rounded to "
        "three decimals, and \"Continue\" takes them as shown.");
  if (!notes.isEmpty()) platform::showMessage(platform::MessageKind::Information, notes.join(QStringLiteral("\r\r")));
}

void MatrixEntryWindow::LoadMatrix() {
  const std::optional<QString> chosen =
      platform::current().openFileName(this, context_.fileName, MatrixSource::FileFilter);
  if (!chosen) return;
  context_.fileName = *chosen;
  if (const std::optional<simulation::MatrixText> matrix = MatrixSource::FromFile(*chosen))
    FillFromMatrix(*matrix, QFileInfo(*chosen).fileName());
}

bool MatrixEntryWindow::PasteWholeMatrix(const QString& clipboardText) {
  const std::string text = clipboardText.toStdString();
  if (!simulation::HoldsSeveralNumbers(text)) return false;
  FillFromText(text, MatrixSource::Clipboard);
  return true;
}

void MatrixEntryWindow::SaveMatrix() {
  // The cells must hold what "Continue" would take, in its order and with
  // its messages; the question about a default 0.000 is not asked.
  for (int c = 1; c <= MatrixDims.columns; ++c)
    for (int r = c; r <= MatrixDims.rows; ++r) {
      MatrixCell* cell = CellIndex(c, r);
      if (!cell) continue;
      const double value = ReadEntryValue(cell->text());
      if (InputError) {
        FocusCell(cell);
        return;
      }
      if (!MatrixValueInRange(value, r == c)) {
        platform::showMessage(platform::MessageKind::Information, kRangeMessage);
        FocusCell(cell);
        return;
      }
    }
  // The lower triangle, diagonal included, row by row; with the tests'
  // names when the window knows them.
  const QString text =
      QString::fromStdString(simulation::LowerTriangleText(MatrixDims.rows, context_.names, [](int r, int c) {
        MatrixCell* cell = CellIndex(c, r);
        return (cell ? fileNumber(cell->text()) : QStringLiteral("0")).toStdString();
      }));

  const std::optional<QString> chosen = platform::current().saveFileName(
      this, context_.fileName.isEmpty() ? QStringLiteral("Matrix.txt") : context_.fileName, MatrixSource::FileFilter);
  if (!chosen) return;
  context_.fileName = *chosen;
  WholeFile::Save(*chosen, text.toUtf8());
}

void MatrixEntryWindow::Finish(int result) {
  finishing_ = true;
  done(result);
}

void MatrixEntryWindow::FocusCell(MatrixCell* cell) {
  scrollArea_->ensureWidgetVisible(cell);
  cell->setFocus(Qt::OtherFocusReason);
  cell->selectAll();
}

void MatrixEntryWindow::NameCells() {
  const auto name = [this](int test) {
    const auto index = static_cast<std::size_t>(test - 1);
    const QString given =
        index < context_.names.size() ? QString::fromStdString(context_.names[index]).trimmed() : QString();
    return given.isEmpty() ? QStringLiteral("%1").arg(test) : QStringLiteral("%1 %2").arg(test).arg(given);
  };
  for (int r = 1; r <= MatrixDims.rows; ++r)
    for (int c = 1; c <= std::min(r, MatrixDims.columns); ++c) {
      MatrixCell* cell = CellIndex(c, r);
      if (!cell) continue;
      cell->setAccessibleName(QStringLiteral("row %1, column %2").arg(name(r), name(c)));
      cell->setAccessibleDescription(c == r ? QStringLiteral("A test with itself: always 1")
                                     : cell->property("repaired").toBool()
                                         ? cell->toolTip()
                                         : QStringLiteral("Correlation, between -1 and 1"));
    }
}

void MatrixEntryWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  scrollArea_->setGeometry(rect());
}

void MatrixEntryWindow::reject() {
  // Escape and the title bar's close end up here: neither may close the
  // window, only its two buttons do.
  if (finishing_) QDialog::reject();
}

void MatrixEntryWindow::closeEvent(QCloseEvent* event) {
  if (!finishing_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void MatrixEntryWindow::keyPressEvent(QKeyEvent* event) {
  // Ctrl+V on a button pastes a whole matrix, as in a cell.
  if (event->matches(QKeySequence::Paste)) {
    event->accept();
    platform::runHandler([this] { PasteWholeMatrix(platform::current().clipboardText()); });
    return;
  }
  switch (event->key()) {
    case Qt::Key_Escape:
      // Backs out as "Return to Worksheet" does.
      event->accept();
      if (returnButton_) returnButton_->click();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->window() == this) button->click();
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void ShowMatrixEntry(EntryMatrix& matrix, MatrixDimensions dims, const QString& caption, QWidget* owner,
                     MatrixEntryContext& context) {
  MatrixData = &matrix;
  MatrixDims = {heldToMatrix(dims.columns), heldToMatrix(dims.rows)};

  MatrixEntryWindow window(owner, context);
  MatrixCancelled = false;
  window.Build(caption);

  // Centred on the screen, not on the (hidden) worksheet.
  QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen) window.move(screen->availableGeometry().center() - window.rect().center());

  const int result = platform::current().execModal(window);
  // Only Continue accepts. Should the modal loop end any other way (the
  // application quitting under it), the matrix was never checked: treat it as
  // a cancel so that Compute does not simulate it.
  if (result != QDialog::Accepted) MatrixCancelled = true;
}

}  // namespace Metrics_Papers
