# The batteries and golden files scripts/build-r copies beside the tests,
# and tessaline-cli, run as a user runs it, where TESSALINE_CLI names it.

data_file <- function(...) test_path("data", ...)
extdata <- function(name) system.file("extdata", name, package = "tessaline")

cli_program <- function() {
  cli <- Sys.getenv("TESSALINE_CLI")
  if (!nzchar(cli)) skip("TESSALINE_CLI names no tessaline-cli to compare with")
  cli
}

# tessaline-cli with `args`: its standard output and error as texts, and its exit status.
run_cli <- function(args) {
  out <- tempfile()
  err <- tempfile()
  on.exit(unlink(c(out, err)))
  status <- system2(cli_program(), shQuote(args), stdout = out, stderr = err)
  text <- function(path) readChar(path, file.size(path), useBytes = TRUE)
  list(out = text(out), err = text(err), status = status)
}

# The appendix's version line as the golden files write it.
golden_version <- function(report) {
  gsub("(^|\n) Program: Tessaline [^\n]*", "\\1 Program: Tessaline @VERSION@", report)
}

read_text <- function(path) readChar(path, file.size(path), useBytes = TRUE)

# The error a call raises, as a condition.
refusal_of <- function(expr) tryCatch({ expr; NULL }, error = function(e) e)
