/*
 * Turns a run's progress into the text people see and decides how often it is shown. ProgressText
 * joins the percentage from ProgressTenths with a time left extrapolated linearly from the time
 * elapsed. ProgressPace keeps its start time and the time it last showed text. It returns text
 * only once its delay has passed, while the run is strictly between its start and end, and at
 * least a quarter second after the previous text.
 */
#include "outputs/progress_text.h"

#include <cmath>

namespace simulation {
namespace {

// "1 h 5 min", "3 min 20 s", "12 s".
std::string Duration(double seconds) {
  // Rounded up to whole seconds, so a few tenths left read "1 s"; 3725.2 s becomes 3726, which
  // reads "1 h 2 min".
  const auto s = static_cast<std::int64_t>(std::ceil(seconds));
  if (s >= 3600) return std::to_string(s / 3600) + " h " + std::to_string(s % 3600 / 60) + " min";
  if (s >= 60) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
  return std::to_string(s) + " s";
}

}  // namespace

std::int64_t ProgressTenths(std::int64_t done, std::int64_t total) {
  // Computed in long double so that done * 1000 cannot overflow int64. The cast truncates, so 999
  // of 1000 gives 999 (99.9%) and only done == total gives 1000.
  return static_cast<std::int64_t>(static_cast<long double>(done) * 1000 / total);
}

std::string ProgressPercent(std::int64_t done, std::int64_t total) {
  const std::int64_t tenths = ProgressTenths(done, total);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

std::string ProgressText(std::int64_t done, std::int64_t total, double elapsedSeconds) {
  const double fraction = static_cast<double>(done) / static_cast<double>(total);
  // Time left is elapsed × (1 − f) / f: 4 s elapsed at 50% leaves about 4 s.
  return ProgressPercent(done, total) + " done, about " + Duration(elapsedSeconds * (1 - fraction) / fraction) +
         " left";
}

ProgressPace::ProgressPace(double afterSeconds) : after_(afterSeconds), start_(Clock::now()) {}

std::string ProgressPace::Update(std::int64_t done, std::int64_t total) {
  const Clock::time_point now = Clock::now();
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  // At done 0 there is no pace to extrapolate from, and at total nothing is left to estimate.
  if (elapsed < after_ || done <= 0 || done >= total) return {};
  // The quarter-second spacing applies only after the first text has been shown.
  if (shown_ && now - lastShown_ < std::chrono::milliseconds(250)) return {};
  shown_ = true;
  lastShown_ = now;
  return ProgressText(done, total, elapsed);
}

}  // namespace simulation
