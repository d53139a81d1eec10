// The page's calls into the core: one function per action of the windows,
// each taking and returning text (JSON for structured answers), so that the
// page holds no arithmetic, no report text and no file format of its own.
//
//   tess_run(args, input)   a whole run as tessaline-cli runs it (the same
//                           options, outputs and exit status): the report,
//                           CSV or JSON is tess_output(), the messages
//                           tess_errors(); progress goes to the page through
//                           tessProgress as the command line's progress text
//   tess_read_matrix(text)  a matrix text of any layout and separator read
//                           into k, names and cells of three decimals
//   tess_read_matrix_file(path, name)  the same from a file the user gave
//   tess_repair(text)       the nearest valid correlation matrix offered for
//                           a matrix the engine refuses
//   tess_progress_mailbox()  with threads: where the progress line waits for
//                           the page (see ShowProgress)
//
// A file the run reads or writes (the scores, the chart) lives in the
// module's memory file system under /session.
#include <emscripten.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "engine/run.h"
#include "formats/matrix_file.h"
#include "formats/matrix_text.h"
#include "formats/scores_text.h"
#include "model/profile.h"
#include "numerics/format.h"

// clang-format off
EM_JS(void, tessProgress, (const char* text), {
  if (Module["onProgress"]) Module["onProgress"](UTF8ToString(text));
});
// clang-format on

namespace {

#ifdef __EMSCRIPTEN_PTHREADS__
// With threads, the progress line comes from whichever thread has just
// counted a chunk while the thread that started the run is busy counting
// too, so it cannot reach the page by a message: it waits in shared memory,
// where the page reads it (tess_progress_mailbox). The sequence number is
// odd while the text is written; the page takes a text read between two
// equal even numbers. The engine never reports from two threads at once.
struct ProgressMailbox {
  std::atomic<std::uint32_t> sequence{0};
  char text[252] = {};
};
static_assert(sizeof(ProgressMailbox) == 256);
ProgressMailbox mailbox;

void ShowProgress(const std::string& line) {
  const std::uint32_t sequence = mailbox.sequence.load(std::memory_order_relaxed);
  mailbox.sequence.store(sequence + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  const std::size_t length = std::min(line.size(), sizeof mailbox.text - 1);
  std::memcpy(mailbox.text, line.data(), length);
  mailbox.text[length] = '\0';
  mailbox.sequence.store(sequence + 2, std::memory_order_release);
}
#else
void ShowProgress(const std::string& line) { tessProgress(line.c_str()); }
#endif

std::string output;
std::string errors;
std::string answer;

// Standard error of a run: the progress line's redraws ("\r...") go to the
// page as they come, everything else is kept for tess_errors().
class ErrorsBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    put(static_cast<char>(c));
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) put(s[i]);
    return n;
  }
  int sync() override {
    if (inProgress_) flushProgress();
    return 0;
  }

 private:
  void put(char c) {
    if (c == '\r') {
      if (inProgress_) flushProgress();
      inProgress_ = true;
      return;
    }
    if (inProgress_ && c == '\n') {
      inProgress_ = false;
      line_.clear();
      errors += c;
      return;
    }
    (inProgress_ ? line_ : errors) += c;
  }
  void flushProgress() {
    // A redraw is the text and blanks; a wipe is blanks only.
    const std::size_t end = line_.find_last_not_of(' ');
    if (end != std::string::npos) ShowProgress(line_.substr(0, end + 1));
    line_.clear();
  }
  bool inProgress_ = false;
  std::string line_;
};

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

// The answer to a matrix read: its k, names and cells, or the message.
const char* AnswerMatrix(bool read, const simulation::MatrixText& matrix, const std::string& message) {
  if (!read) return Answer({{"ok", false}, {"message", message}});
  return Answer({{"ok", true},
                 {"k", matrix.k},
                 {"names", matrix.names},
                 {"cells", Cells(matrix.k, matrix.R)},
                 {"cleaned", matrix.cleaned}});
}

std::vector<std::string> SplitArguments(const std::string& joined) {
  // The page joins the arguments with the unit separator, which no option,
  // note or file name the page builds holds.
  std::vector<std::string> args;
  std::string current;
  for (const char c : joined) {
    if (c == '\x1f') {
      args.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!joined.empty()) args.push_back(current);
  return args;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int tess_run(const char* joinedArgs, const char* input) {
  std::istringstream in{std::string(input)};
  std::ostringstream out;
  ErrorsBuffer errorsBuffer;
  std::ostream err(&errorsBuffer);
  output.clear();
  errors.clear();
  cli::Terminal terminal;
  terminal.errIsTerminal = true;  // the progress text, shown from the start
  terminal.progressAfterSeconds = 0;
  const int status = cli::RunCli(SplitArguments(joinedArgs), in, out, err, terminal);
  err.flush();
  output = out.str();
  return status;
}

#ifdef __EMSCRIPTEN_PTHREADS__
// The address of the progress line's mailbox in the module's memory: a
// 32-bit sequence number, then the line, ended by a zero byte.
EMSCRIPTEN_KEEPALIVE const void* tess_progress_mailbox() { return &mailbox; }
#endif

EMSCRIPTEN_KEEPALIVE const char* tess_output() { return output.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* tess_errors() { return errors.c_str(); }

// {"ok":true,"k":3,"names":[...],"cells":[["1.000"],["0.500","1.000"],...],
//  "cleaned":"..."} or {"ok":false,"message":"line 2: row 2, column 1: ..."}.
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

// {"needed":false} for a matrix the engine takes; else the offer:
// {"needed":true,"found":true,"smallest":"-0.012","repairedSmallest":"0.001",
//  "change":"0.030","row":3,"column":1,"cells":[...]}.
EMSCRIPTEN_KEEPALIVE const char* tess_repair(const char* text) {
  simulation::MatrixText matrix;
  simulation::MatrixTextError error;
  if (!simulation::ReadMatrixText(std::string_view(text), matrix, error))
    return Answer({{"needed", false}, {"message", simulation::DescribeMatrixTextError(error, "the matrix")}});
  if (simulation::EngineAccepts(matrix.k, matrix.R)) return Answer({{"needed", false}});
  const simulation::MatrixRepair repair = simulation::RepairCorrelationMatrix(matrix.k, matrix.R);
  Json offer = {{"needed", true},
                {"found", repair.found},
                {"smallest", numerics::format_general(repair.smallest_eigenvalue, 0, 3)}};
  if (repair.found) {
    offer["repairedSmallest"] = numerics::format_general(repair.repaired_smallest_eigenvalue, 0, 3);
    offer["change"] = numerics::format_fixed(repair.largest_change, 0, 3);
    offer["row"] = repair.change_row;
    offer["column"] = repair.change_column;
    offer["cells"] = Cells(matrix.k, repair.R);
  }
  return Answer(offer);
}

}  // extern "C"
