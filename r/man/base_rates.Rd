\name{base_rates}
\alias{base_rates}
\alias{print.tessaline_rates}
\title{Base rates of abnormal scores on a battery}
\description{
Estimates, by the program's seeded Monte Carlo simulation, the percentage of
the normal population with j or more abnormally low scores, abnormally large
deviations from their own mean, and abnormally large pairwise differences on
a battery whose correlations are \code{R}: the numbers of
\code{tessaline-cli --format long}, to the last digit.
}
\usage{
base_rates(R, level = 5, cutoff = NULL, at_or_below = FALSE,
           difference_cutoff = NULL, weaknesses_only = FALSE, rules = NULL,
           ability = NULL, ability_band = NULL, ability_correlations = NULL,
           ability_scale = "z", trials = 1e6, threads = NULL, repair = FALSE,
           repair_limit = 0.1, seeds = NULL, notes = NULL, metric = NULL,
           domains = NULL, normative_n = NULL, norms_from_sample = FALSE)
}
\arguments{
  \item{R}{the correlation matrix of 2 to 20 tests: a numeric matrix or data
    frame, symmetric (its halves may differ by rounding, at most 0.0005; the
    lower one is used) with a diagonal of 1; the tests' names from its
    dimnames. \code{\link{read_battery}} reads one from a file.}
  \item{level}{the level of abnormality, 0 to 9 (\code{--level}): below the
    25th percentile (0), the 15.87th (1 SD, 1), the 15th (2), the 10th (3), the
    6.6th (1.5 SDs, 4), the 5th (5), the 2.5th (6), the 2.28th (2 SDs, 7), the
    2nd (8), the 1st (9); \code{"all"} for the ten from one pass; \code{NULL}
    for the criterion of \code{cutoff} or the \code{rules} alone.}
  \item{cutoff}{a criterion of one's own, counted beside the level in the same
    pass (\code{--cutoff}): a percentile strictly between 0 and 50 (\code{9}),
    \code{"z:-1.5"}, or \code{"exceptionally-low"}, \code{"below-average"},
    \code{"low-average"}.}
  \item{at_or_below}{count a score at the cut-off as abnormal too.}
  \item{difference_cutoff}{the deviations' and differences' own percentile
    (\code{7}) or \code{"z:2.5"}, instead of the cut-off's.}
  \item{weaknesses_only}{count only deviations and differences in the low
    direction.}
  \item{rules}{up to 8 rules \code{"J:P"} (J or more scores below the Pth
    percentile), \code{"J:P:deviations"}, \code{"J:P:differences"}; the share
    meeting any of them is given.}
  \item{ability}{the ability the rates are also given for, on
    \code{ability_scale}.}
  \item{ability_band}{or an inclusive band of it, \code{c(70, 79)}.}
  \item{ability_correlations}{how the ability measure correlates with each
    test (k values).}
  \item{ability_scale}{\code{"z"} or \code{"index"} (mean 100, SD 15).}
  \item{trials}{the individuals simulated, 1 to 10^12.}
  \item{threads}{the threads of the simulation, 1 to 64; \code{NULL} for every
    core. The numbers do not depend on it.}
  \item{repair}{run a matrix that is not positive definite as the nearest valid
    correlation matrix (\code{\link{nearest_correlation}}) when it changes no
    correlation by more than \code{repair_limit}; without it such a matrix is
    an error that offers the repair.}
  \item{repair_limit}{the largest change \code{repair} accepts, above 0 and at
    most 2.}
  \item{seeds}{the random generator's two seeds, from 1 to 2147483562 and 1
    to 2147483398; \code{NULL} for the program's (897183450, 1841323562).}
  \item{notes}{lines printed at the top of the report.}
  \item{metric}{beside the base rates, the same individuals counted on the
    scores' own metric (\code{--metric}): \code{"T"}, \code{"index"} or
    \code{"scaled"}, each score reported as a whole score; \code{"z"} or
    \code{NULL} leaves it out. Its rows have \code{population}
    \code{"metric"}.}
  \item{domains}{the battery's domains, for rules \code{"J:P:any-domain"}
    and \code{"J:P:domain=NAME"} (\code{--domain}): a named list, each
    domain's tests by name or number, \code{list(Verbal = c("Vocabulary",
    "Similarities"), Speed = c(7, 8))}.}
  \item{normative_n}{the size of the normative sample the matrix was
    estimated from (\code{--normative-n}): adds to each base rate of the
    levels and the criterion a 95 \% interval that reflects the matrix's
    sampling uncertainty, the columns \code{normative_low} and
    \code{normative_high}.}
  \item{norms_from_sample}{with \code{normative_n}: the tests' means and SDs
    were normed on the same sample.}
}
\value{
A data frame of class \code{tessaline_rates}, one row per percentage, the
columns of \code{tessaline-cli --format long}: \code{criterion}
(\code{"level"}, \code{"custom"} or \code{"rules"}), \code{level},
\code{percentile}, \code{low_cutoff}, \code{two_tailed_cutoff} (z),
\code{population} (\code{"all"} or \code{"given_ability"}), \code{measure}
(\code{"low"}, \code{"deviation"}, \code{"difference"} or \code{"rules"}),
\code{j} (j or more), \code{count} (the individuals counted), \code{percent},
\code{se} (its Monte Carlo standard error), \code{ci_low}, \code{ci_high} (its
95 \% Wilson interval); with \code{normative_n}, \code{normative_low} and
\code{normative_high}. \code{NA} where a row has no value.

Its attributes: \code{version} (the program's), \code{trials}, \code{seeds},
\code{matrix} (the matrix simulated, after a repair the repaired one),
\code{repair} (what the repair changed, as \code{\link{nearest_correlation}}
gives it, or \code{NULL}) and \code{report}, the report as the program writes
it, which \code{print} shows. A part of the table (\code{x[...]},
\code{head}, \code{subset}) is a plain data frame.
}
\section{Errors and warnings}{
A request that does not hold is an error of class \code{tessaline_error} with
the program's message, naming the argument as this function does
(\code{"trials must be a whole number from 1 to 1000000000000, not '0'"});
its \code{code} and \code{field} say which. A matrix that is not positive
definite is an error of class \code{tessaline_not_positive_definite} whose
\code{repair} holds the nearest valid correlation matrix. A repair taken is
told by warnings of class \code{tessaline_warning}.

R's random state is neither read nor changed.
}
\examples{
R <- read_battery(system.file("extdata", "battery4.txt", package = "tessaline"))
rates <- base_rates(R, trials = 1e5)
rates                        # the report
subset(rates, measure == "low")
base_rates(R, level = "all", trials = 1e5)[, c("level", "measure", "j", "percent")]

# A criterion of one's own and a rule beside the 5th percentile
custom <- base_rates(R, cutoff = 9, rules = "2:5", trials = 1e5)
custom[custom$criterion != "level", ]
}
