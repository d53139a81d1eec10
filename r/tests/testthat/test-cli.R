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
  list(name = "the scores' own metric", args = c("--metric", "T"), fields = list(metric = "T")),
  list(name = "domains with rules within them, a normative sample", matrix = "battery25.txt",
       tests = c("Vocabulary", "Similarities", "Coding", "Symbol Search"),
       args = c("--tests", "Vocabulary,Similarities,Coding,Symbol Search", "--domain", "Verbal=Vocabulary,Similarities",
                "--domain", "Speed=Coding,4", "--rule", "1:5:any-domain", "--rule", "2:9:domain=Speed",
                "--normative-n", "250", "--norms-from-sample"),
       fields = list(domains = list(Verbal = c("Vocabulary", "Similarities"), Speed = c("Coding", "4")),
                     rules = c("1:5:any-domain", "2:9:domain=Speed"), normative_n = 250,
                     norms_from_sample = TRUE)),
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
  # Each case: the command line's options and the same in R.
  cases <- list(
    list(args = c("--level", "6"), fields = list(level = 6)),
    list(args = c("--level", "all"), fields = list(level = "all")),
    list(args = c("--level", "4", "--cutoff", "9", "--metric", "T", "--ability-correlations", "0.6,0.5,0.4,0.3",
                  "--ability", "0.5"),
         fields = list(level = 4, cutoff = 9, metric = "T", ability_correlations = c(0.6, 0.5, 0.4, 0.3),
                       ability = 0.5)),
    list(args = c("--cutoff", "below-average"), fields = list(level = NULL, cutoff = "below-average"))
  )
  for (case in cases) {
    person <- do.call(profile, c(list(c(Vocabulary = 55, Similarities = 45, "Digit Span" = 8, Coding = 38),
                                      read_battery(matrix), scale = c("T", "T", "scaled", "T"), trials = trials),
                                 case$fields))
    args <- c(case$args, "--scale", "T", "--scores", scores, "--trials", trials)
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

    # The counts: each level's in its run's profile, then the conditions' in
    # the first run's.
    runs <- jsonlite::fromJSON(run_cli(c(args, "--format", "json", "--", matrix))$out, simplifyVector = FALSE)$runs
    expected <- list()
    for (run in runs) if (!is.null(run$profile)) expected[[length(expected) + 1L]] <- run$profile
    for (condition in c("criterion", "ability", "metric"))
      if (!is.null(runs[[1]]$profile[[condition]]) && !(condition == "criterion" && is.null(runs[[1]]$level)))
        expected[[length(expected) + 1L]] <- runs[[1]]$profile[[condition]]
    ours <- split(person$counts, factor(rep(seq_along(expected), each = 3L)))
    expect_identical(length(ours), length(expected))
    for (n in seq_along(expected)) {
      p <- expected[[n]]
      expect_identical(ours[[n]]$count, c(p$low_count, p$deviation_count, p$difference_count))
      expect_identical(ours[[n]]$percent, c(p$low_percent, p$deviation_percent, p$difference_percent))
    }
    # The sections are the report's own lines, in order.
    lines <- strsplit(report$out, "\n")[[1]]
    at <- 0L
    for (line in strsplit(person$report, "\n")[[1]]) {
      found <- which(lines == line & seq_along(lines) > at)
      expect_true(length(found) > 0L, label = line)
      at <- if (length(found)) found[1L] else at
    }
    # The run's rates, counted with the scores (on their own metric where
    # they are whole scores), are those of the same run of the command line.
    long <- read.csv(text = run_cli(c(args, "--format", "long", "--", matrix))$out, stringsAsFactors = FALSE)
    rates <- as.data.frame(person$rates)
    expect_identical(names(rates), names(long))
    for (column in names(long))
      expect_identical(if (is.character(rates[[column]])) rates[[column]] else as.numeric(rates[[column]]),
                       if (is.character(long[[column]])) long[[column]] else as.numeric(long[[column]]),
                       label = column)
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
