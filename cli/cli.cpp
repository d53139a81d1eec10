#include "cli/cli.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <istream>
#include <iterator>
#include <optional>
#include <sstream>

#include "calculation/calculate.h"
#include "calculation/criteria_text.h"
#include "cli/file_input.h"
#include "cli/options.h"
#include "engine/fast_engine.h"
#include "files/whole_file.h"
#include "formats/matrix_file.h"
#include "formats/matrix_text.h"
#include "formats/scores_text.h"
#include "formats/text_lines.h"
#include "outputs/chart.h"
#include "outputs/outcome_report.h"
#include "outputs/progress_text.h"
#include "outputs/report.h"
#include "outputs/tables.h"
#include "text/text.h"

namespace cli {
namespace {

constexpr const char* kProgram = "tessaline-cli";
constexpr int kWriteError = 1;
constexpr int kUsageError = 2;
constexpr int kNotPositiveDefinite = 3;

#ifndef _WIN32
// The width of the progress line standard error shows, 0 when none shows:
// what a signal that ends the program wipes.
volatile std::sig_atomic_t shownProgressWidth = 0;

// Ends the program on a signal that ends it (SIGINT, SIGTERM, SIGHUP,
// SIGPIPE) as the signal would, after wiping the progress line and removing
// the files staged but not yet put in place: only async-signal-safe calls
// (write, unlink, sigaction, raise), the default action restored, the signal
// raised again so that the program ends with its conventional status.
extern "C" void EndBySignal(int signal) {
  static const char blanks[] = "                                                                ";
  const int width = shownProgressWidth;
  if (width > 0) {
    ssize_t ignored = ::write(STDERR_FILENO, "\r", 1);
    for (int left = width; left > 0; left -= static_cast<int>(sizeof blanks - 1))
      ignored = ::write(STDERR_FILENO, blanks, static_cast<std::size_t>(std::min<int>(left, sizeof blanks - 1)));
    ignored = ::write(STDERR_FILENO, "\r", 1);
    (void)ignored;
  }
  files::RemoveStagedFiles();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  ::raise(signal);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
#endif

// While it lives, and when the process is the program's own, a signal that
// ends the program ends it through EndBySignal. A signal the program was
// started with ignored (SIGHUP under nohup, SIGPIPE ignored by its caller)
// stays ignored: a closed pipe is then a write error, exit status 1, and
// the staged files are removed as on any failure.
class EndingSignals {
 public:
  explicit EndingSignals(bool install) {
#ifndef _WIN32
    if (!install) return;
    struct sigaction action {};
    action.sa_handler = EndBySignal;
    sigemptyset(&action.sa_mask);
    // Each handler ends the program: no other ending signal runs within it.
    for (const int signal : kEndingSignals) sigaddset(&action.sa_mask, signal);
    for (std::size_t n = 0; n < std::size(kEndingSignals); ++n) {
      if (::sigaction(kEndingSignals[n], nullptr, &previous_[n]) != 0 || previous_[n].sa_handler == SIG_IGN) continue;
      installed_[n] = ::sigaction(kEndingSignals[n], &action, nullptr) == 0;
    }
#else
    (void)install;  // the console ends the program without a handler of ours
#endif
  }
  ~EndingSignals() {
#ifndef _WIN32
    for (std::size_t n = 0; n < std::size(kEndingSignals); ++n)
      if (installed_[n]) ::sigaction(kEndingSignals[n], &previous_[n], nullptr);
#endif
  }
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

 private:
#ifndef _WIN32
  struct sigaction previous_[std::size(kEndingSignals)]{};
  bool installed_[std::size(kEndingSignals)]{};
#endif
};

// The progress line on standard error: shown once a run has taken longer
// than `after`, redrawn in place a few times a second, in tenths of a percent
// ("12.3% done", outputs/progress_text), wiped at the end. With
// `wipeOnSignal` (standard error is the program's own, and EndingSignals
// live), a signal that ends the program wipes it too.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, double after, bool wipeOnSignal)
      : err_(err), pace_(after), wipeOnSignal_(wipeOnSignal) {
#ifdef _WIN32
    wipeOnSignal_ = false;
#endif
  }

  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  ~ProgressLine() { finish(); }

  void update(std::int64_t done, std::int64_t total) {
    const std::string progress = pace_.Update(done, total);
    if (progress.empty()) return;
    const std::string text = std::string(kProgram) + ": " + progress;
    const std::size_t width = std::max(width_, text.size());
#ifndef _WIN32
    // Before the line shows: a signal that comes while it is written wipes it.
    if (wipeOnSignal_) shownProgressWidth = static_cast<std::sig_atomic_t>(width);
#endif
    err_ << '\r' << text << std::string(width - text.size(), ' ') << std::flush;
    width_ = width;
    shown_ = true;
  }

  void finish() {
    if (shown_) err_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
#ifndef _WIN32
    if (wipeOnSignal_) shownProgressWidth = 0;
#endif
    shown_ = false;
  }

 private:
  std::ostream& err_;
  simulation::ProgressPace pace_;
  bool wipeOnSignal_;
  bool shown_ = false;
  std::size_t width_ = 0;
};

// How a message names the file `path`: "standard input" for '-', else the
// name as the program shows every text from outside.
std::string source_name(const std::string& path) {
  return path == "-" ? "standard input" : simulation::text::ShowText(path);
}

// Hands `path` ('-': `in`) as a stream to `read`, which returns whether it
// accepted the text. A file that cannot be opened, or a folder, is refused
// with its message in `refusal`; a stream that failed while it was read
// leaves its reason in `readFailure`.
template <class Read>
bool read_input(const std::string& path, const std::string& name, std::istream& in, const char* expected, Read read,
                std::string& refusal, std::string& readFailure) {
  if (path == "-") {
    const bool accepted = read(in);
    if (const auto* source = dynamic_cast<const FileInput*>(in.rdbuf()); source && source->error() != 0)
      readFailure = source->readFailure();
    return accepted;
  }
  FileInput file(path);
  if (!file.isOpen()) {
    refusal = name + ": cannot open the file: " + file.errorText();
    return false;
  }
  if (file.isFolder()) {
    refusal = name + ": is a folder; expected " + expected;
    return false;
  }
  std::istream stream(&file);
  const bool accepted = read(stream);
  if (file.error() != 0) readFailure = file.readFailure();
  return accepted;
}

// Reads the scores of a battery of k tests from `path` ('-': `in`). On a
// fault writes its message to `err` and returns false.
bool read_scores(const std::string& path, std::istream& in, int k, simulation::ScoresText& scores, std::ostream& err) {
  simulation::ScoresTextError error;
  const std::string name = source_name(path);
  std::string refusal, readFailure;
  const auto read = [&](std::istream& stream) { return simulation::ReadScoresText(stream, k, scores, error); };
  if (read_input(path, name, in, "a file of scores", read, refusal, readFailure)) return true;
  if (!refusal.empty())
    err << kProgram << ": " << refusal << "\n";
  else if (!readFailure.empty())
    err << kProgram << ": " << name << readFailure << "\n";
  else
    err << kProgram << ": " << name << (error.line > 0 ? ":" + std::to_string(error.line) : "") << ": " << error.message
        << "\n";
  return false;
}

// Reads the battery's matrix named by `path` ('-': `in`). On a fault writes
// its message to `err` and returns false.
bool read_matrix(const std::string& path, const std::string& name, const std::string& sheet, std::istream& in,
                 simulation::MatrixText& matrix, std::ostream& err) {
  // A matrix text is read as a stream and never held whole; a spreadsheet,
  // recognised by its content, is read whole within its limits.
  simulation::MatrixTextError error;
  std::string refusal, readFailure;
  // Up to 60 tests are read, so that a battery can be chosen from a larger
  // matrix and a matrix of more than 20 without --tests is named as such.
  const auto read = [&](std::istream& stream) {
    simulation::MatrixFileOptions options;
    options.maxTests = simulation::maxReadableTests;
    options.sheet = sheet;
    return simulation::ReadMatrixFile(stream, path, matrix, error, options);
  };
  if (read_input(path, name, in, "a matrix file", read, refusal, readFailure)) return true;
  if (!refusal.empty())
    err << kProgram << ": " << refusal << "\n";
  else if (error.fault == simulation::MatrixTextFault::Unreadable)
    err << kProgram << ": " << name << (readFailure.empty() ? ": cannot be read" : readFailure) << "\n";
  else
    err << kProgram << ": " << simulation::DescribeMatrixTextError(error, name) << "\n";
  return false;
}

// The most a small text file (ability correlations, domains) holds: k
// numbers or names, at most 20, and what separates them fit many times over.
constexpr std::size_t kMaxSmallText = simulation::maxMatrixTextLine;

// A line of a small file, and its number in the file.
struct NumberedLine {
  int number = 0;
  std::string text;
};

// The non-blank lines of a small file named by an option (`path`, '-' for standard
// input), read as the matrix and the scores are (a UTF-8 byte-order mark
// skipped, UTF-16 refused) and never more than kMaxSmallText of it: `what`
// names its content in messages ("correlations"), `expected` the file a
// refusal asks for, `tooLarge` what the bound says it is far more than. On
// a fault writes its message to `err` and returns false.
bool small_text_file(const std::string& path, std::istream& in, const char* what, const char* expected,
                     const std::string& tooLarge, std::vector<NumberedLine>& lines, std::ostream& err) {
  const std::string source = source_name(path);
  std::string refusal, readFailure, fault;
  const auto read = [&](std::istream& stream) {
    std::string bytes(kMaxSmallText + 1, '\0');
    stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(stream.gcount()));
    if (stream.bad()) return false;
    if (bytes.size() > kMaxSmallText) {
      fault = "holds more than " + std::to_string(kMaxSmallText) + " characters, far more than " + tooLarge;
      return false;
    }
    simulation::text::ViewBuffer view(bytes);
    std::istream viewed(&view);
    simulation::text::LineSource source_lines(viewed, kMaxSmallText);
    std::string line;
    int number = 0;
    simulation::text::Next next;
    lines.clear();
    while ((next = source_lines.next(line, number)) == simulation::text::Next::Line) lines.push_back({number, line});
    if (next == simulation::text::Next::Utf16) {
      fault = std::string("is not plain text (UTF-16?); save the ") + what + " as UTF-8 or plain text";
      return false;
    }
    return true;
  };
  if (!read_input(path, source, in, expected, read, refusal, readFailure) || !readFailure.empty()) {
    err << kProgram << ": "
        << (!refusal.empty()       ? refusal
            : !readFailure.empty() ? source + readFailure
            : !fault.empty()       ? source + ": " + fault
                                   : source + ": cannot be read")
        << "\n";
    return false;
  }
  return true;
}

// The text of the ability correlations for a battery of k tests: the
// option's own, or after '@' a file's (small_text_file). `source` names
// where the correlations come from in later messages.
bool ability_correlations_text(const std::string& option, int k, std::istream& in, std::string& text,
                               std::string& source, std::ostream& err) {
  text = option;
  source = "--ability-correlations";
  if (option.empty() || option.front() != '@') return true;
  const std::string path = option.substr(1);
  source = source_name(path);
  std::vector<NumberedLine> lines;
  if (!small_text_file(path, in, "correlations", "a file of correlations",
                       std::to_string(k) + " ability correlations need", lines, err))
    return false;
  text.clear();
  for (const NumberedLine& line : lines) text += line.text + "\n";
  return true;
}

// The domains of each --domain @FILE, put among the request's domains where
// their option stood: one NAME=TESTS a line, blank lines and lines beginning
// with '#' skipped. A line that is no domain is refused with the file's name
// and the line's number.
bool read_domain_files(const Options& options, std::istream& in, simulation::Request& request, std::ostream& err) {
  // From the last file back, so that each file's place stays where it was.
  for (auto file = options.domainFiles.rbegin(); file != options.domainFiles.rend(); ++file) {
    std::vector<NumberedLine> lines;
    if (!small_text_file(file->path, in, "domains", "a file of domains", "the domains of 20 tests need", lines, err))
      return false;
    std::vector<simulation::DomainChoice> domains;
    for (const NumberedLine& numbered : lines) {
      const std::string_view line = simulation::text::TrimWhiteSpace(numbered.text);
      if (line.empty() || line.front() == '#') continue;
      simulation::DomainChoice domain;
      if (const std::string problem = simulation::ReadDomain(line, simulation::Naming::Option, domain);
          !problem.empty()) {
        err << kProgram << ": " << source_name(file->path) << ":" << numbered.number << ": " << problem << "\n";
        return false;
      }
      domains.push_back(std::move(domain));
    }
    if (domains.empty()) {
      err << kProgram << ": " << source_name(file->path) << ": holds no domain; give one NAME=TEST,TEST,... a line\n";
      return false;
    }
    const auto at = request.domains.begin() + static_cast<std::ptrdiff_t>(std::min(file->at, request.domains.size()));
    request.domains.insert(at, domains.begin(), domains.end());
  }
  return true;
}

// The files the run reads and writes, as the options name them: an output
// that is an input, or another output, would replace what the run reads or
// what it writes, so the pair is refused before anything is read. Files are
// the same by identity (files::SameFile: links, hard links and relative
// paths included), not by spelling. Standard input ('-') is no file by
// name; with `ownProcess`, an output that is the file standard input reads
// (when '-' is read) or standard output writes is refused too. Empty when
// every output is a file of its own.
std::string same_file_problem(const Options& options, bool ownProcess) {
  struct Named {
    const char* what;
    std::string path;
    bool output;
  };
  std::vector<Named> named;
  bool readsStandardInput = options.matrixFile == "-";
  if (options.matrixFile != "-") named.push_back({"MATRIX_FILE", options.matrixFile, false});
  if (options.scoresFile) {
    if (*options.scoresFile == "-")
      readsStandardInput = true;
    else
      named.push_back({"--scores", *options.scoresFile, false});
  }
  if (const std::optional<std::string>& r = options.abilityCorrelations; r && r->starts_with('@')) {
    if (*r == "@-")
      readsStandardInput = true;
    else
      named.push_back({"--ability-correlations", r->substr(1), false});
  }
  for (const Options::DomainFile& file : options.domainFiles) {
    if (file.path == "-")
      readsStandardInput = true;
    else
      named.push_back({"--domain", file.path, false});
  }
  if (options.plotFile) named.push_back({"--plot", *options.plotFile, true});
  if (options.profileCsvFile) named.push_back({"--profile-csv", *options.profileCsvFile, true});
  for (std::size_t second = 0; second < named.size(); ++second) {
    const Named& output = named[second];
    if (!output.output) continue;
    // "--plot 'a.svg' is ...: ...; give --plot another file".
    const auto problem = [&](const std::string& is) {
      std::string text = output.what;
      text += ' ';
      text += simulation::text::QuoteText(output.path);
      text += is;
      text += "; give ";
      text += output.what;
      text += " another file";
      return text;
    };
    for (std::size_t first = 0; first < second; ++first) {
      const Named& other = named[first];
      if (!files::SameFile(output.path, other.path)) continue;
      std::string is = " is the same file as ";
      is += other.what;
      is += ' ';
      is += simulation::text::QuoteText(other.path);
      is += other.output ? ": one output would replace the other" : ": the output would replace what the run reads";
      return problem(is);
    }
#ifndef _WIN32
    if (ownProcess && readsStandardInput && files::IsOpenAs(output.path, STDIN_FILENO))
      return problem(" is the file standard input reads: the output would replace what the run reads");
    if (ownProcess && files::IsOpenAs(output.path, STDOUT_FILENO))
      return problem(" is the file standard output writes: the output would replace the results");
#else
    (void)ownProcess;
    (void)readsStandardInput;
#endif
  }
  return {};
}

// The files a message names: the matrix's, the scores' and the ability
// correlations' sources as the messages show them.
struct Sources {
  std::string matrix;
  std::string scores;
  std::string abilityCorrelations;
};

// "tessaline-cli: FILE: message", the subject's source in front.
void write_message(std::ostream& err, const simulation::Message& message, const Sources& sources) {
  std::string prefix;
  switch (message.subject) {
    case simulation::Subject::None:
      break;
    case simulation::Subject::Battery:
      prefix = sources.matrix;
      break;
    case simulation::Subject::Scores:
      prefix = sources.scores + (message.line > 0 ? ":" + std::to_string(message.line) : std::string());
      break;
    case simulation::Subject::AbilityCorrelations:
      prefix = sources.abilityCorrelations;
      break;
  }
  err << kProgram << ": " << (prefix.empty() ? std::string() : prefix + ": ") << message.text << "\n";
}

// The exit status of a refused outcome: 3 for the matrix, 2 for the rest.
int exit_status(const simulation::Outcome& outcome) {
  for (const simulation::Message& message : outcome.errors)
    if (message.code == simulation::MessageCode::NotPositiveDefinite ||
        message.code == simulation::MessageCode::RepairBeyondLimit ||
        message.code == simulation::MessageCode::RepairRefused)
      return kNotPositiveDefinite;
  return kUsageError;
}

// The results in the chosen format.
std::string format_results(Format format, const simulation::Outcome& outcome) {
  switch (format) {
    case Format::Report:
      return simulation::ReportText(outcome);
    case Format::Csv:
      return simulation::CsvOf(outcome);
    case Format::Long:
      return simulation::LongOf(outcome);
    case Format::Json:
      return simulation::JsonOf(outcome);
  }
  return {};
}

// Stages `bytes` for `path` (written only on Commit); false after writing
// the failure to `err`.
bool stage(std::optional<files::StagedFile>& staged, const std::string& path, const std::string& bytes,
           std::ostream& err) {
  if (const std::optional<files::Failure> failure = staged.emplace(path).Stage(bytes)) {
    err << kProgram << ": " << simulation::text::ShowText(path) << ": " << files::Describe(*failure) << "\n";
    return false;
  }
  return true;
}

bool commit(std::optional<files::StagedFile>& staged, const std::optional<std::string>& path, std::ostream& err) {
  if (!staged) return true;
  if (const std::optional<files::Failure> failure = staged->Commit()) {
    err << kProgram << ": " << simulation::text::ShowText(*path) << ": " << files::Describe(*failure) << "\n";
    return false;
  }
  return true;
}

// Readies the PNG encoder when --plot names a PNG file, before the run: 0,
// or the exit status after the message that says why no PNG can be drawn.
int ready_png_encoder(const Options& options, const PngEncoder& encodePng, std::ostream& err) {
  if (!options.plotFile || simulation::ChartFileFormatOf(*options.plotFile) != simulation::ChartFileFormat::Png)
    return 0;
  if (!encodePng.encode) {
    err << kProgram << ": this tessaline-cli was built without Qt and writes SVG charts only; use a name ending in "
        << ".svg\n";
    return kUsageError;
  }
  if (encodePng.load)
    if (const std::optional<std::string> problem = encodePng.load()) {
      err << kProgram << ": " << *problem << "\n";
      return kUsageError;
    }
  return 0;
}

// What is refused before anything is read, each with its message: an output
// onto an input or another output, a PNG chart that cannot be drawn, an
// instruction set the program cannot run here. 0, or the exit status.
int refuse_before_run(const Options& options, const Terminal& terminal, const PngEncoder& encodePng,
                      std::ostream& err) {
  if (const std::string problem = same_file_problem(options, terminal.ownProcess); !problem.empty()) {
    err << kProgram << ": " << problem << "\n";
    return kUsageError;
  }
  if (const int status = ready_png_encoder(options, encodePng, err); status != 0) return status;
  if (const std::string problem = simulation::FastEngineTargetsProblem(); !problem.empty()) {
    err << kProgram << ": " << problem << "\n";
    return kUsageError;
  }
  return 0;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
           const Terminal& terminal, const PngEncoder& encodePng) {
  Options options;
  if (const std::string problem = ParseArguments(args, options); !problem.empty()) {
    err << kProgram << ": " << problem << "\n"
        << "Try 'tessaline-cli --help'.\n";
    return kUsageError;
  }
  if (options.help || options.version) {
    out << (options.help ? UsageText() : std::string(kProgram) + " " + simulation::ProgramVersion() + "\n");
    out.flush();
    if (!out) {
      err << kProgram << ": could not write the " << (options.help ? "help text" : "version") << "\n";
      return kWriteError;
    }
    return 0;
  }
  // From here a signal that ends the program removes what it staged.
  const EndingSignals endingSignals(terminal.ownProcess);
  if (const int status = refuse_before_run(options, terminal, encodePng, err); status != 0) return status;

  simulation::Request& request = options.request;
  Sources sources;
  sources.matrix = source_name(options.matrixFile);
  if (!read_matrix(options.matrixFile, sources.matrix, options.sheet, in, request.battery, err)) return kUsageError;
  // What was read past in a table copied from a PDF is said, not hidden.
  if (!request.battery.cleaned.empty())
    err << kProgram << ": " << sources.matrix << ": " << request.battery.cleaned << "\n";
  simulation::MatrixText battery;
  std::optional<simulation::ChosenTests> chosen;
  simulation::Message problem;
  if (!simulation::BatteryOf(request, simulation::Naming::Option, battery, chosen, problem)) {
    write_message(err, problem, sources);
    return kUsageError;
  }
  if (options.scoresFile) {
    sources.scores = source_name(*options.scoresFile);
    simulation::ScoresText scores;
    if (!read_scores(*options.scoresFile, in, battery.k, scores, err)) return kUsageError;
    request.scores->scores = scores.scores;
    request.scores->names = scores.names;
    request.scores->scales = scores.scales;
    request.scores->lines = scores.lines;
  }
  if (!read_domain_files(options, in, request, err)) return kUsageError;
  if (options.abilityCorrelations) {
    std::string text;
    if (!ability_correlations_text(*options.abilityCorrelations, battery.k, in, text, sources.abilityCorrelations, err))
      return kUsageError;
    const std::string refusal = simulation::ReadAbilityCorrelations(text, battery.k, request.ability->correlations);
    if (!refusal.empty()) {
      err << kProgram << ": " << sources.abilityCorrelations << ": " << refusal << "\n";
      return kUsageError;
    }
  }

  simulation::CalculationContext context;
  ProgressLine progress(err, terminal.progressAfterSeconds, terminal.errIsTerminal && terminal.ownProcess);
  if (terminal.errIsTerminal)
    context.progress = [&progress](std::int64_t done, std::int64_t total) { progress.update(done, total); };
  const simulation::Outcome outcome = simulation::Calculate(request, context);
  progress.finish();
  for (const simulation::Message& warning : outcome.warnings) write_message(err, warning, sources);
  if (!outcome.completed()) {
    write_message(err, outcome.errors.front(), sources);
    return exit_status(outcome);
  }

  // The chart and the profile's table are staged beside their places before
  // the results are written, so a file that cannot be written is told before
  // any result, and they are put in their places only once the results are
  // written: a run that fails leaves no new file.
  std::optional<files::StagedFile> chart;
  if (options.plotFile) {
    std::optional<std::string> bytes = simulation::ChartSvgOf(outcome);
    if (simulation::ChartFileFormatOf(*options.plotFile) == simulation::ChartFileFormat::Png)
      bytes = encodePng.encode(*bytes);
    if (!bytes) {
      err << kProgram << ": " << simulation::text::ShowText(*options.plotFile) << ": the chart could not be drawn\n";
      return kWriteError;
    }
    if (!stage(chart, *options.plotFile, *bytes, err)) return kWriteError;
  }
  std::optional<files::StagedFile> profileCsv;
  if (options.profileCsvFile) {
    if (!stage(profileCsv, *options.profileCsvFile, simulation::ProfileCsvOf(outcome), err)) return kWriteError;
  }

  out << format_results(options.format, outcome);
  out.flush();
  if (!out) {
    err << kProgram << ": could not write the results\n";
    return kWriteError;
  }
  if (!commit(chart, options.plotFile, err) || !commit(profileCsv, options.profileCsvFile, err)) return kWriteError;
  return 0;
}

}  // namespace cli
