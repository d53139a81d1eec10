/*
 * Collects the criteria a user adds beside the level (an own percentile cut-off, up to RuleRows
 * rules, base rates for a given ability, named domains of tests, the scores' metric and a
 * normative sample), fills its widgets from a Choice, and on OK reads them back into a Choice that
 * the simulation core must pass before the dialog closes. Domains live in domains_ as a name plus
 * one tick per test, mirrored by lstDomains. ShowDomain copies the selected domain into the name
 * box and test list, KeepDomain copies them back, and showingDomain_ stops the two from feeding
 * each other through signals. Rule scope combos hold a listed domain by its index and an unlisted
 * one by its name, and RefreshScopes rebuilds them after every domain change. Summary and CopyInto
 * turn a Choice into a sentence or into a simulation::Request.
 */
#include "forms/MoreCriteriaDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <string>
#include <utility>

#include "calculation/calculate.h"
#include "calculation/criteria_text.h"
#include "engine/run.h"
#include "forms/Metrics_Papers.h"
#include "forms/WindowStyle.h"
#include "numerics/format.h"
#include "platform/Platform.h"

namespace MoreCriteria {
namespace {

QString FromStd(const std::string& text) { return QString::fromStdString(text); }

QDoubleSpinBox* PercentileBox(QWidget* parent, const char* name, double value) {
  // Percentiles are limited to 0.01 through 49.99, so a cut-off always lies strictly inside the
  // lower half of the distribution, where low scores are counted.
  auto* box = new QDoubleSpinBox(parent);
  box->setObjectName(QLatin1String(name));
  box->setRange(0.01, 49.99);
  box->setDecimals(2);
  box->setSingleStep(1);
  box->setValue(value);
  return box;
}

// The band's ends, or the one ability at both.
std::pair<double, double> Ends(const simulation::AbilityRequest& ability) {
  // A band, when present, wins over a single value; with neither set both ends are 0.
  if (ability.band) return *ability.band;
  return {ability.value.value_or(0), ability.value.value_or(0)};
}

// The metric choices in the order the dialog lists them after "none".
constexpr simulation::ScoreScale kMetrics[] = {simulation::ScoreScale::T, simulation::ScoreScale::Index,
                                               simulation::ScoreScale::Scaled};

// The tests' numbers of a domain's text ("1,4,7"), or the labels it names.
std::vector<bool> TickedTests(const std::string& text, const std::vector<QString>& tests) {
  // Each comma-separated field is first read as a 1-based test number, so "1,4" ticks entries 0
  // and 3. A number outside 1..tests.size() is dropped and is never tried as a label. Only a field
  // that is not a number is compared, trimmed and exactly, with every label, and it ticks each
  // label that matches.
  std::vector<bool> ticked(tests.size(), false);
  for (const QString& field : FromStd(text).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool number = false;
    const int n = field.trimmed().toInt(&number);
    if (number && n >= 1 && n <= static_cast<int>(tests.size())) ticked[static_cast<std::size_t>(n - 1)] = true;
    for (std::size_t i = 0; !number && i < tests.size(); ++i)
      if (tests[i] == field.trimmed()) ticked[i] = true;
  }
  return ticked;
}

void Complain(const QString& text, QWidget* field) {
  // The warning is shown first, and focus then moves to the offending widget when one is given, so
  // the user lands on the field to correct.
  platform::showMessage(platform::MessageKind::Warning, text);
  if (field) field->setFocus();
}

}  // namespace

// Only the criteria fields are copied; every other member of the request keeps whatever value it
// already had, and abilityText is not carried over.
void CopyInto(const Choice& choice, simulation::Request& request) {
  request.cutoff = choice.cutoff;
  request.differenceCutoff = choice.differenceCutoff;
  request.atOrBelow = choice.atOrBelow;
  request.weaknessesOnly = choice.weaknessesOnly;
  request.rules = choice.rules;
  request.ability = choice.ability;
  request.domains = choice.domains;
  request.metric = choice.metric;
  request.normative = choice.normative;
}

QString Summary(const Choice& choice, char decimalSeparator) {
  // A choice with nothing set gets this fixed sentence; otherwise the parts below are joined with
  // "; " after "Also: ".
  if (choice.empty()) return QStringLiteral("Only the level above.");
  QStringList parts;
  auto number = [&](double v) {
    // The decimal point of the shortest formatting is swapped for the caller's separator, so 2.5
    // reads "2,5" when ',' is passed.
    return FromStd(numerics::format_shortest(v)).replace(QLatin1Char('.'), QLatin1Char(decimalSeparator));
  };
  // 1st, 2nd, 3rd, 11th, 2.5th.
  auto ordinal = [&](double v) {
    const QString text = number(v);
    // Worked cases: 12 is whole, last digit 2, and 12 % 100 / 10 == 1 marks it a teen, giving
    // "12th"; 22 has tens digit 2, so it gets "22nd"; 111 gives 111 % 100 = 11, a teen, so
    // "111th"; 2.5 is not whole, so last is 0 and it becomes "2.5th".
    const bool whole = v == std::floor(v);
    const int last = whole ? static_cast<int>(v) % 10 : 0;
    const bool teen = whole && static_cast<int>(v) % 100 / 10 == 1;
    const char* suffix = teen || last == 0 || last > 3 ? "th" : last == 1 ? "st" : last == 2 ? "nd" : "rd";
    return text + QLatin1String(suffix);
  };
  if (choice.cutoff) {
    // The choice goes through a Request so that CriterionOf settles the effective percentiles,
    // whether typed or taken from a preset, exactly as the simulation will use them.
    simulation::Request request;
    CopyInto(choice, request);
    const simulation::Criterion c = simulation::CriterionOf(request);
    QString own = (c.cutoffs.atOrBelow ? QStringLiteral("at or below the ") : QStringLiteral("below the ")) +
                  ordinal(c.percentile) + QStringLiteral(" percentile");
    // The difference percentile is mentioned only when it differs from the main one, so an own
    // difference set to the same value leaves no trace in the sentence.
    if (c.differencePercentile != c.percentile)
      own += QStringLiteral(", deviations and differences at the ") + ordinal(c.differencePercentile);
    if (c.cutoffs.weaknessesOnly) own += QStringLiteral(", weaknesses only");
    parts << own;
  }
  if (!choice.rules.empty())
    parts << (choice.rules.size() == 1 ? QStringLiteral("1 rule")
                                       : QStringLiteral("%1 rules").arg(choice.rules.size()));
  if (choice.ability) {
    const auto [low, high] = Ends(*choice.ability);
    QString ability = QStringLiteral("given ability ") + number(low);
    // A point ability, or a band whose ends are equal, prints a single number; only a band with
    // high above low prints "low to high".
    if (high > low) ability += QStringLiteral(" to ") + number(high);
    ability +=
        choice.ability->scale == simulation::AbilityScale::Index ? QStringLiteral(" (index)") : QStringLiteral(" (z)");
    parts << ability;
  }
  if (!choice.domains.empty())
    parts << (choice.domains.size() == 1 ? QStringLiteral("1 domain")
                                         : QStringLiteral("%1 domains").arg(choice.domains.size()));
  if (choice.metric)
    parts << QStringLiteral("counted on ") + FromStd(std::string(simulation::scale_facts(*choice.metric).option)) +
                 QStringLiteral(" scores");
  if (choice.normative)
    parts << QStringLiteral("normative N = %1%2")
                 .arg(choice.normative->n)
                 .arg(choice.normative->normsFromSample ? QStringLiteral(", norms too") : QString());
  return QStringLiteral("Also: ") + parts.join(QStringLiteral("; ")) + QLatin1Char('.');
}

std::vector<double> ReadCorrelations(const QString& text, QString& error) {
  error.clear();
  // Commas separate numbers unless no other separator is used and every
  // comma sits between digits as a decimal comma would ("0,5 0,6").
  const bool blanksOrSemicolons = text.contains(QLatin1Char(';')) || text.trimmed().contains(QLatin1Char(' '));
  // Worked cases: "0,5 0,6" has an inner blank and no ", ", so commas stay decimal and the fields
  // are 0,5 and 0,6; "0.7, 0.6" contains ", ", so commas become blanks; "0.7,0.6" has no blank or
  // semicolon, so its comma separates two numbers. Semicolons always separate.
  const bool commaIsDecimal = blanksOrSemicolons && !text.contains(QLatin1String(", "));
  QString cleaned = text;
  if (!commaIsDecimal) cleaned.replace(QLatin1Char(','), QLatin1Char(' '));
  cleaned.replace(QLatin1Char(';'), QLatin1Char(' '));
  std::vector<double> values;
  const QStringList fields = cleaned.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  for (const QString& field : fields) {
    const Metrics_Papers::NumberScan scan = Metrics_Papers::ScanNumber(field, commaIsDecimal);
    // The negated range test also rejects NaN. The first bad field stops the read, returns an
    // empty vector and names that field in the error.
    if (scan.invalid || !std::isfinite(scan.value) || !(scan.value > -1 && scan.value < 1)) {
      error =
          QStringLiteral("Each ability correlation must be a number strictly between -1 and 1, not '%1'.").arg(field);
      return {};
    }
    values.push_back(scan.value);
  }
  // Blank input also ends with an empty vector, but its error asks for the correlations instead of
  // naming a field.
  if (values.empty()) error = QStringLiteral("Type the ability measure's correlation with each test, in order.");
  return values;
}

namespace {

// The dialog's first size: the columns whole and the buttons under them,
// within the screen's room (less what a window manager's frame may take).
QSize FirstSize(const QWidget& content, const QWidget& buttons, const QBoxLayout& outer, const QWidget* parent) {
  const QMargins margins = outer.contentsMargins();
  // The height adds the outer margins, the button row and the spacing between scroll area and
  // buttons to the content's own hint, so nothing scrolls when the screen has room.
  const QSize whole =
      content.sizeHint() + QSize(margins.left() + margins.right(),
                                 margins.top() + margins.bottom() + buttons.sizeHint().height() + outer.spacing());
  // Without a parent the primary screen is used; without any screen the full size is returned
  // unbounded.
  const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  return screen ? whole.boundedTo(screen->availableGeometry().size() - QSize(16, 48)) : whole;
}

}  // namespace

MoreCriteriaDialog::MoreCriteriaDialog(const Choice& current, QWidget* parent, const std::vector<QString>& tests)
    : QDialog(parent) {
  setObjectName(QStringLiteral("MoreCriteriaDialog"));
  setWindowTitle(QStringLiteral("More criteria"));
  // The outer layout holds the scroll area above and the button box below, so the buttons never
  // scroll away.
  auto* outer = new QVBoxLayout(this);
  // The two columns scroll where the screen is too small for them (a
  // 1024 x 700 screen, a large scale); the buttons stay in view below.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("MoreCriteriaScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);
  // With a resizable widget the columns stretch to the scroll area's width instead of keeping
  // their hint size.
  scroll->setWidgetResizable(true);
  // The content widget has no parent until setWidget hands it to the scroll area after every group
  // has been added.
  auto* content = new QWidget;
  auto* columns = new QHBoxLayout(content);
  columns->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);
  // layout is the left column (own criterion, rules, ability); second is the right column
  // (domains, metric, normative sample).
  auto* layout = new QVBoxLayout;
  auto* second = new QVBoxLayout;
  columns->addLayout(layout);
  columns->addLayout(second);

