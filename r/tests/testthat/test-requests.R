# What a request may hold, as R gives it: arguments of the wrong kind are
# refused naming the argument, what does not hold is refused in the
# library's words, and a refusal is a condition a program can branch on.

R4 <- function() read_battery(extdata("battery4.txt"))

test_that("an argument of the wrong kind or length is refused by its name", {
  R <- R4()
  cases <- list(
    list(args = list(trials = 1.5), message = "trials must be a whole number, not '1.5'"),
    list(args = list(trials = NA), message = "trials must be a whole number, not 'NA'"),
    list(args = list(trials = "many"), message = "trials must be a whole number, not 'many'"),
    list(args = list(trials = c(1e4, 2e4)), message = "trials must be one value, not 2"),
    list(args = list(level = "five"), message = "level must be a whole number from 0 to 9 or all, not 'five'"),
    list(args = list(repair = "yes"), message = "repair must be TRUE or FALSE, not 'yes'"),
    list(args = list(at_or_below = NA, cutoff = 9), message = "at_or_below must be TRUE or FALSE, not 'NA'"),
    list(args = list(cutoff = TRUE), message = "cutoff must be a number or a text, not 'TRUE'"),
    list(args = list(rules = 2), message = "rules must be texts, not '2'"),
    list(args = list(ability_band = c(70, 80, 90), ability_correlations = rep(0.5, 4)),
         message = "ability_band must be two numbers, LO and HI, not '70,80,90'"),
    list(args = list(seeds = 1), message = "seeds must be two whole numbers, not '1'"),
    list(args = list(notes = list("a")),
         message = paste("notes must be a vector of numbers, texts or logical values, or a list of them by name,",
                         "not a list without names")),
    list(args = list(domains = c("Vocabulary", "Coding")),
         message = paste("domains must be each domain's tests by name or number, grouped by the domain's name,",
                         "not 'Vocabulary,Coding'"))
  )
  for (case in cases) {
    error <- refusal_of(do.call(base_rates, c(list(R), case$args)))
    expect_s3_class(error, "tessaline_bad_value")
    expect_identical(conditionMessage(error), case$message)
    expect_identical(error$field, names(case$args)[1])
  }
})

test_that("what does not hold is refused in the library's words, naming the argument", {
  R <- R4()
  cases <- list(
    list(args = list(trials = 0), code = "bad_value", field = "trials",
         message = "trials must be a whole number from 1 to 1000000000000, not '0'"),
    list(args = list(level = 10), code = "bad_value", field = "level",
         message = "level must be a whole number from 0 to 9 or all, not '10'"),
    list(args = list(level = NULL), code = "needs_field", field = "level",
         message = "a run reports a level, a criterion of one's own (cutoff) or rules (rules); none is given"),
    list(args = list(difference_cutoff = 7), code = "needs_field", field = "difference_cutoff",
         message = "difference_cutoff needs cutoff"),
    list(args = list(repair_limit = 0.3), code = "needs_field", field = "repair_limit",
         message = "repair_limit needs repair: the limit is that of the repair"),
    list(args = list(threads = 65), code = "bad_value", field = "threads",
         message = "threads must be a whole number from 1 to 64, not '65'"),
    list(args = list(seeds = c(0, 1)), code = "bad_value", field = "seeds",
         message = paste("seeds must be two whole numbers, the first from 1 to 2147483562 and the second from 1 to",
                         "2147483398, not '0,1'")),
    list(args = list(ability_scale = "iq", ability = 100, ability_correlations = rep(0.5, 4)), code = "bad_value",
         field = "ability_scale", message = "ability_scale must be z or index, not 'iq'")
  )
  for (case in cases) {
    error <- refusal_of(do.call(base_rates, c(list(R), case$args)))
    expect_identical(class(error), c(paste0("tessaline_", case$code), "tessaline_error", "error", "condition"))
    expect_identical(conditionMessage(error), case$message)
    expect_identical(error$field, case$field)
  }
  # A battery that does not hold.
  error <- refusal_of(base_rates(matrix(c(1, 0.5, 0.5, 0.9), 2)))
  expect_identical(conditionMessage(error), "battery: row 2, column 2: the diagonal value must be 1, not '0.9'")
  expect_identical(conditionMessage(refusal_of(base_rates(matrix(letters[1:4], 2)))),
                   "R must be a correlation matrix: a numeric matrix or data frame")
  expect_identical(conditionMessage(refusal_of(base_rates(matrix(c(1, 0.5, 0.5, 1, 0, 0), 2)))),
                   "battery: expected 2 x 2 = 4 values, row by row, not 6")
})

