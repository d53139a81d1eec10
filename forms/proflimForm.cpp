#include "forms/proflimForm.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QStringList>
#include <QTextDocument>
#include <QTextEdit>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "calculation/calculate.h"
#include "engine/run.h"
#include "files/whole_file.h"
#include "formats/matrix_text.h"
#include "formats/names_file.h"
#include "forms/Keyboard.h"
#include "forms/MatrixSource.h"
#include "forms/Metrics_Papers.h"
#include "forms/TemplateResults.h"
#include "forms/WholeFile.h"
#include "forms/WindowStyle.h"
#include "forms/WorksheetControls.h"
#include "model/criteria.h"
#include "numerics/distrib.h"
#include "numerics/format.h"
#include "numerics/square_matrix.h"
#include "outputs/outcome_report.h"
#include "outputs/repair_text.h"
#include "platform/Platform.h"

namespace proflimForm {

const QString ProgramTitle = QStringLiteral(
    "Tessaline.EXE: Expected percentage of population with j or more abnormal scores and score differences on k tests");
const QString DataFileName = QStringLiteral("Tessaline.txt");

int GridRows = 3;
simulation::CorrelationMatrix StoredMatrix;
bool PreviousDataLoaded = false;
TfrmTemplate* frmTemplate = nullptr;

namespace {

// The designed size, the first; the smallest, below which the surface
// scrolls; how much height the instructions give up before it does, and how
// much more the levels take of a taller window.
const QSize kDesignedSize(792, 585);
const QSize kMinimumSize(480, 360);
constexpr int kDescriptionHeight = 202;
constexpr int kDescriptionGive = 122;
constexpr int kLevelsGrowth = 120;
// The widest the controls grow: lines of the instructions stay readable.
constexpr int kWidestContent = 1200;

QFrame* Panel(QWidget* parent, const char* name, QRect place, QFrame::Shadow bevel) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QLatin1String(name));
  panel->setFrameStyle(QFrame::Panel | bevel);
  panel->setLineWidth(1);
  panel->setGeometry(place);
  return panel;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption, QRect place) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  button->setFont(WindowStyle::SystemFont(true));
  button->setGeometry(place);
  button->setAutoDefault(false);
  return button;
}

// A fault of the file at `path` in the error box, naming the file as every
// file's error box does: "Cannot read file "PATH". Invalid numeric input".
void ShowFileError(const QString& heading, const QString& path, const std::exception& error) {
  platform::current().errorBox(QStringLiteral("%1 \"%2\". %3")
                                   .arg(heading, QDir::toNativeSeparators(path), QString::fromStdString(error.what())));
}

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// What the worksheet says of a request the core refuses. The choices of
// "More criteria..." were checked when taken; what is left concerns the
// battery they are run with, and is corrected in that dialog.
QString RefusalText(const simulation::Message& problem, const simulation::Request& request) {
  const QString correct = QStringLiteral(" Correct them with \"More criteria...\".");
  const std::size_t typed = request.ability ? request.ability->correlations.size() : 0;
  if (problem.field == simulation::Field::AbilityCorrelations && problem.code == simulation::MessageCode::BadValue &&
      static_cast<int>(typed) != request.battery.k)
    return QStringLiteral("The ability needs one correlation per test: %1 are given for %2 tests.")
               .arg(typed)
               .arg(request.battery.k) +
           correct;
  QString text = QString::fromStdString(problem.text);
  // A sentence starts with a capital, unless it starts with the field's
  // name, which is spelt as the request spells it ("normative_n").
  const bool named = problem.text.rfind(simulation::FieldName(problem.field, simulation::Naming::Key), 0) == 0;
  if (!text.isEmpty() && !named) text[0] = text[0].toUpper();
  if (problem.code == simulation::MessageCode::AbilityDoesNotFit) {
    text += QLatin1Char('.');
    // After a repair the cause is as likely the repaired matrix as the
    // correlations: it lies near the edge of what a correlation matrix can
    // be, which leaves an ability little room.
    if (request.repairedFrom)
      text += QStringLiteral(
          " The battery is the repair of the matrix entered: check the matrix's values against their source too, "
          "since a matrix that needs no repair leaves the ability more room.");
    text += correct;
  }
  return text;
}

}  // namespace

QString DescriptionText() {
  static const char* const sentences[] = {
      "This program accompanies a published paper on the base rates of abnormally low test scores and "
      "abnormally large score differences in batteries of tests (referred to below as the accompanying paper).",
      "The program implements a Monte Carlo simulation method for (A) estimating the percentage of the population "
      "expected to exhibit j or more abnormally low test scores on a battery, (B) estimating the percentage of the "
      "population expected to exhibit j or more abnormally large deviations from individual's mean scores on a "
      "battery, and (C) estimating the percentage  of the population expected to exibit j or more abnormally large "
      "pairwise differences between components of a battery.",
      "After entering the number of tests in the battery and selecting the required level of abnormality (using the "
      "radio buttons), click on \"Compute\", you will then be prompted to enter the correlations between the "
      "components of the battery in the form of a lower triangular correlation matrix.",
      "One million Monte Carlo trials are run - results should be obtained in well under 30 seconds (if you have a "
      "very slow machine please be patient).",
      "Note that the selection of the criterion for abnormality is couched in terms of abnormally low scores.",
      "However, the selection made is also used to set the criterion for abnormally large deviations or pairwise "
      "differences.",
      "For example, if the radio button \"below the 5th percentile\" is selected then the  criterion applied for an "
      "abnormally large pairwise difference (or deviation) is set to be a difference (or deviation) that is exceded "
      "by less than 5% of the normal population, regardless of sign.",
      "Similarly, if \"below the 2.28th percentile\" (ie. 2 SDs below the mean) is selected then the criterion for "
      "an abnormally large pairwise difference is a difference exceded by less than 2.28% of the normal population.",
      "You are advised to read the accompanying paper if using the program to generate base rate data for use in "
      "research or clinical practice. (Note: This version compiled 21/08/2008 to make minor changes related to use "
      "of this program with non-english keyboards)",
  };
  QStringList parts;
  for (const char* sentence : sentences) parts << QString::fromLatin1(sentence);
  return parts.join(QLatin1String("  "));
}

