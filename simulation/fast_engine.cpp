#include "simulation/fast_engine.h"

#include <algorithm>
#include <barrier>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

#include "numerics/distrib.h"
#include "simulation/fast_kernels.h"

namespace simulation {
namespace {

using numerics::extended;
using numerics::RandomStream;

constexpr int kMaxThreads = 64;
// Attempts per thread and step: large enough that a step's work dwarfs the
// barrier between steps, small enough that a thread's deviates stay in its
// cache until it counts them.
constexpr std::int64_t kMaxChunk = 65536;
// All threads' deviate buffers together (two steps, 12 bytes an attempt).
constexpr std::int64_t kBufferBudget = std::int64_t{40} << 20;
// Individuals per call of the counting kernel.
constexpr std::size_t kBatch = 512;
// Deviates with u below 2^-12 are counted on the exact path: their error in
// double, 16e/u, would otherwise widen every guard band.
constexpr double kSmallU = 0x1p-12;
// Decisions of an attempt are off by less than 2^-42.9 (1 + 1/u^2); see the
// kernel. The band is a hundred times wider.
constexpr double kAttemptGuard = 0x1p-36;

bool ExactAttempt(extended ratioBound, std::int32_t zu, std::int32_t zv, double* x) {
  extended value;
  const bool accepted =
      numerics::ratio_of_uniforms_attempt(RandomStream::uniform(zu), RandomStream::uniform(zv), ratioBound, value);
  *x = static_cast<double>(value);
  return accepted;
}

// A run of deviates in stream order: a thread's chunk (attempt = first +
// offset) or the carry from the previous step (absolute attempt numbers).
struct Segment {
  const double* x = nullptr;
  const std::uint32_t* offset = nullptr;
  const std::int64_t* attempt = nullptr;
  std::int64_t firstAttempt = 0;
  std::int64_t start = 0;  // position of the first deviate in the step's stream
  std::int64_t count = 0;

  std::int64_t attemptAt(std::int64_t i) const { return attempt ? attempt[i] : firstAttempt + offset[i]; }
};

// The deviates of one step: the carry, then every thread's chunk in order.
// Individual g of the step is made of positions g k .. g k + k - 1.
struct Stream {
  Segment segments[kMaxThreads + 1];
  int segmentCount = 0;
  std::int64_t total = 0;
  std::int64_t individuals = 0;
  bool last = false;  // the run's last individuals

  const Segment& segmentOf(std::int64_t position) const {
    int s = 0;
    while (s + 1 < segmentCount && position >= segments[s + 1].start) ++s;
    return segments[s];
  }
  double xAt(std::int64_t position) const {
    const Segment& s = segmentOf(position);
    return s.x[position - s.start];
  }
  std::int64_t attemptAt(std::int64_t position) const {
    const Segment& s = segmentOf(position);
    return s.attemptAt(position - s.start);
  }
};

struct Worker {
  std::vector<double> x[2];
  std::vector<std::uint32_t> offset[2];
  std::int64_t count[2] = {};
  std::int64_t firstAttempt[2] = {};
  std::vector<std::int64_t> histogram;
  std::vector<std::uint32_t> undecided;
  std::vector<double> edge;  // one individual that straddles two segments
  std::int64_t attemptsDecidedExactly = 0;
  std::int64_t individualsCountedExactly = 0;
};

struct Carry {
  double x[maxTests] = {};
  std::int64_t attempt[maxTests] = {};
  std::int64_t count = 0;
};

class FastRun {
 public:
  FastRun(const BatteryView& battery, std::span<const LevelCutoffs> levels, std::int64_t trialCount,
          RandomStream start, const FastEngineOptions& options);
  FastEngineResult execute();

 private:
  struct Completion {
    FastRun* run;
    void operator()() noexcept { run->planStep(); }
  };

