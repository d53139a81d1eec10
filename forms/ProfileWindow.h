#pragma once
// ProfileWindow: the window for one person's k scores on the battery of the
// last run, opened by "Profile..." in the results window. The user picks the
// scale, types the scores (and, if wanted, the tests' names; a test given on
// another scale gets its own in its row) and clicks "Add to Results"; the window checks every score through the core
// and closes with the profile, or names the first score that gives no z and keeps everything as typed.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "engine/run.h"
#include "model/profile.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ProfileWindow {

// What the user typed, kept by the results window between two openings
// for the same battery.
struct ProfileEntry {
  simulation::ScoreScale scale = simulation::ScoreScale::Z;
  // Each test's own scale where the user chose one in its row; empty, or an
  // entry without a value, for `scale`.
  std::vector<std::optional<simulation::ScoreScale>> scales;
  QStringList names;   // k names; an empty list offers the run's names, else "Test 1".."Test k"
  QStringList scores;  // k texts; an empty list offers empty fields
};

class TfrmProfile : public QDialog {
 public:
  TfrmProfile(const simulation::RunRecord& run, const ProfileEntry& entry, QWidget* parent = nullptr);

  // What the fields hold now.
  ProfileEntry Entry() const;
  // The profile of the scores, once "Add to Results" has accepted them.
  const std::optional<simulation::Profile>& Result() const { return profile; }

  // "Add to Results": every score turned into z, or a warning that names
  // the first field that gives none (focused, its text selected).
  void cmdAddProfileClick();
  // "Cancel": closes without a profile; what was typed is kept in Entry().
  void cmdCancelClick();

  QComboBox* cboScale = nullptr;
  std::vector<QLineEdit*> txtScore;  // [0] is test 1
  // Each row's scale: the window's (cboScale) and following it until the
  // user picks another in the row.
  std::vector<QComboBox*> cboRowScale;
  std::vector<QLineEdit*> txtName;
  QPushButton* cmdAddProfile = nullptr;
  QPushButton* cmdCancel = nullptr;

 private:
  // The rows' scales follow the window's, except those the user chose.
  void cboScaleChange();

  const simulation::RunRecord run;
  std::optional<simulation::Profile> profile;
  std::vector<bool> ownScale;   // [0] is test 1: its scale was chosen in its row
  bool followingScale = false;  // the rows are being set from cboScale
};

}  // namespace ProfileWindow
