# read_battery() takes every source the program takes, and says what it
# cannot read.

test_that("every layout and source gives the same battery", {
  text <- read_battery(data_file("battery10.txt"))
  expect_identical(dim(text), c(10L, 10L))
  csv <- read_battery(data_file("battery10-quoted.csv"))
  expect_identical(unname(csv), unname(text))
  expect_identical(rownames(csv), colnames(csv))
  expect_identical(unname(read_battery(data_file("battery10-pdf.txt"))), unname(text))
  for (workbook in c("battery10.xlsx", "battery10.ods")) {
    sheet <- tryCatch(read_battery(data_file(workbook)), tessaline_error = function(e) e)
    if (inherits(sheet, "tessaline_error")) {
      expect_match(conditionMessage(sheet), "reads no spreadsheets", fixed = TRUE)
    } else {
      expect_identical(sheet, csv)
    }
  }
})

test_that("tests chosen from a larger matrix, by name or number", {
  manual <- extdata("battery25.txt")
  by_name <- read_battery(manual, tests = c("comprehension", "Vocabulary", "Information"))
  by_number <- read_battery(manual, tests = c(4, 1, 3))
  expect_identical(by_name, by_number)
  expect_identical(rownames(by_name), c("Comprehension", "Vocabulary", "Information"))
  expect_identical(attr(by_name, "tests_chosen"), c(4L, 1L, 3L))
  expect_identical(attr(by_name, "tests_of"), 25L)
  # A name that holds a comma is one test's.
  two <- read_battery(data_file("battery10-quoted.csv"), tests = c("Digit Span, forward", "2"))
  expect_identical(colnames(two), c("Digit Span, forward", "Similarities"))
  # The report names the tests chosen as tessaline-cli --tests does.
  expect_match(attr(base_rates(by_name, trials = 1000), "report"),
               "The battery's tests, chosen from the matrix's 25: Comprehension (4), Vocabulary (1), Information (3)",
               fixed = TRUE)
})

test_that("a file that holds no battery is refused with the program's words", {
  missing <- file.path(tempdir(), "no such battery.txt")
  error <- refusal_of(read_battery(missing))
  expect_s3_class(error, "tessaline_cannot_read_file")
  expect_identical(conditionMessage(error), paste0(missing, ": cannot open the file: No such file or directory"))
  expect_s3_class(refusal_of(read_battery(extdata("battery25.txt"))), "tessaline_battery_too_large")
  expect_s3_class(refusal_of(read_battery(extdata("battery4.txt"), tests = "2")), "tessaline_bad_test_choice")
  bad <- tempfile()
  writeLines(c("1", "0.5 1", "0.2 x 1"), bad)
  error <- refusal_of(read_battery(bad))
  expect_identical(error$code, "bad_matrix")
  expect_identical(error$line, 3L)
  expect_match(conditionMessage(error), "row 3, column 2: 'x' is not a number", fixed = TRUE)
  unlink(bad)
})
