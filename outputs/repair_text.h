#pragma once
// The offer of a repair, worded once for every front end that asks the user
// (the windows' question, the page's dialog): what is wrong with the matrix,
// then the offer itself with its largest change and where it is.
#include <string>
#include <vector>

#include "engine/run.h"

namespace simulation {

// "The correlation matrix is not positive definite: its smallest eigenvalue
// is -0.287, and a correlation matrix has none below 0." `paragraph` then
// "Use the nearest valid correlation matrix instead? Its values are rounded
// to three decimals; the largest change is 0.186, at row 20, column 4." With
// the tests' names (k of them), the cell names them too: "at row 20
// (Coding), column 4 (Vocabulary)". `offer.found` must be true.
std::string RepairOfferText(const MatrixRepair& offer, const std::vector<std::string>& names, char decimalSeparator,
                            const std::string& paragraph);

}  // namespace simulation
