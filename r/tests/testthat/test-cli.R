# The same battery and criteria give tessaline-cli's numbers to the last
# digit: every column of --format long, the report, the profile; and the
# same bad input the same refusal.

trials <- 20000

# Each case: the command line's options and the same request in R.
cases <- list(
  list(name = "the defaults", args = character(), fields = list()),
  list(name = "the ten levels", args = c("--level", "all"), fields = list(level = "all")),
  list(name = "a criterion and rules without a level",
       args = c("--cutoff", "9", "--rule", "2:5", "--rule", "3:9:deviations"),
       fields = list(level = NULL, cutoff = 9, rules = c("2:5", "3:9:deviations"))),
  list(name = "a z cut-off, weaknesses only, an ability band on the index scale",
       args = c("--level", "5", "--cutoff", "z:-1.5", "--difference-cutoff", "7", "--weaknesses-only",
                "--ability-correlations", "0.6,0.5,0.4,0.3", "--ability-band", "80:90", "--ability-scale", "index",
                "--rule", "2:5:differences"),
       fields = list(cutoff = "z:-1.5", difference_cutoff = 7, weaknesses_only = TRUE,
                     ability_correlations = c(0.6, 0.5, 0.4, 0.3), ability_band = c(80, 90),
                     ability_scale = "index", rules = "2:5:differences")),
  list(name = "a preset at or below, an ability in z",
       args = c("--level", "3", "--cutoff", "below-average", "--at-or-below",
                "--ability-correlations", "0.6,0.5,0.4,0.3", "--ability", "1.2"),
       fields = list(level = 3, cutoff = "below-average", at_or_below = TRUE,
                     ability_correlations = c(0.6, 0.5, 0.4, 0.3), ability = 1.2)),
  list(name = "a repair within its limit", matrix = "not_positive_definite.txt",
       args = c("--repair", "--repair-limit", "0.2"), fields = list(repair = TRUE, repair_limit = 0.2)),
  list(name = "tests chosen by number from a larger matrix", matrix = "battery25.txt", tests = c(1, 3, 5, 7),
       args = c("--tests", "1,3,5,7"), fields = list()),
  list(name = "tests chosen by name", matrix = "battery25.txt",
       tests = c("Comprehension", "vocabulary", "Information"),
       args = c("--tests", "Comprehension,vocabulary,Information", "--level", "9"), fields = list(level = 9)),
  list(name = "seeds, threads and notes",
       args = c("--seeds", "12345,67890", "--threads", "1", "--notes", "Patient 17", "--notes", "Second line"),
       fields = list(seeds = c(12345, 67890), threads = 1, notes = c("Patient 17", "Second line")))
)

test_that("every number of the long table and the report are tessaline-cli's", {
  cli_program()
  for (case in cases) {
    matrix <- extdata(if (is.null(case$matrix)) "battery4.txt" else case$matrix)
    R <- read_battery(matrix, tests = case$tests)
    rates <- suppressWarnings(do.call(base_rates, c(list(R), case$fields, list(trials = trials))))
    args <- c(case$args, "--trials", trials)
    long <- run_cli(c(args, "--format", "long", "--", matrix))
    expect_identical(long$status, 0L, label = case$name)
    theirs <- read.csv(text = long$out, stringsAsFactors = FALSE)
    ours <- as.data.frame(rates)
    expect_identical(names(ours), names(theirs), label = case$name)
    for (column in names(theirs)) {
      if (is.character(ours[[column]])) {
        expect_identical(ours[[column]], theirs[[column]], label = paste(case$name, column))
      } else {
        expect_identical(as.numeric(ours[[column]]), as.numeric(theirs[[column]]), label = paste(case$name, column))
      }
    }
    expect_identical(attr(rates, "report"), run_cli(c(args, "--", matrix))$out, label = case$name)
  }
})

