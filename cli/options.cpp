/*
 * Holds the one table of command-line options from which the parser, the usage text, the manual
 * page's options section and the bash and zsh completions are all made, so the five agree.
 * ParseArguments walks the arguments, finds each option by exact name in the table and calls its
 * apply function, which fills Options or returns a refusal. Once every argument is read, it checks
 * the options that depend on one another, and ReadCriteria then reads the criteria, whose meaning
 * depends on every option. OptionTable builds the table once, on first use.
 */
#include "cli/options.h"

#include <algorithm>
#include <charconv>

#include "calculation/calculate.h"
#include "calculation/criteria_text.h"
#include "engine/fast_engine.h"
#include "model/criteria.h"
#include "outputs/chart.h"
#include "text/text.h"

namespace cli {
namespace {

using simulation::Naming;

// The two limits as text, spliced into the messages and descriptions of --trials and --threads.
const std::string kMaxTrials = std::to_string(simulation::maxTrialCount);
const std::string kMaxThreads = std::to_string(simulation::maxThreads);

// An option's value, quoted back as the program quotes every text from outside.
std::string Quoted(const std::string& text) { return simulation::text::QuoteText(text); }

// A whole number from `low` to `high` for the option `name`, or the refusal.
std::string WholeNumber(const std::string& v, const char* name, std::int64_t low, std::int64_t high,
                        std::int64_t& value) {
  // n reaches `value` only when it is accepted, so a refused option leaves the earlier value in
  // place. An empty return means accepted, as for every apply function: for --trials 0 the text
  // names the range 1 to maxTrialCount and quotes the 0 back.
  std::int64_t n = 0;
  if (!simulation::ReadWholeNumber(v, n) || n < low || n > high)
    return std::string(name) + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
           ", not " + Quoted(v);
  value = n;
  return {};
}

simulation::AbilityRequest& Ability(Options& o) {
  // The ability request is created by whichever ability option comes first, so the later ones fill
  // the same object in any order.
  if (!o.request.ability) o.request.ability.emplace();
  return *o.request.ability;
}

// The ten levels under --level's description, as the worksheet names them.
std::string LevelList() {
  // One line per level, indented two blanks, the level's number then its caption, for levels 0 to
  // levelCount - 1.
  std::string list;
  for (int level = 0; level < simulation::levelCount; ++level)
    list += "\n  " + std::to_string(level) + "  " + std::string(simulation::abnormality_level(level).caption);
  return list;
}

// Row order is the order of the usage text, of the manual section and of the completions. A row
// with no label (-h, --ability, --ability-band) is left out of the usage text, and one with no man
// text is left out of the manual page. `missing` is the message given when a value-taking option
// has no value, or an empty one where emptyIsMissing is set.
std::vector<Option> MakeTable() {
  return {
      {.name = "--level",
       .takes = Takes::Value,
       .missing = "--level needs a value, 0 to 9 or all",
       .label = "--level N",
       .description = "the criterion of abnormality, 0 to 9 (default 5), or 'all' for the ten levels\n"
                      "from one simulation:" +
                      LevelList(),
       .man = R"man(.BI \-\-level " N"
The criterion of abnormality, a whole number from 0 to 9 (default 5):
.RS
.PD 0
.TP 4
0
below the 25th percentile
.TP
1
below the 15.87th percentile (1 SD below the mean)
.TP
2
below the 15th percentile
.TP
3
below the 10th percentile
.TP
4
below the 6.6th percentile (1.5 SDs below the mean)
.TP
5
below the 5th percentile
.TP
6
below the 2.5th percentile
.TP
7
below the 2.28th percentile (2 SDs below the mean)
.TP
8
below the 2nd percentile
.TP
9
below the 1st percentile
.PD
.RE
.IP
.B all
gives the ten levels from one simulation; each level's numbers are those of a
run at that level alone.
The report format prints the ten reports one after another, separated by the
rule line of underscores; CSV adds a
.B level
column; JSON prints an array of the ten results.)man",
       .summary = "criterion of abnormality",
       .valueName = "level",
       .completion = Completion::Words,
       .words = "0 1 2 3 4 5 6 7 8 9 all",
       .apply =
           [](const std::string& v, Options& o) {
             // Set before the value is read. A refusal ends parsing anyway, and on success
             // ReadCriteria can tell whether --cutoff stands alone.
             o.levelGiven = true;
             return simulation::ReadLevel(v, Naming::Option, o.request);
           }},
      {.name = "--notes",
       .takes = Takes::Value,
       .missing = "--notes needs a text",
       .repeatable = true,
       .label = "--notes TEXT",
       .description = "a line of notes for the report (repeat for more lines)",
       .man = R"man(.BI \-\-notes " TEXT"
One line of notes, printed at the top of the report.
Repeat the option for more lines.)man",
       .summary = "a line of notes for the report",
       .valueName = "text",
       .apply =
           [](const std::string& v, Options& o) {
             // Each occurrence adds a line, in the order given; no text is refused, an empty one
             // included.
             o.request.notes.push_back(v);
             return std::string();
           }},
      {.name = "--format",
       .takes = Takes::Value,
       .missing = "--format needs a value: report, csv, long or json",
       .label = "--format F",
       .description = "report (default): the report text, with its appendix (version, trials, seeds,\n"
                      "criterion, each percentage's 95% interval); csv: one table, a row per j, with the\n"
                      "standard error of every percentage; long: one tidy table, a row per criterion,\n"
                      "measure and j, with counts, standard errors and 95% intervals; json: one document\n"
                      "{format_version, program_version, tests, runs} of inputs, results and errors",
       .man = R"man(.BI \-\-format " F"
.B report
(the default) prints the report as the results window of
.B tessaline
shows it after a first run, followed by its appendix;
.B csv
prints one table, one row per
.IR j ,
with the standard error of every percentage;
.B long
prints one tidy table of every level and criterion;
.B json
prints one document of the inputs, the percentages, their standard errors,
counts and 95% intervals.
See
.BR OUTPUT .)man",
       .summary = "output format",
       .valueName = "format",
       .completion = Completion::Words,
       .words = "report csv long json",
       .apply =
           [](const std::string& v, Options& o) {
             // Names are matched exactly, so "CSV" or "Report" is refused.
             static const std::pair<std::string_view, Format> formats[] = {
                 {"report", Format::Report}, {"csv", Format::Csv}, {"long", Format::Long}, {"json", Format::Json}};
             for (const auto& [name, format] : formats)
               if (v == name) {
                 o.format = format;
                 return std::string();
               }
             // The refusal quotes the value as typed.
             return "--format must be report, csv, long or json, not " + Quoted(v);
           }},
      {.name = "--trials",
       .takes = Takes::Value,
       .missing = "--trials needs a value, 1 to " + kMaxTrials,
       .label = "--trials N",
       .description = "simulated individuals, 1 to " + kMaxTrials + " (default 1000000)",
       .man = R"man(.BI \-\-trials " N"
Simulate
.I N
individuals instead of 1000000, from 1 to 10^12; every percentage is the
count of individuals divided by
.IR N ,
times 100.)man",
       .summary = "simulated individuals",
       .valueName = "number",
       .apply = [](const std::string& v,
                   Options& o) { return WholeNumber(v, "--trials", 1, simulation::maxTrialCount, o.request.trials); }},
      {.name = "--threads",
       .takes = Takes::Value,
       .missing = "--threads needs a value, 1 to " + kMaxThreads,
       .label = "--threads N",
       .description =
           "threads to simulate on, 1 to " + kMaxThreads + " (default: every core); the results do not depend on it",
       .man = R"man(.BI \-\-threads " N"
Simulate on
.I N
threads, 1 to 64 (default: every core).
The results are the same whatever the number of threads and whatever the
processor.)man",
       .summary = "threads to simulate on",
       .valueName = "number",
       .apply =
           [](const std::string& v, Options& o) {
             std::int64_t threads = 0;
             // The parsed value goes to the request only when accepted; a refused one keeps the
             // earlier number of threads.
             std::string problem = WholeNumber(v, "--threads", 1, simulation::maxThreads, threads);
             if (problem.empty()) o.request.threads = static_cast<int>(threads);
             return problem;
           }},
      {.name = "--seeds",
       .takes = Takes::Value,
       .missing = "--seeds needs two whole numbers, such as 12345,67890",
       .label = "--seeds S1,S2",
       .description = "start the random generator from these two seeds instead of the standard ones\n"
                      "(897183450,1841323562): for a second, independent estimate; the report's appendix\n"
                      "and JSON name them",
       .man = R"man(.BI \-\-seeds " S1,S2"
Start the random generator from these two seeds, from 1 to 2147483562 and
from 1 to 2147483398, instead of the standard ones (897183450 and
1841323562), for a second estimate independent of the first.
The report's appendix and JSON name the seeds; the same inputs and seeds give
the same numbers.)man",
       .summary = "the random generator's two seeds",
       .valueName = "seeds",
       .apply =
           [](const std::string& v, Options& o) {
             // The text is split at its first comma: "12345,67890" gives 12345 and 67890, and any
             // further comma falls into the second part, which ReadWholeNumber then judges.
             const std::size_t comma = v.find(',');
             std::int64_t first = 0, second = 0;
             // Both numbers are checked against their own ranges before the casts to 32 bits, so
             // an accepted seed keeps its value.
             if (comma == std::string::npos || !simulation::ReadWholeNumber(v.substr(0, comma), first) ||
                 !simulation::ReadWholeNumber(v.substr(comma + 1), second) || first < 1 ||
                 first > simulation::maxFirstSeed || second < 1 || second > simulation::maxSecondSeed)
               return "--seeds must be two whole numbers separated by a comma, the first from 1 to " +
                      std::to_string(simulation::maxFirstSeed) + " and the second from 1 to " +
                      std::to_string(simulation::maxSecondSeed) + ", not " + Quoted(v);
             o.request.seeds = {static_cast<std::int32_t>(first), static_cast<std::int32_t>(second)};
             return std::string();
           }},
      {.name = "--repair",
       .label = "--repair",
       .description = "when the matrix is not positive definite, use the nearest valid correlation matrix\n"
                      "(rounded to three decimals; its changes go to standard error, a warning names\n"
                      "each change above 0.05), unless it changes a value by more than the repair\n"
                      "limit (exit status 3)",
       .man = R"man(.B \-\-repair
When the matrix is not positive definite, use the nearest valid correlation
matrix instead (Higham's alternating projections with Dykstra's correction),
rounded to three decimals and checked to run.
The report prints it as the matrix; standard error gives its smallest
eigenvalue, the largest change and where it is, and lists every changed value;
a warning names each value changed by more than 0.05 (row, column, the tests'
names where known, old and new value).
The report's appendix, CSV and JSON say that the matrix was repaired, how many
values changed, and the largest change and where.
A repair that changes one correlation by more than the repair limit (0.1
unless
.B \-\-repair\-limit
allows more) is refused with exit status 3: the message gives the largest
change, where it is, the limit and the value of
.B \-\-repair\-limit
that allows it.)man",
       .summary = "use the nearest valid correlation matrix when needed",
       .apply =
           [](const std::string&, Options& o) {
             // Only records the choice. The option takes no value, so "--repair=yes" is refused by
             // ParseArguments as an unknown option.
             o.request.repair.take = true;
             return std::string();
           }},
      {.name = "--repair-limit",
       .takes = Takes::Value,
       .missing = "--repair-limit needs a value, above 0 and at most 2",
       .label = "--repair-limit X",
       .description = "the largest change --repair may make to one correlation, above 0 and at\n"
                      "most 2 (default 0.1)",
       .man = R"man(.BI \-\-repair\-limit " X"
The largest change
.B \-\-repair
may make to one correlation, above 0 and at most 2 (default 0.1).
It needs
.BR \-\-repair .)man",
       .summary = "largest change a repair may make",
       .valueName = "number",
       .apply =
           [](const std::string& v, Options& o) {
             double limit = 0;
             // from_chars in fixed format takes no exponent, no leading '+' and no blank, and the
             // whole text must be used: "0.25" passes, while "1e-1", " 0.2" and "0.2x" are
             // refused.
             const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), limit, std::chars_format::fixed);
             // The negated range test also refuses a NaN or an infinity that from_chars may read.
             if (v.empty() || ec != std::errc() || end != v.data() + v.size() ||
                 !(limit > 0 && limit <= simulation::maxRepairLimit))
               return "--repair-limit must be a number above 0 and at most 2, not " + Quoted(v);
             o.request.repair.limit = limit;
             // limitGiven lets later checks tell a chosen limit from the default, even one equal
             // to it.
             o.request.repair.limitGiven = true;
             return std::string();
           }},
      {.name = "--scores",
       .takes = Takes::Value,
       .missing = "--scores needs a file, or '-' for standard input",
       .emptyIsMissing = true,
       .label = "--scores F",
       .description = "one person's k scores in file F, '-' for standard input (unless the matrix\n"
                      "is read from it): one test per line, its score alone or after its name\n"
                      "(Vocabulary<TAB>38, Digit Span;31, Coding,62, Symbol Search 45), or the k\n"
                      "scores on one line (38 31 62 45); fields separated as in MATRIX_FILE. Adds\n"
                      "the profile: which scores are abnormally low, which deviations and pairwise\n"
                      "differences are abnormally large, and how common each count is (a report\n"
                      "section, a JSON 'profile' object, the table of --profile-csv; with --level all,\n"
                      "at every level)",
       .man = R"man(.BI \-\-scores " FILE"
One person's
.I k
scores on the battery, in the tests' order (see
.BR "SCORES FILE" );
.B \-
reads standard input, which then cannot also hold the matrix.
Adds the person's profile to the output: which scores are abnormally low,
which deviations from the person's own mean and which pairwise differences are
abnormally large, the three counts, and the percentage of the population with
each count or more.
The scores are checked before the simulation starts.)man",
       .summary = "one person's scores",
       .valueName = "file",
       .completion = Completion::File,
       .apply =
           [](const std::string& v, Options& o) {
             // Only the name is kept here; "-" means standard input, and ParseArguments refuses it
             // when the matrix or another input already comes from there.
             o.scoresFile = v;
             return std::string();
           }},
      {.name = "--profile-csv",
       .takes = Takes::Value,
       .missing = "--profile-csv needs a file name",
       .emptyIsMissing = true,
       .label = "--profile-csv F",
       .description = "with --scores: writes the profile as a CSV table to file F, one row per test\n"
                      "and one per pair, with their values and verdicts",
       .man = R"man(.BI \-\-profile\-csv " FILE"
With
.BR \-\-scores ,
writes the profile to
.I FILE
as a CSV table with the columns level, row, test, name, other_test,
other_name, z, low, deviation, deviation_abnormal, difference and
difference_abnormal:
one
.B test
row per test and one
.B pair
row per pair, logical values TRUE or FALSE.)man",
       .summary = "the profile as a CSV table",
       .valueName = "file",
       .completion = Completion::File,
       .apply =
           [](const std::string& v, Options& o) {
             // Kept as a name; ParseArguments refuses it when --scores is not given.
             o.profileCsvFile = v;
             return std::string();
           }},
      {.name = "--scale",
       .takes = Takes::Value,
       .missing = "--scale needs a value: z, T, index, scaled or percentile",
       .label = "--scale S",
       .description = "the scale of the scores: z (default), T (mean 50, SD 10), index (100, 15),\n"
                      "scaled (10, 3), percentile (ranks strictly between 0 and 100)",
       .man = R"man(.BI \-\-scale " S"
The scale of the scores:
.B z
(the default),
.B T
(mean 50, SD 10),
.B index
(mean 100, SD 15),
.B scaled
(mean 10, SD 3) or
.B percentile
(percentile ranks strictly between 0 and 100, turned into z by the normal
quantile).
A score on a scale with a mean and an SD becomes the double nearest to
(score \- mean) / SD, worked out exactly from the decimal written, so the same
point written on two scales gives the same z.
A line of the scores file may name its score's own scale after the score
.RB ( "Digit Span\ \ 8\ \ scaled" );
this option is the scale of the rows that name none.
Needs
.BR \-\-scores .)man",
       .summary = "scale of the scores",
       .valueName = "scale",
       .completion = Completion::Words,
       .words = "z T index scaled percentile",
       .apply =
           [](const std::string& v, Options& o) {
             simulation::ScoreScale scale{};
             std::string problem = simulation::ReadScoreScale(v, Naming::Option, scale);
             // Kept in Options and not in the request: the scores request exists only from
             // ReadCriteria on, which moves the scale into it.
             if (problem.empty()) o.scale = scale;
             return problem;
           }},
      {.name = "--tests",
       .takes = Takes::Value,
       .missing = "--tests needs a list of the tests' names or numbers, separated by commas",
       .emptyIsMissing = true,
       .label = "--tests LIST",
       .description = "the battery's tests, chosen from the matrix's by name or number and separated by\n"
                      "commas (Vocabulary,Similarities or 1,3,5; a name that holds a comma in double\n"
                      "quotes): 2 to 20 of the up to 60 tests of the file, in the order given",
       .man = R"man(.BI \-\-tests " LIST"
The battery's tests, chosen from those of
.I MATRIX_FILE
by name or by number and separated by commas
.RB ( "Vocabulary,Similarities,Coding"
or
.BR 1,3,5 ),
in the order given; a name that holds a comma is written in double quotes, as
in CSV, and letter case counts only where it tells two names apart.
2 to 20 tests may be chosen from a matrix of up to 60; a matrix of more than 20
tests is refused without this option.
The matrix is reduced to the chosen tests (the same values), which run as a
battery of their own; the report names them among its notes, CSV adds a block
.B test,name,matrix_test
after a blank line, and JSON the arrays
.B tests
and
.B matrix_tests
and the number
.BR matrix_test_count .)man",
       .summary = "the battery's tests, by name or number",
       .valueName = "tests",
       .apply =
           [](const std::string& v, Options& o) {
             // Kept as text, since names and numbers can be matched only against the matrix once
             // it has been read.
             o.request.tests = v;
             return std::string();
           }},
      {.name = "--sheet",
       .takes = Takes::Value,
       .missing = "--sheet needs the name of a sheet of the spreadsheet",
       .emptyIsMissing = true,
       .label = "--sheet NAME",
       .description = "the sheet of a spreadsheet MATRIX_FILE to read (default: the one it opens at, hidden sheets "
                      "passed over)",
       .man = R"man(.BI \-\-sheet " NAME"
The sheet of a spreadsheet
.I MATRIX_FILE
(.xlsx or .ods) to read, by its name; by default the sheet the workbook opens at (its active
sheet), or its first visible sheet when that one is hidden. Which sheet was read is said on
standard error when the workbook holds more than one.)man",
       .summary = "the sheet of a spreadsheet to read",
       .valueName = "sheet",
       .apply =
           [](const std::string& v, Options& o) {
             // Any non-empty name is kept; it is matched against the workbook's sheets only once
             // the file is read.
             o.sheet = v;
             return std::string();
           }},
      {.name = "--plot",
       .takes = Takes::Value,
       .missing = "--plot needs a file name ending in .svg or .png",
       .emptyIsMissing = true,
       .label = "--plot F",
       .description = "also writes the chart of the percentages against j (with the person's counts\n"
                      "ringed when --scores is given) to file F, an SVG or a PNG picture by its extension;\n"
                      "one level only",
       .man = R"man(.BI \-\-plot " FILE"
Also writes the chart of the three series of percentages against
.I j
(A and B over 1 to
.IR k ,
C over its
.IR k ( k \-1)/2
points), with the person's counts ringed when
.B \-\-scores
is given, to
.IR FILE :
an SVG drawing when its name ends in
.BR .svg ,
a PNG picture when it ends in
.B .png
(any case).
No display is needed.
A PNG picture is drawn by the module
.IR tessaline\-png.so ,
which the program loads only then, from the folder
.I ../lib/<triplet>/tessaline
beside its own
.RI ( /usr/lib/<triplet>/tessaline
in the Debian package);
when it cannot load it, it names the file it looked for and exits with status 2
before the run.
The chart is of one level: with
.B \-\-level all
it is refused.)man",
       .summary = "write the chart",
       .valueName = "file",
       .completion = Completion::Chart,
       .apply =
           [](const std::string& v, Options& o) {
             // Only the extension is judged here. Whether a PNG can be drawn is found out before
             // the run, through the PngEncoder's load.
             if (!simulation::ChartFileFormatOf(v))
               return "--plot needs a file name ending in .svg or .png, not " + Quoted(v);
             o.plotFile = v;
             return std::string();
           }},
      {.name = "--cutoff",
       .takes = Takes::Value,
       .missing = "--cutoff needs a percentile strictly between 0 and 50, or z:VALUE, or exceptionally-low, "
                  "below-average or low-average",
       .emptyIsMissing = true,
       .label = "--cutoff P",
       .description = "also counts under a criterion of your own, in the same simulation: a score is\n"
                      "low below the P-th percentile (0 < P < 50; z:VALUE for a z cut-off, or a uniform\n"
                      "label: exceptionally-low (2nd), below-average (9th), low-average (25th)); with\n"
                      "--cutoff and no --level, only this criterion is reported",
       .man = R"man(.BI \-\-cutoff " P"
Also counts under a criterion of your own, from the same simulated
individuals: a score is low below the
.IR P -th
percentile (0 <
.I P
< 50; the cut-off is the normal quantile),
.BI z: VALUE
for a z cut-off, or one of the uniform labels
.BR exceptionally\-low ,
.BR below\-average ,
.BR low\-average
(below the 2nd, 9th and 25th percentiles).
Without
.B \-\-level
only this criterion is reported.
.B \-\-at\-or\-below
counts a score at the cut-off as low;
.BI \-\-difference\-cutoff " P"
gives deviations and differences their own two-tailed percentile;
.B \-\-weaknesses\-only
counts a deviation only below the person's own mean, one-tailed.)man",
       .summary = "a criterion of your own: a percentile, z:VALUE or a label",
       .valueName = "cutoff",
       .completion = Completion::Words,
       .words = "exceptionally-low below-average low-average",
       .apply =
           [](const std::string& v, Options& o) {
             // Kept as text: ReadCriteria reads it once every argument is known, since with no
             // --level anywhere on the line it also turns the standard levels off.
             o.cutoff = v;
             return std::string();
           }},
      {.name = "--at-or-below",
       .label = "--at-or-below",
       .description = "with --cutoff: low at or below the cut-off rather than strictly below",
       .summary = "low at or below the cut-off",
       .apply =
           [](const std::string&, Options& o) {
             // Only sets the request's flag; CheckChoices in ReadCriteria judges it with the other
             // choices.
             o.request.atOrBelow = true;
             return std::string();
           }},
      {.name = "--difference-cutoff",
       .takes = Takes::Value,
       .missing = "--difference-cutoff needs a percentile strictly between 0 and 50, or z:VALUE",
       .emptyIsMissing = true,
       .label = "--difference-cutoff P",
       .description = "with --cutoff: deviations and differences abnormal when exceeded by\n"
                      "fewer than P % of the population (two-tailed; z:VALUE for the cut-off itself);\n"
                      "by default the P of --cutoff",
       .summary = "the two-tailed percentile of deviations and differences",
       .valueName = "cutoff",
       .apply =
           [](const std::string& v, Options& o) {
             // Kept as text until ReadCriteria, which reads it only when --cutoff is given too.
             o.differenceCutoff = v;
             return std::string();
           }},
      {.name = "--weaknesses-only",
       .label = "--weaknesses-only",
       .description = "with --cutoff: a deviation counts only below the person's own mean,\n"
                      "beyond the one-tailed cut-off (relative weaknesses)",
       .summary = "count deviations below the person's own mean only",
       .apply =
           [](const std::string&, Options& o) {
             // Only sets the request's flag; CheckChoices in ReadCriteria judges it with the other
             // choices.
             o.request.weaknessesOnly = true;
             return std::string();
           }},
      {.name = "--rule",
       .takes = Takes::Value,
       .missing = "--rule needs J:P, such as 2:5 (two or more scores below the 5th percentile)",
       .repeatable = true,
       .label = "--rule J:P",
       .description = "a rule: J or more scores below the P-th percentile (J:P:deviations or\n"
                      "J:P:differences for those; then :any-domain or :domain=NAME to count\n"
                      "within one domain of --domain); repeat for a set (at most 8); reports\n"
                      "the percentage meeting at least one rule",
       .man = R"man(.BI \-\-rule " J:P"
A rule: J or more scores below the P-th percentile
.RI ( J : P :deviations
or
.IR J : P :differences
count those), each optionally followed by
.B :any\-domain
(J or more within any one domain of
.BR \-\-domain )
or
.BI :domain= NAME
(within that domain); repeat for a set of up to 8.
Adds the percentage meeting at least one rule.)man",
       .summary = "a rule: J or more scores below the P-th percentile",
       .valueName = "rule",
       .apply =
           [](const std::string& v, Options& o) {
             // Kept as text, one per occurrence; ReadCriteria reads the rules in the order given
             // and stops at the first it refuses.
             o.rules.push_back(v);
             return std::string();
           }},
      {.name = "--ability-correlations",
       .takes = Takes::Value,
       .missing = "--ability-correlations needs r1,r2,...,rk or @FILE",
       .emptyIsMissing = true,
       .label = "--ability-correlations R1,...,Rk",
       .description = "the correlation of an ability measure with each test (or\n"
                      "@FILE holding them); with --ability A or --ability-band LO:HI adds the base rates\n"
                      "of people of that ability (a band: inclusive, e.g. 70:79) beside the population's",
       .man = R"man(.BI \-\-ability\-correlations " R1,...,Rk"
The correlation of an ability measure with each test (or
.BI @ FILE
holding them); with
.BI \-\-ability " A"
or
.BI \-\-ability\-band " LO:HI"
(on the scale of
.BR \-\-ability\-scale ,
.B z
or
.BR index )
adds the base rates of people of that ability, drawn from the scores'
distribution given the ability, beside the population's.
Correlations that make R \- r r' not positive definite are refused.)man",
       .summary = "the ability measure's correlation with each test",
       .valueName = "correlations",
       .apply =
           [](const std::string& v, Options& o) {
             // The list or @FILE is kept to be read later; marking the ability request lets the
             // choices be checked as a whole, for example correlations with neither --ability nor
             // --ability-band.
             o.abilityCorrelations = v;
             Ability(o).correlationsGiven = true;
             return std::string();
           }},
      {.name = "--ability",
       .takes = Takes::Value,
       .missing = "--ability needs a number",
       .emptyIsMissing = true,
       .summary = "the ability the base rates are given for",
       .valueName = "ability",
       .apply =
           [](const std::string& v, Options& o) {
             double a = 0;
             // The ability is stored as read, on the scale that --ability-scale gives, whatever
             // the order of the two options.
             if (!simulation::ReadDecimal(v, a)) return "--ability needs a number, not " + Quoted(v);
             Ability(o).value = a;
             return std::string();
           }},
      {.name = "--ability-band",
       .takes = Takes::Value,
       .missing = "--ability-band needs LO:HI, such as 70:79",
       .emptyIsMissing = true,
       .summary = "the band of ability the base rates are given for",
       .valueName = "band",
       .apply =
           [](const std::string& v, Options& o) {
             std::pair<double, double> band;
             // The band is stored only when ReadAbilityBand accepts it; its refusal is returned as
             // it is.
             std::string problem = simulation::ReadAbilityBand(v, Naming::Option, band);
             if (problem.empty()) Ability(o).band = band;
             return problem;
           }},
      {.name = "--ability-scale",
       .takes = Takes::Value,
       .missing = "--ability-scale needs a value: z or index",
       .label = "--ability-scale S",
       .description = "z (default) or index (mean 100, SD 15)",
       .summary = "the ability's scale",
       .valueName = "scale",
       .completion = Completion::Words,
       .words = "z index",
       .apply =
           [](const std::string& v, Options& o) {
             simulation::AbilityScale scale{};
             // A refused scale leaves the ability request's scale as it was, but the request
             // itself has already been created by Ability().
             std::string problem = simulation::ReadAbilityScale(v, Naming::Option, scale);
             if (problem.empty()) Ability(o).scale = scale;
             return problem;
           }},
      {.name = "--metric",
       .takes = Takes::Value,
       .missing = "--metric needs a value: z, T, index or scaled",
       .label = "--metric S",
       .description = "beside the base rates, the same individuals counted on the scores' own\n"
                      "metric: each score reported as a whole T, index or scaled score (1 to 19)\n"
                      "and counted as a person's reported scores are; z leaves it out. With\n"
                      "--scores, a test whose score names its own scale counts on that scale, and\n"
                      "whole scores on whole-number scales are counted so without this option",
       .man = R"man(.BI \-\-metric " S"
Beside the base rates, count the same simulated individuals on the scores'
own metric:
.BR T ,
.B index
or
.B scaled
(whole scaled scores from 1 to 19), each score reported as that whole number
and counted as a person's reported scores are counted;
.B z
leaves it out.
With
.BR \-\-scores ,
a test whose score names its own scale counts on that scale, and whole scores
on whole-number scales are counted so without this option, so that the
profile quotes the base rates of what it counts.)man",
       .summary = "also count on the scores' own whole-number metric",
       .valueName = "metric",
       .completion = Completion::Words,
       .words = "z T index scaled",
       .apply =
           [](const std::string& v, Options& o) {
             simulation::ScoreScale scale{};
             // ReadMetric accepts z, which leaves the count on the scores' metric out.
             std::string problem = simulation::ReadMetric(v, Naming::Option, scale);
             if (problem.empty()) o.request.metric = scale;
             return problem;
           }},
      {.name = "--domain",
       .takes = Takes::Value,
       .missing = "--domain needs NAME=TEST,TEST,... or @FILE",
       .emptyIsMissing = true,
       .repeatable = true,
       .label = "--domain NAME=TESTS",
       .description = "a domain of the battery: its name and its tests' names or numbers\n"
                      "(repeat for each; or @FILE holding one NAME=TESTS a line), for rules\n"
                      "J:P:any-domain and J:P:domain=NAME",
       .man = R"man(.BI \-\-domain " NAME" = TEST,TEST,...
A domain of the battery: its name and its tests, by name or number in the
battery; repeat for each domain, or give
.BI @ FILE
whose lines each hold one
.IR NAME = TEST,TEST,...
(blank lines and lines beginning with # are skipped). Rules counted within
a domain
.RI ( J : P :any\-domain,
.IR J : P :domain= NAME )
use them.)man",
       .summary = "a domain of the battery: NAME=TEST,TEST,...",
       .valueName = "domain",
       .apply =
           [](const std::string& v, Options& o) {
             // "@FILE" is kept with the number of domains given so far, so that the file's domains
             // can be put in at that place among those written out. With "--domain A=1,2 --domain
             // @d.txt --domain B=3" the file is recorded at position 1. A lone "@" is not a file
             // name and goes to ReadDomain as a domain text.
             if (v.starts_with('@') && v.size() > 1) {
               o.domainFiles.push_back({o.request.domains.size(), v.substr(1)});
               return std::string();
             }
             simulation::DomainChoice domain;
             std::string problem = simulation::ReadDomain(v, Naming::Option, domain);
             if (problem.empty()) o.request.domains.push_back(domain);
             return problem;
           }},
      {.name = "--normative-n",
       .takes = Takes::Value,
       .missing = "--normative-n needs the people of the normative sample",
       .emptyIsMissing = true,
       .label = "--normative-n N",
       .description = "the size of the normative sample the matrix was estimated from: adds\n"
                      "a 95 % interval for each base rate that reflects the matrix's\n"
                      "sampling uncertainty (a parametric bootstrap of 200 samples)",
       .man = R"man(.BI \-\-normative\-n " N"
The number of people in the normative sample the correlation matrix was
estimated from. Adds, for each base rate, a 95 % interval that reflects the
matrix's sampling uncertainty: a seeded parametric bootstrap of 200 normative
samples, each simulated with common random numbers.)man",
       .summary = "the normative sample's size",
       .valueName = "n",
       .apply =
           [](const std::string& v, Options& o) {
             std::int64_t n = 0;
             // The normative request is created only when a size is accepted, so a refused
             // --normative-n leaves none.
             std::string problem = simulation::ReadNormativeN(v, Naming::Option, n);
             if (problem.empty()) {
               if (!o.request.normative) o.request.normative.emplace();
               o.request.normative->n = n;
             }
             return problem;
           }},
      {.name = "--norms-from-sample",
       .label = "--norms-from-sample",
       .description = "with --normative-n: the tests' means and SDs were normed on the same sample",
       .man = R"man(.B \-\-norms\-from\-sample
With
.BR \-\-normative\-n :
the tests' means and standard deviations were normed on the same sample, so
their uncertainty widens the intervals too.)man",
       .summary = "the norms come from the same normative sample",
       .apply =
           [](const std::string&, Options& o) {
             // Kept in Options: the normative request may not exist yet when this option comes
             // before --normative-n, so ParseArguments copies it over after the last argument.
             o.normsFromSample = true;
             return std::string();
           }},
      {.name = "--help",
       .takes = Takes::AnyOrNothing,
       .label = "--help",
       .description = "this text",
       .man = R"man(.BR \-h ", " \-\-help
Print the usage, with the ten levels, and exit.)man",
       .summary = "show the help",
       .apply =
           [](const std::string&, Options& o) {
             // --help takes an optional value that is ignored: "--help" and "--help=x" both set
             // the flag, while "--help x" makes x the matrix file.
             o.help = true;
             return std::string();
           }},
      {.name = "-h",
       .apply =
           [](const std::string&, Options& o) {
             // -h has no label, man text or summary: --help's row documents both, and both
             // completions skip this row by name.
             o.help = true;
             return std::string();
           }},
      {.name = "--version",
       .label = "--version",
       .description = "the program's version",
       .man = R"man(.B \-\-version
Print the program's name and version, and exit.)man",
       .summary = "show the version",
       .apply =
           [](const std::string&, Options& o) {
             // Like --help, this ends ParseArguments' checks once the arguments are read, so no
             // matrix file is needed.
             o.version = true;
             return std::string();
           }},
  };
}