  // The criterion of the user's own.
  auto* own = new QGroupBox(QStringLiteral("A criterion of your own, beside the level"), this);
  auto* ownForm = new QFormLayout(own);
  chkOwnCriterion = new QCheckBox(QStringLiteral("&Use a criterion of my own"), own);
  chkOwnCriterion->setObjectName(QStringLiteral("chkOwnCriterion"));
  ownForm->addRow(chkOwnCriterion);
  cboPreset = new QComboBox(own);
  cboPreset->setObjectName(QStringLiteral("cboPreset"));
  // Index 0 means a typed percentile; preset n sits at index n + 1, an offset that Enable, Read
  // and the constructor's restore all rely on.
  cboPreset->addItem(QStringLiteral("below the percentile typed here"));
  for (const auto& preset : simulation::criterionPresets)
    cboPreset->addItem(QString::fromUtf8(preset.label.data(), static_cast<qsizetype>(preset.label.size())));
  ownForm->addRow(QStringLiteral("&Label:"), cboPreset);
  spnPercentile = PercentileBox(own, "spnPercentile", 5);
  ownForm->addRow(QStringLiteral("&Percentile (low scores):"), spnPercentile);
  chkAtOrBelow = new QCheckBox(QStringLiteral("At &or below the cut-off (instead of strictly below)"), own);
  chkAtOrBelow->setObjectName(QStringLiteral("chkAtOrBelow"));
  ownForm->addRow(chkAtOrBelow);
  chkOwnDifference = new QCheckBox(QStringLiteral("Deviations and &differences at their own percentile:"), own);
  chkOwnDifference->setObjectName(QStringLiteral("chkOwnDifference"));
  spnDifferencePercentile = PercentileBox(own, "spnDifferencePercentile", 5);
  spnDifferencePercentile->setAccessibleName(QStringLiteral("Percentile of deviations and differences"));
  ownForm->addRow(chkOwnDifference, spnDifferencePercentile);
  chkWeaknessesOnly =
      new QCheckBox(QStringLiteral("Count only deviations &below the person's own mean (relative weaknesses)"), own);
  chkWeaknessesOnly->setObjectName(QStringLiteral("chkWeaknessesOnly"));
  ownForm->addRow(chkWeaknessesOnly);
  layout->addWidget(own);