test_that("the profile is tessaline-cli's: its table, counts, base rates and section", {
  skip_if_not_installed("jsonlite")
  matrix <- extdata("battery4.txt")
  scores <- data_file("scores4.txt")
  for (level in list(6, "all")) {
    person <- profile(c(Vocabulary = 55, Similarities = 45, "Digit Span" = 8, Coding = 38),
                      read_battery(matrix), scale = c("T", "T", "scaled", "T"), level = level, trials = trials)
    args <- c("--level", level, "--scale", "T", "--scores", scores, "--trials", trials)
    table <- tempfile(fileext = ".csv")
    report <- run_cli(c(args, "--profile-csv", table, "--", matrix))
    theirs <- read.csv(table, stringsAsFactors = FALSE)
    unlink(table)
    tests <- theirs[theirs$row == "test", ]
    pairs <- theirs[theirs$row == "pair", ]
    for (column in c("level", "test", "name", "z", "low", "deviation", "deviation_abnormal"))
      expect_identical(person$tests[[column]], tests[[column]], label = column)
    for (column in c("level", "test", "name", "other_test", "other_name", "difference", "difference_abnormal"))
      expect_identical(person$pairs[[column]], pairs[[column]], label = column)

    runs <- jsonlite::fromJSON(run_cli(c(args, "--format", "json", "--", matrix))$out, simplifyVector = FALSE)$runs
    for (n in seq_along(runs)) {
      counts <- person$counts[person$counts$level == runs[[n]]$level, ]
      p <- runs[[n]]$profile
      expect_identical(counts$count, c(p$low_count, p$deviation_count, p$difference_count))
      expect_identical(counts$percent, c(p$low_percent, p$deviation_percent, p$difference_percent))
    }
    # The section is the end of each level's report.
    sections <- strsplit(person$report, "\n")[[1]]
    lines <- strsplit(report$out, "\n")[[1]]
    expect_true(all(sections %in% lines))
    expect_identical(as.data.frame(person$rates), as.data.frame(base_rates(read_battery(matrix), level = level,
                                                                           trials = trials)))
  }
})

# The library's words for the command line's where they name an option.
cli_words <- function(message, words) {
  for (n in seq_along(words)) message <- gsub(names(words)[n], words[[n]], message, fixed = TRUE)
  message
}

test_that("the same bad input is refused with tessaline-cli's message", {
  cli_program()
  # Short names, which messages quote whole.
  short <- function(path, name) {
    copy <- file.path(tempdir(), name)
    file.copy(path, copy, overwrite = TRUE)
    copy
  }
  battery4 <- short(extdata("battery4.txt"), "b4.txt")
  refused <- short(extdata("not_positive_definite.txt"), "npd.txt")
  written <- function(text) {
    path <- file.path(tempdir(), "bad.txt")
    writeLines(text, path, sep = "")
    path
  }
  cases <- list(
    list(name = "a correlation out of range", matrix = written("1\n1.5 1\n"), code = "bad_matrix",
         call = function(m) read_battery(m)),
    list(name = "a value out of range", matrix = battery4, args = c("--cutoff", "60"), code = "bad_value",
         call = function(m) base_rates(read_battery(m), cutoff = 60), words = c("cutoff must" = "--cutoff must"),
         usage = TRUE),
    list(name = "a wrong k of ability correlations", matrix = battery4,
         args = c("--ability-correlations", "0.6,0.5,0.4", "--ability", "1"), code = "bad_value",
         call = function(m) base_rates(read_battery(m), ability_correlations = c(0.6, 0.5, 0.4), ability = 1),
         prefix = "--ability-correlations: "),
    list(name = "a test chosen that the matrix lacks", matrix = battery4, args = c("--tests", "1,5"),
         code = "bad_test_choice", call = function(m) read_battery(m, tests = c(1, 5)),
         words = c("tests: " = "--tests: ")),
    list(name = "a matrix that is not positive definite", matrix = refused,
         code = "not_positive_definite", call = function(m) base_rates(read_battery(m)), source = TRUE,
         words = c(", or use the nearest valid correlation matrix offered" =
                     ", or give --repair to use the nearest valid correlation matrix")),
    list(name = "a repair beyond its limit", matrix = refused, args = "--repair",
         code = "repair_beyond_limit", call = function(m) base_rates(read_battery(m), repair = TRUE), source = TRUE,
         words = c("give repair_limit" = "give --repair-limit"))
  )
  for (case in cases) {
    error <- refusal_of(case$call(case$matrix))
    expect_s3_class(error, "tessaline_error")
    expect_identical(error$code, case$code, label = case$name)
    cli <- run_cli(c(case$args, "--", case$matrix))
    expect_true(cli$status %in% c(2L, 3L), label = case$name)
    expected <- paste0("tessaline-cli: ", if (isTRUE(case$source)) paste0(case$matrix, ": "), case$prefix,
                       cli_words(conditionMessage(error), case$words), "\n",
                       if (isTRUE(case$usage)) "Try 'tessaline-cli --help'.\n")
    expect_identical(cli$err, expected, label = case$name)
  }
})