TfrmTemplate::TfrmTemplate(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frmTemplate"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  // The designed size is the first. The window shrinks to kMinimumSize, the
  // instructions giving up their height first (they then scroll) and the
  // whole surface scrolling below what the controls need; it grows, the
  // instructions, the notes and the panels taking the room (PlaceControls).
  setMinimumSize(kMinimumSize);
  resize(kDesignedSize);
  setFont(WindowStyle::SystemFont(false));
  WindowStyle::UseButtonFace(*this);

  scrollArea_ = new QScrollArea(this);
  scrollArea_->setObjectName(QStringLiteral("WorksheetScroll"));
  scrollArea_->setFrameShape(QFrame::NoFrame);
  scrollArea_->setFocusPolicy(Qt::NoFocus);
  scrollArea_->setWidgetResizable(true);
  scrollArea_->setGeometry(rect());
  surface_ = new QWidget;
  surface_->setObjectName(QStringLiteral("WorksheetSurface"));
  surface_->setMinimumSize(kDesignedSize.width(), kDesignedSize.height() - kDescriptionGive);
  scrollArea_->setWidget(surface_);
  QWidget* const client = surface_;

  DescripFld = new QTextEdit(client);
  DescripFld->setObjectName(QStringLiteral("DescripFld"));
  DescripFld->setGeometry(12, 7, 768, 202);
  DescripFld->setReadOnly(true);
  DescripFld->setFocusPolicy(Qt::ClickFocus);
  DescripFld->setLineWrapMode(QTextEdit::WidgetWidth);
  DescripFld->setAcceptRichText(false);
  DescripFld->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  DescripFld->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  QPalette descriptionFace = DescripFld->palette();
  descriptionFace.setColor(QPalette::Base, palette().color(QPalette::Button));
  DescripFld->setPalette(descriptionFace);
  DescripFld->setAccessibleName(QStringLiteral("Instructions"));
  DescripFld->setTabChangesFocus(true);
  DescripFld->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

  Panel3 = Panel(client, "Panel3", {12, 218, 768, 33}, QFrame::Raised);
  lblComments = new QLabel(QStringLiteral("User's Notes:"), Panel3);
  lblComments->setObjectName(QStringLiteral("lblComments"));
  lblComments->setFont(WindowStyle::SystemFont(true));
  lblComments->move(6, 8);
  lblComments->adjustSize();

  Panel1 = Panel(client, "Panel1", {12, 256, 768, 233}, QFrame::Raised);
  QStringList levels;
  for (int level = 0; level < simulation::levelCount; ++level)
    levels << QString::fromUtf8(simulation::abnormality_level(level).caption.data(),
                                static_cast<qsizetype>(simulation::abnormality_level(level).caption.size()));
  RadioGroup1 = new RadioGroup(QStringLiteral("Define an abnormally low score as..."), levels, Panel1);
  RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
  for (int index = 0; index < RadioGroup1->itemCount(); ++index)
    RadioGroup1->item(index)->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(index));
  RadioGroup1->setGeometry(8, 16, 401, 209);
  RadioGroup1->setItemIndex(simulation::defaultLevel);

  Label1 = new QLabel(Panel1);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(464, 68, 193, 16);
  txtInput1 = new QLineEdit(Panel1);
  txtInput1->setObjectName(QStringLiteral("txtInput1"));
  txtInput1->setFont(WindowStyle::SystemFont(true));
  txtInput1->setGeometry(680, 64, 56, 24);
  Label1->setBuddy(txtInput1);
  txtInput1->setAccessibleName(QStringLiteral("Number of tests in battery"));
  txtInput1->setAccessibleDescription(QStringLiteral("A whole number from 2 to 20"));

  // A matrix from a file or the clipboard, its number of tests taken from it.
  btnLoadMatrix = Button(Panel1, "btnLoadMatrix", QStringLiteral("Load Matrix..."), {464, 91, 140, 25});
  btnPasteMatrix = Button(Panel1, "btnPasteMatrix", QStringLiteral("Paste Matrix"), {612, 91, 140, 25});
  btnLoadMatrix->setAccessibleName(QStringLiteral("Load Matrix"));
  btnPasteMatrix->setAccessibleName(QStringLiteral("Paste Matrix"));

  // Beside the ten levels, which stay as they are: the criteria of the
  // user's own, the rules and the ability, and what the next Compute adds.
  btnMoreCriteria = Button(Panel1, "btnMoreCriteria", QStringLiteral("More criteria..."), {464, 120, 165, 30});
  lblMoreCriteria = new QLabel(Panel1);
  lblMoreCriteria->setObjectName(QStringLiteral("lblMoreCriteria"));
  lblMoreCriteria->setGeometry(464, 156, 296, 66);
  lblMoreCriteria->setWordWrap(true);
  lblMoreCriteria->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblMoreCriteria->setText(MoreCriteria::Summary(moreCriteria_, platform::CoreDecimalSeparator()));
  lblMoreCriteria->setAccessibleName(QStringLiteral("Criteria beside the level"));

  pan1 = Panel(client, "pan1", {12, 500, 768, 49}, QFrame::Sunken);
  cmdCompute = Button(client, "cmdCompute", QStringLiteral("Compute"), {28, 506, 165, 37});
  btnclearData = Button(client, "btnclearData", QStringLiteral("Clear Data "), {220, 506, 161, 37});
  ExitBtn = Button(client, "ExitBtn", QStringLiteral("Exit"), {603, 506, 161, 37});

  // Created last so that, grown, it lies over the top of Panel1.
  memoComments = new LimitedMemo(client);
  memoComments->setObjectName(QStringLiteral("memoComments"));
  memoComments->setGeometry(112, 222, 666, NotesHeight);
  memoComments->setFont(WindowStyle::CourierFont(12));
  memoComments->setMaxLength(NotesMaxLength);
  memoComments->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memoComments->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memoComments->setTabChangesFocus(true);
  lblComments->setBuddy(memoComments);
  memoComments->setAccessibleName(QStringLiteral("User's Notes"));
  memoComments->setAccessibleDescription(QStringLiteral("Printed at the top of the report"));

  setTabOrder(txtInput1, RadioGroup1->item(0));
  for (int index = 1; index < RadioGroup1->itemCount(); ++index)
    setTabOrder(RadioGroup1->item(index - 1), RadioGroup1->item(index));
  setTabOrder(RadioGroup1->item(RadioGroup1->itemCount() - 1), memoComments);
  setTabOrder(memoComments, cmdCompute);
  setTabOrder(cmdCompute, btnclearData);
  setTabOrder(btnclearData, ExitBtn);
  // Added after the designed order, which stays as it was (Alt+O, Alt+P and
  // Alt+M reach them too).
  setTabOrder(ExitBtn, btnLoadMatrix);
  setTabOrder(btnLoadMatrix, btnPasteMatrix);
  setTabOrder(btnPasteMatrix, btnMoreCriteria);

  using platform::guarded;
  connect(DescripFld, &QTextEdit::textChanged, this, guarded([this] { DescripFldChange(); }));
  connect(txtInput1, &QLineEdit::textChanged, this, guarded([this] { txtInput1Change(); }));
  connect(cmdCompute, &QPushButton::clicked, this, guarded([this] { cmdComputeClick(); }));
  connect(btnclearData, &QPushButton::clicked, this, guarded([this] { btnclearDataClick(); }));
  connect(btnMoreCriteria, &QPushButton::clicked, this, guarded([this] { btnMoreCriteriaClick(); }));
  connect(btnLoadMatrix, &QPushButton::clicked, this, guarded([this] { btnLoadMatrixClick(); }));
  connect(btnPasteMatrix, &QPushButton::clicked, this, guarded([this] { btnPasteMatrixClick(); }));
  connect(ExitBtn, &QPushButton::clicked, this, guarded([this] { ExitBtnClick(); }));
  txtInput1->installEventFilter(this);

  // The keys: Alt+N the number of tests, Alt+U the notes, Alt+D the level,
  // F1 the instructions (outside the Tab order, read with the arrow keys);
  // Ctrl+Q ends the program as "Exit" does, Enter presses the focused button.
  Keyboard::AddShortcut(*this, QKeySequence(Qt::ALT | Qt::Key_N),
                        [this] { txtInput1->setFocus(Qt::ShortcutFocusReason); });
  Keyboard::AddShortcut(*this, QKeySequence(Qt::ALT | Qt::Key_U),
                        [this] { memoComments->setFocus(Qt::ShortcutFocusReason); });
  Keyboard::AddShortcut(*this, QKeySequence(Qt::ALT | Qt::Key_D), [this] {
    const int index = std::max(RadioGroup1->ItemIndex(), 0);
    RadioGroup1->item(index)->setFocus(Qt::ShortcutFocusReason);
  });
  Keyboard::AddShortcut(*this, QKeySequence(Qt::Key_F1), [this] { DescripFld->setFocus(Qt::ShortcutFocusReason); });
  Keyboard::ButtonKeys(*cmdCompute, QKeySequence(Qt::ALT | Qt::Key_C), QStringLiteral("Runs the simulation"));
  Keyboard::ButtonKeys(*btnMoreCriteria, QKeySequence(Qt::ALT | Qt::Key_M),
                       QStringLiteral("A criterion of your own, rules and base rates given ability"));
  Keyboard::ButtonKeys(*btnLoadMatrix, QKeySequence(Qt::ALT | Qt::Key_O),
                       QStringLiteral("Reads the matrix from a file; the number of tests is taken from it"));
  Keyboard::ButtonKeys(*btnPasteMatrix, QKeySequence(Qt::ALT | Qt::Key_P),
                       QStringLiteral("Reads the matrix from the clipboard (Ctrl+V); the number of tests is taken "
                                      "from it"));
  // Ctrl+V pastes a matrix unless a text field has the focus: the k field
  // and the notes take it first, as their own paste.
  Keyboard::AddShortcut(*this, QKeySequence::Paste, [this] { btnPasteMatrixClick(); });
  Keyboard::ButtonKeys(*btnclearData, QKeySequence(Qt::ALT | Qt::Key_L),
                       QStringLiteral("Clears the number of tests and the stored matrix"));
  Keyboard::ButtonKeys(*ExitBtn, QKeySequence(Qt::CTRL | Qt::Key_Q), QStringLiteral("Ends the program"));
  Keyboard::EnterPressesButtons(*this);
  for (QRadioButton* item : RadioGroup1->findChildren<QRadioButton*>())
    item->setAccessibleDescription(QStringLiteral("Define an abnormally low score as..."));
  txtInput1->setToolTip(QStringLiteral("Number of tests in battery (Alt+N)"));
  memoComments->setToolTip(QStringLiteral("User's Notes (Alt+U)"));
  DescripFld->setToolTip(QStringLiteral("Instructions (F1)"));
  memoComments->installEventFilter(this);
  surface_->installEventFilter(this);
  PlaceControls();

  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  FormCreate();
}

