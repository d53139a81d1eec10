\name{profile}
\alias{profile}
\alias{print.tessaline_profile}
\title{The profile of one person}
\description{
Finds which of one person's scores on the battery are abnormally low, which
deviate abnormally from the person's own mean, which pairs differ abnormally,
and how common each count is in the normal population, counting as the
simulation counts its individuals: the profile \code{tessaline-cli --scores}
adds to its report.
}
\usage{
profile(scores, R, scale = "z", level = 5, names = NULL, trials = 1e6,
        threads = NULL, seeds = NULL, repair = FALSE, repair_limit = 0.1, ...)
}
\arguments{
  \item{scores}{the person's k scores, in the battery's order: numbers, texts
    as typed (\code{"33.55"}), or a data frame of one row; \code{NA} for a
    missing one, which is an error naming it.}
  \item{R}{the battery's correlation matrix, as \code{\link{base_rates}} takes
    it.}
  \item{scale}{the scores' scale: \code{"z"}, \code{"T"} (mean 50, SD 10),
    \code{"index"} (100, 15), \code{"scaled"} (10, 3) or \code{"percentile"}
    (ranks strictly between 0 and 100); or k scales, one for each score.}
  \item{level}{the level of abnormality, 0 to 9, or \code{"all"}.}
  \item{names}{the tests' names for the profile; by default the names of
    \code{scores}, else those of \code{R}.}
  \item{trials, threads, seeds, repair, repair_limit}{as for
    \code{\link{base_rates}}.}
  \item{...}{further arguments of \code{\link{base_rates}}, by name: a
    criterion of one's own (\code{cutoff}, ...), an ability, the scores' own
    \code{metric}; the profile is then also counted under each (without a
    level, \code{level = NULL}, under the criterion alone).}
}
\value{
A list of class \code{tessaline_profile}:
\item{tests}{one row per test and level: \code{level}, \code{test},
  \code{name}, \code{score} (as read), \code{z}, \code{low},
  \code{deviation} (standardised), \code{deviation_abnormal}.}
\item{pairs}{one row per pair of tests and level: \code{level}, \code{test},
  \code{name}, \code{other_test}, \code{other_name}, \code{difference}
  (standardised), \code{difference_abnormal}.}
\item{counts}{the counts of abnormal scores (\code{measure} \code{"low"},
  \code{"deviation"}, \code{"difference"}) and \code{percent}, the
  percentage of the population with that many or more, as the report quotes
  them: under \code{condition} \code{"level"} at each level, then
  \code{"criterion"} (under the criterion of \code{cutoff}), \code{"ability"}
  (among people of the ability) and \code{"metric"} (on the scores' own
  metric), each at the first \code{level} (\code{NA} under the criterion).}
\item{scale}{the scores' scale.}
\item{rates}{the base rates of the run, as \code{\link{base_rates}} gives
  them.}
\item{report}{the profile's section of the report, which \code{print}
  shows.}
}
\details{
Attached, the package's \code{profile} masks \code{stats::profile}; given a
fitted model it calls \code{stats::profile} with the same arguments.
}
\examples{
R <- read_battery(system.file("extdata", "battery4.txt", package = "tessaline"))
person <- c(Vocabulary = 38, "Digit Span" = 31, Coding = 62, "Symbol Search" = 45)
p <- profile(person, R, scale = "T", trials = 1e5)
p
p$counts
# The same person under a criterion of one's own and on the T metric too
p2 <- profile(person, R, scale = "T", cutoff = "below-average", metric = "T", trials = 1e5)
p2$counts
}
