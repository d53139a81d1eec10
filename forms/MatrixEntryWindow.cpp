#include "forms/MatrixEntryWindow.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

#include "numerics/format.h"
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
constexpr int kLowerPanelHeight = 49;
constexpr int kButtonInset = 6;  // buttons' top below the lower panel's top
constexpr int kButtonWidth = 161;
constexpr int kButtonHeight = 37;
constexpr int kScrollIncrement = 4;

int heldToMatrix(int count) { return std::clamp(count, 0, MaxEntryOrder); }

QString cellText(double value) {
  return QString::fromStdString(numerics::format_fixed(value, 5, 3, platform::current().decimalSeparator().toLatin1()));
}

QString number(int value) { return QString::fromStdString(numerics::format_int(value)); }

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

}  // namespace

MatrixButton::MatrixButton(QWidget* parent) : QPushButton(parent) {
  connect(this, &QPushButton::clicked, this, &MatrixButton::Click);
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
      // Off the diagonal the range is open at both ends; the diagonal only
      // has a lower bound.
      if ((r != c && value >= 1) || value <= -1) {
        platform::showMessage(
            platform::MessageKind::Information,
            QStringLiteral("Valid matrix values are BETWEEN -1 and 1. Please re-enter matrix values"));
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
  connect(this, &QPushButton::clicked, this, &ClearMatrixButton::Click);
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

ReturnMatrixButton::ReturnMatrixButton(QWidget* parent) : QPushButton(parent) {
  connect(this, &QPushButton::clicked, this, &ReturnMatrixButton::Click);
}

void ReturnMatrixButton::Click() {
  MatrixCancelled = true;
  if (MatrixForm) MatrixForm->Finish(QDialog::Rejected);
}

MatrixEntryWindow::MatrixEntryWindow(QWidget* owner)
    // A title bar without system menu: no close, minimize or maximize button.
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint) {
  MatrixForm = this;
  CellIndex = {};
  setModal(true);
  setFixedSize(kWindowWidth, kWindowHeight);

  // Everything lies on a surface that scrolls inside the client area, so a
  // grid larger than the window stays reachable.
  scrollArea_ = new QScrollArea(this);
  scrollArea_->setObjectName(QStringLiteral("MatrixScroll"));
  scrollArea_->setFrameShape(QFrame::NoFrame);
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
  const int columns = MatrixDims.columns;
  const int rows = MatrixDims.rows;

  // Up to k = 20 this is the fixed layout below. A larger grid would run past
  // the upper panel and, from about 29 rows, under the buttons: the panel then
  // grows around the grid and its column numbers, and the buttons move below
  // it, so that nothing is hidden and the surface scrolls instead.
  const int cellsRight = kCellWidth * columns + kCellsLeft;
  const int columnNumbersTop = kCellHeight * rows + 60;  // panel coordinates
  const int upperWidth = std::max(kUpperPanelWidth, cellsRight);
  const int upperHeight = std::max(kUpperPanelHeight, columnNumbersTop + kCellHeight + 7);
  const int lowerTop = std::max(kLowerPanelTop, kUpperPanelTop + upperHeight + 12);

  upperPanel_ = new QFrame(surface_);
  upperPanel_->setObjectName(QStringLiteral("pnlMatrix"));
  upperPanel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  upperPanel_->setGeometry(kPanelLeft, kUpperPanelTop, upperWidth, upperHeight);
  lowerPanel_ = new QFrame(surface_);
  lowerPanel_->setObjectName(QStringLiteral("pnlButtons"));
  lowerPanel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  lowerPanel_->setGeometry(kPanelLeft, lowerTop, upperWidth, kLowerPanelHeight);

  closeButton_ = new MatrixButton(surface_);
  closeButton_->setText(QStringLiteral("Continue"));
  closeButton_->setObjectName(QStringLiteral("CloseBtn"));
  clearButton_ = new ClearMatrixButton(surface_);
  clearButton_->setText(QStringLiteral("Clear Data"));
  clearButton_->setObjectName(QStringLiteral("ClearBtn"));
  returnButton_ = new ReturnMatrixButton(surface_);
  returnButton_->setText(QStringLiteral("Return to Worksheet"));
  returnButton_->setObjectName(QStringLiteral("ReturnBtn"));

  setWindowTitle(caption);
  setObjectName(QStringLiteral("SqMatFrm"));

  QWidget* previousInTabOrder = nullptr;
  const QFont cellsFont = cellFont(MatrixCell(surface_));
  QPalette diagonalPalette = palette();
  diagonalPalette.setColor(QPalette::Text, Qt::blue);
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= r; ++c) {
      auto* cell = new MatrixCell(surface_);
      cell->setObjectName(QStringLiteral("mat") + number(c) + QStringLiteral("x") + number(r));
      cell->setGeometry(kCellWidth * (c - 1) + kCellsLeft, kCellHeight * (r - 1) + kCellsTop, kCellWidth, kCellHeight);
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

  const QFont buttonFont(QStringLiteral("System"), 10);
  int buttonLeft = 16;
  for (QPushButton* button : {static_cast<QPushButton*>(closeButton_), static_cast<QPushButton*>(clearButton_),
                              static_cast<QPushButton*>(returnButton_)}) {
    button->setGeometry(buttonLeft, lowerTop + kButtonInset, kButtonWidth, kButtonHeight);
    button->setFont(buttonFont);
    // Enter in a cell must not press a button; Enter on a focused button
    // does (see keyPressEvent).
    button->setAutoDefault(false);
    if (previousInTabOrder) QWidget::setTabOrder(previousInTabOrder, button);
    previousInTabOrder = button;
    buttonLeft += 200;
  }

  for (int c = 1; c <= columns; ++c) {
    auto* label = new QLabel(number(c), upperPanel_);
    label->setGeometry(kCellWidth * (c - 1) + 44, columnNumbersTop, 15, kCellHeight);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  for (int r = rows; r >= 1; --r) {
    auto* label = new QLabel(number(r), upperPanel_);
    label->setGeometry(7, kCellHeight * (r - 1) + kCellsTop, 15, kCellHeight);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  }

  surface_->resize(kPanelLeft + upperWidth + kPanelLeft, lowerTop + kLowerPanelHeight + 7);
  scrollArea_->horizontalScrollBar()->setValue(0);
  scrollArea_->verticalScrollBar()->setValue(0);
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
  switch (event->key()) {
    case Qt::Key_Escape:
      event->accept();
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

void ShowMatrixEntry(EntryMatrix& matrix, MatrixDimensions dims, const QString& caption, QWidget* owner) {
  MatrixData = &matrix;
  MatrixDims = {heldToMatrix(dims.columns), heldToMatrix(dims.rows)};

  MatrixEntryWindow window(owner);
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
