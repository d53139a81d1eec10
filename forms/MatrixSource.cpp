/*
 * Turns a file or a text into a simulation::MatrixText, and lets the user pick a battery from a
 * larger matrix. FromFile and FromText call the simulation readers with
 * simulation::maxReadableTests as the limit. On failure they show a warning built by Describe and
 * return nullopt, so callers only test the optional. ChooseTests runs TestChoiceDialog modally and
 * passes the ticked 1-based test numbers to simulation::SelectTests. Inside the dialog, each tick
 * refreshes the count label through Count, and Take accepts only a count that Allowed permits.
 */
#include "forms/MatrixSource.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "formats/matrix_file.h"
#include "formats/test_subset.h"
#include "forms/WindowStyle.h"
#include "numerics/format.h"
#include "numerics/square_matrix.h"
#include "platform/Platform.h"

namespace MatrixSource {

// Qt file dialogs split filters at ";;" and select the first one by default, so plain and
// spreadsheet matrix files are offered first.
const QString FileFilter =
    QStringLiteral("Matrix files (*.txt *.csv *.xlsx *.ods);;Spreadsheets (*.xlsx *.ods);;All files (*)");
const QString Clipboard = QStringLiteral("The clipboard");

namespace {

void warn(const QString& text) { platform::showMessage(platform::MessageKind::Warning, text); }

QString number(int value) { return QString::fromStdString(numerics::format_int(value)); }

// The checklist of a matrix's tests. "Take These Tests" closes it only with
// a number of tests the caller allows; the count below the list says how
// many are ticked.
class TestChoiceDialog : public QDialog {
 public:
  // With `count` set, exactly that many tests must be ticked; with it empty, any number from 2 to
  // numerics::max_tests is accepted. The list items follow the matrix's test order, from 1 to
  // matrix.k.
  TestChoiceDialog(const simulation::MatrixText& matrix, std::optional<int> count, QWidget* owner)
      : QDialog(owner), count_(count) {
    setObjectName(QStringLiteral("frmChooseTests"));
    setWindowTitle(QStringLiteral("Choose the tests of the battery"));
    setFont(WindowStyle::SystemFont(false));
    WindowStyle::UseButtonFace(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    const QString wanted = count ? QStringLiteral("Tick the %1 tests of this battery.").arg(*count)
                                 : QStringLiteral("Tick the tests of this battery (2 to %1).").arg(numerics::max_tests);
    auto* intro = new QLabel(QStringLiteral("The matrix holds %1 tests. ").arg(matrix.k) + wanted, this);
    intro->setTextFormat(Qt::PlainText);
    intro->setMinimumWidth(420);
    intro->setObjectName(QStringLiteral("lblChooseTests"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("lstTests"));
    list_->setAccessibleName(QStringLiteral("Tests of the matrix"));
    list_->setAccessibleDescription(wanted);
    for (int test = 1; test <= matrix.k; ++test) {
      auto* item = new QListWidgetItem(TestCaption(matrix, test), list_);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
      item->setCheckState(Qt::Unchecked);
    }
    // Every test in sight up to about 30; more scroll.
    const int rowHeight = std::max(list_->sizeHintForRow(0), 1);
    // Height is rows times row height, plus the frames and 4 pixels, capped at 30 rows. For
    // example, k = 10 with 20-pixel rows and 1-pixel frames gives 206; k = 40 gives the cap of
    // 600. The std::max above keeps rowHeight at least 1 even if sizeHintForRow(0) reports less.
    list_->setMinimumSize(420, std::min(rowHeight * matrix.k + 2 * list_->frameWidth() + 4, 30 * rowHeight));
    intro->setBuddy(list_);
    layout->addWidget(list_, 1);

    counted_ = new QLabel(this);
    counted_->setTextFormat(Qt::PlainText);
    counted_->setObjectName(QStringLiteral("lblChosenCount"));
    layout->addWidget(counted_);

    take_ = WindowStyle::DialogButton(this, "cmdTakeTests", QStringLiteral("Take These Tests"));
    auto* cancel = WindowStyle::DialogButton(this, "cmdCancel", QStringLiteral("Cancel"));
    take_->setDefault(true);
    WindowStyle::AddButtonRow(*layout, take_, cancel);
    connect(list_, &QListWidget::itemChanged, this, platform::guarded([this] { Count(); }));
    connect(take_, &QPushButton::clicked, this, platform::guarded([this] { Take(); }));
    connect(cancel, &QPushButton::clicked, this, platform::guarded([this] { reject(); }));
    list_->setFocus();
    if (list_->count() > 0) list_->setCurrentRow(0);
    // Sets the count label once before any tick, so it reads "0 chosen, ..." from the start
    // instead of staying empty.
    Count();
  }

  // Walking the rows in order gives ascending test numbers (row + 1), so the chosen tests keep the
  // matrix's order.
  std::vector<int> Chosen() const {
    std::vector<int> tests;
    for (int row = 0; row < list_->count(); ++row)
      if (list_->item(row)->checkState() == Qt::Checked) tests.push_back(row + 1);
    return tests;
  }

 private:
  // With count_ = 5, only 5 passes. Without count_, 1 fails and 2 passes, up to
  // numerics::max_tests.
  bool Allowed(int n) const { return count_ ? n == *count_ : n >= 2 && n <= numerics::max_tests; }

  // Shows, for example, "3 chosen" when Allowed(3) holds, and otherwise "3 chosen, 5 wanted" or "3
  // chosen, 2 to N wanted".
  void Count() {
    const int n = static_cast<int>(Chosen().size());
    counted_->setText(QStringLiteral("%1 chosen").arg(n) +
                      (Allowed(n) ? QString()
                       : count_   ? QStringLiteral(", %1 wanted").arg(*count_)
                                  : QStringLiteral(", 2 to %1 wanted").arg(numerics::max_tests)));
  }

  // A count that is not allowed leaves the dialog open, with a warning and the focus back on the
  // list; only an allowed count reaches accept().
  void Take() {
    const int n = static_cast<int>(Chosen().size());
    if (!Allowed(n)) {
      warn(count_ ? QStringLiteral("Please tick %1 tests, the number of tests in this battery; %2 are ticked.")
                        .arg(*count_)
                        .arg(n)
                  : QStringLiteral("Please tick 2 to %1 tests; %2 are ticked.").arg(numerics::max_tests).arg(n));
      list_->setFocus();
      return;
    }
    accept();
  }

  std::optional<int> count_;
  QListWidget* list_ = nullptr;
  QLabel* counted_ = nullptr;
  QPushButton* take_ = nullptr;
};

}  // namespace

QString Describe(const simulation::MatrixTextError& error, const QString& source) {
  if (error.line > 0 && error.fault == simulation::MatrixTextFault::Content)
    return source + QStringLiteral(", line ") + number(error.line) + QStringLiteral(": ") +
           QString::fromStdString(error.message);
  return QString::fromStdString(simulation::DescribeMatrixTextError(error, source.toStdString()));
}

std::optional<simulation::MatrixText> FromFile(const QString& path) {
  // Warnings about the file's content name only the file; the open failure below shows the full
  // path in native separators.
  const QString shownName = QFileInfo(path).fileName();
  // QFile::encodeName gives the path in the local 8-bit encoding for std::ifstream. Binary mode
  // hands the bytes to the reader unchanged, which matters when the content is a spreadsheet.
  std::ifstream file(QFile::encodeName(path).toStdString(), std::ios::binary);
  if (!file) {
    warn(QStringLiteral("Cannot open file \"%1\". %2")
             .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno))));
    return std::nullopt;
  }
  // A text or a spreadsheet (.xlsx, .ods), told by its content.
  simulation::MatrixText matrix;
  simulation::MatrixTextError error;
  simulation::MatrixFileOptions options;
  // Reads beyond the battery limit are allowed here; ChooseTests narrows the matrix later.
  options.maxTests = simulation::maxReadableTests;
  if (!simulation::ReadMatrixFile(file, QFile::encodeName(shownName).toStdString(), matrix, error, options)) {
    warn(Describe(error, shownName));
    return std::nullopt;
  }
  return matrix;
}