  void work(int t, std::barrier<Completion>& barrier);
  void generate(int t, std::int64_t step);
  void carryTail(const Stream& previous, int parity);
  void planStep();
  void evaluate(int t, const Stream& stream);
  void countBatch(Worker& worker, const Stream& stream, std::int64_t firstIndividual, const double* z,
                  std::size_t count);
  void countExactly(Worker& worker, const Stream& stream, std::int64_t firstPosition);

  int k_;
  int levelCount_;
  std::int64_t trialCount_;
  RandomStream start_;
  FastEngineOptions options_;
  numerics::tNormal_distribution normal_{0.0L, 1.0L};
  numerics::tMatrix L_;
  DeviationSDs deviationSD_ = {};
  DifferenceSDs differenceSD_ = {};
  std::vector<LevelCutoffs> levels_;
  fast::AttemptParams attemptParams_;
  fast::TrialParams trialParams_;

  int threads_ = 1;
  std::int64_t chunk_ = 0;
  std::vector<Worker> workers_;
  Carry carry_[2];
  Stream streams_[2];
  std::int64_t step_ = 0;       // the step whose generation the next completion closes
  std::int64_t remaining_ = 0;  // individuals not yet given to a stream
  std::int64_t done_ = 0;       // individuals counted
  std::int64_t lastAttempt_ = -1;
};

FastRun::FastRun(const BatteryView& battery, std::span<const LevelCutoffs> levels, std::int64_t trialCount,
                 RandomStream start, const FastEngineOptions& options)
    : k_(battery.k),
      levelCount_(static_cast<int>(levels.size())),
      trialCount_(trialCount),
      start_(start),
      options_(options),
      L_(*battery.L),
      levels_(levels.begin(), levels.end()) {
  std::copy(std::begin(*battery.deviationSD), std::end(*battery.deviationSD), std::begin(deviationSD_));
  for (int i = 0; i <= maxTests; ++i)
    std::copy(std::begin((*battery.differenceSD)[i]), std::end((*battery.differenceSD)[i]),
              std::begin(differenceSD_[i]));

  // The double path takes a deviate to be x itself.
  if (normal_.sigma != 1 || normal_.mu != 0) throw std::logic_error("the standard normal is not standard");

  const double scale = options.guardScale;
  attemptParams_.ratioBound = normal_.ratio_bound;
  attemptParams_.guard = kAttemptGuard * scale;
  attemptParams_.smallU = kSmallU;
  attemptParams_.exact = &ExactAttempt;
  for (int l = 0; l < fast::kMaxLanes; ++l) {
    const std::uint64_t steps = 2 * static_cast<std::uint64_t>(l) * fast::kStepsPerLane;
    attemptParams_.laneJump1[l] = numerics::power_mod(numerics::first_component.multiplier, steps,
                                                      numerics::first_component.modulus);
    attemptParams_.laneJump2[l] = numerics::power_mod(numerics::second_component.multiplier, steps,
                                                      numerics::second_component.modulus);
  }

  // The guard band of an individual's comparisons. With e = 2^-53, a deviate
  // in double is within 16e/u <= 2^-37 of the reference's (u >= 2^-12; see
  // the kernel) and |z| <= 9.3 (an accepted x has x^2 <= -4 ln u < 86.1).
  // With S the largest sum of |L[i][j]| over a row (at most sqrt(k)), a score
  // x[i] = sum of L[i][j] z[j], formed in double in any order, is within
  //   Bx = S (2^-37 + 23 e 10) < S 2^-36.9
  // of the reference's extended sum (rounding of L to doubles, at most 20
  // additions in either format). The mean of the scores, summed in double,
  // is within Bx + 2^-42 of the reference's, |x[i] - mean| and |x[i] - x[j]|
  // within 2 Bx + 2^-41. The reference compares a quotient by a standard
  // deviation, rounded to extended and for a difference to a double, so its
  // decision changes within a relative 2^-51 of cutoff * SD. The bands below
  // are eight times and 2^11 times wider: G = 2 S 2^-34 + 2^-40 absolute and
  // 2^-40 relative.
  double S = 0;
  for (int i = 1; i <= k_; ++i) {
    double row = 0;
    for (int j = 1; j <= i; ++j) {
      trialParams_.L[i - 1][j - 1] = static_cast<double>(L_(i, j));
      row += std::fabs(trialParams_.L[i - 1][j - 1]);
    }
    S = std::max(S, row);
  }
  const double G = scale * (2 * S * 0x1p-34 + 0x1p-40);
  const double rho = scale * 0x1p-40;
  constexpr double infinity = std::numeric_limits<double>::infinity();
  // A standard deviation that is zero or not finite never occurs for a
  // factored matrix; should it, the comparison goes to the exact path.
  auto sure = [&](double t) { return std::isfinite(t) && t > 0 ? t * (1 + rho) + G : infinity; };
  auto clear = [&](double t) { return std::isfinite(t) && t > 0 ? t * (1 - rho) - G : -infinity; };
  trialParams_.k = k_;
  trialParams_.levels = levelCount_;
  for (int level = 0; level < levelCount_; ++level) {
    const double low = levels_[level].lowCutoff;
    const double c = std::fabs(levels_[level].twoTailedCutoff);
    trialParams_.lowSure[level] = low - G;
    trialParams_.lowClear[level] = low + G;
    for (int i = 1; i <= k_; ++i) {
      trialParams_.deviationSure[level][i - 1] = sure(c * deviationSD_[i]);
      trialParams_.deviationClear[level][i - 1] = clear(c * deviationSD_[i]);
    }
    int p = 0;
    for (int i = 1; i < k_; ++i)
      for (int j = i + 1; j <= k_; ++j, ++p) {
        trialParams_.differenceSure[level][p] = sure(c * differenceSD_[i][j]);
        trialParams_.differenceClear[level][p] = clear(c * differenceSD_[i][j]);
      }
  }

  threads_ = options.threads > 0 ? options.threads : static_cast<int>(std::thread::hardware_concurrency());
  threads_ = std::clamp(threads_, 1, kMaxThreads);

  // Enough attempts per step for the whole run, about 1.37 per deviate, but
  // no more than the buffers allow. The chunk size changes where the stream
  // is cut, never the stream.
  const double expected = 1.4 * static_cast<double>(trialCount) * k_ / threads_ + fast::kChunkGranule;
  std::int64_t chunk = expected < static_cast<double>(kMaxChunk) ? static_cast<std::int64_t>(expected) : kMaxChunk;
  chunk = std::min(chunk, kBufferBudget / (threads_ * 2 * 12));
  chunk = std::max(chunk / fast::kChunkGranule, std::int64_t{1}) * fast::kChunkGranule;
  chunk_ = chunk;

  workers_.resize(threads_);
  for (Worker& w : workers_) {
    for (int parity = 0; parity < 2; ++parity) {
      w.x[parity].resize(chunk_);
      w.offset[parity].resize(chunk_);
    }
    w.histogram.assign(static_cast<std::size_t>(fast::kMaxLanes) * levelCount_ * fast::kHistogramStride, 0);
    w.undecided.resize(kBatch);
    w.edge.resize(maxTests);
  }
  remaining_ = trialCount_;
}

FastEngineResult FastRun::execute() {
  std::barrier<Completion> barrier(threads_, Completion{this});
  std::vector<std::thread> helpers;
  helpers.reserve(threads_ - 1);
  for (int t = 1; t < threads_; ++t) helpers.emplace_back([this, t, &barrier] { work(t, barrier); });
  work(0, barrier);
  for (std::thread& helper : helpers) helper.join();
  if (options_.progress) options_.progress(trialCount_, trialCount_);

  FastEngineResult result;
  result.threads = threads_;
  result.target = fast::KernelTarget();
  result.end = start_.jumped(2 * static_cast<std::uint64_t>(lastAttempt_ + 1));
  result.tallies.resize(levelCount_);
  for (int level = 0; level < levelCount_; ++level) {
    // Histogram of counts --> "j or more": tally[j] = sum over c >= j.
    std::int64_t histogram[fast::kHistogramStride] = {};
    for (const Worker& w : workers_) {
      result.attemptsDecidedExactly += level == 0 ? w.attemptsDecidedExactly : 0;
      result.individualsCountedExactly += level == 0 ? w.individualsCountedExactly : 0;
      for (int lane = 0; lane < fast::kMaxLanes; ++lane) {
        const std::int64_t* h = w.histogram.data() + (static_cast<std::size_t>(lane) * levelCount_ + level) *
                                                         fast::kHistogramStride;
        for (int b = 0; b < fast::kHistogramStride; ++b) histogram[b] += h[b];
      }
    }
    Tallies& tallies = result.tallies[level];
    auto fill = [](const std::int64_t* h, int top, auto& tally) {
      std::int64_t atLeast = 0;
      for (int j = top; j >= 1; --j) {
        atLeast += h[j];
        tally[j] = atLeast;
      }
    };
    fill(histogram + fast::kLowBins, k_, tallies.low);
    fill(histogram + fast::kDeviationBins, k_, tallies.deviation);
    fill(histogram + fast::kDifferenceBins, pairCount(k_), tallies.difference);
  }
  return result;
}

void FastRun::work(int t, std::barrier<Completion>& barrier) {
  for (std::int64_t step = 0;; ++step) {
    const int parity = static_cast<int>(step & 1);
    if (step > 0) {
      const Stream& previous = streams_[parity ^ 1];
      evaluate(t, previous);
      if (previous.last) break;
      if (t == 0) carryTail(previous, parity);
    }
    generate(t, step);
    barrier.arrive_and_wait();
  }
}

void FastRun::generate(int t, std::int64_t step) {
  Worker& w = workers_[t];
  const int parity = static_cast<int>(step & 1);
  const std::int64_t first = (step * threads_ + t) * chunk_;
  const RandomStream state = start_.jumped(2 * static_cast<std::uint64_t>(first));
  w.firstAttempt[parity] = first;
  w.count[parity] = static_cast<std::int64_t>(fast::GenerateDeviates(attemptParams_, state.word1(), state.word2(),
                                                                     chunk_, w.x[parity].data(),
                                                                     w.offset[parity].data(),
                                                                     &w.attemptsDecidedExactly));
}

// The deviates after the previous step's last whole individual open the
// next step's stream. They live in buffers that the step after next
// overwrites, so they are copied now.
void FastRun::carryTail(const Stream& previous, int parity) {
  Carry& carry = carry_[parity];
  carry.count = 0;
  for (std::int64_t p = previous.individuals * k_; p < previous.total; ++p) {
    carry.x[carry.count] = previous.xAt(p);
    carry.attempt[carry.count] = previous.attemptAt(p);
    ++carry.count;
  }
}

// Runs once per step on one thread, while the others wait: lays out the
// stream that the step generated and gives it its individuals.
void FastRun::planStep() {
  const int parity = static_cast<int>(step_ & 1);
  done_ += step_ > 0 ? streams_[parity ^ 1].individuals : 0;
  Stream& stream = streams_[parity];
  const Carry& carry = carry_[parity];
  stream.segmentCount = threads_ + 1;
  Segment& head = stream.segments[0];
  head = Segment{};
  if (step_ > 0) {
    head.x = carry.x;
    head.attempt = carry.attempt;
    head.count = carry.count;
  }
  std::int64_t position = head.count;
  for (int t = 0; t < threads_; ++t) {
    const Worker& w = workers_[t];
    Segment& s = stream.segments[t + 1];
    s.x = w.x[parity].data();
    s.offset = w.offset[parity].data();
    s.attempt = nullptr;
    s.firstAttempt = w.firstAttempt[parity];
    s.start = position;
    s.count = w.count[parity];
    position += s.count;
  }
  stream.total = position;
  stream.individuals = std::min(stream.total / k_, remaining_);
  remaining_ -= stream.individuals;
  stream.last = remaining_ == 0;
  if (stream.last) lastAttempt_ = stream.attemptAt(stream.individuals * k_ - 1);
  ++step_;
  if (options_.progress) options_.progress(done_, trialCount_);
}

void FastRun::evaluate(int t, const Stream& stream) {
  Worker& w = workers_[t];
  const Segment& own = stream.segments[t + 1];
  const std::int64_t k = k_;
  // Thread t counts the individuals that begin in its chunk (thread 0 also
  // those that begin in the carry).
  const std::int64_t from = t == 0 ? 0 : own.start;
  const std::int64_t to = own.start + own.count;
  const std::int64_t first = (from + k - 1) / k;
  const std::int64_t end = std::min((to + k - 1) / k, stream.individuals);
  if (first >= end) return;
  // Those wholly inside the chunk go to the kernel straight from it.
  const std::int64_t innerFirst = std::max(first, (own.start + k - 1) / k);
  const std::int64_t innerEnd = std::max(innerFirst, std::min(end, to / k));

  auto straddling = [&](std::int64_t g) {
    for (int j = 0; j < k_; ++j) w.edge[j] = stream.xAt(g * k + j);
    countBatch(w, stream, g, w.edge.data(), 1);
  };
  for (std::int64_t g = first; g < innerFirst; ++g) straddling(g);
  for (std::int64_t g = innerFirst; g < innerEnd; g += static_cast<std::int64_t>(kBatch)) {
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(kBatch, innerEnd - g));
    countBatch(w, stream, g, own.x + (g * k - own.start), count);
  }
  for (std::int64_t g = innerEnd; g < end; ++g) straddling(g);
}

void FastRun::countBatch(Worker& worker, const Stream& stream, std::int64_t firstIndividual, const double* z,
                         std::size_t count) {
  const std::size_t undecided =
      fast::CountIndividuals(trialParams_, z, count, worker.histogram.data(), worker.undecided.data());
  for (std::size_t i = 0; i < undecided; ++i)
    countExactly(worker, stream, (firstIndividual + worker.undecided[i]) * k_);
}

// The reference's arithmetic for one individual: its deviates recomputed in
// extended from their attempts' uniforms, x = L z, and the counts of every level.
void FastRun::countExactly(Worker& worker, const Stream& stream, std::int64_t firstPosition) {
  numerics::tVector z, x;
  for (int j = 1; j <= k_; ++j) {
    RandomStream s = start_.jumped(2 * static_cast<std::uint64_t>(stream.attemptAt(firstPosition + j - 1)));
    const std::int32_t zu = s.next();
    const std::int32_t zv = s.next();
    extended value;
    // Accepted, as the stream holds accepted deviates only.
    numerics::ratio_of_uniforms_attempt(RandomStream::uniform(zu), RandomStream::uniform(zv), normal_.ratio_bound,
                                        value);
    z[j] = normal_.sigma * value + normal_.mu;
  }
  numerics::matrix_times_vector(L_, k_, z, x);
  for (int level = 0; level < levelCount_; ++level) {
    const TrialCounts counts =
        CountAbnormal(k_, x, deviationSD_, differenceSD_, levels_[level].lowCutoff, levels_[level].twoTailedCutoff);
    std::int64_t* h = worker.histogram.data() + static_cast<std::size_t>(level) * fast::kHistogramStride;
    ++h[fast::kLowBins + counts.low];
    ++h[fast::kDeviationBins + counts.deviation];
    ++h[fast::kDifferenceBins + counts.difference];
  }
  ++worker.individualsCountedExactly;
}

}  // namespace

