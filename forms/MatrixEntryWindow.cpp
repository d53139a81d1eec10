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

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;

// Cells and numbers, in the coordinates of the window's client area.
constexpr int kCellWidth = 37;
constexpr int kCellHeight = 16;
constexpr int kCellsLeft = 33;
constexpr int kCellsTop = 50;

// The upper panel frames the grid; the lower one frames the buttons.
constexpr int kPanelLeft = 7;
constexpr int kUpperPanelTop = 5;
constexpr int kUpperPanelWidth = 780;
constexpr int kUpperPanelHeight = 483;
constexpr int kLowerPanelTop = 500;
constexpr int kButtonInset = 6;  // buttons' top below the lower panel's top, and between two rows
constexpr int kButtonWidth = 161;
constexpr int kButtonHeight = 37;
// Two rows of buttons: Continue, Clear Data, Return to Worksheet; below them
// Paste Matrix, Load Matrix..., Save Matrix....
constexpr int kLowerPanelHeight = kButtonInset + 2 * (kButtonHeight + kButtonInset);
constexpr int kButtonLeft = 16;
constexpr int kButtonSpacing = 200;
constexpr int kScrollIncrement = 4;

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

// A cell is only 37 x 16 pixels. The platform's default font is reduced until
// the widest text a cell shows, such as "-0.000", fits inside its frame.
QFont cellFont(const QWidget& cell) {
  QFont font = cell.font();
  const int frame = cell.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &cell);
  // QLineEdit keeps 2 pixels either side of its text, and 1 for the cursor.
  const int roomWide = kCellWidth - 2 * frame - 2 * 2 - 1;
  const int roomHigh = kCellHeight - 2 * frame;
  const QString widest = QStringLiteral("-0.000");
  for (int step = 0; step < 16; ++step) {
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(widest) <= roomWide && metrics.height() <= roomHigh) break;
    if (font.pointSizeF() > 0) {
      font.setPointSizeF(font.pointSizeF() - 0.5);
    } else {
      font.setPixelSize(font.pixelSize() - 1);
    }
  }
  return font;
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
  // The designed size is the first and the smallest; a larger window shows
  // more of a grid that scrolls.
  setMinimumSize(kWindowWidth, kWindowHeight);
  resize(kWindowWidth, kWindowHeight);

  // Everything lies on a surface that scrolls inside the client area, so a
  // grid larger than the window stays reachable.
  scrollArea_ = new QScrollArea(this);
  scrollArea_->setObjectName(QStringLiteral("MatrixScroll"));
  scrollArea_->setFrameShape(QFrame::NoFrame);
  // The scroll area shows nothing of its own: Tab passes it by.
  scrollArea_->setFocusPolicy(Qt::NoFocus);
  scrollArea_->setGeometry(0, 0, kWindowWidth, kWindowHeight);
  scrollArea_->setWidgetResizable(false);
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
  const QFont cellsFont = cellFont(MatrixCell(surface_));
  QPalette diagonalPalette = palette();
  diagonalPalette.setColor(QPalette::Text, WindowStyle::FixedTextColour(palette()));
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= r; ++c) {
      auto* cell = new MatrixCell(surface_);
      cell->setObjectName(QStringLiteral("mat") + number(c) + QStringLiteral("x") + number(r));
      cell->setFont(cellsFont);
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
  // Row labels with the tests' names, when any is known, in a margin as wide
  // as the widest of them (up to kNameLabelWidth).
  bool named = false;
  for (int r = 1; r <= rows; ++r) named = named || !name(r).isEmpty();
  int margin = 0;
  if (named) {
    const QFontMetrics metrics(rowLabels_.front()->font());
    for (int r = 1; r <= rows; ++r)
      margin = std::max(margin, metrics.horizontalAdvance(QStringLiteral("%1 %2").arg(r).arg(name(r))) + 8);
    margin = std::min(margin, kNameLabelWidth) - 15;
    margin = std::max(margin, 0);
  }
  const int cellsLeft = kCellsLeft + margin;

  // Up to k = 20 without names this is the fixed layout below. A larger grid
  // would run past the upper panel and, from about 29 rows, under the
  // buttons: the panel then grows around the grid and its column numbers,
  // and the buttons move below it, so that nothing is hidden and the
  // surface scrolls instead.
  const int cellsRight = kCellWidth * columns + cellsLeft;
  const int columnNumbersTop = kCellHeight * rows + 60;  // panel coordinates
  const int upperWidth = std::max(kUpperPanelWidth, cellsRight);
  const int upperHeight = std::max(kUpperPanelHeight, columnNumbersTop + kCellHeight + 7);
  const int lowerTop = std::max(kLowerPanelTop, kUpperPanelTop + upperHeight + 12);
  upperPanel_->setGeometry(kPanelLeft, kUpperPanelTop, upperWidth, upperHeight);
  lowerPanel_->setGeometry(kPanelLeft, lowerTop, upperWidth, kLowerPanelHeight);

  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= std::min(r, columns); ++c)
      if (MatrixCell* cell = CellIndex(c, r))
        cell->setGeometry(kCellWidth * (c - 1) + cellsLeft, kCellHeight * (r - 1) + kCellsTop, kCellWidth, kCellHeight);

  QPushButton* const buttons[] = {closeButton_, clearButton_, returnButton_, pasteButton_, loadButton_, saveButton_};
  for (int n = 0; n < 6; ++n)
    buttons[n]->setGeometry(kButtonLeft + kButtonSpacing * (n % 3),
                            lowerTop + kButtonInset + (n / 3) * (kButtonHeight + kButtonInset), kButtonWidth,
                            kButtonHeight);

  for (int c = 1; c <= columns; ++c) {
    QLabel* label = columnLabels_[static_cast<std::size_t>(c - 1)];
    label->setGeometry(kCellWidth * (c - 1) + 44 + margin, columnNumbersTop, 15, kCellHeight);
    label->setToolTip(WindowStyle::PlainToolTip(name(c)));
    // Under the number, upwards, down to the panel's foot.
    auto* written = static_cast<ColumnName*>(columnNames_[static_cast<std::size_t>(c - 1)]);
    const int top = columnNumbersTop + kCellHeight + 2;
    const int tall = std::min(150, upperHeight - top - 6);
    written->SetName(name(c));
    written->setGeometry(kCellWidth * (c - 1) + margin + kCellsLeft - kPanelLeft + (kCellWidth - 18) / 2, top, 18,
                         std::max(tall, 0));
    written->setVisible(named && !name(c).isEmpty() && tall >= 30);
  }
  for (int r = 1; r <= rows; ++r) {
    QLabel* label = rowLabels_[static_cast<std::size_t>(r - 1)];
    if (named) {
      const QString caption = name(r).isEmpty() ? number(r) : QStringLiteral("%1 %2").arg(r).arg(name(r));
      label->setText(label->fontMetrics().elidedText(caption, Qt::ElideRight, margin + 15));
      label->setToolTip(WindowStyle::PlainToolTip(caption));
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    } else {
      label->setText(number(r));
      label->setToolTip(QString());
      label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
    label->setGeometry(7, kCellHeight * (r - 1) + kCellsTop, 15 + margin, kCellHeight);
  }
  repairLabel_->setGeometry(cellsLeft, kUpperPanelTop + 6, upperWidth - cellsLeft, 36);
  surface_->resize(kPanelLeft + upperWidth + kPanelLeft, lowerTop + kLowerPanelHeight + 7);
  // The names' margin widens the grid of 20 tests past the designed width:
  // the window grows to show it whole where the screen has room.
  if (named && surface_->width() > width()) {
    const QScreen* screen = this->screen();
    const int room = screen ? screen->availableGeometry().width() : surface_->width();
    resize(std::max(width(), std::min(surface_->width(), room)), height());
  }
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
  if (!rowLabels_.empty()) Place();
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