  // Rules.
  auto* rules = new QGroupBox(QStringLiteral("Rules: the percentage meeting at least one"), this);
  auto* grid = new QGridLayout(rules);
  grid->addWidget(new QLabel(QStringLiteral("J or more (0: no rule)"), rules), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("of"), rules), 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("below the P-th percentile"), rules), 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("counted"), rules), 0, 3);
  for (int row = 0; row < RuleRows; ++row) {
    const QString n = QString::number(row + 1);
    spnRuleCount[row] = new QSpinBox(rules);
    spnRuleCount[row]->setObjectName(QStringLiteral("spnRuleCount") + n);
    // A count of 0 shows "none" and makes Read skip the row entirely, which is how a row is
    // switched off.
    spnRuleCount[row]->setRange(0, simulation::maxPairs);
    spnRuleCount[row]->setSpecialValueText(QStringLiteral("none"));
    spnRuleCount[row]->setAccessibleName(QStringLiteral("Rule %1: J or more").arg(n));
    cboRuleKind[row] = new QComboBox(rules);
    cboRuleKind[row]->setObjectName(QStringLiteral("cboRuleKind") + n);
    // The item order is cast straight to and from simulation::RuleCount, so these three entries
    // must keep the enum's order.
    cboRuleKind[row]->addItems(
        {QStringLiteral("low scores"), QStringLiteral("abnormal deviations"), QStringLiteral("abnormal differences")});
    cboRuleKind[row]->setAccessibleName(QStringLiteral("Rule %1: what it counts").arg(n));
    // The first row defaults to the 16th percentile and the others to the 5th.
    spnRulePercentile[row] = PercentileBox(rules, "", row == 0 ? 16 : 5);
    spnRulePercentile[row]->setObjectName(QStringLiteral("spnRulePercentile") + n);
    spnRulePercentile[row]->setAccessibleName(QStringLiteral("Rule %1: percentile").arg(n));
    grid->addWidget(spnRuleCount[row], row + 1, 0);
    grid->addWidget(cboRuleKind[row], row + 1, 1);
    grid->addWidget(spnRulePercentile[row], row + 1, 2);
    // The scope combos start empty; RefreshScopes fills them with the battery, any-domain and
    // per-domain entries.
    cboRuleScope[row] = new QComboBox(rules);
    cboRuleScope[row]->setObjectName(QStringLiteral("cboRuleScope") + n);
    cboRuleScope[row]->setAccessibleName(QStringLiteral("Rule %1: where it counts").arg(n));
    grid->addWidget(cboRuleScope[row], row + 1, 3);
  }
  layout->addWidget(rules);

  // Ability.
  auto* ability = new QGroupBox(QStringLiteral("Base rates for a person of given ability"), this);
  auto* abilityForm = new QFormLayout(ability);
  chkAbility = new QCheckBox(QStringLiteral("&Give the base rates for a person of this ability too"), ability);
  chkAbility->setObjectName(QStringLiteral("chkAbility"));
  abilityForm->addRow(chkAbility);
  txtAbilityCorrelations = new QLineEdit(ability);
  txtAbilityCorrelations->setObjectName(QStringLiteral("txtAbilityCorrelations"));
  txtAbilityCorrelations->setPlaceholderText(QStringLiteral("one per test, in order: 0.7, 0.6, ..."));
  txtAbilityCorrelations->setAccessibleDescription(
      QStringLiteral("The correlation of the ability measure (a full-scale IQ, a premorbid estimate) with each test"));
  abilityForm->addRow(QStringLiteral("&Correlations with the tests:"), txtAbilityCorrelations);
  cboAbilityScale = new QComboBox(ability);
  cboAbilityScale->setObjectName(QStringLiteral("cboAbilityScale"));
  cboAbilityScale->addItems({QStringLiteral("index score (mean 100, SD 15)"), QStringLiteral("z (mean 0, SD 1)")});
  abilityForm->addRow(QStringLiteral("&Scale:"), cboAbilityScale);
  auto* kind = new QWidget(ability);
  auto* kindRow = new QHBoxLayout(kind);
  kindRow->setContentsMargins(0, 0, 0, 0);
  // Both radio buttons share the parent widget kind, so Qt keeps exactly one of them checked.
  rdoAbilityPoint = new QRadioButton(QStringLiteral("&Ability of"), kind);
  rdoAbilityPoint->setObjectName(QStringLiteral("rdoAbilityPoint"));
  rdoAbilityBand = new QRadioButton(QStringLiteral("Ba&nd from"), kind);
  rdoAbilityBand->setObjectName(QStringLiteral("rdoAbilityBand"));
  spnAbilityLow = new QDoubleSpinBox(kind);
  spnAbilityLow->setObjectName(QStringLiteral("spnAbilityLow"));
  spnAbilityHigh = new QDoubleSpinBox(kind);
  spnAbilityHigh->setObjectName(QStringLiteral("spnAbilityHigh"));
  for (QDoubleSpinBox* box : {spnAbilityLow, spnAbilityHigh}) {
    // One range serves both the index and the z scale, and 100 is the index mean, so a z ability
    // must be typed over it.
    box->setRange(-300, 300);
    box->setDecimals(2);
    box->setValue(100);
  }
  spnAbilityLow->setAccessibleName(QStringLiteral("Ability, or the band's lower end"));
  spnAbilityHigh->setAccessibleName(QStringLiteral("The band's upper end"));
  rdoAbilityPoint->setChecked(true);
  kindRow->addWidget(rdoAbilityPoint);
  kindRow->addWidget(rdoAbilityBand);
  kindRow->addWidget(spnAbilityLow);
  kindRow->addWidget(new QLabel(QStringLiteral("to"), kind));
  kindRow->addWidget(spnAbilityHigh);
  abilityForm->addRow(kind);
  layout->addWidget(ability);

  // Domains.
  auto* domains = new QGroupBox(QStringLiteral("Domains, for rules within a domain"), this);
  auto* domainGrid = new QGridLayout(domains);
  lstDomains = new QListWidget(domains);
  lstDomains->setObjectName(QStringLiteral("lstDomains"));
  lstDomains->setAccessibleName(QStringLiteral("Domains"));
  domainGrid->addWidget(new QLabel(QStringLiteral("Domains:"), domains), 0, 0);
  domainGrid->addWidget(lstDomains, 1, 0, 2, 1);
  btnAddDomain = new QPushButton(QStringLiteral("Add &domain"), domains);
  btnAddDomain->setObjectName(QStringLiteral("btnAddDomain"));
  btnRemoveDomain = new QPushButton(QStringLiteral("Remo&ve domain"), domains);
  btnRemoveDomain->setObjectName(QStringLiteral("btnRemoveDomain"));
  auto* domainButtons = new QHBoxLayout;
  domainButtons->addWidget(btnAddDomain);
  domainButtons->addWidget(btnRemoveDomain);
  domainGrid->addLayout(domainButtons, 3, 0);
  auto* nameLabel = new QLabel(QStringLiteral("Na&me:"), domains);
  txtDomainName = new QLineEdit(domains);
  txtDomainName->setObjectName(QStringLiteral("txtDomainName"));
  txtDomainName->setAccessibleName(QStringLiteral("The domain's name"));
  nameLabel->setBuddy(txtDomainName);
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(nameLabel);
  nameRow->addWidget(txtDomainName);
  domainGrid->addLayout(nameRow, 0, 1);
  lstDomainTests = new QListWidget(domains);
  lstDomainTests->setObjectName(QStringLiteral("lstDomainTests"));
  lstDomainTests->setAccessibleName(QStringLiteral("The domain's tests"));
  for (const QString& test : tests) {
    // Each test becomes a checkable item in worksheet order, so item i matches Domain::ticked[i]
    // and test number i + 1.
    auto* item = new QListWidgetItem(test, lstDomainTests);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  domainGrid->addWidget(lstDomainTests, 1, 1, 3, 1);
  // Without tests the list is empty and cannot be ticked, so a hint explains why.
  if (tests.empty())
    domainGrid->addWidget(
        new QLabel(QStringLiteral("Type the number of tests on the worksheet to tick a domain's tests."), domains), 4,
        0, 1, 2);
  second->addWidget(domains);

  // The scores' own metric and the normative sample.
  auto* sure = new QGroupBox(QStringLiteral("The scores' metric and the normative sample"), this);
  auto* sureForm = new QFormLayout(sure);
  cboMetric = new QComboBox(sure);
  cboMetric->setObjectName(QStringLiteral("cboMetric"));
  // Index 0 means no metric; kMetrics[n] sits at index n + 1.
  cboMetric->addItem(QStringLiteral("none (continuous scores only)"));
  for (const simulation::ScoreScale metric : kMetrics)
    cboMetric->addItem(FromStd(std::string(simulation::scale_facts(metric).caption)));
  sureForm->addRow(QStringLiteral("Count on the scores' own &metric:"), cboMetric);
  chkNormative = new QCheckBox(QStringLiteral("Normative sample si&ze:"), sure);
  chkNormative->setObjectName(QStringLiteral("chkNormative"));
  spnNormativeN = new QSpinBox(sure);
  spnNormativeN->setObjectName(QStringLiteral("spnNormativeN"));
  spnNormativeN->setRange(0, 100000000);
  spnNormativeN->setValue(300);
  spnNormativeN->setAccessibleName(QStringLiteral("Normative sample size"));
  sureForm->addRow(chkNormative, spnNormativeN);
  chkNormsFromSample = new QCheckBox(QStringLiteral("Means and SDs normed on the same sample"), sure);
  chkNormsFromSample->setObjectName(QStringLiteral("chkNormsFromSample"));
  sureForm->addRow(chkNormsFromSample);
  second->addWidget(sure);
  second->addStretch(1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Reset, this);
  buttons->button(QDialogButtonBox::Reset)->setText(QStringLiteral("&Clear all"));
  buttons->button(QDialogButtonBox::Reset)->setObjectName(QStringLiteral("btnClear"));
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
  outer->addWidget(buttons);
  // Setting the widget only now lets its size hint include every group when FirstSize is called on
  // the next line.
  scroll->setWidget(content);
  resize(FirstSize(*content, *buttons, *outer, parent));
  // OK goes through the overridden accept, which reads and checks the widgets and may keep the
  // dialog open.
  connect(buttons, &QDialogButtonBox::accepted, this, platform::guarded([this] { accept(); }));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons->button(QDialogButtonBox::Reset), &QPushButton::clicked, this,
          platform::guarded([this] { Clear(); }));
  connect(btnAddDomain, &QPushButton::clicked, this, platform::guarded([this] {
            // The shown domain's edits are stored before the selection moves to the new one.
            KeepDomain();
            // The new domain is named after the count it will reach, e.g. "Domain 3" when two
            // exist, and gets one unticked entry per test.
            domains_.push_back({QStringLiteral("Domain %1").arg(domains_.size() + 1),
                                std::vector<bool>(static_cast<std::size_t>(lstDomainTests->count()), false)});
            lstDomains->addItem(domains_.back().name);
            // Selecting the new row fires currentRowChanged, and ShowDomain then puts its name in
            // the box before it is selected for typing.
            lstDomains->setCurrentRow(lstDomains->count() - 1);
            RefreshScopes();
            txtDomainName->setFocus();
            txtDomainName->selectAll();
          }));
  connect(btnRemoveDomain, &QPushButton::clicked, this, platform::guarded([this] {
            const int row = lstDomains->currentRow();
            if (row < 0) return;
            // The rules within the domain removed count within any one; those
            // within a later one keep theirs.
            for (QComboBox* scope : cboRuleScope) {
              const QVariant chosen = scope->currentData();
              if (chosen.typeId() != QMetaType::Int) continue;
              // A rule on the removed domain falls back to index 1, "within any one domain".
              if (chosen.toInt() == row) scope->setCurrentIndex(1);
              // Indexes above the removed one drop by one, so after the erase a rule on domain 3
              // of 4 holds 2 and RefreshScopes maps it back to the same domain at combo index 4.
              if (chosen.toInt() > row) scope->setItemData(scope->currentIndex(), chosen.toInt() - 1);
            }
            // domains_ shrinks before the list item goes, so when ShowDomain runs below both
            // already have the same length.
            domains_.erase(domains_.begin() + row);
            showingDomain_ = true;  // the list's change of row shows, never keeps
            delete lstDomains->takeItem(row);
            showingDomain_ = false;
            // Called directly because the list's own row change was swallowed while showingDomain_
            // was set.
            ShowDomain();
            RefreshScopes();
          }));
  connect(lstDomains, &QListWidget::currentRowChanged, this, platform::guarded([this] { ShowDomain(); }));
  // textEdited fires only for the user's typing, not for ShowDomain's setText, so showing a domain
  // never stores it back through this path.
  connect(txtDomainName, &QLineEdit::textEdited, this, platform::guarded([this] {
            KeepDomain();
            RefreshScopes();
          }));
  // itemChanged also fires when ShowDomain sets check states; KeepDomain ignores those through
  // showingDomain_.
  connect(lstDomainTests, &QListWidget::itemChanged, this, platform::guarded([this] { KeepDomain(); }));
  connect(chkNormative, &QCheckBox::toggled, this, platform::guarded([this] { Enable(); }));
  for (QCheckBox* box : {chkOwnCriterion, chkOwnDifference, chkAbility})
    connect(box, &QCheckBox::toggled, this, platform::guarded([this] { Enable(); }));
  connect(rdoAbilityBand, &QRadioButton::toggled, this, platform::guarded([this] { Enable(); }));
  // A preset choice calls Enable, which also writes the preset's percentile into the percentile
  // box.
  connect(cboPreset, &QComboBox::currentIndexChanged, this, platform::guarded([this] { Enable(); }));

  // The current choice.
  if (current.cutoff) {
    chkOwnCriterion->setChecked(true);
    // When several presets share the stored percentile, the loop keeps going and the last of them
    // is selected.
    spnPercentile->setValue(current.cutoff->value);
    if (current.cutoff->kind == simulation::CutoffChoice::Kind::Preset)
      for (std::size_t n = 0; n < simulation::criterionPresets.size(); ++n)
        if (simulation::criterionPresets[n].percentile == current.cutoff->value)
          cboPreset->setCurrentIndex(static_cast<int>(n) + 1);
    chkAtOrBelow->setChecked(current.atOrBelow);
    chkWeaknessesOnly->setChecked(current.weaknessesOnly);
    chkOwnDifference->setChecked(current.differenceCutoff.has_value());
    // Without an own difference cut-off, its box starts at the main cut-off, so ticking it later
    // begins from the same value.
    spnDifferencePercentile->setValue(current.differenceCutoff ? current.differenceCutoff->value
                                                               : current.cutoff->value);
  }
  for (const simulation::DomainChoice& domain : current.domains) {
    // A domain's stored test text may hold numbers or labels; TickedTests turns either into one
    // tick per current test.
    domains_.push_back({FromStd(domain.name), TickedTests(domain.tests, tests)});
    lstDomains->addItem(domains_.back().name);
  }
  // Selecting row 0 fires currentRowChanged, which shows the first domain's name and ticks.
  if (!domains_.empty()) lstDomains->setCurrentRow(0);
  // The scopes must list the domains before the rules below pick theirs at index d + 2.
  RefreshScopes();
  // Stored rules beyond RuleRows are not shown and are lost if the dialog is accepted.
  for (std::size_t n = 0; n < current.rules.size() && n < RuleRows; ++n) {
    const int row = static_cast<int>(n);
    const simulation::Rule& rule = current.rules[n];
    spnRuleCount[row]->setValue(rule.atLeast);
    spnRulePercentile[row]->setValue(rule.percentile);
    cboRuleKind[row]->setCurrentIndex(static_cast<int>(rule.count));
    if (rule.scope == simulation::RuleScope::AnyDomain) cboRuleScope[row]->setCurrentIndex(1);
    if (rule.scope == simulation::RuleScope::Domain) {
      // A domain no longer listed stays the rule's, so that the check names it.
      int at = -1;
      for (std::size_t d = 0; d < domains_.size(); ++d)
        if (at < 0 && domains_[d].name == FromStd(rule.domain)) at = static_cast<int>(d) + 2;
      if (at < 0) {
        // The extra item carries the name as a QString, which RefreshScopes keeps and Read passes
        // on, so the core can report the unknown domain.
        cboRuleScope[row]->addItem(QStringLiteral("within ") + FromStd(rule.domain), FromStd(rule.domain));
        at = cboRuleScope[row]->count() - 1;
      }
      cboRuleScope[row]->setCurrentIndex(at);
    }
  }
  if (current.metric)
    for (std::size_t n = 0; n < std::size(kMetrics); ++n)
      if (kMetrics[n] == *current.metric) cboMetric->setCurrentIndex(static_cast<int>(n) + 1);
  if (current.normative) {
    chkNormative->setChecked(true);
    // A stored N above the spin box's maximum is clamped to it before narrowing to int.
    spnNormativeN->setValue(static_cast<int>(std::min<std::int64_t>(current.normative->n, spnNormativeN->maximum())));
    chkNormsFromSample->setChecked(current.normative->normsFromSample);
  }
  if (current.ability) {
    const simulation::AbilityRequest& a = *current.ability;
    chkAbility->setChecked(true);
    QStringList values;
    for (const double r : a.correlations) values << QString::fromStdString(numerics::format_shortest(r));
    // The text the user last typed is preferred, so their own separators and spacing return;
    // otherwise the numbers are joined with ", ".
    txtAbilityCorrelations->setText(current.abilityText.isEmpty() ? values.join(QStringLiteral(", "))
                                                                  : current.abilityText);
    cboAbilityScale->setCurrentIndex(a.scale == simulation::AbilityScale::Index ? 0 : 1);
    rdoAbilityBand->setChecked(a.band.has_value());
    // A point ability puts its value in both boxes, because Ends repeats it at both ends.
    spnAbilityLow->setValue(Ends(a).first);
    spnAbilityHigh->setValue(Ends(a).second);
  }
  // Run once at the end so every enabled state matches the restored checkboxes and combos.
  Enable();
}