void TfrmTemplate::PlaceControls() {
  // Everything at its designed place on a surface of the designed size. On a
  // wider one the instructions, the panels and the notes widen, up to
  // kWidestContent (the radio group and the column beside it taking half of
  // the room each, the buttons centred under them), and the whole is centred
  // across; on a taller one the instructions take what their text needs,
  // the levels up to kLevelsGrowth more, and the whole is centred down. On
  // a lower one the instructions give up to kDescriptionGive of their height
  // and scroll.
  const int wider = std::clamp(surface_->width(), kDesignedSize.width(), kWidestContent) - kDesignedSize.width();
  const int taller = std::max(-kDescriptionGive, surface_->height() - kDesignedSize.height());
  const int half = wider / 2;
  int descriptionGrowth = std::min(taller, 0);
  int levelsGrowth = 0;
  if (taller > 0) {
    // The text laid out at the width it is about to have, and a line's
    // slack so that no scroll bar comes and goes.
    const int frame = 2 * DescripFld->frameWidth();
    const std::unique_ptr<QTextDocument> text(DescripFld->document()->clone());
    text->setTextWidth(768 + wider - frame);
    const int textNeeds = static_cast<int>(std::ceil(text->size().height())) + frame +
                          DescripFld->fontMetrics().height() - kDescriptionHeight;
    descriptionGrowth = std::clamp(textNeeds, 0, taller);
    levelsGrowth = std::min(taller - descriptionGrowth, kLevelsGrowth);
  }
  const int below = descriptionGrowth + levelsGrowth;
  const int left = (surface_->width() - kDesignedSize.width() - wider) / 2;
  const int top = std::max(0, (surface_->height() - kDesignedSize.height() - below) / 2);
  const int down = levelsGrowth / 2;  // the column beside the levels, centred down with them
  DescripFld->setGeometry(left + 12, top + 7, 768 + wider, kDescriptionHeight + descriptionGrowth);
  Panel3->setGeometry(left + 12, top + 218 + descriptionGrowth, 768 + wider, 33);
  memoComments->setGeometry(left + 112, top + 222 + descriptionGrowth, 666 + wider, memoComments->height());
  Panel1->setGeometry(left + 12, top + 256 + descriptionGrowth, 768 + wider, 233 + levelsGrowth);
  RadioGroup1->setGeometry(8, 16, 401 + half, 209 + levelsGrowth);
  Label1->setGeometry(464 + half, down + 68, 193, 16);
  txtInput1->setGeometry(680 + half, down + 64, 56, 24);
  btnLoadMatrix->setGeometry(464 + half, down + 91, 140, 25);
  btnPasteMatrix->setGeometry(612 + half, down + 91, 140, 25);
  btnMoreCriteria->setGeometry(464 + half, down + 120, 165, 30);
  lblMoreCriteria->setGeometry(464 + half, down + 156, 296 + wider - half, 66);
  pan1->setGeometry(left + 12, top + 500 + below, 768 + wider, 49);
  cmdCompute->setGeometry(left + 28 + half, top + 506 + below, 165, 37);
  btnclearData->setGeometry(left + 220 + half, top + 506 + below, 161, 37);
  ExitBtn->setGeometry(left + 603 + half, top + 506 + below, 161, 37);
}

