# The package's functions: R values in, libtessaline's calculation
# (src/tessaline_r.cpp), data frames, matrices and conditions out. Every
# number is the library's, which is tessaline-cli's to the last bit; this
# file does no arithmetic on them.

read_battery <- function(path, tests = NULL, sheet = NULL) {
  call <- sys.call()
  if (!is.character(path) || length(path) != 1L || is.na(path))
    stop(refusal("path must be the name of one file", "bad_value", "battery", call))
  if (!is.null(sheet) && (!is.character(sheet) || length(sheet) != 1L || is.na(sheet)))
    stop(refusal("sheet must be the name of one sheet", "bad_value", "sheet", call))
  result <- tessaline_read_battery(path.expand(path), tests, if (is.null(sheet)) "" else sheet)
  if (!isTRUE(result$ok)) stop(refusal_of(result, call))
  battery_matrix(result$battery)
}

base_rates <- function(R, level = 5, cutoff = NULL, at_or_below = FALSE, difference_cutoff = NULL,
                       weaknesses_only = FALSE, rules = NULL, ability = NULL, ability_band = NULL,
                       ability_correlations = NULL, ability_scale = "z", trials = 1e6, threads = NULL,
                       repair = FALSE, repair_limit = 0.1, seeds = NULL, notes = NULL, metric = NULL,
                       domains = NULL, normative_n = NULL, norms_from_sample = FALSE) {
  # Every argument but R is a field of the request, by its own name.
  fields <- mget(setdiff(names(formals()), "R"))
  rates_frame(calculate(R, fields, sys.call()))
}

profile <- function(scores, R, scale = "z", level = 5, names = NULL, trials = 1e6, threads = NULL,
                    seeds = NULL, repair = FALSE, repair_limit = 0.1, ...) {
  # Attached, this function masks stats::profile(), which profiles a fitted
  # model: a model is handed on to it as it was given.
  if (!missing(scores) && is.object(scores) && !is.data.frame(scores) && !is.factor(scores)) {
    forwarded <- sys.call()
    forwarded[[1L]] <- quote(stats::profile)
    return(eval(forwarded, parent.frame()))
  }
  call <- sys.call()
  if (is.data.frame(scores)) {
    if (nrow(scores) != 1L)
      stop(refusal(sprintf("scores must be one person's: a vector, or a data frame of one row, not %d rows",
                           nrow(scores)), "bad_value", "scores", call))
    if (is.null(names)) names <- colnames(scores)
    scores <- unlist(lapply(scores, function(column) if (is.factor(column)) as.character(column) else column),
                     use.names = FALSE)
  } else if (is.null(names) && !is.null(base::names(scores))) {
    names <- base::names(scores)
  }
  if (is.factor(scores)) scores <- as.character(scores)
  # The criteria, the ability, the metric and the rest, by base_rates()'s names.
  further <- list(...)
  known <- setdiff(base::names(formals(base_rates)), c("R", base::names(formals())))
  unknown <- setdiff(base::names(further), known)
  if (length(further) && (is.null(base::names(further)) || any(!nzchar(base::names(further))) || length(unknown)))
    stop(refusal(sprintf("profile() takes further arguments of base_rates() by name (%s), not %s",
                         paste(known, collapse = ", "),
                         if (length(unknown)) paste(sQuote(unknown, FALSE), collapse = ", ") else "unnamed ones"),
                 "bad_value", "...", call))
  fields <- c(mget(setdiff(base::names(formals()), c("R", "..."))), further)
  result <- calculate(R, fields, call)
  rows <- as.data.frame(result$profile$rows, stringsAsFactors = FALSE)
  summaries <- result$profile$summaries
  tests <- rows[rows$row == "test", c("level", "test", "name", "z", "low", "deviation", "deviation_abnormal")]
  # Each score as the library read it, beside its z.
  tests <- cbind(tests[, 1:3], score = rep(result$profile$scores, length.out = nrow(tests)), tests[, 4:7],
                 stringsAsFactors = FALSE)
  pairs <- rows[rows$row == "pair", c("level", "test", "name", "other_test", "other_name", "difference",
                                      "difference_abnormal")]
  pairs$other_test <- as.integer(pairs$other_test)
  n <- length(summaries$level)
  counts <- data.frame(condition = rep(summaries$condition, each = 3L),
                       level = rep(as.integer(summaries$level), each = 3L),
                       measure = rep(c("low", "deviation", "difference"), n),
                       count = as.vector(rbind(summaries$low_count, summaries$deviation_count,
                                               summaries$difference_count)),
                       percent = as.vector(rbind(summaries$low_percent, summaries$deviation_percent,
                                                 summaries$difference_percent)),
                       stringsAsFactors = FALSE)
  structure(list(tests = plain_rows(tests), pairs = plain_rows(pairs), counts = plain_rows(counts),
                 scale = summaries$scale[1L], rates = rates_frame(result), report = result$profile$report),
            class = "tessaline_profile")
}

