// The page's calls into the core, each taking and returning text (JSON for
// structured answers), so that the page holds no arithmetic, no report text
// and no file format of its own.
//
//   tess_calculate(request)  one calculation: the request as JSON
//                            (calculation/request_json.h) through
//                            simulation::Calculate, the one road from a
//                            request to its outcome; the answer holds its
//                            status, errors, warnings and repair offer as
//                            data and, once completed, every output the page
//                            shows or offers (see AnswerOutcome); progress
//                            goes to the page in the command line's words
//   tess_limits()            what the page's fields may hold: the tests, the
//                            largest file, the trials, the threads, the
//                            levels' captions and the criteria's presets
//   tess_read_matrix(text)   a matrix text of any layout and separator read
//                            into k, names, cells of three decimals and the
//                            matrix text the core writes of them
//   tess_read_matrix_file(path, name)  the same from a file the user gave
//   tess_read_battery(request)  the battery of a request (a grid's cells)
//                            read as tess_calculate reads it, answered as
//                            tess_read_matrix answers
//   tess_progress_mailbox()  with threads: where the progress line waits for
//                            the page (see ShowProgress)
//
// A file the page gives (a matrix file) lives in the module's memory file
// system under /session.
#include <emscripten.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "calculation/calculate.h"
#include "calculation/request_json.h"
#include "engine/fast_engine.h"
#include "formats/matrix_file.h"
#include "formats/matrix_text.h"
#include "formats/matrix_writer.h"
#include "model/criteria.h"
#include "numerics/format.h"
#include "outputs/outcome_report.h"
#include "outputs/progress_text.h"
#include "outputs/repair_text.h"
#include "outputs/tables.h"

// clang-format off
EM_JS(void, tessProgress, (const char* text, int tenths), {
  if (Module["onProgress"]) Module["onProgress"](UTF8ToString(text), tenths);
});
// clang-format on

