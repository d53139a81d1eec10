#pragma once
// The command-line front end: the same calculation as the windows, for batch
// and scripted use.
//
//   tessaline-cli [--level N|all] [--notes TEXT]... [--format report|csv|json]
//                 [--trials N] [--threads N] [--repair [--repair-limit X]]
//                 [--scores FILE [--scale SCALE]] [--plot FILE] [--tests LIST] [--] MATRIX_FILE
//
// Exit status 0 on success, 1 when the output or the chart could not be
// written (then no chart file is left: it is put in place only after the
// results), 2 for bad usage or input, 3 when the matrix is not positive
// definite (and --repair is not given, or its repair changes a correlation by
// more than the repair limit).
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace cli {

// Where standard error goes. A run shows its progress there only when it is
// a terminal, and only once the run has taken `progressAfterSeconds`.
struct Terminal {
  bool errIsTerminal = false;
  double progressAfterSeconds = 2;
  // The process is the program's own: standard output is its descriptor 1
  // and standard error its descriptor 2, and its signals are its own. A
  // SIGINT, SIGTERM, SIGHUP or SIGPIPE (a reader of the results that went
  // away, as `| head` does) wipes the progress line and removes the files
  // staged but not yet in place before the program ends; an output file
  // that is where standard output goes is refused.
  bool ownProcess = false;
};

// What draws PNG charts for --plot. Without `encode`, the program writes SVG
// charts only. The file itself is written by RunCli, as every file is
// (files/).
struct PngEncoder {
  // The SVG picture `svg` drawn as the bytes of a PNG file; nothing when it
  // cannot be drawn.
  using Encode = std::function<std::optional<std::string>(const std::string& svg)>;
  // Readies `encode`: nothing when it is ready, else the sentence that says
  // why PNG charts cannot be drawn. RunCli calls it once, before the run and
  // only when a PNG chart is asked for, and shows the sentence with exit
  // status 2: so a drawing part loaded on demand costs nothing to the runs
  // that write no PNG, and one that cannot be loaded is told before the run,
  // not after it. Unset, `encode` is always ready.
  using Load = std::function<std::optional<std::string>()>;

  Encode encode;
  Load load;

  PngEncoder() = default;
  // An encoder that is always ready: any function that draws.
  template <typename F>
  requires std::is_convertible_v<F, Encode> PngEncoder(F draw) : encode(std::move(draw)) {}
  PngEncoder(Encode encodeWith, Load loadWith) : encode(std::move(encodeWith)), load(std::move(loadWith)) {}
};

int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
           const Terminal& terminal = {}, const PngEncoder& encodePng = {});

}  // namespace cli
