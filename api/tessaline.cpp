/*
 * Implements the public interface on top of the simulation core. The readers turn a file or a
 * pasted text into the core's matrix, then BatteryOf applies the test choice and flattens the
 * result into a public Battery. Calculate checks that Battery (MatrixOf) and translates the
 * Request into the core's (CoreRequest), collecting every text that does not read as a bad_value
 * message instead of throwing. It then runs simulation::Calculate and wraps the answer in a
 * shared, never-modified State. Outcome's accessors translate that State into public structs and
 * texts, while Nearest and RepairChanges reuse MatrixOf and RepairOf for the repair alone.
 */
#include "tessaline/tessaline.h"

#include <sstream>

#include "calculation/calculate.h"
#include "calculation/criteria_text.h"
#include "files/whole_file.h"
#include "formats/matrix_file.h"
#include "formats/matrix_values.h"
#include "outputs/chart.h"
#include "outputs/outcome_report.h"
#include "outputs/profile_report.h"
#include "outputs/report.h"
#include "outputs/tables.h"
#include "text/text.h"

namespace tessaline {

// What a calculation answered, as the core keeps it; every accessor
// translates from here, and nothing changes it once made.
struct Outcome::State {
  // The core's whole answer (status, run, given matrix, repair, messages, result); each accessor
  // below reads from it and none writes to it.
  simulation::Outcome outcome;
  std::int64_t trials = 0;  // as asked, whether or not they were run
};

namespace {

using simulation::Field;
using simulation::MessageCode;
using simulation::Naming;

// Messages name the fields as a program's request does: "cutoff", not "--cutoff".
constexpr Naming kNaming = Naming::Key;

// A matrix file is read whole, up to this size: a spreadsheet's own limit,
// far beyond the text of any battery of 60 tests.
constexpr std::size_t kMaxFileBytes = simulation::SpreadsheetLimits{}.archiveBytes;

std::string FieldName(Field field) { return simulation::FieldName(field, kNaming); }

// Builds the public Error from the core's code and field, both turned into the names a program's
// request uses; a line of 0 means the fault concerns no single line.
Error ErrorOf(MessageCode code, Field field, const std::string& text, int line = 0) {
  return Error(simulation::CodeName(code), FieldName(field), text, line);
}

// The core's matrix is indexed from 1, and the public one is flat and row by row. For k = 2 this
// yields R(1,1), R(1,2), R(2,1), R(2,2).
std::vector<double> RowByRow(int k, const simulation::CorrelationMatrix& R) {
  std::vector<double> values;
  values.reserve(static_cast<std::size_t>(k) * static_cast<std::size_t>(k));
  for (int i = 1; i <= k; ++i)
    for (int j = 1; j <= k; ++j) values.push_back(R(i, j));
  return values;
}

// "a,b": the test choice as the command line's --tests gives it, each item
// in double quotes (as CSV writes a field), so that a name may hold a comma.
std::string ChoiceText(const std::vector<std::string>& tests) {
  std::string text;
  for (const std::string& test : tests) {
    if (!text.empty()) text += ',';
    text += '"';
    // A quote inside a name is doubled, so the choice {"x,y", "a\"b"} becomes "x,y","a""b" and the
    // core reads two items.
    for (const char c : test) text += c == '"' ? std::string("\"\"") : std::string(1, c);
    text += '"';
  }
  return text;
}

// The battery of the tests chosen from a matrix as read (all of them when
// none are chosen): the command line's --tests. A refusal that concerns the
// matrix starts with `source` ("FILE: "), as the command line's does.
Battery BatteryOf(const simulation::MatrixText& matrix, const std::vector<std::string>& tests,
                  const std::string& source) {
  simulation::Request request;
  request.battery = matrix;
  // With no tests given, request.tests stays unset, so the core takes the matrix's own tests and
  // applies its own limit on their number.
  if (!tests.empty()) request.tests = ChoiceText(tests);
  simulation::MatrixText chosen;
  std::optional<simulation::ChosenTests> choice;
  simulation::Message problem;
  // Only refusals whose subject is the battery get the file's name in front; a bad choice of tests
  // is told without it.
  if (!simulation::BatteryOf(request, kNaming, chosen, choice, problem))
    throw ErrorOf(problem.code, problem.field,
                  (problem.subject == simulation::Subject::Battery ? source : std::string()) + problem.text);
  Battery battery;
  battery.k = chosen.k;
  battery.matrix = RowByRow(chosen.k, chosen.R);
  battery.names = chosen.names;
  // The choice's numbers in the larger matrix and that matrix's size are kept on the Battery, so
  // that Calculate can pass them on to the outputs later.
  if (choice) {
    battery.matrixTests = choice->tests;
    battery.matrixTestCount = choice->of;
  }
  return battery;
}

simulation::MatrixFileOptions ReadOptions(const std::string& sheet) {
  simulation::MatrixFileOptions options;
  // The reader accepts up to maxReadableTests, more than a run takes; BatteryOf then narrows the
  // matrix to the tests chosen.
  options.maxTests = simulation::maxReadableTests;
  options.sheet = sheet;
  return options;
}

// The battery as the core takes it, or the refusal of one that does not hold.
std::optional<simulation::MatrixText> MatrixOf(const Battery& battery, simulation::Message& problem) {
  simulation::MatrixText matrix;
  simulation::MatrixTextError error;
  // ReadMatrixValues checks k, the k * k values and the names; its message is prefixed with
  // "battery: " so the text says which field failed.
  if (!simulation::ReadMatrixValues(battery.k, battery.matrix, battery.names, matrix, error)) {
    problem = {MessageCode::BadValue, Field::Battery, simulation::Subject::Battery, "battery: " + error.message};
    return std::nullopt;
  }
  // The choice counts as given when either member is set, so both must agree. For example, k = 3
  // with {2, 5, 9} of 10 fits, while the same numbers of 8 fail because 9 > 8.
  const bool chosen = !battery.matrixTests.empty() || battery.matrixTestCount != 0;
  bool fits =
      !chosen || (static_cast<int>(battery.matrixTests.size()) == battery.k && battery.matrixTestCount >= battery.k &&
                  battery.matrixTestCount <= simulation::maxReadableTests);
  for (std::size_t n = 0; fits && n < battery.matrixTests.size(); ++n)
    fits = battery.matrixTests[n] >= 1 && battery.matrixTests[n] <= battery.matrixTestCount;
  if (!fits) {
    problem = {MessageCode::BadValue, Field::Battery, simulation::Subject::Battery,
               "battery: the tests chosen from a larger matrix must be " + std::to_string(battery.k) +
                   " numbers from 1 to the number of its tests (matrixTestCount, at most " +
                   std::to_string(simulation::maxReadableTests) + ")"};
    return std::nullopt;
  }
  return matrix;
}

// The request as the core takes it; the texts that do not read are added
// to `problems`.
simulation::Request CoreRequest(const Request& given, const simulation::MatrixText& battery,
                                std::vector<simulation::Message>& problems) {
  // The core's readers return an empty text on success, so only failures are recorded. Each
  // failure becomes its own bad_value message, and all of them are reported together rather than
  // only the first.
  auto refuse = [&problems](Field field, std::string text, int test = 0) {
    if (text.empty()) return;
    simulation::Message& problem = problems.emplace_back();
    problem.code = MessageCode::BadValue;
    problem.field = field;
    problem.text = std::move(text);
    problem.test = test;
  };
  simulation::Request request;
  request.battery = battery;
  // allLevels takes precedence over level, and an absent level means no level is run; the level's
  // value is copied whenever it is set.
  request.levels = given.allLevels ? simulation::LevelChoice::All
                   : given.level   ? simulation::LevelChoice::One
                                   : simulation::LevelChoice::None;
  if (given.level) request.level = *given.level;
  if (given.cutoff) refuse(Field::Cutoff, simulation::ReadCutoff(*given.cutoff, kNaming, request.cutoff.emplace()));
  if (given.differenceCutoff) {
    simulation::CutoffChoice& choice = request.differenceCutoff.emplace();
    choice.text = *given.differenceCutoff;
    // Without a cutoff the check says so; the value is not read.
    if (given.cutoff) refuse(Field::DifferenceCutoff, simulation::ReadDifferenceCutoff(choice.text, kNaming, choice));
  }
  request.atOrBelow = given.atOrBelow;
  request.weaknessesOnly = given.weaknessesOnly;
  for (const std::string& text : given.rules)
    refuse(Field::Rules, simulation::ReadRule(text, kNaming, request.rules.emplace_back()));
  if (given.ability) {
    const Ability& a = *given.ability;
    simulation::AbilityRequest& ability = request.ability.emplace();
    // Records whether correlations were supplied at all, so the core can tell an empty list from
    // one that was never given.
    ability.correlationsGiven = !a.correlations.empty();
    ability.correlations = a.correlations;
    ability.value = a.value;
    ability.band = a.band;
    // The scale is named as given only when it is not the default, so that
    // an ability without a value is told once.
    if (a.scale != "z")
      refuse(Field::AbilityScale, simulation::ReadAbilityScale(a.scale, kNaming, ability.scale.emplace()));
  }
  for (const Domain& domain : given.domains) {
    std::string tests;
    // The domain's tests are joined with plain commas and no quoting; for example, {"Coding", "7"}
    // becomes "Coding,7".
    for (const std::string& test : domain.tests) tests += (tests.empty() ? "" : ",") + test;
    request.domains.push_back({domain.name, tests});
  }
  if (given.metric) refuse(Field::Metric, simulation::ReadMetric(*given.metric, kNaming, request.metric.emplace()));
  if (given.normative)
    request.normative = simulation::NormativeChoice{given.normative->n, given.normative->normsFromSample};
  request.trials = given.trials;
  request.threads = given.threads;
  request.seeds = {given.seeds.first, given.seeds.second};
  request.repair.take = given.repair;
  request.repair.limit = given.repairLimit;
  // The limit counts as given only when it differs from the core's default, so passing exactly the
  // default behaves as if no limit had been set.
  request.repair.limitGiven = given.repairLimit != simulation::defaultRepairLimit;
  request.notes = given.notes;
  if (given.scores) {
    const Scores& s = *given.scores;
    simulation::ScoresRequest& scores = request.scores.emplace();
    scores.scores = s.scores;
    scores.names = s.names;
    // Scores always carry a scale here, since the public struct defaults it to "z".
    scores.scaleGiven = true;
    refuse(Field::Scale, simulation::ReadScoreScale(s.scale, kNaming, scores.scale));
    // One entry is pushed per given scale, keeping positions aligned with the tests. An empty
    // entry stays unset, so its score takes `scale`. A bad entry is refused with its test number
    // from 1; for example, a bad third entry gives "score of test 3: ..." with test 3.
    for (std::size_t n = 0; n < s.scales.size(); ++n) {
      std::optional<simulation::ScoreScale>& scale = scores.scales.emplace_back();
      if (s.scales[n].empty()) continue;
      const std::string problem = simulation::ReadScoreScale(s.scales[n], kNaming, scale.emplace());
      if (!problem.empty())
        refuse(Field::Scores, "score of test " + std::to_string(n + 1) + ": " + problem, static_cast<int>(n) + 1);
    }
  }
  return request;
}

// Maps the core's subject to the names listed for Message::subject; a value outside the switch
// falls back to "".
const char* SubjectName(simulation::Subject subject) {
  switch (subject) {
    case simulation::Subject::None:
      return "";
    case simulation::Subject::Battery:
      return "battery";
    case simulation::Subject::Scores:
      return "scores";
    case simulation::Subject::AbilityCorrelations:
      return "ability_correlations";
  }
  return "";
}

std::vector<Message> MessagesOf(const std::vector<simulation::Message>& messages) {
  std::vector<Message> result;
  result.reserve(messages.size());
  for (const simulation::Message& m : messages)
    result.push_back(
        {simulation::CodeName(m.code), FieldName(m.field), SubjectName(m.subject), m.text, m.test, m.line});
  return result;
}

// Without a found repair, only the smallest eigenvalue is filled in. Otherwise SummarizeRepair
// compares the given matrix with the repaired one, yielding the count of changed cells, the
// largest change and its cell.
Repair RepairOf(int k, const simulation::CorrelationMatrix& given, const simulation::MatrixRepair& offer) {
  Repair repair;
  repair.found = offer.found;
  repair.smallestEigenvalue = offer.smallest_eigenvalue;
  if (!offer.found) return repair;
  repair.repairedSmallestEigenvalue = offer.repaired_smallest_eigenvalue;
  const simulation::RepairSummary summary = simulation::SummarizeRepair(k, given, offer.R);
  repair.changed = summary.changed;
  repair.largestChange = summary.largestChange;
  repair.row = summary.row;
  repair.column = summary.column;
  repair.matrix = RowByRow(k, offer.R);
  return repair;
}

}  // namespace

std::string Version() { return simulation::ProgramVersion(); }

int ApiVersion() { return TESSALINE_API_VERSION; }

Error::Error(std::string code, std::string field, const std::string& message, int line)
    : std::runtime_error(message), code_(std::move(code)), field_(std::move(field)), line_(line) {}

Battery ReadBattery(const std::string& path, const std::vector<std::string>& tests, const std::string& sheet) {
  // The path as shown in messages, which begin with it.
  const std::string name = simulation::text::ShowText(path);
  std::string bytes;
  // The read allows one byte beyond the limit, so a file that is too large shows up through its
  // size below rather than as a silently truncated text.
  if (const std::optional<files::Failure> failure = files::ReadRegularFile(path, kMaxFileBytes + 1, bytes))
    throw ErrorOf(MessageCode::CannotReadFile, Field::Battery, name + ": " + files::Describe(*failure));
  if (bytes.size() > kMaxFileBytes)
    throw ErrorOf(
        MessageCode::CannotReadFile, Field::Battery,
        name + ": is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB, more than a matrix file holds");
  simulation::MatrixText matrix;
  simulation::MatrixTextError error;
  if (!simulation::ReadMatrixFile(std::string_view(bytes), path, matrix, error, ReadOptions(sheet)))
    throw ErrorOf(MessageCode::BadMatrix, Field::Battery, simulation::DescribeMatrixTextError(error, name), error.line);
  return BatteryOf(matrix, tests, name + ": ");
}

Battery ReadBatteryText(const std::string& text, const std::vector<std::string>& tests) {
  simulation::MatrixText matrix;
  simulation::MatrixTextError error;
  // The text prefixes its message with "line N: " only when the core knows the line; BatteryOf
  // gets no source, so its refusals carry no prefix.
  if (!simulation::ReadMatrixText(text, matrix, error, {simulation::maxReadableTests}))
    throw ErrorOf(MessageCode::BadMatrix, Field::Battery,
                  error.line > 0 ? "line " + std::to_string(error.line) + ": " + error.message : error.message,
                  error.line);
  return BatteryOf(matrix, tests, {});
}

Outcome Calculate(const Request& request, Progress progress) {
  // The state is made first so that the early refusals below still carry the trials, seeds and
  // notes asked for.
  auto state = std::make_shared<Outcome::State>();
  simulation::Outcome& outcome = state->outcome;
  state->trials = request.trials;
  outcome.seeds = {request.seeds.first, request.seeds.second};
  outcome.notes = request.notes;
  simulation::Message problem;
  const std::optional<simulation::MatrixText> battery = MatrixOf(request.battery, problem);
  // A battery that does not hold is the only error returned; no text of the request is read.
  if (!battery) {
    outcome.errors.push_back(problem);
    return Outcome(std::move(state));
  }
  std::vector<simulation::Message> problems;
  const simulation::Request core = CoreRequest(request, *battery, problems);
  // Every problem of the request's texts is returned at once, before any trial is run.
  if (!problems.empty()) {
    outcome.errors = std::move(problems);
    return Outcome(std::move(state));
  }
  simulation::CalculationContext context;
  context.naming = kNaming;
  if (progress)
    // An exception the caller's function lets out ends its calls, never
    // the calculation: it would otherwise leave one of the engine's threads.
    context.progress = [progress = std::move(progress), failed = false](std::int64_t done, std::int64_t total) mutable {
      if (failed) return;
      try {
        progress(done, total);
      } catch (...) {
        failed = true;
      }
    };
  // This replaces the whole outcome, including the seeds and notes set above, which serve only the
  // refused paths.
  outcome = simulation::Calculate(core, context);
  // The outcome outlives the call: it keeps none of the caller's functions.
  outcome.run.progress = nullptr;
  outcome.run.hooks = {};
  // The tests chosen from a larger matrix when the battery was read, as the
  // outputs name them.
  if (!request.battery.matrixTests.empty())
    outcome.chosen =
        simulation::ChosenTests{request.battery.matrixTestCount, request.battery.matrixTests, request.battery.names};
  return Outcome(std::move(state));
}

// A status outside the switch is reported as Refused.
Status Outcome::status() const {
  switch (state_->outcome.status) {
    case simulation::OutcomeStatus::Completed:
      return Status::Completed;
    case simulation::OutcomeStatus::Refused:
      return Status::Refused;
    case simulation::OutcomeStatus::MatrixRefused:
      return Status::MatrixRefused;
  }
  return Status::Refused;
}

std::vector<Message> Outcome::errors() const { return MessagesOf(state_->outcome.errors); }

std::vector<Message> Outcome::warnings() const { return MessagesOf(state_->outcome.warnings); }

// Each core row of the long table is moved into a Rate, in the same order.
std::vector<Rate> Outcome::rates() const {
  if (!completed()) return {};
  std::vector<Rate> rates;
  for (simulation::LongRow& row : simulation::LongRows(state_->outcome))
    rates.push_back({std::move(row.criterion), row.level, row.percentile, row.lowCutoff, row.twoTailedCutoff,
                     std::move(row.population), std::move(row.measure), row.j, row.count, row.percent, row.se,
                     row.ciLow, row.ciHigh, row.normativeLow, row.normativeHigh});
  return rates;
}

// Reads the matrix actually run. When the request was refused before its battery was taken, k is 0
// and RowByRow yields an empty matrix.
Battery Outcome::battery() const {
  const simulation::RunRequest& run = state_->outcome.run;
  Battery battery;
  battery.k = run.k;
  battery.matrix = RowByRow(run.k, run.R);
  battery.names = run.names;
  if (const auto& chosen = state_->outcome.chosen) {
    battery.matrixTests = chosen->tests;
    battery.matrixTestCount = chosen->of;
  }
  return battery;
}

std::optional<Repair> Outcome::repair() const {
  const simulation::Outcome& o = state_->outcome;
  // A repair exists only when the matrix was refused or was run after repair; it is then measured
  // against the matrix given, not the one run.
  if (o.status != simulation::OutcomeStatus::MatrixRefused && !o.repaired) return std::nullopt;
  return RepairOf(o.run.k, o.given, o.repair);
}

std::vector<ProfileRow> Outcome::profiles() const {
  if (!completed()) return {};
  std::vector<ProfileRow> rows;
  for (simulation::ProfileRow& row : simulation::ProfileRows(state_->outcome))
    rows.push_back({row.level, std::move(row.row), row.test, std::move(row.name), row.otherTest,
                    std::move(row.otherName), row.z, row.low, row.deviation, row.deviationAbnormal, row.difference,
                    row.differenceAbnormal});
  return rows;
}

std::int64_t Outcome::trials() const { return state_->trials; }

std::pair<std::int32_t, std::int32_t> Outcome::seeds() const {
  return {state_->outcome.seeds.first, state_->outcome.seeds.second};
}

// Taken from the program and not from the state, so every outcome names the same version.
std::string Outcome::version() const { return simulation::ProgramVersion(); }

std::string Outcome::report() const {
  if (!completed()) return {};
  return simulation::ReportText(state_->outcome);
}

std::string Outcome::csv() const {
  if (!completed()) return {};
  return simulation::CsvOf(state_->outcome);
}

std::string Outcome::longTable() const {
  if (!completed()) return {};
  return simulation::LongOf(state_->outcome);
}

std::string Outcome::json() const {
  if (!completed()) return {};
  return simulation::JsonOf(state_->outcome);
}

std::string Outcome::chartSvg() const {
  // The chart is drawn for the first level, so without levels it stays empty rather than reaching
  // the chart code.
  if (!completed() || state_->outcome.result.levels.empty()) return {};
  return simulation::ChartSvgOf(state_->outcome);
}

std::vector<ProfileSummary> Outcome::profileSummaries() const {
  if (!completed()) return {};
  std::vector<ProfileSummary> summaries;
  for (simulation::ProfileSummary& s : simulation::ProfileSummaries(state_->outcome))
    summaries.push_back({std::move(s.condition), s.level, std::move(s.scale), s.lowCount, s.deviationCount,
                         s.differenceCount, s.lowPercent, s.deviationPercent, s.differencePercent});
  return summaries;
}

std::string Outcome::profileReport() const {
  if (!completed()) return {};
  std::string text;
  // Each section line is ended with a newline, so the text ends with one.
  for (const std::string& line : simulation::ProfileSectionsOf(state_->outcome)) text += line + '\n';
  return text;
}

std::string Outcome::profileCsv() const {
  if (!completed()) return {};
  return simulation::ProfileCsvOf(state_->outcome);
}

// Checks the battery as Calculate does, then asks the engine directly. An accepted matrix returns
// the battery unchanged with needed false. Otherwise the repair is offered, and its matrix
// replaces the given one only when found, with names and chosen tests kept.
NearestCorrelation Nearest(const Battery& battery) {
  simulation::Message problem;
  const std::optional<simulation::MatrixText> matrix = MatrixOf(battery, problem);
  if (!matrix) throw ErrorOf(problem.code, problem.field, problem.text);
  NearestCorrelation nearest;
  nearest.battery = battery;
  if (simulation::EngineAccepts(matrix->k, matrix->R)) return nearest;
  nearest.needed = true;
  nearest.repair = RepairOf(matrix->k, matrix->R, simulation::RepairCorrelationMatrix(matrix->k, matrix->R));
  if (nearest.repair.found) nearest.battery.matrix = nearest.repair.matrix;
  return nearest;
}

// Validates the given battery first, so a bad battery throws even when no repair was found, and
// only then returns empty for a repair not found.
std::vector<Change> RepairChanges(const Battery& given, const Repair& repair) {
  simulation::Message problem;
  const std::optional<simulation::MatrixText> matrix = MatrixOf(given, problem);
  if (!matrix) throw ErrorOf(problem.code, problem.field, problem.text);
  if (!repair.found) return {};
  const int k = matrix->k;
  const auto cells = static_cast<std::size_t>(k);
  if (repair.matrix.size() != cells * cells)
    throw ErrorOf(MessageCode::BadValue, Field::Battery,
                  "battery: the repair holds " + std::to_string(repair.matrix.size()) + " values, not the battery's " +
                      std::to_string(k) + " x " + std::to_string(k));
  simulation::CorrelationMatrix repaired;
  // Rebuilds the repaired matrix from 1: cell (i, j) sits at (i - 1) * k + (j - 1). For example,
  // with k = 3, cell (3, 2) is value 7.
  for (int i = 1; i <= k; ++i)
    for (int j = 1; j <= k; ++j)
      repaired(i, j) = repair.matrix[static_cast<std::size_t>(i - 1) * cells + static_cast<std::size_t>(j - 1)];
  std::vector<Change> changes;
  // The core lists the changed cells below the diagonal in row order, each with its given and
  // repaired value.
  for (const simulation::CellChange& cell : simulation::RepairChanges(k, matrix->R, repaired))
    changes.push_back({cell.row, cell.column, cell.given, cell.repaired});
  return changes;
}

}  // namespace tessaline