void MoreCriteriaDialog::Enable() {
  const bool own = chkOwnCriterion->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{cboPreset, chkAtOrBelow, chkOwnDifference, chkWeaknessesOnly})
    w->setEnabled(own);
  // A preset fixes the percentile, so the box is editable only for a typed one.
  spnPercentile->setEnabled(own && cboPreset->currentIndex() == 0);
  // This rewrites the box from the preset even when the own criterion is off.
  if (cboPreset->currentIndex() > 0)
    spnPercentile->setValue(
        simulation::criterionPresets[static_cast<std::size_t>(cboPreset->currentIndex() - 1)].percentile);
  spnDifferencePercentile->setEnabled(own && chkOwnDifference->isChecked());
  const bool ability = chkAbility->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{txtAbilityCorrelations, cboAbilityScale, rdoAbilityPoint,
                                                    rdoAbilityBand, spnAbilityLow})
    w->setEnabled(ability);
  // The upper end matters only for a band; a point ability uses the lower box alone.
  spnAbilityHigh->setEnabled(ability && rdoAbilityBand->isChecked());
  spnNormativeN->setEnabled(chkNormative->isChecked());
  chkNormsFromSample->setEnabled(chkNormative->isChecked());
  // Name, tests and removal need a selected domain; with none, currentRow is -1.
  const bool domain = lstDomains->currentRow() >= 0;
  txtDomainName->setEnabled(domain);
  lstDomainTests->setEnabled(domain);
  btnRemoveDomain->setEnabled(domain);
}

