#pragma once
// A request as JSON, for the page and for programs that speak JSON rather
// than the command line's options. Every key but "battery" may be left out
// or null, which keeps the request's default:
//
//   {"battery": {"names": ["Vocabulary", "Coding", "Matrices"],
//                "cells": [["1"], ["0.62", "1"], ["0.45", "0.51", "1"]]},
//               or {"text": "a matrix text of any layout"},
//    "tests": "Vocabulary,Coding" or ["Vocabulary", 3],
//    "level": 5, "all", or null for none (the criterion or the rules alone),
//    "cutoff": "9", "z:-1.5" or "below-average", "difference_cutoff": "7",
//    "at_or_below": true, "weaknesses_only": true,
//    "rules": ["2:5", "1:2:deviations"],
//    "ability": {"correlations": "0.6,0.5,0.7" or [0.6, 0.5, 0.7],
//                "value": 85, or "band": [70, 79] or "70:79",
//                "scale": "z" or "index"},
//    "trials": 1000000, "threads": 4, "seeds": [897183450, 1841323562],
//    "repair": "offer" or "take", "repair_limit": 0.1,
//    "notes": ["a line of the report's notes", ...],
//    "scores": {"text": "38 25 52", "scale": "T"}}
//
// The cells are row by row: row i holds i values, the diagonal's 1 last, or
// i - 1 with the diagonal left out (the first row then empty); a cell is a
// text as typed or a number, and an empty cell is 0, as in the matrix
// window's grid. The cells and the text are read by the one reader of a
// matrix text (formats/matrix_text.h) and the scores by the reader of
// scores (formats/scores_text.h); a number a person types may come as the
// text typed ("trials": "20000"), read by the command line's grammar
// (calculation/criteria_text.h). So a value means the same on every road.
//
// Each problem is a Message naming its field as Naming::Path names it
// ("trials must be a whole number from 1 to 1000000000000, not true",
// "ability.band needs LO:HI ..."); a key that names no field is refused, so
// a misspelt one is not passed over.
#include <string_view>
#include <vector>

#include "calculation/outcome.h"
#include "calculation/request.h"

namespace simulation {

// Reads the JSON text `json` into `request`, whose fields it does not name
// keep their values. Returns the problems, in the order of the keys above;
// empty when the request reads. Whether the values hold together is
// Validate's (calculation/calculate.h), which Calculate applies.
std::vector<Message> ReadRequestJson(std::string_view json, Request& request);

}  // namespace simulation
