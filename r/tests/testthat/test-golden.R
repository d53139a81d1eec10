# The golden files of the program: the same batteries give the same
# numbers and the same report, to the last digit and byte.

test_that("the golden tables: four batteries at three levels, 20,000 trials", {
  for (k in c(2, 5, 10, 20)) {
    R <- read_battery(data_file("golden", sprintf("k%d.txt", k)))
    for (level in c(0, 5, 9)) {
      golden <- read.csv(data_file("golden", "csv", sprintf("k%d_level%d.csv", k, level)))
      rates <- base_rates(R, level = level, trials = 20000)
      percents <- function(measure) {
        rows <- rates[rates$measure == measure, ]
        rows$percent[match(golden$j, rows$j)]
      }
      label <- sprintf("k = %d, level %d", k, level)
      expect_identical(percents("low"), golden$low_percent, label = paste(label, "low"))
      expect_identical(percents("deviation"), golden$deviation_percent, label = paste(label, "deviation"))
      expect_identical(percents("difference"), golden$difference_percent, label = paste(label, "difference"))
    }
  }
})

test_that("the golden reports, with their appendix and notes, are what print shows", {
  golden <- function(name) paste0(read_text(data_file("golden", paste0(name, ".txt"))),
                                  read_text(data_file("golden", sub("_notes$", "", paste0(name, "_appendix.txt")))))
  R <- read_battery(data_file("golden", "k3.txt"))
  rates <- base_rates(R)
  expect_identical(golden_version(attr(rates, "report")), golden("k3_level5"))
  expect_identical(golden_version(paste0(paste(capture.output(print(rates)), collapse = "\n"), "\n")),
                   golden("k3_level5"))

  noted <- base_rates(R, level = 7, notes = c("Patient 17, retest after six months", "Second line of notes"))
  expect_identical(golden_version(attr(noted, "report")),
                   paste0(read_text(data_file("golden", "k3_level7_notes.txt")),
                          read_text(data_file("golden", "k3_level7_appendix.txt"))))
})

test_that("the package's version is the program's", {
  rates <- base_rates(read_battery(data_file("golden", "k3.txt")), trials = 1000)
  # DESCRIPTION's Version is R's number alone; Config/tessaline/version the
  # whole version, the commit's included.
  expect_identical(attr(rates, "version"), utils::packageDescription("tessaline")[["Config/tessaline/version"]])
  expect_identical(sub("-.*", "", attr(rates, "version")), as.character(utils::packageVersion("tessaline")))
  expect_match(attr(rates, "report"), paste0(" Program: Tessaline ", attr(rates, "version"), "\n"), fixed = TRUE)
})