// "--cutoff P   also counts ...": the label, then the description from
// column 13 (two blanks after a longer label), every further line indented
// to it.
std::string HelpBlock(const std::string& label, const std::string& description) {
  // A label shorter than 13 is padded to column 13: "--level N" (9 characters) gets 4 blanks,
  // "--notes TEXT" (12) gets 1, and a label of 13 or more gets two blanks.
  std::string block = label + std::string(label.size() >= 13 ? 2 : 13 - label.size(), ' ');
  // Each line break of the description gets 13 blanks after it, so continuation lines start under
  // the first.
  for (const char c : description) block += c == '\n' ? "\n" + std::string(13, ' ') : std::string(1, c);
  return block + "\n";
}

// The options after the last one, whose reading waits for every argument:
// the texts of the criteria, and the checks of the choices together.
std::string ReadCriteria(Options& options) {
  simulation::Request& request = options.request;
  // The criterion of --cutoff goes into the request only here; a refusal returns before anything
  // else is read.
  if (options.cutoff) {
    request.cutoff.emplace();
    if (std::string problem = simulation::ReadCutoff(*options.cutoff, Naming::Option, *request.cutoff);
        !problem.empty())
      return problem;
    // With --cutoff and no --level, only the cutoff's own criterion is reported; with --level both
    // are.
    if (!options.levelGiven) request.levels = simulation::LevelChoice::None;
  }
  if (options.differenceCutoff) {
    request.differenceCutoff.emplace();
    request.differenceCutoff->text = *options.differenceCutoff;
    // Without --cutoff the check says so; its value is not read.
    if (options.cutoff)
      if (std::string problem =
              simulation::ReadDifferenceCutoff(*options.differenceCutoff, Naming::Option, *request.differenceCutoff);
          !problem.empty())
        return problem;
  }
  // This check uses levelGiven and not request.levels, so it holds whatever ReadLevel would have
  // set; without --level, --cutoff leaves no level to chart.
  if (options.plotFile && options.cutoff && !options.levelGiven)
    return "--plot draws the chart of a level; give --level with --cutoff";
  if (options.scoresFile) {
    // The scores request is made here, after every argument, so --scale counts whether it comes
    // before or after --scores; without --scale the scores are z.
    request.scores.emplace();
    request.scores->scale = options.scale.value_or(simulation::ScoreScale::Z);
  }
  // Rules are added in the order given; the first refused text ends the reading with its problem.
  for (const std::string& text : options.rules) {
    simulation::Rule rule;
    if (std::string problem = simulation::ReadRule(text, Naming::Option, rule); !problem.empty()) return problem;
    request.rules.push_back(rule);
  }
  // The domains of a --domain @FILE are read with the battery, and the run
  // checks the rules within them then; here such rules are checked as rules
  // of the whole battery.
  simulation::Request checked = request;
  if (!options.domainFiles.empty())
    for (simulation::Rule& rule : checked.rules) rule.scope = simulation::RuleScope::Battery;
  const std::vector<simulation::Message> problems = simulation::CheckChoices(checked, Naming::Option);
  // Only the first problem is reported, as for every other refusal of the command line.
  return problems.empty() ? std::string() : problems.front().text;
}