std::optional<simulation::MatrixText> FromText(const std::string& text, const QString& source) {
  simulation::MatrixText matrix;
  simulation::MatrixTextError error;
  if (!simulation::ReadMatrixText(text, matrix, error, {simulation::maxReadableTests})) {
    warn(Describe(error, source));
    return std::nullopt;
  }
  return matrix;
}

// `test` counts from 1. A missing or blank name gives "Test 3", otherwise the caption is "3
// Coding".
QString TestCaption(const simulation::MatrixText& matrix, int test) {
  const auto index = static_cast<std::size_t>(test - 1);
  const QString name = index < matrix.names.size() ? QString::fromStdString(matrix.names[index]).trimmed() : QString();
  return name.isEmpty() ? QStringLiteral("Test %1").arg(test) : QStringLiteral("%1 %2").arg(test).arg(name);
}

std::optional<simulation::MatrixText> ChooseTests(QWidget* owner, const simulation::MatrixText& matrix,
                                                  std::optional<int> count) {
  TestChoiceDialog dialog(matrix, count, owner);
  // Anything but acceptance, a cancel included, returns nullopt without calling SelectTests.
  if (platform::current().execModal(dialog) != QDialog::Accepted) return std::nullopt;
  return simulation::SelectTests(matrix, dialog.Chosen());
}

}  // namespace MatrixSource
