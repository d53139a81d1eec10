#pragma once
// What a user asks of one calculation, whichever front end they ask it in
// (the windows, the command line, the page, a program through the library):
//
//   Request --Validate--> the problems, each naming its field
//           --Calculate (calculation/calculate.h)--> Outcome
//
// A request holds the battery as read (a matrix of up to 60 tests and the
// tests chosen from it), the criteria (the levels, a criterion of the user's
// own given as a percentile, a z or a named preset, the rules, an ability),
// the run's size, threads and seeds, what to do with a matrix the engine
// refuses, the notes and, for a profile, one person's scores. Front ends fill
// it from their widgets, options or JSON and translate the outcome; none of
// them checks a value or words a refusal of its own.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/run.h"
#include "formats/matrix_text.h"
#include "model/ability.h"
#include "model/battery.h"
#include "model/criteria.h"
#include "model/profile.h"

namespace simulation {

// The fields of a request: what a problem names.
enum class Field {
  Battery,
  Tests,
  Level,
  Cutoff,
  DifferenceCutoff,
  AtOrBelow,
  WeaknessesOnly,
  Rules,
  AbilityCorrelations,
  Ability,
  AbilityBand,
  AbilityScale,
  Trials,
  Threads,
  Repair,
  RepairLimit,
  Seeds,
  Notes,
  Scores,
  Scale,
  Metric,
  Domains,
  NormativeN,
  NormsFromSample,
  Request,  // the request as a whole: a JSON text that is no request, a key that names no field
};

// How a front end names the fields in its messages: as the command line's
// options ("--cutoff"), as a program's arguments and members in snake case
// (the library, the R and Python packages, the windows: "cutoff",
// "ability_band"), or as the paths of a JSON request, a key inside an object
// after a point ("cutoff", "ability.band"; calculation/request_json.h).
enum class Naming { Option, Key, Path };

// The name of `field` as `naming` writes it.
std::string FieldName(Field field, Naming naming);

// A criterion's cut-off as the user gave it: a percentile (0 < P < 50), a z,
// or one of the named presets (criterionPresets).
struct CutoffChoice {
  enum class Kind { Percentile, Z, Preset };
  Kind kind = Kind::Percentile;
  double value = 0;  // the percentile or the z; a preset's percentile
  std::string text;  // as given, for messages; empty for a typed value
};

// The levels a run reports.
enum class LevelChoice {
  One,   // `Request::level`
  All,   // the ten, from one pass
  None,  // only the user's criterion (or the rules) are reported
};

// The ability a run is also conditioned on, as given: the pieces may be
// missing or at odds, which Validate tells.
struct AbilityRequest {
  bool correlationsGiven = false;
  std::vector<double> correlations;               // one per test, in the battery's order
  std::optional<double> value;                    // the ability, on `scale`
  std::optional<std::pair<double, double>> band;  // [low, high], on `scale`
  std::optional<AbilityScale> scale;              // z when not given
};

// One person's scores on the battery, for their profile.
struct ScoresRequest {
  ScoreScale scale = ScoreScale::Z;  // of every score that names none
  bool scaleGiven = false;
  std::vector<std::string> scores;                // k scores as typed
  std::vector<std::string> names;                 // k names, or empty
  std::vector<std::optional<ScoreScale>> scales;  // each score's own, or empty
  std::vector<int> lines;                         // where each score was read (from 1), or empty
};

// What the run does with a matrix the engine refuses (not positive
// definite): without `take`, the outcome offers the nearest valid
// correlation matrix; with it, the run uses that matrix when no correlation
// changes by more than `limit`.
struct RepairChoice {
  bool take = false;
  double limit = 0.10;
  bool limitGiven = false;
};
inline constexpr double defaultRepairLimit = 0.10;
inline constexpr double maxRepairLimit = 2;

// A named group of the battery's tests ("Memory" = "Logical Memory,Word
// Lists" or "1,4,7"), for rules within a domain.
struct DomainChoice {
  std::string name;
  std::string tests;  // names or numbers, as for Request::tests
};
inline constexpr int maxDomains = 20;

// The normative sample the battery's correlations (and perhaps the tests'
// means and standard deviations) were estimated from: how sure each base
// rate is (engine/normative.h).
struct NormativeChoice {
  std::int64_t n = 0;
  bool normsFromSample = false;
  int draws = 200;
};

struct Request {
  // The matrix as read, up to maxReadableTests tests, and the tests chosen
  // from it by name or number ("Vocabulary,Coding", "1,3,5"), which a matrix
  // of more than 20 tests needs.
  MatrixText battery;
  std::optional<std::string> tests;

  LevelChoice levels = LevelChoice::One;
  int level = defaultLevel;  // 0..9, for LevelChoice::One
  // A criterion of the user's own beside (or instead of) the levels.
  std::optional<CutoffChoice> cutoff;
  std::optional<CutoffChoice> differenceCutoff;  // a percentile or a z above 0
  bool atOrBelow = false;
  bool weaknessesOnly = false;
  std::vector<Rule> rules;
  std::optional<AbilityRequest> ability;
  // The battery's domains, which rules within a domain count in.
  std::vector<DomainChoice> domains;
  // The scores' own metric the run also counts on, for every test; a test
  // whose score names its own scale counts on that scale.
  std::optional<ScoreScale> metric;
  std::optional<NormativeChoice> normative;

  std::int64_t trials = defaultTrialCount;
  int threads = 0;  // every core
  Seeds seeds;
  RepairChoice repair;
  // The battery is a repair the user took of this matrix (rows and columns
  // 1..k of the battery simulated), then perhaps edited: the outcome says
  // what it changed (Outcome::repaired), as the report's appendix does.
  std::optional<CorrelationMatrix> repairedFrom;

  std::vector<std::string> notes;  // the report's notes, a line each
  std::optional<ScoresRequest> scores;
};

}  // namespace simulation