namespace {

#ifdef __EMSCRIPTEN_PTHREADS__
// With threads, the progress line comes from whichever thread has just
// counted a chunk while the thread that started the run is busy counting
// too, so it cannot reach the page by a message: it waits in shared memory,
// where the page reads it (tess_progress_mailbox): the part done in tenths
// of a percent, then the line. The sequence number is odd while they are
// written; the page takes what it reads between two equal even numbers. The
// engine never reports from two threads at once.
struct ProgressMailbox {
  std::atomic<std::uint32_t> sequence{0};
  std::int32_t tenths = 0;
  char text[248] = {};
};
static_assert(sizeof(ProgressMailbox) == 256);
ProgressMailbox mailbox;

void ShowProgress(const std::string& line, std::int64_t tenths) {
  const std::uint32_t sequence = mailbox.sequence.load(std::memory_order_relaxed);
  mailbox.sequence.store(sequence + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  mailbox.tenths = static_cast<std::int32_t>(tenths);
  const std::size_t length = std::min(line.size(), sizeof mailbox.text - 1);
  std::memcpy(mailbox.text, line.data(), length);
  mailbox.text[length] = '\0';
  mailbox.sequence.store(sequence + 2, std::memory_order_release);
}
#else
void ShowProgress(const std::string& line, std::int64_t tenths) {
  tessProgress(line.c_str(), static_cast<int>(tenths));
}
#endif

std::string answer;

using Json = nlohmann::ordered_json;

// The answer as JSON text; a byte that is not UTF-8 becomes U+FFFD.
const char* Answer(const Json& json) {
  answer = json.dump(-1, ' ', false, Json::error_handler_t::replace);
  return answer.c_str();
}

// The lower triangle of R as the matrix cells show it: three decimals.
Json Cells(int k, const simulation::CorrelationMatrix& R) {
  Json rows = Json::array();
  for (int i = 1; i <= k; ++i) {
    Json row = Json::array();
    for (int j = 1; j <= i; ++j) row.push_back(numerics::format_fixed(R(i, j), 0, 3));
    rows.push_back(row);
  }
  return rows;
}

// The answer to a matrix read: its k, names, cells and the matrix text the
// core writes of them, or the message.
const char* AnswerMatrix(bool read, const simulation::MatrixText& matrix, const std::string& message) {
  if (!read) return Answer({{"ok", false}, {"message", message}});
  if (matrix.k > numerics::max_tests)
    return Answer({{"ok", false},
                   {"message", "the matrix holds " + std::to_string(matrix.k) + " tests; the grid holds at most " +
                                   std::to_string(numerics::max_tests)}});
  return Answer({{"ok", true},
                 {"k", matrix.k},
                 {"names", matrix.names},
                 {"cells", Cells(matrix.k, matrix.R)},
                 {"matrix_text", simulation::LowerTriangleText(matrix.k, matrix.names, matrix.R)},
                 {"cleaned", matrix.cleaned}});
}

const char* SubjectName(simulation::Subject subject) {
  switch (subject) {
    case simulation::Subject::None:
      break;
    case simulation::Subject::Battery:
      return "battery";
    case simulation::Subject::Scores:
      return "scores";
    case simulation::Subject::AbilityCorrelations:
      return "ability_correlations";
  }
  return "none";
}

Json Messages(const std::vector<simulation::Message>& messages) {
  Json list = Json::array();
  for (const simulation::Message& message : messages)
    list.push_back({{"code", simulation::CodeName(message.code)},
                    {"field", simulation::FieldName(message.field, simulation::Naming::Path)},
                    {"subject", SubjectName(message.subject)},
                    {"test", message.test},
                    {"line", message.line},
                    {"message", message.text}});
  return list;
}

// The name of test i of `names`, or null.
Json TestName(const std::vector<std::string>& names, int i) {
  const auto n = static_cast<std::size_t>(i - 1);
  return n < names.size() && !names[n].empty() ? Json(names[n]) : Json();
}

// The nearest valid correlation matrix a refused matrix is offered, as data
// (its cells with three decimals, the cells below the diagonal it changes)
// and as the question the page asks.
Json RepairOffer(const simulation::Outcome& outcome) {
  const simulation::MatrixRepair& repair = outcome.repair;
  Json offer = {{"found", repair.found}, {"smallest_eigenvalue", repair.smallest_eigenvalue}};
  if (!repair.found) return offer;
  const std::vector<std::string>& names = outcome.run.names;
  offer["repaired_smallest_eigenvalue"] = repair.repaired_smallest_eigenvalue;
  offer["largest_change"] = repair.largest_change;
  offer["row"] = repair.change_row;
  offer["column"] = repair.change_column;
  offer["row_test"] = TestName(names, repair.change_row);
  offer["column_test"] = TestName(names, repair.change_column);
  offer["cells"] = Cells(outcome.run.k, repair.R);
  Json changes = Json::array();
  for (int i = 2; i <= outcome.run.k; ++i)
    for (int j = 1; j < i; ++j)
      if (repair.R(i, j) != outcome.given(i, j)) changes.push_back({{"row", i}, {"column", j}});
  offer["changes"] = changes;
  offer["question"] = simulation::RepairOfferText(repair, names, '.', "\n\n");
  return offer;
}

// {"status": "completed" | "refused" | "matrix_refused", "errors": [...],
//  "warnings": [...], "repair_offer": null or the offer, "cleaned": what the
//  matrix reader read past} and, when completed, each output as the command
// line writes it: "outcome" (the text of --format json), "report", "csv",
// "long", "profile_csv" (with scores, else null), "svg" (the chart of one
// level, else null) and "matrix_text" (the matrix used, as "Save Matrix..."
// writes it).
const char* AnswerOutcome(const simulation::Request& request, const simulation::Outcome& outcome) {
  using simulation::OutcomeStatus;
  const char* status = outcome.status == OutcomeStatus::Completed       ? "completed"
                       : outcome.status == OutcomeStatus::MatrixRefused ? "matrix_refused"
                                                                        : "refused";
  Json json = {{"status", status},
               {"errors", Messages(outcome.errors)},
               {"warnings", Messages(outcome.warnings)},
               {"repair_offer", nullptr},
               {"cleaned", request.battery.cleaned}};
  // An offer for the matrix given; none once its repair was taken and run.
  if (outcome.status == OutcomeStatus::MatrixRefused && !outcome.repaired) json["repair_offer"] = RepairOffer(outcome);
  if (!outcome.completed()) return Answer(json);
  json["outcome"] = simulation::JsonOf(outcome);
  json["report"] = simulation::ReportText(outcome);
  json["csv"] = simulation::CsvOf(outcome);
  json["long"] = simulation::LongOf(outcome);
  json["profile_csv"] = nullptr;
  if (!outcome.profiles.empty()) json["profile_csv"] = simulation::ProfileCsvOf(outcome);
  json["svg"] = nullptr;
  if (outcome.levels == simulation::LevelChoice::One) json["svg"] = simulation::ChartSvgOf(outcome);
  json["matrix_text"] = simulation::LowerTriangleText(outcome.run.k, outcome.run.names, outcome.run.R);
  return Answer(json);
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* tess_calculate(const char* requestJson) {
  simulation::Request request;
  simulation::Outcome outcome;
  outcome.errors = simulation::ReadRequestJson(requestJson, request);
  if (!outcome.errors.empty()) return AnswerOutcome(request, outcome);
  simulation::CalculationContext context;
  context.naming = simulation::Naming::Path;
  simulation::ProgressPace pace(0);  // from the start: the page shows a bar
  context.progress = [&pace](std::int64_t done, std::int64_t total) {
    if (const std::string text = pace.Update(done, total); !text.empty())
      ShowProgress(text, simulation::ProgressTenths(done, total));
  };
  outcome = simulation::Calculate(request, context);
  return AnswerOutcome(request, outcome);
}

// {"min_tests": 2, "max_tests": 20, "max_readable_tests": 60,
//  "max_file_bytes": ..., "default_trials": 1000000, "max_trials": ...,
//  "max_threads": 64, "max_repair_limit": 2, "default_level": 5,
//  "levels": [the ten captions],
//  "presets": [{"name", "label", "percentile"}]}.
EMSCRIPTEN_KEEPALIVE const char* tess_limits() {
  Json levels = Json::array();
  for (int level = 0; level < simulation::levelCount; ++level)
    levels.push_back(std::string(simulation::abnormality_level(level).caption));
  Json presets = Json::array();
  for (const simulation::CriterionPreset& preset : simulation::criterionPresets)
    presets.push_back(
        {{"name", std::string(preset.name)}, {"label", std::string(preset.label)}, {"percentile", preset.percentile}});
  return Answer({{"min_tests", simulation::minTests},
                 {"max_tests", numerics::max_tests},
                 {"max_readable_tests", simulation::maxReadableTests},
                 {"max_file_bytes", simulation::SpreadsheetLimits{}.archiveBytes},
                 {"default_trials", simulation::defaultTrialCount},
                 {"max_trials", simulation::maxTrialCount},
                 {"max_threads", simulation::maxThreads},
                 {"max_repair_limit", simulation::maxRepairLimit},
                 {"default_level", simulation::defaultLevel},
                 {"levels", levels},
                 {"presets", presets}});
}

#ifdef __EMSCRIPTEN_PTHREADS__
// The address of the progress line's mailbox in the module's memory: a
// 32-bit sequence number, the part done in tenths of a percent (32 bits),
// then the line, ended by a zero byte.
EMSCRIPTEN_KEEPALIVE const void* tess_progress_mailbox() { return &mailbox; }
#endif

// {"ok":true,"k":3,"names":[...],"cells":[["1.000"],["0.500","1.000"],...],
//  "matrix_text":"...","cleaned":"..."} or
// {"ok":false,"message":"line 2: row 2, column 1: ..."}.
EMSCRIPTEN_KEEPALIVE const char* tess_read_matrix(const char* text) {
  simulation::MatrixText matrix;
  simulation::MatrixTextError error;
  const bool read = simulation::ReadMatrixText(std::string_view(text), matrix, error);
  return AnswerMatrix(read, matrix,
                      error.line > 0 ? "line " + std::to_string(error.line) + ": " + error.message : error.message);
}

// A matrix file the user chose or dropped, at `path` in the memory file
// system, read as the command line reads a file of that name (a text, or a
// spreadsheet where this build reads them): the answer of tess_read_matrix,
// its message naming the file ("book.ods: ...").
EMSCRIPTEN_KEEPALIVE const char* tess_read_matrix_file(const char* path, const char* name) {
  simulation::MatrixText matrix;
  simulation::MatrixTextError error;
  std::ifstream in(path, std::ios::binary);
  const bool read = simulation::ReadMatrixFile(in, name, matrix, error);
  return AnswerMatrix(read, matrix, simulation::DescribeMatrixTextError(error, name));
}

// The battery of a request, {"battery": {"names": [...], "cells": [...]}},
// read as tess_calculate reads it: the answer of tess_read_matrix, its
// message the first problem's.
EMSCRIPTEN_KEEPALIVE const char* tess_read_battery(const char* requestJson) {
  simulation::Request request;
  const std::vector<simulation::Message> problems = simulation::ReadRequestJson(requestJson, request);
  return AnswerMatrix(problems.empty(), request.battery, problems.empty() ? std::string() : problems.front().text);
}

}  // extern "C"
