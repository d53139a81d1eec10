/*
 * Maps each request field to the name a front end shows for it. One table row per field holds
 * three spellings: the command-line option, the snake-case key and the dotted JSON path.
 */
#include "calculation/request.h"

namespace simulation {

// Looks up `field` in the table and returns the spelling that `naming` selects. The key and path
// spellings differ only for nested JSON members, such as the key "ability_band" and the path
// "ability.band".
std::string FieldName(Field field, Naming naming) {
  struct Names {
    Field field;
    const char* option;
    const char* key;
    const char* path;
  };
  // The table has one row for each of the 25 Field values, so the lookup succeeds for any
  // enumerator.
  static constexpr Names kNames[] = {
      {Field::Battery, "MATRIX_FILE", "battery", "battery"},
      {Field::Tests, "--tests", "tests", "tests"},
      {Field::Level, "--level", "level", "level"},
      {Field::Cutoff, "--cutoff", "cutoff", "cutoff"},
      {Field::DifferenceCutoff, "--difference-cutoff", "difference_cutoff", "difference_cutoff"},
      {Field::AtOrBelow, "--at-or-below", "at_or_below", "at_or_below"},
      {Field::WeaknessesOnly, "--weaknesses-only", "weaknesses_only", "weaknesses_only"},
      {Field::Rules, "--rule", "rules", "rules"},
      {Field::AbilityCorrelations, "--ability-correlations", "ability_correlations", "ability.correlations"},
      {Field::Ability, "--ability", "ability", "ability.value"},
      {Field::AbilityBand, "--ability-band", "ability_band", "ability.band"},
      {Field::AbilityScale, "--ability-scale", "ability_scale", "ability.scale"},
      {Field::Trials, "--trials", "trials", "trials"},
      {Field::Threads, "--threads", "threads", "threads"},
      {Field::Repair, "--repair", "repair", "repair"},
      {Field::RepairLimit, "--repair-limit", "repair_limit", "repair_limit"},
      {Field::Seeds, "--seeds", "seeds", "seeds"},
      {Field::Notes, "--notes", "notes", "notes"},
      {Field::Scores, "--scores", "scores", "scores"},
      {Field::Scale, "--scale", "scale", "scores.scale"},
      {Field::Metric, "--metric", "metric", "metric"},
      {Field::Domains, "--domain", "domains", "domains"},
      {Field::NormativeN, "--normative-n", "normative_n", "normative.n"},
      {Field::NormsFromSample, "--norms-from-sample", "norms_from_sample", "normative.norms_from_sample"},
      {Field::Request, "ARGUMENTS", "request", "request"},
  };
  // Linear scan; the table is small, and the first row whose field matches decides the result.
  for (const Names& names : kNames)
    if (names.field == field)
      return naming == Naming::Option ? names.option : naming == Naming::Key ? names.key : names.path;
  // Reached only for a value outside the enumeration, which gets an empty name.
  return {};
}

}  // namespace simulation
