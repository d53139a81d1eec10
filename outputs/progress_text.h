#pragma once
// A run's progress as people read it, the same wherever it shows (the
// command line's standard error, the page's progress line):
//
//   "12.3% done, about 4 s left"
//
// and how often it is worth showing: not before a run has taken a while, not
// more often than a few times a second, never at the run's start or end.
#include <chrono>
#include <cstdint>
#include <string>

namespace simulation {

// The part done in tenths of a percent, rounded down: a run is at 1000 only
// when it is done.
std::int64_t ProgressTenths(std::int64_t done, std::int64_t total);

// "12.3%": ProgressTenths as a percentage.
std::string ProgressPercent(std::int64_t done, std::int64_t total);

// "12.3% done, about 4 s left", the time left at the pace of the
// `elapsedSeconds` so far ("1 h 5 min", "3 min 20 s", "12 s"). `done` lies
// strictly between 0 and `total`.
std::string ProgressText(std::int64_t done, std::int64_t total, double elapsedSeconds);

// When a run's progress is shown: from `afterSeconds` after the pace
// starts, at most every quarter of a second. Update is called from one
// thread at a time (the engine reports from one at a time).
class ProgressPace {
 public:
  explicit ProgressPace(double afterSeconds);

  // The text to show now for `done` of `total`, or empty when nothing is
  // to be shown.
  std::string Update(std::int64_t done, std::int64_t total);

 private:
  using Clock = std::chrono::steady_clock;
  double after_;
  Clock::time_point start_;
  Clock::time_point lastShown_;
  bool shown_ = false;
};

}  // namespace simulation