nearest_correlation <- function(R) {
  call <- sys.call()
  battery <- battery_of(R, call)
  result <- tessaline_nearest(battery$k, battery$matrix, battery$names)
  if (!isTRUE(result$ok)) stop(refusal_of(result, call))
  repair_of(result$repair, result$needed, battery_matrix(result$battery))
}

print.tessaline_rates <- function(x, ...) {
  report <- attr(x, "report")
  if (is.null(report)) return(NextMethod())
  cat(report)
  invisible(x)
}

print.tessaline_profile <- function(x, ...) {
  cat(x$report)
  invisible(x)
}

print.tessaline_repair <- function(x, ...) {
  if (!x$needed) {
    cat("The matrix is a valid correlation matrix: no repair is needed.\n")
  } else if (!x$found) {
    cat("No valid correlation matrix was found near this one; its smallest eigenvalue is ",
        format(x$smallest_eigenvalue), ".\n", sep = "")
  } else {
    cat("The nearest valid correlation matrix changes ", nrow(x$changes), " correlation",
        if (nrow(x$changes) != 1L) "s", ", the largest by ", format(x$largest_change), " (row ", x$row,
        ", column ", x$column, "); the smallest eigenvalue rises from ", format(x$smallest_eigenvalue), " to ",
        format(x$repaired_smallest_eigenvalue), ".\n\n", sep = "")
    print(x$changes, row.names = FALSE)
    cat("\n")
    print(x$matrix)
  }
  invisible(x)
}

# A part of the table is a plain data frame: the report is the whole run's.
`[.tessaline_rates` <- function(x, ...) {
  part <- NextMethod()
  if (is.data.frame(part)) part <- as.data.frame.tessaline_rates(part)
  part
}

as.data.frame.tessaline_rates <- function(x, ...) {
  for (name in c("version", "trials", "seeds", "matrix", "repair", "report")) attr(x, name) <- NULL
  class(x) <- "data.frame"
  x
}

# ---- between R and the library ----

calculate <- function(R, fields, call) {
  battery <- battery_of(R, call)
  result <- tessaline_calculate(battery$k, battery$matrix, battery$names, battery$chosen, battery$of, fields)
  if (!isTRUE(result$ok)) stop(refusal_of(result, call))
  for (n in seq_along(result$warnings$code))
    warning(structure(class = c("tessaline_warning", "warning", "condition"),
                      list(message = result$warnings$message[n], call = call, code = result$warnings$code[n],
                           field = result$warnings$field[n])))
  result
}

# R as the library takes it: a square numeric matrix or data frame, names
# from its dimnames; the tests read_battery() chose from a larger matrix.
battery_of <- function(R, call) {
  if (is.data.frame(R)) R <- as.matrix(R)
  if (!is.matrix(R) || !is.numeric(R))
    stop(refusal("R must be a correlation matrix: a numeric matrix or data frame", "bad_value", "battery", call))
  names <- colnames(R)
  if (is.null(names)) names <- rownames(R)
  list(k = nrow(R), matrix = as.vector(t(R)), names = if (is.null(names)) character() else names,
       chosen = attr(R, "tests_chosen", exact = TRUE),
       of = if (is.null(attr(R, "tests_of", exact = TRUE))) 0L else attr(R, "tests_of", exact = TRUE))
}