void TfrmTemplate::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  scrollArea_->setGeometry(rect());
}

void TfrmTemplate::FormCreate() {
  memoComments->clear();
  StoredMatrix = {};
  txtInput1->clear();
  setWindowTitle(ProgramTitle);
  DescripFld->setPlainText(DescriptionText());
  Label1->setText(QStringLiteral("Number of tests in battery:"));
  GridRows = 3;
  LoadPreviousData();
}

QLineEdit* TfrmTemplate::Input(int n) const { return n == 1 ? txtInput1 : nullptr; }

QLabel* TfrmTemplate::InputLabel(int n) const { return n == 1 ? Label1 : nullptr; }

void TfrmTemplate::ShowVisibleInputs() {
  for (int n = 1; n <= 8; ++n) {
    if (QLineEdit* input = Input(n)) input->setVisible(n <= NumVisibleInputs);
    if (QLabel* label = InputLabel(n)) label->setVisible(n <= NumVisibleInputs);
  }
}

QString TfrmTemplate::StateFilePath() const {
  const QString folder = Metrics_Papers::GetProgramFolder();
  const QString besideProgram = folder + QLatin1Char('/') + DataFileName;
  // A program installed for every user (/usr/bin) lives in a folder its users
  // cannot write: each user's state file is then in their own data folder.
  // A state file beside the program, or a folder the user may write, keeps
  // the file there.
  if (QFileInfo::exists(besideProgram) || ::access(QFile::encodeName(folder).constData(), W_OK) == 0)
    return besideProgram;
  const QString own = platform::current().userDataFolder();
  return own.isEmpty() ? besideProgram : own + QLatin1Char('/') + DataFileName;
}

