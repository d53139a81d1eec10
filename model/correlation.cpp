#include "model/correlation.h"

#include "numerics/format.h"

namespace simulation {

std::string KeptCorrelationText(double value) { return numerics::format_fixed(value, 1, keptDecimals, '.'); }

bool CorrelationAccepted(double value) {
  if (!(value > -1 && value < 1)) return false;
  const std::string kept = KeptCorrelationText(value);
  return kept != "1.000" && kept != "-1.000";
}

}  // namespace simulation