battery_matrix <- function(battery) {
  matrix <- matrix(battery$matrix, nrow = battery$k, ncol = battery$k, byrow = TRUE)
  if (length(battery$names)) dimnames(matrix) <- list(battery$names, battery$names)
  if (length(battery$tests_chosen)) {
    attr(matrix, "tests_chosen") <- battery$tests_chosen
    attr(matrix, "tests_of") <- battery$tests_of
  }
  matrix
}

rates_frame <- function(result) {
  rates <- result$rates
  frame <- data.frame(criterion = rates$criterion, level = as.integer(rates$level),
                      percentile = rates$percentile, low_cutoff = rates$low_cutoff,
                      two_tailed_cutoff = rates$two_tailed_cutoff, population = rates$population,
                      measure = rates$measure, j = as.integer(rates$j), count = rates$count,
                      percent = rates$percent, se = rates$se, ci_low = rates$ci_low, ci_high = rates$ci_high,
                      stringsAsFactors = FALSE)
  # The normative interval's columns, as the long table has them, only in a
  # run given the normative sample's size.
  if (isTRUE(result$normative)) {
    frame$normative_low <- rates$normative_low
    frame$normative_high <- rates$normative_high
  }
  attr(frame, "version") <- result$version
  attr(frame, "trials") <- result$trials
  attr(frame, "seeds") <- result$seeds
  attr(frame, "matrix") <- battery_matrix(result$battery)
  attr(frame, "repair") <- if (!is.null(result$repair)) repair_of(result$repair, TRUE, attr(frame, "matrix"))
  attr(frame, "report") <- result$report
  class(frame) <- c("tessaline_rates", "data.frame")
  frame
}

# The repair found for a matrix (`matrix`: the battery with it in place, or
# the one given when none is needed or found) and the cells it changes.
repair_of <- function(repair, needed, matrix) {
  names <- rownames(matrix)
  changes <- data.frame(row = repair$changes$row, column = repair$changes$column, stringsAsFactors = FALSE)
  if (!is.null(names)) {
    changes$row_test <- names[changes$row]
    changes$column_test <- names[changes$column]
  }
  changes$given <- repair$changes$given
  changes$repaired <- repair$changes$repaired
  found <- isTRUE(repair$found)
  structure(list(needed = needed, found = found, matrix = matrix, changes = changes,
                 smallest_eigenvalue = if (needed) repair$smallest_eigenvalue else NA_real_,
                 repaired_smallest_eigenvalue = if (found) repair$repaired_smallest_eigenvalue else NA_real_,
                 largest_change = if (found) repair$largest_change else NA_real_,
                 row = if (found) repair$row else NA_integer_, column = if (found) repair$column else NA_integer_),
            class = "tessaline_repair")
}

refusal <- function(message, code, field, call, ...) {
  structure(class = c(paste0("tessaline_", code), "tessaline_error", "error", "condition"),
            list(message = message, call = call, code = code, field = field, ...))
}

# The condition of a refusal: the library's first message (as tessaline-cli
# shows it), its code and field, every message, and for a matrix the engine
# refuses, the repair it offers.
refusal_of <- function(result, call) {
  if (!is.null(result$code)) return(refusal(result$message, result$code, result$field, call, line = result$line))
  errors <- result$errors
  offer <- if (!is.null(result$repair))
    repair_of(result$repair, TRUE, battery_matrix(list(k = result$battery$k, names = result$battery$names,
                                                       matrix = if (isTRUE(result$repair$found))
                                                         result$repair$matrix else result$battery$matrix)))
  refusal(errors$message[1L], errors$code[1L], errors$field[1L], call,
          errors = data.frame(code = errors$code, field = errors$field, message = errors$message,
                              stringsAsFactors = FALSE),
          repair = offer)
}

plain_rows <- function(frame) {
  rownames(frame) <- NULL
  frame
}
