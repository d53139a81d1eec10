#pragma once
// The standard normal distribution's cumulative distribution function and
// its inverse, in double:
//
//   normal_cdf(x)             Phi(x), worked in extended (a series near the
//                             mean, Mills' continued fraction in the tails)
//   normal_quantile(p)        Phi^-1(p) within one ulp: Wichura's AS 241
//                             refined by Newton steps in extended
//   normal_quantile_sampler   Phi^-1(p) from AS 241 alone (relative error
//                             about 1e-16), cheap enough for one call per
//                             simulated individual
//
// None of them uses the C library's mathematics beyond the correctly rounded
// square root: the logarithm and exponential are log_x and exp_x, so every
// value is the same on every platform and with either extended type.
//
// The cut-offs of a criterion given as a percentile come from
// normal_quantile, so that the same percentile gives the same cut-off bits.
namespace numerics {

// Phi(x), worked in extended and rounded once; 0 below -40, 1 above 40.
double normal_cdf(double x);

// Phi^-1(p) for 0 < p < 1, within one ulp of the exact value. Throws
// std::domain_error outside (0, 1) and for NaN.
double normal_quantile(double p);

// Phi^-1(p) for 0 < p < 1 by AS 241 in double (no refinement). Not checked:
// the caller keeps p inside (0, 1).
double normal_quantile_sampler(double p);

}  // namespace numerics
