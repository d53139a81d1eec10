\name{read_battery}
\alias{read_battery}
\title{Read a battery's correlation matrix from a file}
\description{
Reads a correlation matrix as \code{tessaline-cli} reads its matrix file: a
text in any layout (the lower or upper triangle with or without its diagonal,
or the full square), with an optional title line and the tests' names, a table
copied from a PDF, CSV, or, where the package was built with the spreadsheet
reader, the first sheet (or \code{sheet}) of an \file{.xlsx} or \file{.ods}
workbook. Up to 60 tests are read, of which \code{tests} chooses the battery.
}
\usage{
read_battery(path, tests = NULL, sheet = NULL)
}
\arguments{
  \item{path}{the file's name.}
  \item{tests}{the battery's tests when the matrix holds more (at most 60):
    their names (letter case aside where that leaves one) or numbers, 2 to 20
    of them, in the battery's order. Without it the matrix must hold 2 to 20
    tests.}
  \item{sheet}{the sheet of a workbook; the first without it.}
}
\value{
A numeric k x k matrix, symmetric with a diagonal of 1, its dimnames the
tests' names when the file names them. When \code{tests} chose them from a
larger matrix, the attributes \code{tests_chosen} (their numbers there) and
\code{tests_of} (how many tests that matrix holds), which \code{base_rates}
names in its report as \code{tessaline-cli --tests} does.
}
\section{Errors}{
A file that cannot be read or holds no valid matrix is an error of class
\code{tessaline_error} with the program's message, which names the line and
cell at fault; its \code{code} is \code{cannot_read_file}, \code{bad_matrix},
\code{battery_too_large} or \code{bad_test_choice}.
}
\examples{
R <- read_battery(system.file("extdata", "battery4.txt", package = "tessaline"))
R
manual <- system.file("extdata", "battery25.txt", package = "tessaline")
read_battery(manual, tests = c("Vocabulary", "Coding", "Matrix Reasoning"))
read_battery(manual, tests = c(1, 3, 5))
}