test_that("a matrix the simulation refuses offers its repair; a repair taken warns and is kept", {
  given <- read_battery(extdata("not_positive_definite.txt"))
  error <- refusal_of(base_rates(given, trials = 20000))
  expect_s3_class(error, "tessaline_not_positive_definite")
  expect_match(conditionMessage(error), "cannot all hold together", fixed = TRUE)
  nearest <- nearest_correlation(given)
  expect_identical(error$repair$matrix, nearest$matrix)
  expect_identical(error$repair$changes, nearest$changes)

  warnings <- character()
  rates <- withCallingHandlers(base_rates(given, repair = TRUE, repair_limit = 0.2, trials = 20000),
                               tessaline_warning = function(w) {
                                 warnings <<- c(warnings, w$code)
                                 invokeRestart("muffleWarning")
                               })
  expect_identical(warnings, c("repair_taken", "repair_large_change"))
  expect_identical(attr(rates, "matrix"), nearest$matrix)
  expect_identical(attr(rates, "repair")$changes, nearest$changes)
  expect_identical(as.data.frame(rates), as.data.frame(base_rates(nearest$matrix, trials = 20000)))
})

test_that("the nearest valid correlation matrix and the cells it changes", {
  given <- read_battery(extdata("not_positive_definite.txt"))
  nearest <- nearest_correlation(given)
  expect_true(nearest$needed)
  expect_true(nearest$found)
  expect_lt(nearest$smallest_eigenvalue, 0)
  expect_gt(nearest$repaired_smallest_eigenvalue, 0)
  expect_identical(dimnames(nearest$matrix), dimnames(given))
  lower <- which(lower.tri(given) & nearest$matrix != given, arr.ind = TRUE)
  lower <- lower[order(lower[, "row"], lower[, "col"]), , drop = FALSE]
  expect_identical(nearest$changes$row, unname(lower[, "row"]))
  expect_identical(nearest$changes$column, unname(lower[, "col"]))
  expect_identical(nearest$changes$row_test, rownames(given)[nearest$changes$row])
  expect_identical(nearest$changes$repaired, nearest$matrix[lower])
  expect_output(print(nearest), "The nearest valid correlation matrix changes")

  fine <- nearest_correlation(R4())
  expect_false(fine$needed)
  expect_identical(fine$matrix, R4())
  expect_identical(nrow(fine$changes), 0L)
  expect_output(print(fine), "no repair is needed")
})

test_that("R's random state is neither read nor changed", {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c(
    sprintf(".libPaths(%s)", paste(deparse(.libPaths()), collapse = "")),
    "library(tessaline)",
    sprintf("R <- read_battery(%s)", deparse(extdata("battery4.txt"))),
    "invisible(base_rates(R, trials = 1000))",
    "invisible(profile(c(38, 31, 62, 45), R, scale = 'T', trials = 1000))",
    "invisible(nearest_correlation(R))",
    "created <- exists('.Random.seed', globalenv())",
    "set.seed(17); before <- .Random.seed",
    "invisible(base_rates(R, level = 'all', trials = 1000))",
    "cat(created, identical(before, .Random.seed))"), script)
  # R CMD check's start-up file for tests is not the child's.
  out <- system2(file.path(R.home("bin"), "Rscript"), shQuote(script), stdout = TRUE, env = "R_TESTS=")
  expect_identical(out, "FALSE TRUE")
})