FastEngineResult RunFastEngine(const BatteryView& battery, std::span<const LevelCutoffs> levels,
                               std::int64_t trialCount, RandomStream start, const FastEngineOptions& options) {
  if (battery.k < 2 || battery.k > maxTests) throw std::invalid_argument("the number of tests must be 2 to 20");
  if (trialCount < 1) throw std::invalid_argument("the number of trials must be at least 1");
  if (levels.empty() || levels.size() > static_cast<std::size_t>(maxLevelsPerPass))
    throw std::invalid_argument("one pass tallies 1 to 10 levels");
  FastRun run(battery, levels, trialCount, start, options);
  return run.execute();
}

std::string FastEngineTarget() { return fast::KernelTarget(); }

MultiLevelOutcome SimulateLevelsFast(int k, const CorrelationMatrix& R, std::span<const LevelCutoffs> levels,
                                     std::int64_t trialCount, const TrialHooks& hooks,
                                     const FastEngineOptions& options) {
  if (k < 2 || k > maxTests) throw std::invalid_argument("the number of tests must be 2 to 20");
  if (trialCount < 1) throw std::invalid_argument("the number of trials must be at least 1");

  MultiLevelOutcome outcome;
  numerics::tMatrix F;
  for (int i = 1; i <= k; ++i)
    for (int j = 1; j <= k; ++j) F(i, j) = R[i][j];
  numerics::mirror_lower_triangle(k, F);

  double sumAll = 0;
  double rowSum[maxTests + 1] = {};
  DifferenceSDs differenceSD = {};
  DeviationSDs deviationSD = {};
  for (int i = 1; i <= k; ++i)
    for (int j = 1; j <= k; ++j) {
      sumAll = static_cast<double>(sumAll + F(i, j));
      rowSum[i] = static_cast<double>(rowSum[i] + F(i, j));
      differenceSD[i][j] = static_cast<double>(std::sqrt(2 - 2 * F(i, j)));
    }
  sumAll = static_cast<double>(static_cast<extended>(sumAll) / (k * k));
  for (int i = 1; i <= k; ++i) {
    rowSum[i] = static_cast<double>(static_cast<extended>(rowSum[i]) / k);
    const extended variance = (1 + static_cast<extended>(sumAll)) - 2 * static_cast<extended>(rowSum[i]);
    if (variance < 0) throw EInvalidOp();
    deviationSD[i] = static_cast<double>(std::sqrt(variance));
  }
  outcome.cholesky = numerics::cholesky(k, F);
  if (!outcome.cholesky.positive_definite) return outcome;

  if (hooks.trialsStarting) hooks.trialsStarting();
  const BatteryView battery{k, &F, &deviationSD, &differenceSD};
  outcome.engine = RunFastEngine(battery, levels, trialCount,
                                 RandomStream(numerics::uniform_seed1, numerics::uniform_seed2), options);
  numerics::uniform_seed1 = outcome.engine.end.word1();
  numerics::uniform_seed2 = outcome.engine.end.word2();
  outcome.tallies = outcome.engine.tallies;
  for (const Tallies& tallies : outcome.tallies) outcome.rates.push_back(Percentages(k, tallies, trialCount));
  outcome.completed = true;
  if (hooks.trialsFinished) hooks.trialsFinished();
  return outcome;
}

SimulationOutcome SimulateBaseRatesFast(int k, const CorrelationMatrix& R, double lowCutoff, double twoTailedCutoff,
                                        std::int64_t trialCount, const TrialHooks& hooks,
                                        const FastEngineOptions& options) {
  const LevelCutoffs level{lowCutoff, twoTailedCutoff};
  MultiLevelOutcome multi = SimulateLevelsFast(k, R, std::span(&level, 1), trialCount, hooks, options);
  SimulationOutcome outcome;
  outcome.completed = multi.completed;
  outcome.cholesky = multi.cholesky;
  if (multi.completed) outcome.rates = multi.rates.front();
  return outcome;
}

}  // namespace simulation
