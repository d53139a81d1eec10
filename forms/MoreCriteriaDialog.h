#pragma once
// MoreCriteriaDialog: the criteria beside the ten levels, chosen on the
// worksheet with "More criteria...": a criterion of the user's own (a
// percentile or one of the uniform labels, below or at or below, the
// deviations' and differences' own percentile, relative weaknesses only),
// up to four rules, and the ability the base rates are given for. The
// dialog only reads and writes its widgets: what it takes are the pieces of
// a simulation::Request, checked by the core's CheckChoices; the cut-offs
// and the ability's condition are the core's (CriterionOf, Calculate).
#include <QDialog>
#include <QString>

#include <optional>
#include <vector>

#include "calculation/request.h"
#include "model/ability.h"
#include "model/criteria.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace MoreCriteria {

// What the worksheet keeps between Computes and copies into each request:
// the request's own pieces as the dialog's widgets give them.
struct Choice {
  std::optional<simulation::CutoffChoice> cutoff;            // a percentile typed, or a preset
  std::optional<simulation::CutoffChoice> differenceCutoff;  // the deviations' and differences' own percentile
  bool atOrBelow = false;
  bool weaknessesOnly = false;
  std::vector<simulation::Rule> rules;
  // The correlations as typed (one per test; Calculate checks them against
  // k), and a point or a band on its scale.
  std::optional<simulation::AbilityRequest> ability;
  // The correlations as the user typed them, shown again as typed.
  QString abilityText;
  // The battery's domains, each its tests' numbers ("1,4,7"), which rules
  // within a domain count in.
  std::vector<simulation::DomainChoice> domains;
  // The scores' own metric the run also counts on (none: continuous z).
  std::optional<simulation::ScoreScale> metric;
  // The normative sample's size, for how sure each base rate is.
  std::optional<simulation::NormativeChoice> normative;
  bool empty() const { return !cutoff && rules.empty() && !ability && domains.empty() && !metric && !normative; }
};

// Copies the choice's pieces into `request`.
void CopyInto(const Choice& choice, simulation::Request& request);

// One line for the worksheet: what the next Compute adds beside the level.
QString Summary(const Choice& choice, char decimalSeparator);

// The ability correlations of a typed text: numbers separated by commas,
// semicolons or blanks, each strictly between -1 and 1 ("." or "," as the
// decimal point when commas do not separate). Empty with `error` set when
// the text does not read so.
std::vector<double> ReadCorrelations(const QString& text, QString& error);

inline constexpr int RuleRows = 4;

class MoreCriteriaDialog : public QDialog {
  Q_OBJECT

 public:
  // `tests` labels the battery's tests, in order, for the domains'
  // checklist (its names, or "Test 1" ... when it has none).
  explicit MoreCriteriaDialog(const Choice& current, QWidget* parent = nullptr, const std::vector<QString>& tests = {});

  // The choice the widgets hold, or nullopt after a message saying what is
  // wrong (the focus then on the field concerned).
  std::optional<Choice> Taken();

  QCheckBox* chkOwnCriterion = nullptr;
  QComboBox* cboPreset = nullptr;
  QDoubleSpinBox* spnPercentile = nullptr;
  QCheckBox* chkAtOrBelow = nullptr;
  QCheckBox* chkOwnDifference = nullptr;
  QDoubleSpinBox* spnDifferencePercentile = nullptr;
  QCheckBox* chkWeaknessesOnly = nullptr;
  QSpinBox* spnRuleCount[RuleRows] = {};
  QDoubleSpinBox* spnRulePercentile[RuleRows] = {};
  QComboBox* cboRuleKind[RuleRows] = {};
  // Where each rule counts: the whole battery, within any one domain, or
  // within one domain named.
  QComboBox* cboRuleScope[RuleRows] = {};
  QComboBox* cboMetric = nullptr;
  QCheckBox* chkNormative = nullptr;
  QSpinBox* spnNormativeN = nullptr;
  QCheckBox* chkNormsFromSample = nullptr;
  // The domains by name; the checklist of the battery's tests shows the
  // ticks of the domain selected.
  QListWidget* lstDomains = nullptr;
  QLineEdit* txtDomainName = nullptr;
  QListWidget* lstDomainTests = nullptr;
  QPushButton* btnAddDomain = nullptr;
  QPushButton* btnRemoveDomain = nullptr;
  QCheckBox* chkAbility = nullptr;
  QLineEdit* txtAbilityCorrelations = nullptr;
  QComboBox* cboAbilityScale = nullptr;
  QRadioButton* rdoAbilityPoint = nullptr;
  QRadioButton* rdoAbilityBand = nullptr;
  QDoubleSpinBox* spnAbilityLow = nullptr;
  QDoubleSpinBox* spnAbilityHigh = nullptr;

 private:
  void accept() override;
  // The choice the widgets hold, or nullopt after saying that the typed
  // correlations do not read.
  std::optional<Choice> Read();
  // True when the core's checks and the ability's plausibility pass it;
  // else says what is wrong, the focus on the field concerned.
  bool Check(const Choice& choice);
  void Clear();
  void Enable();
  // The domains' names into the rules' choices of where they count,
  // keeping each rule's choice by name.
  void RefreshScopes();
  // The domain selected into the name field and the checklist.
  void ShowDomain();
  // The name field and the checklist into the domain selected.
  void KeepDomain();
  struct Domain {
    QString name;
    std::vector<bool> ticked;  // one per test of the checklist
  };
  std::vector<Domain> domains_;
  bool showingDomain_ = false;
  std::optional<Choice> taken_;
};

}  // namespace MoreCriteria
