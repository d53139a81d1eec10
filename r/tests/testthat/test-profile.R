# One person's profile, given as R gives scores.

test_that("scores as a named vector, texts or a data frame of one row give one profile", {
  R <- read_battery(extdata("battery4.txt"))
  names <- c("Vocabulary", "Digit Span", "Coding", "Symbol Search")
  named <- profile(setNames(c(38, 31, 62, 45), names), R, scale = "T", trials = 20000)
  typed <- profile(c("38", "31", "62", "45"), R, scale = "T", names = names, trials = 20000)
  frame <- profile(as.data.frame(as.list(setNames(c(38, 31, 62, 45), names)), check.names = FALSE), R,
                   scale = "T", trials = 20000)
  expect_identical(typed, named)
  expect_identical(frame, named)
  expect_identical(named$tests$name, names)
  expect_identical(named$tests$score, c("38", "31", "62", "45"))
  expect_identical(named$tests$low, c(FALSE, TRUE, FALSE, FALSE))
  expect_identical(named$tests$deviation_abnormal, c(FALSE, TRUE, TRUE, FALSE))
  expect_identical(named$counts$count[named$counts$condition == "level"], c(1L, 2L, 2L))
  expect_identical(named$scale, "T")
  expect_output(print(named), "HOW COMMON IS THIS PROFILE?", fixed = TRUE)
})

test_that("scores that give no z are refused naming the test", {
  R <- read_battery(extdata("battery4.txt"))
  error <- refusal_of(profile(c(1, NA, 0, 0), R, trials = 1000))
  expect_s3_class(error, "tessaline_error")
  expect_identical(error$field, "scores")
  expect_match(conditionMessage(error), "test 2", fixed = TRUE)
  error <- refusal_of(profile(c(1, 2, 38, 4), R, trials = 1000))
  expect_s3_class(error, "tessaline_bad_score")
  expect_match(conditionMessage(error), "'38' is implausible as one of the z scores", fixed = TRUE)
  expect_identical(conditionMessage(refusal_of(profile(c(1, 2), R, trials = 1000))),
                   "expected 4 scores, one per test, not 2")
  expect_identical(conditionMessage(refusal_of(profile(c(1, 2, 3, 4), R, scale = "stanine", trials = 1000))),
                   "scale must be z, T, index, scaled or percentile, not 'stanine'")
})

test_that("a fitted model is profiled by stats::profile", {
  x <- 1:10
  y <- 2 * exp(0.3 * x) + c(0.3, -0.2, 0.1, -0.4, 0.2, 0.5, -0.3, 0.1, -0.2, 0.4)
  fit <- nls(y ~ a * exp(b * x), start = list(a = 1, b = 0.2))
  expect_s3_class(profile(fit), "profile.nls")
})

test_that("profile() takes base_rates()'s further arguments by name, and only those", {
  R <- read_battery(extdata("battery4.txt"))
  under <- profile(c(38, 31, 62, 45), R, scale = "T", cutoff = 9, metric = "T", trials = 20000)
  expect_identical(unique(under$counts$condition), c("level", "criterion", "metric"))
  expect_identical(under$counts$level[c(1, 4, 7)], c(5L, NA, 5L))
  error <- refusal_of(profile(c(38, 31, 62, 45), R, scale = "T", cutof = 9))
  expect_match(conditionMessage(error), "not 'cutof'", fixed = TRUE)
})