// A text in single quotes for a shell; a quote in it as '"'"'.
std::string ShellQuoted(const std::string& text) {
  // Each quote closes the single-quoted text, adds a quote inside double quotes, and reopens it:
  // it's becomes 'it'"'"'s'.
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\"'\"'") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

// A function-local static, so the table is built on the first call only, and parsing and every
// document use that same table.
const std::vector<Option>& OptionTable() {
  static const std::vector<Option> table = MakeTable();
  return table;
}

std::string ParseArguments(const std::vector<std::string>& args, Options& options) {
  // Names both files as typed, the one kept first and the one refused.
  auto onlyOne = [&](const std::string& arg) {
    return "only one MATRIX_FILE may be given (" + Quoted(options.matrixFile) + " and " + Quoted(arg) + ")";
  };
  // After the first "--" every argument is a matrix file name, even "-x" or a second "--".
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (arg == "--" && !optionsEnded) {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded) {
      if (options.haveFile) return onlyOne(arg);
      options.matrixFile = arg;
      options.haveFile = true;
      continue;
    }
    std::optional<std::string> value;
    // Only an argument starting with "--" is split, at its first '=': "--domain=A=1,2" gives the
    // name "--domain" and the value "A=1,2", while "-h=x" stays whole and is refused as unknown.
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      value = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
    }
    const auto& table = OptionTable();
    const auto row = std::find_if(table.begin(), table.end(), [&](const Option& o) { return o.name == arg; });
    if (row != table.end()) {
      // A flag given a value is refused as unknown, quoting the whole argument as typed.
      if (row->takes == Takes::Nothing && value) return "unknown option " + Quoted(args[i]);
      if (row->takes == Takes::Value) {
        // Without '=' the next argument is the value even when it starts with '-': "--notes -x"
        // gives the note "-x", and a value-taking option last on the line gets the missing
        // message.
        if (!value && i + 1 < args.size()) value = args[++i];
        // An empty value is refused here only for rows with emptyIsMissing: "--scores=" gets the
        // missing message, while "--level=" is passed on for ReadLevel to judge.
        if (!value || (row->emptyIsMissing && value->empty())) return row->missing;
      }
      // Flags and --help get an empty text. The first refusal from an apply function ends parsing,
      // so later arguments are not looked at.
      if (std::string problem = row->apply(value.value_or(std::string()), options); !problem.empty()) return problem;
    } else if (arg != "-" && arg.rfind("-", 0) == 0) {
      return "unknown option " + Quoted(args[i]);
    } else if (options.haveFile) {
      return onlyOne(arg);
    } else {
      options.matrixFile = arg;
      options.haveFile = true;
    }
  }
  // --help or --version stops here, with no need for a matrix file and none of the checks below,
  // but a refusal met in the loop above still comes first.
  if (options.help || options.version) return {};
  if (!options.haveFile) return "no MATRIX_FILE given";
  if (options.scale && !options.scoresFile) return "--scale needs --scores: the scale is that of the scores";
  if (options.profileCsvFile && !options.scoresFile)
    return "--profile-csv needs --scores: the table is that of the person's profile";
  // Standard input can be read only once, so each pair of inputs that may be "-" is checked: the
  // matrix, the scores, the ability correlations ("@-") and the domain files.
  if (options.scoresFile == "-" && options.matrixFile == "-")
    return "standard input can hold the matrix or the scores, not both";
  if (options.abilityCorrelations == "@-" && options.matrixFile == "-")
    return "standard input can hold the matrix or the ability correlations, not both";
  if (options.abilityCorrelations == "@-" && options.scoresFile == "-")
    return "standard input can hold the scores or the ability correlations, not both";
  // Two "--domain @-" options would both read standard input.
  if (std::count_if(options.domainFiles.begin(), options.domainFiles.end(),
                    [](const Options::DomainFile& file) { return file.path == "-"; }) > 1)
    return "standard input can hold one file of domains, not two";
  for (const Options::DomainFile& file : options.domainFiles) {
    if (file.path != "-") continue;
    if (options.matrixFile == "-") return "standard input can hold the matrix or the domains, not both";
    if (options.scoresFile == "-") return "standard input can hold the scores or the domains, not both";
    if (options.abilityCorrelations == "@-")
      return "standard input can hold the ability correlations or the domains, not both";
  }
  if (options.normsFromSample && !options.request.normative)
    return "--norms-from-sample needs --normative-n: the norms are those of the normative sample";
  // Copied only after the check above, so the normative request exists here.
  if (options.normsFromSample) options.request.normative->normsFromSample = true;
  // ReadLevel sets LevelChoice::All for "--level all"; a chart holds one level only.
  if (options.plotFile && options.request.levels == simulation::LevelChoice::All)
    return "--plot draws the chart of one level; give --level a number from 0 to 9 with it";
  // The criteria are read last, once the checks above have passed and every flag they depend on,
  // such as levelGiven, is final.
  return ReadCriteria(options);
}