QString TfrmTemplate::NamesFilePath() const {
  QString path = StateFilePath();
  path.chop(QStringLiteral(".txt").size());
  return path + QStringLiteral(".names.txt");
}

void TfrmTemplate::LoadPreviousData() {
  const QString statePath = StateFilePath();
  const std::string path = LocalPath(statePath);
  // Only a file read to its end sets it.
  PreviousDataLoaded = false;
  if (StateFile::FileExists(path)) {
    try {
      StateFile::Reader reader(path);
      const char separator = platform::CoreDecimalSeparator();
      // Setting the text runs the k field's change handler, as typing does.
      for (int n = 1; n <= NumStoredInputs; ++n)
        Input(n)->setText(QString::fromStdString(numerics::format_general(reader.ReadNumber(), 1, 6, separator)));
      update();
      if constexpr (MatrixInStateFile) {
        const QString text = txtInput1->text();
        const std::optional<int> k = StateFile::ToWholeNumber(text.toStdString());
        if (!k) throw StateFile::Error(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
        StateFile::ReadLowerTriangle(reader, *k, StoredMatrix);
        storedOrder_ = *k;
        // The names beside it count only when they are the k tests' names,
        // written with this very state file.
        std::string bytes;
        if (!files::ReadRegularFile(LocalPath(NamesFilePath()), NamesFile::ReadLimit, bytes))
          if (std::vector<std::string> names = NamesFile::Read(bytes, *k, reader.Bytes()); !names.empty())
            matrixEntry.names = std::move(names);
        cmdCompute->setText(QStringLiteral("Continue"));
      }
      PreviousDataLoaded = true;
    } catch (const std::exception& error) {
      ShowFileError(QStringLiteral("Cannot read file"), statePath, error);
    }
  }
  ShowVisibleInputs();
}

bool TfrmTemplate::SaveCurrentData() {
  const QString statePath = StateFilePath();
  std::string content;
  try {
    std::vector<std::string> inputs;
    for (int n = 1; n <= NumStoredInputs; ++n) inputs.push_back(Input(n)->text().toLatin1().toStdString());
    const int k = MatrixInStateFile ? Metrics_Papers::MatrixDims.columns : 0;
    content = StateFile::Compose(inputs, k, StoredMatrix);
    StateFile::Replace(LocalPath(statePath), content);
    // The tests' names beside it, tied to this state file, or no names file
    // when the matrix has none. Names that cannot be written are said, and
    // the run goes on: the names file left from before is another state
    // file's, and no start attaches it to this matrix.
    if (static_cast<int>(matrixEntry.names.size()) == k && k > 0)
      WholeFile::Save(NamesFilePath(), QByteArray::fromStdString(NamesFile::Compose(matrixEntry.names, content)));
    else
      StateFile::Delete(LocalPath(NamesFilePath()));
    return true;
  } catch (const std::exception& error) {
    ShowFileError(QStringLiteral("Cannot write file"), statePath, error);
    return false;
  }
}

QStringList TfrmTemplate::NotesLines() const {
  // The lines of the notes as the user broke them; like the memo's line list,
  // an empty last line after a final line break is not a line of its own.
  QStringList lines = memoComments->toPlainText().split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

void TfrmTemplate::cmdComputeClick() {
  const std::optional<int> k = CheckedNumberOfTests();
  if (!k) return;
  ComputeWith(*k);
}

bool TfrmTemplate::ComputeWith(int k) {
  // Once more from the matrix window, with the repaired matrix, each time
  // the user takes the repair of a matrix the run refused.
  std::optional<simulation::CorrelationMatrix> offered;
  // The matrix as the user gave it, once a repair was taken: the report's
  // appendix says what the repair changed.
  std::optional<simulation::CorrelationMatrix> given;
  bool first = true;
  do {
    hide();
    // The accepted matrix is kept before anything is simulated.
    if (!EnterMatrix(k, offered) || !SaveCurrentData()) {
      show();
      return !first;
    }
    first = false;
    show();
    platform::current().processPendingEvents();
    const simulation::CorrelationMatrix ran = StoredMatrix;
    if (!given && keptRepair_) {
      if (StoredIsKeptRepair(k))
        given = keptRepair_->given;
      else
        keptRepair_.reset();
    }
    offered = RunAndShowResults(k, given);
    if (offered && !given) given = ran;
    if (!offered && given) keptRepair_ = KeptRepair{k, *given, ran};
  } while (offered);
  return true;
}

bool TfrmTemplate::StoredIsKeptRepair(int k) const {
  if (!keptRepair_ || keptRepair_->k != k) return false;
  for (int r = 1; r <= k; ++r)
    for (int c = 1; c <= k; ++c)
      if (StoredMatrix(r, c) != keptRepair_->stored(r, c)) return false;
  return true;
}

void TfrmTemplate::btnLoadMatrixClick() {
  const std::optional<QString> chosen =
      platform::current().openFileName(this, matrixEntry.fileName, MatrixSource::FileFilter);
  if (chosen) LoadMatrixFile(*chosen);
}

void TfrmTemplate::LoadMatrixFile(const QString& path) {
  matrixEntry.fileName = path;
  if (std::optional<simulation::MatrixText> matrix = MatrixSource::FromFile(path))
    ComputeFromMatrix(std::move(*matrix), QFileInfo(path).fileName());
}

void TfrmTemplate::btnPasteMatrixClick() {
  const QString text = platform::current().clipboardText();
  if (!simulation::HoldsSeveralNumbers(text.toStdString())) {
    platform::showMessage(platform::MessageKind::Warning,
                          QStringLiteral("The clipboard holds no matrix. Copy the matrix (from a spreadsheet, a "
                                         "text or a PDF's table), then paste it again."));
    return;
  }
  if (std::optional<simulation::MatrixText> matrix =
          MatrixSource::FromText(text.toStdString(), MatrixSource::Clipboard))
    ComputeFromMatrix(std::move(*matrix), MatrixSource::Clipboard);
}

void TfrmTemplate::ComputeFromMatrix(simulation::MatrixText matrix, const QString& source) {
  // Asked before anything else is asked of the user.
  if (storedOrder_ != 0 &&
      platform::showMessage(platform::MessageKind::Confirmation,
                            QStringLiteral("Replace the matrix kept from the last battery (%1 tests) with the one %2 "
                                           "holds (%3 tests)?\r\rNo keeps the stored matrix.")
                                .arg(storedOrder_)
                                .arg(source == MatrixSource::Clipboard ? QStringLiteral("the clipboard") : source)
                                .arg(matrix.k)) != platform::Answer::Yes)
    return;
  if (matrix.k > numerics::max_tests) {
    std::optional<simulation::MatrixText> chosen = MatrixSource::ChooseTests(this, matrix, std::nullopt);
    if (!chosen) return;
    matrix = std::move(*chosen);
  }
  const int k = matrix.k;
  const QString typed = txtInput1->text();
  txtInput1->setText(QString::fromStdString(numerics::format_int(k)));
  matrixEntry.pending = std::move(matrix);
  matrixEntry.pendingSource = source;
  // Returned from the matrix window, the worksheet is as it was.
  if (!ComputeWith(k)) txtInput1->setText(typed);
  matrixEntry.pending.reset();
}

std::optional<int> TfrmTemplate::CheckedNumberOfTests() {
  using namespace Metrics_Papers;
  const double value = ReadFieldValue(txtInput1->text(), Label1->text());
  if (InputError || !CheckIntegerAboveOne(Label1->text(), value)) {
    txtInput1->setFocus();
    return std::nullopt;
  }
  // Typing is held to 20 by the key handler; a pasted text is not.
  if (value > numerics::max_tests) {
    platform::showMessage(platform::MessageKind::Warning, QStringLiteral("Maximum number of variables is 20."));
    txtInput1->setFocus();
    return std::nullopt;
  }
  return static_cast<int>(value);
}

bool TfrmTemplate::EnterMatrix(int k, const std::optional<simulation::CorrelationMatrix>& offered) {
  using namespace Metrics_Papers;
  MatrixDims = {k, k};
  auto entry = std::make_unique<EntryMatrix>();
  MatrixData = entry.get();
  // The names go with the stored matrix: a repaired matrix and the stored
  // one offered whole keep them; the worksheet's matrix brings its own.
  const std::vector<std::string> keptNames = matrixEntry.names;
  if (offered) {
    numerics::copy_block(*offered, k, *entry);
    matrixEntry.beforeRepair = StoredMatrix;
  } else if (matrixEntry.pending || !OfferStoredMatrix(k, *entry)) {
    matrixEntry.names.clear();
  } else if (StoredIsKeptRepair(k)) {
    matrixEntry.beforeRepair = keptRepair_->given;
  }
  for (int i = 1; i <= k; ++i) (*entry)(i, i) = 1.0;

  ShowMatrixEntry(*entry, MatrixDims, QStringLiteral("Matrix Entry"), this, matrixEntry);
  MatrixData = nullptr;
  matrixEntry.beforeRepair.reset();
  if (MatrixCancelled) {
    MatrixCancelled = false;
    // The stored matrix stays, and its names with it.
    matrixEntry.names = keptNames;
    return false;
  }
  numerics::copy_block(*entry, k, StoredMatrix);
  storedOrder_ = k;
  return true;
}

bool TfrmTemplate::OfferStoredMatrix(int k, Metrics_Papers::EntryMatrix& entry) {
  if (storedOrder_ == 0) return false;
  if (storedOrder_ != k) {
    const int shared = std::min(k, storedOrder_);
    const QString question =
        QStringLiteral("The matrix kept from the last battery is of %1 tests; this battery has %2.\r\r")
            .arg(storedOrder_)
            .arg(k) +
        (storedOrder_ > k ? QStringLiteral("Start from its first %1 rows and columns?").arg(shared)
                          : QStringLiteral("Start from it in the first %1 rows and columns (the other cells "
                                           "0.000)?")
                                .arg(shared)) +
        QStringLiteral(" No starts from the identity.");
    if (platform::showMessage(platform::MessageKind::Confirmation, question) != platform::Answer::Yes) return false;
  }
  numerics::copy_block(StoredMatrix, k, entry);
  return storedOrder_ == k;
}

std::optional<simulation::CorrelationMatrix> TfrmTemplate::RunAndShowResults(
    int k, const std::optional<simulation::CorrelationMatrix>& given) {
  platform::Platform& platform = platform::current();
  simulation::Request request;
  request.battery.k = k;
  numerics::copy_block(StoredMatrix, k, request.battery.R);
  if (static_cast<int>(matrixEntry.names.size()) == k) request.battery.names = matrixEntry.names;
  request.level = RadioGroup1->ItemIndex();
  for (const QString& line : NotesLines()) request.notes.push_back(line.toStdString());
  MoreCriteria::CopyInto(moreCriteria_, request);
  // A matrix the run refuses gets the repair offered, never taken: the user
  // takes it in the matrix window, and the next run says what it changed.
  request.repairedFrom = given;
  // The worksheet words the refusals it meets itself (RefusalText); the
  // core's texts name fields as a request's keys, never as options.
  simulation::CalculationContext context;
  context.naming = simulation::Naming::Key;
  context.decimalSeparator = platform::CoreDecimalSeparator();
  context.hooks = {[&platform] { platform.setBusyCursor(true); }, [&platform] { platform.setBusyCursor(false); }};
  const simulation::Outcome outcome = simulation::Calculate(request, context);
  // Every run leaves the program-wide generator words at the seeds; the run
  // itself draws from a generator of its own, started from the same seeds,
  // and leaves those words alone. A request refused is no run.
  if (outcome.status != simulation::OutcomeStatus::Refused) numerics::reseed_uniform_random();

  switch (outcome.status) {
    case simulation::OutcomeStatus::Completed:
      ShowReport(outcome, request);
      return std::nullopt;
    case simulation::OutcomeStatus::Refused:
      platform::showMessage(platform::MessageKind::Warning, RefusalText(outcome.errors.front(), request));
      return std::nullopt;
    case simulation::OutcomeStatus::MatrixRefused:
      break;
  }
  // The engine's message, then the way past it: the nearest valid
  // correlation matrix, which the run found, for the matrix window to show.
  const char separator = context.decimalSeparator;
  const QString failure = QString::fromStdString(simulation::FailureText(outcome.result, separator));
  if (outcome.result.status == simulation::RunStatus::InvalidOperation)
    platform.errorBox(failure);
  else
    platform::showMessage(platform::MessageKind::Information, failure);
  if (!outcome.repair.found) return std::nullopt;
  const QString question =
      QString::fromStdString(simulation::RepairOfferText(outcome.repair, {}, separator, "\r\r")) +
      QStringLiteral("\r\rYes opens the matrix window with these values; No leaves the matrix as it is.");
  if (platform::showMessage(platform::MessageKind::Confirmation, question) != platform::Answer::Yes)
    return std::nullopt;
  return outcome.repair.R;
}

void TfrmTemplate::ShowReport(const simulation::Outcome& outcome, const simulation::Request& request) {
  TemplateResults::TfrmTemplateResults* results = TemplateResults::frmTemplateResults;
  simulation::ReportLayout layout;
  layout.notesCaption = lblComments->text().toStdString();
  layout.decimalSeparator = platform::CoreDecimalSeparator();
  layout.memoHasLines = results->LineCount() > 0;
  // A report from the windows goes into a clinical record: it says when it
  // was run and what its intervals cover.
  const QDateTime now = QDateTime::currentDateTime();
  const int offset = now.offsetFromUtc();
  layout.runTime = (now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                    QStringLiteral(" (UTC%1%2:%3)")
                        .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                        .arg(std::abs(offset) / 3600, 2, 10, QLatin1Char('0'))
                        .arg(std::abs(offset) % 3600 / 60, 2, 10, QLatin1Char('0')))
                       .toStdString();
  layout.intervalScope = true;
  const std::vector<std::string> report = simulation::ReportOf(outcome, layout);
  results->show();
  hide();
  results->setWindowTitle(QStringLiteral("Results viewer: ") + ProgramTitle);
  const int first = results->NextParagraph();
  for (const std::string& line : report) results->AddLine(QString::fromStdString(line));
  results->ShowFrom(first);
  const simulation::RunResult& run = outcome.result;
  std::optional<simulation::RunRecord> criterionRecord;
  if (run.criteria && run.criteria->criterion) {
    criterionRecord = run.record;
    criterionRecord->criterion = run.criteria->criterion;
    criterionRecord->rates = run.criteria->custom.rates;
  }
  results->SetLastRun(run.record, criterionRecord, request);
  results->SetLastOutcome(outcome);
}

void TfrmTemplate::btnMoreCriteriaClick() {
  // The domains' checklist: the battery's tests as the worksheet knows
  // them, by name when the matrix has names, else by number.
  std::vector<QString> tests;
  bool whole = false;
  const int k = txtInput1->text().trimmed().toInt(&whole);
  if (whole && k >= 2 && k <= numerics::max_tests)
    for (int i = 0; i < k; ++i)
      tests.push_back(static_cast<int>(matrixEntry.names.size()) == k
                          ? QString::fromStdString(matrixEntry.names[static_cast<std::size_t>(i)])
                          : QStringLiteral("Test %1").arg(i + 1));
  MoreCriteria::MoreCriteriaDialog dialog(moreCriteria_, this, tests);
  platform::current().execModal(dialog);
  if (const std::optional<MoreCriteria::Choice> taken = dialog.Taken()) {
    moreCriteria_ = *taken;
    lblMoreCriteria->setText(MoreCriteria::Summary(moreCriteria_, platform::CoreDecimalSeparator()));
  }
}

void TfrmTemplate::btnclearDataClick() {
  for (int n = 1; n <= 8; ++n)
    if (QLineEdit* input = Input(n)) input->clear();
  memoComments->clear();
  StateFile::Delete(LocalPath(StateFilePath()));
  StateFile::Delete(LocalPath(NamesFilePath()));
  matrixEntry.names.clear();
  StoredMatrix = {};
  for (int i = 1; i <= numerics::max_tests; ++i) StoredMatrix(i, i) = 1.0;
  storedOrder_ = 0;
  txtInput1->setFocus();
}

void TfrmTemplate::ExitBtnClick() {
  if (platform::showMessage(platform::MessageKind::Confirmation, QStringLiteral("Exit from program?")) ==
      platform::Answer::Yes)
    platform::current().terminate();
}

void TfrmTemplate::DescripFldChange() {
  DescripFld->setVerticalScrollBarPolicy(
      DescripFld->toPlainText().size() > DescriptionScrollLength ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

// Every typed character reaches the k field; the checks run on change and
// on key release.
void TfrmTemplate::txtInput1KeyPress() {}

void TfrmTemplate::txtInput1Change() {
  const QString text = txtInput1->text();
  if (Metrics_Papers::ReadEntryValue(text) == 0) return;
  const std::optional<int> rows = StateFile::ToWholeNumber(text.toStdString());
  if (!rows) {
    platform::current().errorBox(QStringLiteral("'") + text + QStringLiteral("' is not a valid integer value"));
    return;
  }
  GridRows = *rows;
}

void TfrmTemplate::txtInput1KeyUp() {
  if (Metrics_Papers::ReadEntryValue(txtInput1->text()) > numerics::max_tests) {
    platform::showMessage(platform::MessageKind::Warning, QStringLiteral("Maximum number of variables is 20."));
    txtInput1->setText(QString::fromStdString(numerics::format_int(numerics::max_tests)));
    txtInput1->selectAll();
  }
}

// Leaving the k field and activating the window change nothing: with no data
// grid there is no current cell to move.
void TfrmTemplate::txtInput1Exit() {}
void TfrmTemplate::FormActivate() {}

void TfrmTemplate::memoCommentsEnter() {
  if (memoComments->lineCount() > 1) {
    memoComments->resize(memoComments->width(), NotesGrownHeight);
    memoComments->raise();
  }
}

void TfrmTemplate::memoCommentsKeyUp(int key) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter || memoComments->lineCount() > 1) {
    memoComments->resize(memoComments->width(), NotesGrownHeight);
    memoComments->raise();
  }
}

void TfrmTemplate::memoCommentsExit() { memoComments->resize(memoComments->width(), NotesHeight); }

void TfrmTemplate::FormShow() {
  if (!txtInput1->text().isEmpty()) {
    platform::current().bringToFront(this);
    // The input after the stored ones when it is shown, else the last stored one.
    if (NumStoredInputs >= 1 && NumStoredInputs <= 7) {
      QLineEdit* next = Input(NumStoredInputs + 1);
      if (next && next->isVisible())
        next->setFocus();
      else
        Input(NumStoredInputs)->setFocus();
    }
  } else {
    txtInput1->setFocus();
  }
}

bool TfrmTemplate::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) platform::runHandler([this] { FormActivate(); });
  return QWidget::event(event);
}

