#pragma once
// MoreCriteriaDialog: the criteria beside the ten levels, chosen on the
// worksheet with "More criteria...": a criterion of the user's own (a
// percentile or one of the uniform labels, below or at or below, the
// deviations' and differences' own percentile, relative weaknesses only),
// up to four rules, and the ability the base rates are given for. The
// dialog only reads and writes its widgets; every cut-off comes from the
// core (simulation::CriterionForPercentile) when the choice is taken.
#include <QDialog>
#include <QString>

#include <optional>
#include <vector>

#include "model/ability.h"
#include "model/criteria.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace MoreCriteria {

// The ability the run is conditioned on: its correlations with the tests as
// typed (one per test; checked against k at Compute) and the point or band
// on its scale.
struct AbilityChoice {
  std::vector<double> correlations;
  double low = 0;
  double high = 0;
  simulation::AbilityScale scale = simulation::AbilityScale::Index;
};

// What the worksheet keeps between Computes.
struct Choice {
  std::optional<simulation::Criterion> criterion;
  std::vector<simulation::Rule> rules;
  std::optional<AbilityChoice> ability;
  bool empty() const { return !criterion && rules.empty() && !ability; }
};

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
  explicit MoreCriteriaDialog(const Choice& current, QWidget* parent = nullptr);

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
  QCheckBox* chkAbility = nullptr;
  QLineEdit* txtAbilityCorrelations = nullptr;
  QComboBox* cboAbilityScale = nullptr;
  QRadioButton* rdoAbilityPoint = nullptr;
  QRadioButton* rdoAbilityBand = nullptr;
  QDoubleSpinBox* spnAbilityLow = nullptr;
  QDoubleSpinBox* spnAbilityHigh = nullptr;

 private:
  void accept() override;
  void Clear();
  void Enable();
  std::optional<Choice> taken_;
};

}  // namespace MoreCriteria
