#include "calculation/request.h"

namespace simulation {

std::string FieldName(Field field, Naming naming) {
  struct Names {
    Field field;
    const char* option;
    const char* key;
  };
  static constexpr Names kNames[] = {
      {Field::Battery, "MATRIX_FILE", "battery"},
      {Field::Tests, "--tests", "tests"},
      {Field::Level, "--level", "level"},
      {Field::Cutoff, "--cutoff", "cutoff"},
      {Field::DifferenceCutoff, "--difference-cutoff", "difference_cutoff"},
      {Field::AtOrBelow, "--at-or-below", "at_or_below"},
      {Field::WeaknessesOnly, "--weaknesses-only", "weaknesses_only"},
      {Field::Rules, "--rule", "rules"},
      {Field::AbilityCorrelations, "--ability-correlations", "ability.correlations"},
      {Field::Ability, "--ability", "ability.value"},
      {Field::AbilityBand, "--ability-band", "ability.band"},
      {Field::AbilityScale, "--ability-scale", "ability.scale"},
      {Field::Trials, "--trials", "trials"},
      {Field::Threads, "--threads", "threads"},
      {Field::Repair, "--repair", "repair"},
      {Field::RepairLimit, "--repair-limit", "repair_limit"},
      {Field::Seeds, "--seeds", "seeds"},
      {Field::Notes, "--notes", "notes"},
      {Field::Scores, "--scores", "scores"},
      {Field::Scale, "--scale", "scores.scale"},
      {Field::Request, "ARGUMENTS", "request"},
  };
  for (const Names& names : kNames)
    if (names.field == field) return naming == Naming::Option ? names.option : names.key;
  return {};
}

}  // namespace simulation