void MoreCriteriaDialog::RefreshScopes() {
  // A listed domain is held by its place in the list, so that a rule keeps
  // its domain while the name is typed; a domain of a kept choice that is
  // not listed is held by its name.
  for (QComboBox* scope : cboRuleScope) {
    const int index = scope->currentIndex();
    const QVariant chosen = scope->currentData();
    // Clearing and refilling would otherwise emit index changes with the combo half built.
    const QSignalBlocker quiet(scope);
    scope->clear();
    scope->addItem(QStringLiteral("in the whole battery"));
    scope->addItem(QStringLiteral("within any one domain"));
    for (std::size_t n = 0; n < domains_.size(); ++n)
      scope->addItem(QStringLiteral("within ") + domains_[n].name, static_cast<int>(n));
    // Index 0, or -1 on a combo still empty, returns to the whole battery; any other choice falls
    // back to "within any one domain" unless its data finds it below.
    int again = index <= 0 ? 0 : 1;
    // An index still inside domains_ maps to index + 2; one past the end keeps the fallback of 1.
    if (chosen.typeId() == QMetaType::Int && chosen.toInt() < static_cast<int>(domains_.size()))
      again = chosen.toInt() + 2;
    if (chosen.typeId() == QMetaType::QString) {
      // A name-held domain is appended after the listed ones and stays selected.
      scope->addItem(QStringLiteral("within ") + chosen.toString(), chosen);
      again = scope->count() - 1;
    }
    scope->setCurrentIndex(again);
  }
}

