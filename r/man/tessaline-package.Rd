\name{tessaline-package}
\alias{tessaline-package}
\alias{tessaline}
\docType{package}
\title{Base rates of abnormal scores on test batteries}
\description{
When a patient or research participant takes a battery of standardized tests,
some low scores, some large deviations from their own mean and some large
differences between pairs of tests are to be expected even in healthy
people: the more tests, the more chances. For a battery of 2 to 20 tests whose
correlations are known and a criterion of abnormality, tessaline estimates the
percentage of the normal population that shows j or more abnormally low
scores (A), abnormally large deviations from the person's own mean (B) and
abnormally large pairwise differences (C), by simulating one million
individuals from fixed seeds.

The package calls the library of the program Tessaline: its numbers are those
of \code{tessaline-cli} to the last digit, on every machine and whatever the
number of threads, and its messages are the program's.

\itemize{
  \item \code{\link{read_battery}} reads a correlation matrix from a file in
    any layout the program reads.
  \item \code{\link{base_rates}} estimates the base rates, for one level of
    abnormality, the ten levels, or a criterion of one's own.
  \item \code{\link{profile}} finds which of one person's scores are
    abnormal and how common their profile is.
  \item \code{\link{nearest_correlation}} gives the nearest valid correlation
    matrix to one that cannot be simulated, and what it changes.
}

A call never reads or changes R's random state (\code{.Random.seed}): the
simulation draws from a generator of its own, started from its seeds.
Refusals are errors of class \code{tessaline_error} (and
\code{tessaline_<code>}, such as \code{tessaline_not_positive_definite}),
which carry the library's \code{code} and \code{field}.
}
\seealso{\code{vignette("tessaline")}}
\keyword{package}
