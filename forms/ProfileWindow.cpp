/*
 * Builds the window for one person's scores: a line naming the battery's size and level, a scale
 * box for the whole window, one scrolling grid row per test of the last run (its number, score
 * field, scale box and name field), and the Add and Cancel buttons. The rows' scale boxes follow
 * the window's box through cboScaleChange until the user picks a scale in a row, which ownScale
 * records. followingScale keeps those programmatic changes from counting as the user's own choice.
 * Entry reads every field back, and cmdAddProfileClick hands that entry to EvaluateProfile. It
 * either keeps the profile and accepts, or warns about the failing test's score and focuses that
 * field.
 */
#include "forms/ProfileWindow.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "forms/WindowStyle.h"
#include "model/criteria.h"
#include "numerics/format.h"
#include "platform/Platform.h"

namespace ProfileWindow {
namespace {

// The view need not end in a null character, so its size is passed explicitly rather than relying
// on a terminator.
QString FromStd(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// The member `run` is a const value, so the window holds its own copy of the run record for
// EvaluateProfile and the test names.
TfrmProfile::TfrmProfile(const simulation::RunRecord& lastRun, const ProfileEntry& entry, QWidget* parent)
    : QDialog(parent), run(lastRun) {
  setObjectName(QStringLiteral("frmProfile"));
  setWindowTitle(QStringLiteral("Profile of one person"));
  setFont(WindowStyle::SystemFont(false));
  WindowStyle::UseButtonFace(*this);
  // One row per test of the run. Shorter entry lists leave the extra rows with empty scores and
  // default names, and entries past k are never read.
  const int k = run.k;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 14);
  layout->setSpacing(10);

  auto* intro =
      new QLabel(QStringLiteral("The battery of the last run: %1 tests; abnormally low: %2.\n"
                                "Type the person's scores, one for each test; the names are printed with them.")
                     .arg(k)
                     .arg(FromStd(simulation::abnormality_level(run.level).caption).toLower()),
                 this);
  intro->setObjectName(QStringLiteral("lblBattery"));
  layout->addWidget(intro);

  auto* scaleRow = new QHBoxLayout;
  auto* scaleLabel = new QLabel(QStringLiteral("&Scores are:"), this);
  cboScale = new QComboBox(this);
  cboScale->setObjectName(QStringLiteral("cboScale"));
  for (int s = 0; s < simulation::scaleCount; ++s)
    cboScale->addItem(FromStd(simulation::scale_facts(static_cast<simulation::ScoreScale>(s)).caption));
  // Items are added in the enum's order 0..scaleCount-1, so a combo index and a ScoreScale convert
  // into each other by a plain cast. Entry relies on this.
  cboScale->setCurrentIndex(static_cast<int>(entry.scale));
  cboScale->setAccessibleName(QStringLiteral("Scores are"));
  cboScale->setAccessibleDescription(
      QStringLiteral("The scale of the scores below, except those given their own in their row"));
  scaleLabel->setBuddy(cboScale);
  scaleRow->addWidget(scaleLabel);
  scaleRow->addWidget(cboScale);
  scaleRow->addStretch(1);
  layout->addLayout(scaleRow);

  // One row per test: its number, its score, its scale, its name.
  auto* rows = new QWidget;
  auto* grid = new QGridLayout(rows);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(4);
  const QFont bold = WindowStyle::SystemFont(true);
  const char* headings[] = {"Test", "Score", "Scale", "Name"};
  for (int column = 0; column < 4; ++column) {
    auto* heading = new QLabel(QLatin1String(headings[column]), rows);
    heading->setFont(bold);
    grid->addWidget(heading, 0, column);
  }
  // Grid row i holds test i, because row 0 holds the headings. n and row are the same zero-based
  // index into the entry's lists.
  for (int i = 1; i <= k; ++i) {
    const auto n = static_cast<qsizetype>(i - 1);
    auto* number = new QLabel(QString::number(i), rows);
    number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(number, i, 0);

    auto* score = new QLineEdit(rows);
    score->setObjectName(QStringLiteral("txtScore%1").arg(i));
    score->setFixedWidth(110);
    score->setAlignment(Qt::AlignRight);
    if (n < entry.scores.size()) score->setText(entry.scores[n]);
    score->setAccessibleName(QStringLiteral("Score of test %1").arg(i));
    grid->addWidget(score, i, 1);
    txtScore.push_back(score);

    auto* name = new QLineEdit(rows);
    name->setObjectName(QStringLiteral("txtName%1").arg(i));
    name->setMinimumWidth(260);
    // A name given in the entry is kept as typed. Otherwise the run supplies it, with no profile
    // input to draw on.
    if (n < entry.names.size())
      name->setText(entry.names[n]);
    else
      name->setText(QString::fromStdString(simulation::TestName(run, {}, i)));
    name->setAccessibleName(QStringLiteral("Name of test %1").arg(i));
    grid->addWidget(name, i, 3);
    txtName.push_back(name);

    auto* scale = new QComboBox(rows);
    scale->setObjectName(QStringLiteral("cboScale%1").arg(i));
    for (int s = 0; s < simulation::scaleCount; ++s)
      scale->addItem(FromStd(simulation::scale_facts(static_cast<simulation::ScoreScale>(s)).caption));
    const std::size_t row = static_cast<std::size_t>(i - 1);
    // A row whose entry carried its own scale keeps it and does not follow cboScale. Any other row
    // starts on the window's scale.
    const bool own = row < entry.scales.size() && entry.scales[row].has_value();
    scale->setCurrentIndex(static_cast<int>(own ? *entry.scales[row] : entry.scale));
    scale->setAccessibleName(QStringLiteral("Scale of test %1").arg(i));
    scale->setAccessibleDescription(QStringLiteral("The scale of this score; the one above unless chosen here"));
    scale->view()->setAccessibleName(QStringLiteral("Scales for test %1").arg(i));
    grid->addWidget(scale, i, 2);
    cboRowScale.push_back(scale);
    ownScale.push_back(own);
    // Connected after the row's initial index is set, so the setup does not mark the row as
    // chosen. Later, any change that cboScaleChange did not make marks it as the user's.
    connect(scale, &QComboBox::currentIndexChanged, this, platform::guarded([this, row] {
              if (!followingScale) ownScale[row] = true;
            }));
  }
  grid->setColumnStretch(3, 1);
  auto* scroller = new QScrollArea(this);
  scroller->setObjectName(QStringLiteral("scrScores"));
  scroller->setAccessibleName(QStringLiteral("Scores and names of the tests"));
  scroller->setWidget(rows);
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Every row shows up to 20 tests; a smaller screen scrolls.
  scroller->setMinimumHeight(std::min(rows->sizeHint().height(), 560));
  // Every column shows whole: the rows do not scroll sideways.
  scroller->setMinimumWidth(rows->sizeHint().width() + scroller->verticalScrollBar()->sizeHint().width());
  layout->addWidget(scroller, 1);

  cmdAddProfile = WindowStyle::DialogButton(this, "cmdAddProfile", QStringLiteral("Add to Results"));
  cmdCancel = WindowStyle::DialogButton(this, "cmdCancel", QStringLiteral("Cancel"));
  cmdAddProfile->setDefault(true);
  WindowStyle::AddButtonRow(*layout, cmdAddProfile, cmdCancel);

  // Row by row: a test's score, its scale, its name, the next test's score.
  QWidget* previous = cboScale;
  // Each std::exchange links the previous widget to the next one and makes that one the previous.
  // This gives cboScale → score 1 → scale 1 → name 1 → score 2 … → last name → Add → Cancel.
  for (std::size_t i = 0; i < txtScore.size(); ++i) {
    setTabOrder(std::exchange(previous, txtScore[i]), txtScore[i]);
    setTabOrder(std::exchange(previous, cboRowScale[i]), cboRowScale[i]);
    setTabOrder(std::exchange(previous, txtName[i]), txtName[i]);
  }
  setTabOrder(previous, cmdAddProfile);
  setTabOrder(cmdAddProfile, cmdCancel);
  txtScore.front()->setFocus();

  connect(cmdAddProfile, &QPushButton::clicked, this, platform::guarded([this] { cmdAddProfileClick(); }));
  connect(cmdCancel, &QPushButton::clicked, this, platform::guarded([this] { cmdCancelClick(); }));
  connect(cboScale, &QComboBox::currentIndexChanged, this, platform::guarded([this] { cboScaleChange(); }));
}

void TfrmProfile::cboScaleChange() {
  // The flag stays set for the whole loop so the rows' own handlers do not take these changes as
  // user choices.
  followingScale = true;
  for (std::size_t i = 0; i < cboRowScale.size(); ++i)
    if (!ownScale[i]) cboRowScale[i]->setCurrentIndex(cboScale->currentIndex());
  followingScale = false;
}

ProfileEntry TfrmProfile::Entry() const {
  ProfileEntry entry;
  entry.scale = static_cast<simulation::ScoreScale>(cboScale->currentIndex());
  // A row on the window's scale names none of its own, so the report reads
  // as one of a single scale unless a row differs.
  for (const QComboBox* field : cboRowScale) {
    const auto scale = static_cast<simulation::ScoreScale>(field->currentIndex());
    // For example, with the window on T, a row on Z is stored as Z and a row on T as nullopt. On
    // the next opening, a row that matches the window therefore follows it again.
    entry.scales.push_back(scale == entry.scale ? std::nullopt : std::optional(scale));
  }
  for (const QLineEdit* field : txtName) entry.names << field->text();
  for (const QLineEdit* field : txtScore) entry.scores << field->text();
  return entry;
}

void TfrmProfile::cmdAddProfileClick() {
  const ProfileEntry entry = Entry();
  simulation::ProfileInput input;
  input.scale = entry.scale;
  input.scales = entry.scales;
  for (const QString& name : entry.names) input.names.push_back(name.toStdString());
  for (const QString& score : entry.scores) input.scores.push_back(score.toStdString());

  simulation::Profile result;
  simulation::ProfileError error;
  // On failure, error.test is the 1-based number of the first failing test. It picks the name used
  // in the message and the field to focus (index test-1).
  if (!simulation::EvaluateProfile(run, input, result, error)) {
    const QString name = QString::fromStdString(simulation::TestName(run, input, error.test));
    // A name that is only the default is not repeated: "The score of test 3: …". A name the user
    // typed is added: "The score of test 3 (Vocabulary): …".
    const QString field = name == QString::fromStdString(simulation::DefaultTestName(error.test))
                              ? QStringLiteral("The score of test %1").arg(error.test)
                              : QStringLiteral("The score of test %1 (%2)").arg(error.test).arg(name);
    const QString problem = QString::fromStdString(
        simulation::DescribeScoreFault(error.fault, error.text, simulation::ScaleOf(input, error.test)));
    platform::showMessage(platform::MessageKind::Warning, field + QStringLiteral(": ") + problem + QLatin1Char('.'));
    QLineEdit* faulty = txtScore[static_cast<std::size_t>(error.test - 1)];
    faulty->setFocus();
    faulty->selectAll();
    return;
  }
  // The profile is stored before accept, so Result() already holds it when the modal call returns
  // Accepted.
  profile = std::move(result);
  accept();
}

// Closes with no profile. The fields remain in place, so Entry() can still read what was typed.
void TfrmProfile::cmdCancelClick() { reject(); }

}  // namespace ProfileWindow