void MoreCriteriaDialog::ShowDomain() {
  // Setting the name and check states below would reach KeepDomain and this method through
  // signals; the flag turns those calls into no-ops.
  if (showingDomain_) return;
  showingDomain_ = true;
  const int row = lstDomains->currentRow();
  const Domain* domain =
      row >= 0 && row < static_cast<int>(domains_.size()) ? &domains_[static_cast<std::size_t>(row)] : nullptr;
  txtDomainName->setText(domain ? domain->name : QString());
  for (int i = 0; i < lstDomainTests->count(); ++i) {
    // A domain with fewer ticks than tests shows the missing ones unticked.
    const bool ticked =
        domain && static_cast<std::size_t>(i) < domain->ticked.size() && domain->ticked[static_cast<std::size_t>(i)];
    lstDomainTests->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
  }
  showingDomain_ = false;
  Enable();
}

void MoreCriteriaDialog::KeepDomain() {
  if (showingDomain_) return;
  const int row = lstDomains->currentRow();
  // Nothing is stored without a selected row, or when the list and domains_ disagree in length.
  if (row < 0 || row >= static_cast<int>(domains_.size())) return;
  Domain& domain = domains_[static_cast<std::size_t>(row)];
  domain.name = txtDomainName->text().trimmed();
  // The ticks are rebuilt to the current test count, so a domain restored with a different count
  // is brought in line.
  domain.ticked.assign(static_cast<std::size_t>(lstDomainTests->count()), false);
  for (int i = 0; i < lstDomainTests->count(); ++i)
    domain.ticked[static_cast<std::size_t>(i)] = lstDomainTests->item(i)->checkState() == Qt::Checked;
  // The list entry shows the trimmed name, which RefreshScopes then puts into the scope combos.
  lstDomains->item(row)->setText(domain.name);
}