// The synopsis and summary first, then the MATRIX_FILE block, one block for each labelled option
// in table order, the "--" block, and the notes on progress and TESSALINE_TARGETS.
std::string UsageText() {
  std::string text =
      "Usage: tessaline-cli [--level N|all] [--notes TEXT]... [--format report|csv|long|json] [--trials N]\n"
      "                     [--threads N] [--seeds S1,S2] [--repair [--repair-limit X]]\n"
      "                     [--scores FILE [--scale z|T|index|scaled|percentile] [--profile-csv FILE]]\n"
      "                     [--plot FILE] [--tests NAME,NAME...|N,N...] [--sheet NAME]\n"
      "                     [--cutoff P [--at-or-below]\n"
      "                     [--difference-cutoff P] [--weaknesses-only]] [--rule J:P]...\n"
      "                     [--ability-correlations R1,...,Rk|@FILE (--ability A|--ability-band LO:HI)\n"
      "                     [--ability-scale z|index]] [--metric z|T|index|scaled]\n"
      "                     [--domain NAME=TESTS]... [--normative-n N [--norms-from-sample]] [--] MATRIX_FILE\n"
      "       tessaline-cli --help | --version\n"
      "\n"
      "Estimates, by a seeded Monte Carlo simulation, the percentage of the population with j or more\n"
      "abnormally low scores, abnormally large deviations from the individual's own mean, and abnormally\n"
      "large pairwise differences, on a battery of k correlated tests (2 to 20).\n"
      "\n";
  // MATRIX_FILE is not an option and has no row in the table, so its block is written here, before
  // the options.
  text += HelpBlock("MATRIX_FILE",
                    "the correlation matrix as text, '-' for standard input: its lower triangle (with\n"
                    "or without the diagonal of ones), its upper triangle or the full square, row by\n"
                    "row; numbers separated by blanks, commas, tabs or semicolons (with tabs or\n"
                    "semicolons a decimal comma may be used); an optional title line, an optional line\n"
                    "of the tests' names, and rows that may start with their test's name. Or a\n"
                    "spreadsheet (.xlsx, .ods): its first sheet, or the one --sheet names, laid out\n"
                    "as the text would be; a formula gives the value saved with it.");
  // Rows with an empty label, -h, --ability and --ability-band, are left out; --ability and
  // --ability-band appear only in the synopsis.
  for (const Option& option : OptionTable())
    if (!option.label.empty()) text += HelpBlock(option.label, option.description);
  text += HelpBlock("--", "ends the options: what follows is the matrix file, even if it starts with '-'");
  text +=
      "\n"
      "A run that takes more than a few seconds shows its progress on standard error when that is a\n"
      "terminal.\n"
      "\n"
      "TESSALINE_TARGETS, when set, limits the instruction sets the simulation may use to those named,\n"
      "separated by commas: scalar, ssse3, sse4, avx2, avx3, avx3_dl (as the processor runs them). The\n"
      "results are the same bits on every one.\n";
  return text;
}