bool TfrmTemplate::eventFilter(QObject* watched, QEvent* event) {
  const auto focusMoved = [event] {
    // Another window coming and going (a message box) is no entering or
    // leaving of the field.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
  };
  const auto keyReleased = [event] { return !static_cast<QKeyEvent*>(event)->isAutoRepeat(); };
  platform::runHandler([&] {
    if (watched == surface_ && event->type() == QEvent::Resize) PlaceControls();
    if (watched == txtInput1) {
      switch (event->type()) {
        case QEvent::KeyPress:
          keysDownInKField_.insert(static_cast<QKeyEvent*>(event)->key());
          txtInput1KeyPress();
          break;
        case QEvent::KeyRelease:
          if (keyReleased() && keysDownInKField_.erase(static_cast<QKeyEvent*>(event)->key()) > 0) txtInput1KeyUp();
          break;
        case QEvent::FocusOut:
          // A key held while the focus goes (to a message box, say) is
          // released elsewhere.
          keysDownInKField_.clear();
          if (focusMoved()) txtInput1Exit();
          break;
        default:
          break;
      }
    } else if (watched == memoComments) {
      switch (event->type()) {
        case QEvent::FocusIn:
          if (focusMoved()) memoCommentsEnter();
          break;
        case QEvent::KeyRelease:
          if (keyReleased()) memoCommentsKeyUp(static_cast<QKeyEvent*>(event)->key());
          break;
        case QEvent::FocusOut:
          if (focusMoved()) memoCommentsExit();
          break;
        default:
          break;
      }
    }
  });
  return QWidget::eventFilter(watched, event);
}

void TfrmTemplate::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window restored from the task bar is not shown anew.
  if (!event->spontaneous()) platform::runHandler([this] { FormShow(); });
}

// No question and nothing saved: closing the worksheet ends the program.
void TfrmTemplate::closeEvent(QCloseEvent* event) {
  event->accept();
  platform::runHandler([] { platform::current().terminate(); });
}

}  // namespace proflimForm
