\name{nearest_correlation}
\alias{nearest_correlation}
\alias{print.tessaline_repair}
\title{The nearest valid correlation matrix}
\description{
A published matrix rounded to two decimals is often not positive definite: its
correlations cannot all hold together in one population, and no base rates
can be simulated from it. This gives the repair the program offers: the
nearest valid correlation matrix (Higham's method, every eigenvalue kept at
0.05 or more, rounded to three decimals and checked to run), and what it
changes.
}
\usage{
nearest_correlation(R)
}
\arguments{
  \item{R}{a correlation matrix, as \code{\link{base_rates}} takes it.}
}
\value{
A list of class \code{tessaline_repair}:
\item{needed}{whether the simulation refuses \code{R} as it is.}
\item{found}{whether a valid matrix was found.}
\item{matrix}{the matrix to use: the repaired one when found, else \code{R}.}
\item{changes}{the correlations below the diagonal it changes: \code{row},
  \code{column} (and the tests' names, \code{row_test}, \code{column_test}),
  the value \code{given} and the value \code{repaired}.}
\item{smallest_eigenvalue, repaired_smallest_eigenvalue}{the smallest
  eigenvalue of \code{R} and of the repaired matrix.}
\item{largest_change, row, column}{the largest change and where.}
}
\seealso{\code{base_rates(R, repair = TRUE)} runs the repaired matrix when no
correlation changes by more than its \code{repair_limit}.}
\examples{
given <- read_battery(system.file("extdata", "not_positive_definite.txt",
                                  package = "tessaline"))
repaired <- nearest_correlation(given)
repaired
repaired$changes
base_rates(repaired$matrix, trials = 1e5)[1:3, ]
}