// Each man text follows a .TP request, so troff makes its first line, the option and its value,
// the tag of an indented paragraph; rows with no man text are left out.
std::string ManOptions() {
  std::string text;
  for (const Option& option : OptionTable())
    if (!option.man.empty()) text += ".TP\n" + option.man + "\n";
  return text;
}

// Builds the pieces of the script's case on the previous word: one arm for each option with fixed
// words, one arm joining every file option with '|' to complete file names, and one arm for the
// other value-taking options that offers nothing. Every option name but -h goes into the list
// offered for a word that starts with '-'; flags and --help get no arm, so the word after them is
// completed as usual.
std::string BashCompletion() {
  std::string words, files, others, names;
  for (const Option& option : OptionTable()) {
    if (option.name == "-h") continue;
    names += (names.empty() ? "" : " ") + std::string(option.name);
    if (option.takes != Takes::Value) continue;
    if (option.completion == Completion::Words)
      words += "    " + std::string(option.name) + ") COMPREPLY=($(compgen -W \"" + option.words +
               "\" -- \"$cur\")); return ;;\n";
    else if (option.completion == Completion::File || option.completion == Completion::Chart)
      files += (files.empty() ? "" : "|") + std::string(option.name);
    else
      others += (others.empty() ? "" : "|") + std::string(option.name);
  }
  // The order of the arms counts: bash runs the first pattern that matches the previous word, and
  // each arm returns, so a word after a value-taking option is never offered option names.
  return "# bash completion of tessaline-cli: its options, their fixed values, and file\n"
         "# names where a file is expected. Written by tessaline-cli-docs from the\n"
         "# command line's table of options (scripts/generate-cli-docs).\n"
         "_tessaline_cli() {\n"
         "  local cur prev\n"
         "  cur=${COMP_WORDS[COMP_CWORD]}\n"
         "  prev=${COMP_WORDS[COMP_CWORD-1]}\n"
         "  case $prev in\n" +
         words + "    " + files + ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n" + "    " + others +
         ") return ;;\n"
         "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W \"" +
         names +
         "\" -- \"$cur\"))\n"
         "    return\n"
         "  fi\n"
         "  COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "}\n"
         "complete -o filenames -F _tessaline_cli tessaline-cli\n";
}