void MoreCriteriaDialog::Clear() {
  // Unticking hides the own criterion and ability fields without resetting their values; Read
  // ignores them while unticked.
  chkOwnCriterion->setChecked(false);
  chkAbility->setChecked(false);
  // A count of 0 switches each rule row off.
  for (QSpinBox* count : spnRuleCount) count->setValue(0);
  chkNormative->setChecked(false);
  chkNormsFromSample->setChecked(false);
  cboMetric->setCurrentIndex(0);
  domains_.clear();
  lstDomains->clear();
  // With no row left, ShowDomain empties the name box and unticks every test; RefreshScopes then
  // sends rules on listed domains to "within any one domain" while name-held ones stay.
  ShowDomain();
  RefreshScopes();
}

// Empty until OK has produced a choice that passed Read and Check.
std::optional<Choice> MoreCriteriaDialog::Taken() { return taken_; }

void MoreCriteriaDialog::accept() {
  std::optional<Choice> choice = Read();
  // A failed read or check has already shown its warning; returning here keeps the dialog open
  // with taken_ unchanged.
  if (!choice || !Check(*choice)) return;
  taken_ = std::move(choice);
  QDialog::accept();
}

std::optional<Choice> MoreCriteriaDialog::Read() {
  Choice choice;
  if (chkOwnCriterion->isChecked()) {
    const int preset = cboPreset->currentIndex();
    using Kind = simulation::CutoffChoice::Kind;
    if (preset == 0) {
      // A typed percentile carries no preset name.
      choice.cutoff = simulation::CutoffChoice{Kind::Percentile, spnPercentile->value(), {}};
    } else {
      const simulation::CriterionPreset& chosen = simulation::criterionPresets[static_cast<std::size_t>(preset - 1)];
      // A preset keeps both its percentile and its name, so the core can tell it from the same
      // number typed.
      choice.cutoff = simulation::CutoffChoice{Kind::Preset, chosen.percentile, std::string(chosen.name)};
    }
    if (chkOwnDifference->isChecked())
      choice.differenceCutoff = simulation::CutoffChoice{Kind::Percentile, spnDifferencePercentile->value(), {}};
    choice.atOrBelow = chkAtOrBelow->isChecked();
    choice.weaknessesOnly = chkWeaknessesOnly->isChecked();
  }
  for (int row = 0; row < RuleRows; ++row) {
    // Rows set to "none" are skipped, so the rules keep the order of the remaining rows.
    if (spnRuleCount[row]->value() == 0) continue;
    simulation::Rule rule;
    rule.atLeast = spnRuleCount[row]->value();
    rule.percentile = spnRulePercentile[row]->value();
    // The kind's combo index is the RuleCount value itself.
    rule.count = static_cast<simulation::RuleCount>(cboRuleKind[row]->currentIndex());
    if (cboRuleScope[row]->currentIndex() == 1) rule.scope = simulation::RuleScope::AnyDomain;
    if (cboRuleScope[row]->currentIndex() > 1) {
      rule.scope = simulation::RuleScope::Domain;
      const QVariant chosen = cboRuleScope[row]->currentData();
      // A listed domain is named as it reads now, so a rename after choosing the scope still
      // reaches the rule; a name-held domain passes its stored name.
      rule.domain = (chosen.typeId() == QMetaType::Int ? domains_[static_cast<std::size_t>(chosen.toInt())].name
                                                       : chosen.toString())
                        .toStdString();
    }
    choice.rules.push_back(rule);
  }
  // The shown domain's name and ticks are taken from the widgets as they stand before every domain
  // is checked.
  KeepDomain();
  for (std::size_t d = 0; d < domains_.size(); ++d) {
    const Domain& domain = domains_[d];
    QStringList numbers;
    for (std::size_t i = 0; i < domain.ticked.size(); ++i)
      if (domain.ticked[i]) numbers << QString::number(i + 1);
    // The core's reading of NAME=TESTS: a name and at least one test.
    simulation::DomainChoice read;
    // The domain goes to the core as text: a domain "Memory" with tests 1 and 3 ticked becomes
    // "Memory=1,3".
    const std::string error = simulation::ReadDomain(
        (domain.name + QLatin1Char('=') + numbers.join(QLatin1Char(','))).toStdString(), simulation::Naming::Key, read);
    if (!error.empty()) {
      // The failing domain is selected so its fields are on screen; focus goes to the name when it
      // is empty, otherwise to the tests.
      lstDomains->setCurrentRow(static_cast<int>(d));
      Complain(FromStd(error), domain.name.isEmpty() ? static_cast<QWidget*>(txtDomainName) : lstDomainTests);
      return std::nullopt;
    }
    choice.domains.push_back(read);
  }
  // The combo index minus one picks from kMetrics, matching the order the constructor listed them.
  if (cboMetric->currentIndex() > 0) choice.metric = kMetrics[cboMetric->currentIndex() - 1];
  if (chkNormative->isChecked()) {
    simulation::NormativeChoice& normative = choice.normative.emplace();
    normative.n = spnNormativeN->value();
    normative.normsFromSample = chkNormsFromSample->isChecked();
  }
  if (chkAbility->isChecked()) {
    simulation::AbilityRequest& ability = choice.ability.emplace();
    QString error;
    ability.correlations = ReadCorrelations(txtAbilityCorrelations->text(), error);
    if (!error.isEmpty()) {
      Complain(error, txtAbilityCorrelations);
      return std::nullopt;
    }
    ability.correlationsGiven = true;
    // The raw text is kept so the dialog can show it again as typed.
    choice.abilityText = txtAbilityCorrelations->text();
    ability.scale =
        cboAbilityScale->currentIndex() == 0 ? simulation::AbilityScale::Index : simulation::AbilityScale::Z;
    // A band whose ends meet is the one ability.
    const double low = spnAbilityLow->value();
    const double high = spnAbilityHigh->value();
    // A band typed in reverse order is kept as a band here; Check then reports it.
    if (rdoAbilityBand->isChecked() && high != low)
      ability.band = std::make_pair(low, high);
    else
      ability.value = low;
  }
  return choice;
}

