// The scores reader (simulation::ReadScoresText) on any text, for batteries
// of 2, 3 and 20 tests: tessaline-cli --scores, a file or standard input.
//
// What it promises:
//   - accepted scores are exactly k, each a number (a decimal, perhaps with
//     an exponent), with k names
//     (empty or not) and k line numbers that never go down;
//   - a refusal's message, as the command line prints it, is short, valid
//     UTF-8 and holds no control character, line separator or direction mark;
//   - a stream that hands the text over in small pieces reads exactly as the
//     text in one piece.
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

#include "formats/scores_text.h"
#include "fuzz/check.h"
#include "fuzz/text_checks.h"
#include "model/score_number.h"
#include "numerics/number_text.h"

namespace {

void CheckAccepted(const simulation::ScoresText& scores, int k) {
  const auto size = static_cast<std::size_t>(k);
  FUZZ_CHECK(scores.scores.size() == size && scores.names.size() == size && scores.lines.size() == size);
  for (std::size_t i = 0; i < size; ++i) {
    simulation::ScoreNumber value;
    const numerics::tDecimal_read read = simulation::ReadScoreNumber(scores.scores[i], value);
    FUZZ_CHECK(read == numerics::tDecimal_read::ok || read == numerics::tDecimal_read::too_many_digits);
    FUZZ_CHECK(scores.lines[i] >= 1 && (i == 0 || scores.lines[i] >= scores.lines[i - 1]));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const int k : {2, 3, 20}) {
    simulation::ScoresText scores;
    simulation::ScoresTextError error;
    const bool accepted = simulation::ReadScoresText(text, k, scores, error);
    if (accepted) {
      CheckAccepted(scores, k);
    } else {
      FUZZ_CHECK(error.line >= 0);
      const std::string where = error.line > 0 ? ":" + std::to_string(error.line) : "";
      fuzz::CheckShowsOnlyText("scores.txt" + where + ": " + error.message);
    }

    fuzz::PiecewiseText pieces(text);
    std::istream in(&pieces);
    simulation::ScoresText streamed;
    simulation::ScoresTextError streamError;
    FUZZ_CHECK(simulation::ReadScoresText(in, k, streamed, streamError) == accepted);
    if (accepted) {
      FUZZ_CHECK(streamed.scores == scores.scores && streamed.names == scores.names && streamed.lines == scores.lines);
    } else {
      FUZZ_CHECK(streamError.line == error.line && streamError.message == error.message);
    }
  }
  return 0;
}