// Writes one _arguments spec per option but -h, each in single quotes so its brackets, blanks and
// double quotes reach zsh as they are.
std::string ZshCompletion() {
  std::string text =
      "#compdef tessaline-cli\n"
      "# zsh completion of tessaline-cli, written by tessaline-cli-docs from the\n"
      "# command line's table of options (scripts/generate-cli-docs).\n"
      "_arguments \\\n";
  for (const Option& option : OptionTable()) {
    if (option.name == "-h") continue;
    // A leading '*' lets zsh offer a repeatable option again after it has been used once.
    std::string spec = (option.repeatable ? "*" : "") + std::string(option.name);
    if (option.takes == Takes::Value) {
      // The '=' form accepts the value after '=' or as the next word. --level gives
      // --level=[criterion of abnormality]:level:(0 1 2 3 4 5 6 7 8 9 all); a value with no
      // completion leaves the action empty.
      spec += "=[" + option.summary + "]:" + option.valueName + ":";
      if (option.completion == Completion::Words) spec += "(" + option.words + ")";
      if (option.completion == Completion::File) spec += "_files";
      // --plot offers only files ending in .png or .svg, matching the extensions ChartFileFormatOf
      // is given.
      if (option.completion == Completion::Chart) spec += "_files -g \"*.(png|svg)\"";
    } else {
      // An option taking no value, --help included, gets only its summary in brackets.
      spec += "[" + option.summary + "]";
    }
    text += "  " + ShellQuoted(spec) + " \\\n";
  }
  // The last spec completes the first argument that is not an option as the matrix file.
  return text + "  '1:matrix file:_files'\n";
}

}  // namespace cli