bool MoreCriteriaDialog::Check(const Choice& choice) {
  // The core's checks, said in the dialog's words where it has them.
  simulation::Request request;
  CopyInto(choice, request);
  // The choice is checked as a Request, the same way it will be run.
  const std::vector<simulation::Message> problems = simulation::CheckChoices(request, simulation::Naming::Key);
  if (!problems.empty()) {
    // Only the first problem is reported; the user corrects it and presses OK again.
    const simulation::Message& problem = problems.front();
    switch (problem.field) {
      case simulation::Field::Ability:
      case simulation::Field::AbilityBand: {
        // The boxes hold numbers: a band out of order, or an ability beyond
        // simulation::maxAbilityZ.
        const auto [low, high] = Ends(*choice.ability);
        // Problems other than a bad value show the core's own text with no widget to focus.
        if (problem.code != simulation::MessageCode::BadValue)
          Complain(FromStd(problem.text), nullptr);
        else if (high < low)
          Complain(QStringLiteral("A band runs from its lower end to its higher end."), spnAbilityHigh);
        else
          Complain(QStringLiteral("An ability more than 10 standard deviations from the mean is not plausible: check "
                                  "the scale."),
                   spnAbilityLow);
        break;
      }
      case simulation::Field::Cutoff:
        Complain(FromStd(problem.text), spnPercentile);
        break;
      case simulation::Field::DifferenceCutoff:
        Complain(FromStd(problem.text), spnDifferencePercentile);
        break;
      case simulation::Field::Domains:
        // With domains listed the name box gets focus; with none, the Add button does.
        Complain(FromStd(problem.text), lstDomains->count() > 0 ? static_cast<QWidget*>(txtDomainName) : btnAddDomain);
        break;
      case simulation::Field::Rules:
        // Focus goes to the first rule's scope, whichever rule the core named.
        Complain(FromStd(problem.text), cboRuleScope[0]);
        break;
      case simulation::Field::Metric:
        Complain(FromStd(problem.text), cboMetric);
        break;
      case simulation::Field::NormativeN:
      case simulation::Field::NormsFromSample:
        // Both normative problems point to the sample size box.
        Complain(FromStd(problem.text), spnNormativeN);
        break;
      default:
        Complain(FromStd(problem.text), nullptr);
    }
    return false;
  }
  return true;
}

}  // namespace MoreCriteria
