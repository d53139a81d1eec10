/*
 * Words the offer to replace a correlation matrix that is not positive definite with the nearest
 * valid one, using the repair's smallest eigenvalue, its largest change and that change's cell.
 * The caller's paragraph text sits between the problem and the question. Test names, when given,
 * follow the row and column numbers.
 */
#include "outputs/repair_text.h"

#include "numerics/format.h"
#include "text/text.h"

namespace simulation {

std::string RepairOfferText(const MatrixRepair& offer, const std::vector<std::string>& names, char sep,
                            const std::string& paragraph) {
  auto name = [&names](int i) {
    const auto n = static_cast<std::size_t>(i - 1);
    // Tests are numbered from 1; a missing or empty name adds nothing, so a short names vector
    // still works.
    return n < names.size() && !names[n].empty() ? " (" + text::WithoutControls(names[n]) + ")" : std::string();
  };
  return "The correlation matrix is not positive definite: its smallest eigenvalue is " +
         numerics::format_general(offer.smallest_eigenvalue, 0, 3, sep) +
         ", and a correlation matrix has none below 0." + paragraph +
         "Use the nearest valid correlation matrix instead? Its values are rounded to three decimals; the largest "
         "change is " +
         numerics::format_fixed(offer.largest_change, 0, 3, sep) + ", at row " + std::to_string(offer.change_row) +
         name(offer.change_row) + ", column " + std::to_string(offer.change_column) + name(offer.change_column) + ".";
}

}  // namespace simulation
