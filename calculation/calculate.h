#pragma once
// The one road from a request to its outcome, for every front end:
//
//   Request --Validate--> problems (Refused, each naming its field)
//           --BatteryOf--> the k tests simulated (chosen from a larger matrix)
//           --> the criterion, rules and ability as the engine takes them,
//               each score's z
//           --RunBaseRates (engine/run.h)--> the numbers, or the matrix refused:
//               the nearest valid correlation matrix offered, or taken within
//               the repair limit and run
//           --EvaluateProfile--> the person's profile at each level
//           = Outcome
//
// Nothing here reads a file, shows a window or writes an output: the front
// ends give the request and translate the outcome.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "calculation/outcome.h"
#include "calculation/request.h"

namespace simulation {

// How a front end takes part in a calculation: how its messages name the
// fields and write numbers, and what it does around and during the trials.
struct CalculationContext {
  Naming naming = Naming::Option;
  char decimalSeparator = '.';
  TrialHooks hooks;  // around the trials (the windows' busy cursor)
  // Now and then during the trials, on one of the engine's threads.
  std::function<void(std::int64_t done, std::int64_t total)> progress;
};

// The problems of the choices that need no battery: values outside their
// ranges, fields that need others, fields that do not go together. Empty
// when there are none; a front end may ask before it reads the battery.
std::vector<Message> CheckChoices(const Request& request, Naming naming);

// CheckChoices, then what needs the battery: the tests chosen, the number of
// ability correlations and of scores.
std::vector<Message> Validate(const Request& request, Naming naming);

// The battery the request simulates: the tests chosen from the matrix as
// read, or the matrix itself. False with `problem` when the choice names no
// test, or too few or too many, or when a matrix of more than 20 tests has
// no choice.
bool BatteryOf(const Request& request, Naming naming, MatrixText& battery, std::optional<ChosenTests>& chosen,
               Message& problem);

// The criterion of the user's own as the engine counts it: its cut-offs
// from the percentile, z or preset given (request.cutoff must be set).
Criterion CriterionOf(const Request& request);

// Runs the request. Throws only for broken contracts (never for bad input,
// which the outcome refuses).
Outcome Calculate(const Request& request, const CalculationContext& context = {});

}  // namespace simulation
