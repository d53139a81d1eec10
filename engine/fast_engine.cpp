#include "engine/fast_engine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/fast_kernels.h"
#include "model/prepare.h"
#include "numerics/distrib.h"

namespace simulation {
namespace {

using numerics::extended;
using numerics::RandomStream;

// Attempts per chunk: a task of some tens of microseconds, whose deviates
// (128 KB) stay in cache until they are counted.
constexpr std::int64_t kMaxChunk = 16384;
// Chunks held at once: how far generation may run ahead of counting, so that
// a thread that the system holds back does not stop the others. 32 chunks
// take 4.3 MB, whatever k, the trial count or the number of threads.
constexpr std::int64_t kRing = 32;
// Individuals per call of the counting kernel.
constexpr std::size_t kBatch = 512;
// Deviates with u below 2^-12 are counted on the exact path: their error in
// double, up to 16e/u, is too large for the guard bands of the others.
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

// The attempt number, counted from the chunk's first, of the accepted
// attempt of rank `index` (from 0) in a chunk's acceptance bitmap. Scans from
// the nearer end.
std::int64_t acceptedAttempt(const std::uint64_t* words, std::int64_t wordCount, std::int64_t count,
                             std::int64_t index) {
  auto nth = [](std::uint64_t word, int rank) {
    for (int i = 0; i < rank; ++i) word &= word - 1;
    return std::countr_zero(word);
  };
  if (2 * index < count) {
    for (std::int64_t w = 0;; ++w) {
      const int here = std::popcount(words[w]);
      if (index < here) return 64 * w + nth(words[w], static_cast<int>(index));
      index -= here;
    }
  }
  std::int64_t after = count - 1 - index;  // accepted attempts after the one sought
  for (std::int64_t w = wordCount - 1;; --w) {
    const int here = std::popcount(words[w]);
    if (after < here) return 64 * w + nth(words[w], here - 1 - static_cast<int>(after));
    after -= here;
  }
}

// One slot of the ring: the deviates of one chunk of attempts, in stream order.
struct Chunk {
  std::unique_ptr<double[]> x;                // accepted deviates; NaN where u was tiny
  std::unique_ptr<std::uint64_t[]> accepted;  // one bit per attempt
  std::int64_t index = -1;                    // the chunk held
  std::int64_t count = 0;                     // accepted deviates
  std::int64_t start = 0;                     // stream position of the first, once every earlier chunk is in
  bool generated = false;
  bool counted = false;
};

struct Worker {
  std::vector<std::int64_t> histogram;  // per view, then per lane and level
  std::vector<std::int64_t> ruleHits;   // per view, then per lane
  std::vector<double> ability;          // of a batch's individuals
  std::vector<std::uint32_t> undecided;
  std::vector<std::uint8_t> countedExactly;  // of a batch's individuals, in the view being counted
  std::vector<double> scores;                // a batch's x in double, k per individual
  std::vector<double> metricZ;               // a batch's z on the metric, k per individual
  std::vector<double> edge;                  // one individual that straddles two chunks
  std::int64_t attemptsDecidedExactly = 0;
  std::int64_t individualsCountedExactly = 0;
};

// The run: chunk c holds attempts c C .. c C + C - 1 of the stream from the
// start state. Threads take tasks from one queue: generate the next chunk
// into the ring, or count the individuals that begin in the oldest chunk not
// yet handed out. Individual g is made of stream positions g k .. g k + k - 1,
// whichever chunks hold them.
class FastRun {
 public:
  FastRun(const PreparedBattery& battery, std::span<const LevelCutoffs> levels, std::int64_t trialCount,
          RandomStream start, const FastEngineOptions& options, const PassDesign& design, const PreparedBattery* given);
  FastEngineResult execute();

 private:
  struct Task {
    bool count = false;  // else generate
    std::int64_t chunk = 0;
  };

  void work(Worker& worker);
  bool takeTask(std::unique_lock<std::mutex>& lock, Task& task);
  bool countReady(std::int64_t c) const;
  bool generateReady(std::int64_t c) const;
  void generate(Worker& worker, std::int64_t c);
  void generated(std::int64_t c);
  void count(Worker& worker, std::int64_t c);
  void counted(std::int64_t c);
  Chunk& slot(std::int64_t c) { return ring_[c % ringSize_]; }
  const Chunk& slot(std::int64_t c) const { return ring_[c % ringSize_]; }
  // The chunk holding stream position `position`, searched from chunk c on.
  const Chunk& holding(std::int64_t c, std::int64_t position) const;
  double xAt(std::int64_t c, std::int64_t position) const;
  std::int64_t attemptAt(std::int64_t c, std::int64_t position) const;
  void countBatch(Worker& worker, std::int64_t c, std::int64_t firstIndividual, const double* z, std::size_t count);
  void countExactly(Worker& worker, int view, std::int64_t c, std::int64_t firstPosition);
  // The reference's scores of one individual of a battery view: its deviates
  // recomputed in extended from their attempts' uniforms, x = L z (+ r a).
  void exactScores(int view, std::int64_t c, std::int64_t firstPosition, numerics::tVector& x) const;
  // Counts the values `x` (the reference's scores, or an individual's z on
  // the metric) under every level into the view's histogram, and its rules.
  void countValues(Worker& worker, int view, const numerics::tVector& x);
  // Whether the individual with values `x` meets a rule, every criterion a
  // rule names decided exactly.
  bool rulesMetExactly(const numerics::tVector& x) const;
  // The same from the values in double with the view's guard bands; nothing
  // when a verdict lies inside a band.
  std::optional<bool> rulesMetGuarded(const fast::TrialParams& params, const double* x) const;
  // The individual's z on the metric from its scores in double, each whole
  // score decided with a guard band; false when one lies inside it.
  bool metricZGuarded(const double* x, double guard, double* z) const;
  void metricZExactly(const numerics::tVector& x, numerics::tVector& z) const;
  // Rules and the metric's counts of a batch, for base view v.
  void countBeyondKernel(Worker& worker, int view, std::int64_t c, std::int64_t firstIndividual, const double* z,
                         std::size_t count);
  // The guard band of a view's comparisons (see fillParams).
  double guardOf(const numerics::tMatrix& L, bool conditioned) const;
  // The kernel's parameters of one view: its factor, its guard bands, the
  // levels' thresholds and the rules.
  void fillParams(fast::TrialParams& params, const numerics::tMatrix& L, bool conditioned, double G) const;
  std::size_t histogramSize() const {
    return static_cast<std::size_t>(fast::kMaxVectorLanes) * levelCount_ * fast::kHistogramStride;
  }

  int k_;
  int levelCount_;
  std::int64_t trialCount_;
  std::int64_t positions_;  // k * trialCount: the stream positions the run uses
  RandomStream start_;
  FastEngineOptions options_;
  numerics::tNormal_distribution normal_{0, 1};
  DeviationSDs deviationSD_;
  DifferenceSDs differenceSD_;
  std::vector<LevelCutoffs> levels_;
  std::vector<PassRule> rules_;
  std::optional<AbilityCondition> ability_;
  AbilitySampler sampler_{AbilityCondition{}};
  fast::AttemptParams attemptParams_;
  // The views of the same individuals: the battery itself, with
  // PassDesign::alsoGiven the battery given the ability (x = L' z + r a), and
  // with PassDesign::metric each of them on the scores' own metric (view
  // baseViews_ + v counts the whole scores of view v).
  struct View {
    fast::TrialParams params;
    numerics::tMatrix L;
    bool conditioned = false;
    double guard = 0;   // the band of its comparisons of x
    int metricOf = -1;  // a metric view: the view whose scores it reports
  };
  View views_[4];
  int viewCount_ = 1;
  int baseViews_ = 1;
  // Rules within domains are decided test by test, beside the kernel.
  bool rulesBeyondKernel_ = false;
  std::optional<MetricScales> metric_;
  bool metricNeedsScores_ = false;  // a test on a continuous scale keeps its x on the metric
  ReportedZTable metricTables_[scaleCount];

  int threads_ = 1;
  std::int64_t chunk_ = 0;
  double deviatesPerChunk_ = 0;
  std::int64_t ringSize_ = 0;
  std::vector<Chunk> ring_;
  std::vector<Worker> workers_;

  // Under mutex_.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::int64_t nextGenerate_ = 0;  // the next chunk to generate
  std::int64_t generated_ = 0;     // chunks 0 .. generated_ - 1 are in, with their starts
  std::int64_t streamEnd_ = 0;     // deviates in those chunks
  std::int64_t nextCount_ = 0;     // the next chunk whose individuals to count
  std::int64_t counted_ = 0;       // chunks 0 .. counted_ - 1 are counted
  std::int64_t lastChunk_ = -1;    // the chunk where the last individual begins, once known
  std::int64_t done_ = 0;          // individuals counted
  bool finished_ = false;
  std::int64_t lastAttempt_ = -1;  // the attempt of the run's last deviate

  std::mutex progressMutex_;
  std::int64_t reported_ = 0;  // under progressMutex_
};

FastRun::FastRun(const PreparedBattery& battery, std::span<const LevelCutoffs> levels, std::int64_t trialCount,
                 RandomStream start, const FastEngineOptions& options, const PassDesign& design,
                 const PreparedBattery* given)
    : k_(battery.k),
      levelCount_(static_cast<int>(levels.size())),
      trialCount_(trialCount),
      start_(start),
      options_(options),
      deviationSD_(battery.deviationSD),
      differenceSD_(battery.differenceSD),
      levels_(levels.begin(), levels.end()),
      rules_(design.rules),
      ability_(design.ability ? design.ability : design.alsoGiven) {
  // The double path takes a deviate to be x itself.
  if (normal_.sigma != 1 || normal_.mu != 0) throw std::logic_error("the standard normal is not standard");

  const double scale = options.guardScale;
  attemptParams_.ratioBound = normal_.ratio_bound;
  attemptParams_.guard = kAttemptGuard * scale;
  attemptParams_.smallU = kSmallU;
  attemptParams_.exact = &ExactAttempt;
  for (int l = 0; l < fast::kMaxLanes; ++l) {
    const std::uint64_t steps = 2 * static_cast<std::uint64_t>(l) * fast::kStepsPerLane;
    attemptParams_.laneJump1[l] =
        numerics::power_mod(numerics::first_component.multiplier, steps, numerics::first_component.modulus);
    attemptParams_.laneJump2[l] =
        numerics::power_mod(numerics::second_component.multiplier, steps, numerics::second_component.modulus);
  }

  if (ability_) sampler_ = AbilitySampler(*ability_);
  for (const PassRule& rule : rules_) rulesBeyondKernel_ = rulesBeyondKernel_ || !rule.domains.empty();
  views_[0].L = battery.L;
  views_[0].conditioned = design.ability.has_value();
  if (given) {
    views_[1].L = given->L;
    views_[1].conditioned = true;
    baseViews_ = 2;
  }
  viewCount_ = baseViews_;
  for (int v = 0; v < baseViews_; ++v) {
    views_[v].guard = guardOf(views_[v].L, views_[v].conditioned);
    fillParams(views_[v].params, views_[v].L, views_[v].conditioned, views_[v].guard);
  }
  if (design.metric && AnyWholeScores(k_, *design.metric)) {
    metric_ = design.metric;
    for (int i = 1; i <= k_; ++i) {
      const ScoreScale scale = (*metric_)[static_cast<std::size_t>(i)];
      if (!ReportsWholeScores(scale)) metricNeedsScores_ = true;
      ReportedZTable& table = metricTables_[static_cast<std::size_t>(scale)];
      if (table.z.empty() && ReportsWholeScores(scale)) table = ReportedZTable(scale);
    }
    // A metric view counts the z the kernel is handed, as they are: its
    // factor is the identity; its bands are those of the scores it reports,
    // which a test on a continuous scale keeps.
    numerics::tMatrix identity;
    for (int i = 1; i <= k_; ++i) identity(i, i) = 1;
    for (int v = 0; v < baseViews_; ++v) {
      View& view = views_[baseViews_ + v];
      view.L = identity;
      view.metricOf = v;
      view.guard = views_[v].guard;
      fillParams(view.params, identity, false, view.guard);
    }
    viewCount_ = 2 * baseViews_;
  }

  threads_ = options.threads > 0 ? options.threads : static_cast<int>(std::thread::hardware_concurrency());
  threads_ = std::clamp(threads_, 1, maxThreads);

  // A short run takes smaller chunks, a few per thread; an attempt is
  // accepted with probability 0.73. The chunk size changes where the stream
  // is cut, never the stream.
  constexpr double acceptance = 0.73;
  positions_ = trialCount * k_;
  const double attempts = static_cast<double>(positions_) / acceptance / (4.0 * threads_);
  std::int64_t chunk = attempts < static_cast<double>(kMaxChunk) ? static_cast<std::int64_t>(attempts) : kMaxChunk;
  chunk = (chunk / fast::kChunkGranule + 1) * fast::kChunkGranule;
  chunk_ = std::min(chunk, kMaxChunk);
  deviatesPerChunk_ = acceptance * static_cast<double>(chunk_);

  // No more slots than the run can fill; left uninitialised, as the kernel
  // writes every value it later reads.
  const auto chunksNeeded = static_cast<std::int64_t>(static_cast<double>(positions_) / deviatesPerChunk_) + 2;
  ringSize_ = std::min(kRing, chunksNeeded + 2 * threads_);
  ring_.resize(ringSize_);
  for (Chunk& c : ring_) {
    c.x.reset(new double[chunk_ + fast::kMaxVectorLanes]);
    c.accepted.reset(new std::uint64_t[chunk_ / 64]);
  }
  workers_.resize(threads_);
  for (Worker& w : workers_) {
    w.histogram.assign(histogramSize() * viewCount_, 0);
    w.undecided.resize(kBatch);
    w.ruleHits.assign(static_cast<std::size_t>(fast::kMaxVectorLanes) * viewCount_, 0);
    w.ability.resize(kBatch);
    w.edge.resize(numerics::max_tests);
    w.countedExactly.resize(kBatch);
    if (rulesBeyondKernel_ || metric_) w.scores.resize(kBatch * static_cast<std::size_t>(k_));
    if (metric_) w.metricZ.resize(kBatch * static_cast<std::size_t>(k_));
  }
}

double FastRun::guardOf(const numerics::tMatrix& L, bool conditioned) const {
  const double scale = options_.guardScale;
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
      row += std::fabs(static_cast<double>(L(i, j)));
    }
    S = std::max(S, row);
  }
  // With an ability a, x[i] gains r[i] a, within |a| 2^-52 of the
  // reference's extended product and sum besides a rounding of x itself
  // (|x| < 10 + |a|): the band grows by 2 (|a| + 10) 2^-46, far beyond.
  double abilityGuard = 0;
  if (conditioned) abilityGuard = 2 * (sampler_.largest() + std::fabs(ability_->low) + 10) * 0x1p-46;
  return scale * (2 * S * 0x1p-34 + 0x1p-40 + abilityGuard);
}

void FastRun::fillParams(fast::TrialParams& params, const numerics::tMatrix& L, bool conditioned, double G) const {
  const double scale = options_.guardScale;
  for (int i = 1; i <= k_; ++i)
    for (int j = 1; j <= i; ++j) params.L[i - 1][j - 1] = static_cast<double>(L(i, j));
  if (conditioned) {
    params.conditioned = true;
    for (int i = 1; i <= k_; ++i) params.r[i - 1] = ability_->correlations[i];
  }

  const double rho = scale * 0x1p-40;
  constexpr double infinity = std::numeric_limits<double>::infinity();
  // A standard deviation that is zero or not finite never occurs for a
  // factored matrix; should it, the comparison goes to the exact path.
  auto sure = [&](double t) { return std::isfinite(t) && t > 0 ? t * (1 + rho) + G : infinity; };
  auto clear = [&](double t) { return std::isfinite(t) && t > 0 ? t * (1 - rho) - G : -infinity; };
  params.k = k_;
  params.levels = levelCount_;
  for (int level = 0; level < levelCount_; ++level) {
    // At or below the low cut-off takes the same band: inside it the exact
    // path decides, whichever relation holds.
    const double low = levels_[level].lowCutoff;
    const double c = std::fabs(levels_[level].twoTailedCutoff);
    params.lowSure[level] = low - G;
    params.lowClear[level] = low + G;
    // A weakness: mean - x[i] against |weakness cut-off| times its SD.
    const bool weakness = levels_[level].weaknessesOnly;
    const double w = weakness ? std::fabs(levels_[level].weaknessCutoff) : c;
    params.weakness[level] = weakness;
    for (int i = 1; i <= k_; ++i) {
      params.deviationSure[level][i - 1] = sure(w * deviationSD_[i]);
      params.deviationClear[level][i - 1] = clear(w * deviationSD_[i]);
    }
    int p = 0;
    for (int i = 1; i < k_; ++i)
      for (int j = i + 1; j <= k_; ++j, ++p) {
        params.differenceSure[level][p] = sure(c * differenceSD_(i, j));
        params.differenceClear[level][p] = clear(c * differenceSD_(i, j));
      }
  }

  // Rules within domains are decided beside the kernel, and with them every
  // rule, since a rule set is met when any one of its rules is.
  params.rules = rulesBeyondKernel_ ? 0 : static_cast<int>(rules_.size());
  for (std::size_t n = 0; n < static_cast<std::size_t>(params.rules); ++n) {
    params.ruleLevel[n] = rules_[n].criterion;
    params.ruleKind[n] = static_cast<int>(rules_[n].count);
    params.ruleAtLeast[n] = rules_[n].atLeast;
  }
}

FastEngineResult FastRun::execute() {
  std::vector<std::thread> helpers;
  helpers.reserve(threads_ - 1);
  for (int t = 1; t < threads_; ++t) helpers.emplace_back([this, t] { work(workers_[t]); });
  work(workers_[0]);
  for (std::thread& helper : helpers) helper.join();

  FastEngineResult result;
  result.threads = threads_;
  result.target = fast::KernelTarget();
  result.end = start_.jumped(2 * static_cast<std::uint64_t>(lastAttempt_ + 1));
  for (const Worker& w : workers_) {
    for (int lane = 0; lane < fast::kMaxVectorLanes; ++lane) {
      auto hits = [&](int view) { return w.ruleHits[static_cast<std::size_t>(fast::kMaxVectorLanes * view + lane)]; };
      result.rulesMet += hits(0);
      if (baseViews_ == 2) result.givenRulesMet += hits(1);
      if (metric_) result.metricRulesMet += hits(baseViews_);
      if (metric_ && baseViews_ == 2) result.metricGivenRulesMet += hits(baseViews_ + 1);
    }
    result.attemptsDecidedExactly += w.attemptsDecidedExactly;
    result.individualsCountedExactly += w.individualsCountedExactly;
  }
  for (int v = 0; v < viewCount_; ++v) {
    const bool metricView = views_[v].metricOf >= 0;
    const int base = metricView ? views_[v].metricOf : v;
    std::vector<Tallies>& tallyList = metricView ? (base == 0 ? result.metricTallies : result.metricGivenTallies)
                                                 : (base == 0 ? result.tallies : result.givenTallies);
    tallyList.resize(levelCount_);
    for (int level = 0; level < levelCount_; ++level) {
      // Histogram of counts --> "j or more": tally[j] = sum over c >= j.
      std::int64_t histogram[fast::kHistogramStride] = {};
      for (const Worker& w : workers_)
        for (int lane = 0; lane < fast::kMaxVectorLanes; ++lane) {
          const std::int64_t* h = w.histogram.data() + histogramSize() * v +
                                  (static_cast<std::size_t>(lane) * levelCount_ + level) * fast::kHistogramStride;
          for (int b = 0; b < fast::kHistogramStride; ++b) histogram[b] += h[b];
        }
      Tallies& tallies = tallyList[level];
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
  }
  return result;
}

void FastRun::work(Worker& worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  Task task;
  while (takeTask(lock, task)) {
    lock.unlock();
    if (task.count)
      count(worker, task.chunk);
    else
      generate(worker, task.chunk);
    lock.lock();
    if (task.count)
      counted(task.chunk);
    else
      generated(task.chunk);
    wake_.notify_all();
    if (task.count && options_.progress) {
      // Reported outside the queue's lock, one report at a time; a count
      // that another thread has already overtaken is not reported, so the
      // reports only grow and the last is the total.
      const std::int64_t done = done_;
      lock.unlock();
      {
        std::lock_guard<std::mutex> reporting(progressMutex_);
        if (done > reported_) {
          reported_ = done;
          options_.progress(done, trialCount_);
        }
      }
      lock.lock();
    }
  }
}

// Counting first: it frees slots of the ring and reads deviates while they
// are still in cache.
bool FastRun::takeTask(std::unique_lock<std::mutex>& lock, Task& task) {
  for (;;) {
    if (finished_) return false;
    if (countReady(nextCount_)) {
      task = {true, nextCount_++};
      return true;
    }
    if (generateReady(nextGenerate_)) {
      task = {false, nextGenerate_++};
      Chunk& chunk = slot(task.chunk);
      chunk.index = task.chunk;
      chunk.generated = false;
      chunk.counted = false;
      return true;
    }
    wake_.wait(lock);
  }
}

// Chunk c can be counted once it is in and so are the deviates of the last
// individual that begins in it.
bool FastRun::countReady(std::int64_t c) const {
  if (c >= generated_ || (lastChunk_ >= 0 && c > lastChunk_)) return false;
  const Chunk& chunk = slot(c);
  const std::int64_t end = std::min(chunk.start + chunk.count, positions_);
  if (end <= chunk.start) return true;
  const std::int64_t lastBegins = (end - 1) / k_ * k_;  // stream positions of individuals are multiples of k
  return lastBegins < chunk.start || lastBegins + k_ <= streamEnd_;
}

// Chunk c can be generated once the chunk that held its slot is counted,
// and while the chunks in and on their way may fall short of the run.
bool FastRun::generateReady(std::int64_t c) const {
  if (c - ringSize_ >= counted_) return false;
  const double coming = static_cast<double>(streamEnd_) + static_cast<double>(c - generated_) * deviatesPerChunk_;
  return coming < static_cast<double>(positions_);
}

void FastRun::generate(Worker& worker, std::int64_t c) {
  Chunk& chunk = slot(c);
  const RandomStream state = start_.jumped(2 * static_cast<std::uint64_t>(c * chunk_));
  chunk.count = static_cast<std::int64_t>(fast::GenerateDeviates(attemptParams_, state.word1(), state.word2(), chunk_,
                                                                 chunk.x.get(), chunk.accepted.get(),
                                                                 &worker.attemptsDecidedExactly));
}

// Under the lock: chunks join the stream in order.
void FastRun::generated(std::int64_t c) {
  slot(c).generated = true;
  while (generated_ < nextGenerate_ && slot(generated_).generated) {
    Chunk& chunk = slot(generated_);
    chunk.start = streamEnd_;
    streamEnd_ += chunk.count;
    // The last individual begins at position positions_ - k.
    if (lastChunk_ < 0 && streamEnd_ > positions_ - k_) lastChunk_ = generated_;
    ++generated_;
  }
}

// Under the lock.
void FastRun::counted(std::int64_t c) {
  Chunk& chunk = slot(c);
  chunk.counted = true;
  while (counted_ < nextCount_ && slot(counted_).counted) {
    const Chunk& done = slot(counted_);
    const std::int64_t end = std::min(done.start + done.count, positions_);
    done_ = std::min((end + k_ - 1) / k_, trialCount_);
    ++counted_;
  }
  if (lastChunk_ >= 0 && counted_ > lastChunk_) finished_ = true;
}

const Chunk& FastRun::holding(std::int64_t c, std::int64_t position) const {
  while (position >= slot(c).start + slot(c).count) ++c;
  return slot(c);
}

double FastRun::xAt(std::int64_t c, std::int64_t position) const {
  const Chunk& chunk = holding(c, position);
  return chunk.x[position - chunk.start];
}

std::int64_t FastRun::attemptAt(std::int64_t c, std::int64_t position) const {
  const Chunk& chunk = holding(c, position);
  return chunk.index * chunk_ + acceptedAttempt(chunk.accepted.get(), chunk_ / 64, chunk.count, position - chunk.start);
}

// The individuals that begin in chunk c: those wholly inside it straight from
// the chunk, the one that runs on into the next chunk from a copy.
void FastRun::count(Worker& worker, std::int64_t c) {
  const Chunk& chunk = slot(c);
  const std::int64_t k = k_;
  const std::int64_t end = std::min(chunk.start + chunk.count, positions_);
  const std::int64_t first = (chunk.start + k - 1) / k;
  const std::int64_t last = (end + k - 1) / k;  // one past
  const std::int64_t inside = std::max(first, std::min(last, (chunk.start + chunk.count) / k));
  for (std::int64_t g = first; g < inside; g += static_cast<std::int64_t>(kBatch)) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(kBatch, inside - g));
    countBatch(worker, c, g, chunk.x.get() + (g * k - chunk.start), n);
  }
  for (std::int64_t g = inside; g < last; ++g) {
    for (int j = 0; j < k_; ++j) worker.edge[j] = xAt(c, g * k + j);
    countBatch(worker, c, g, worker.edge.data(), 1);
  }
  if (last == trialCount_ && first < last) {
    // Only this task counts the run's last individual.
    lastAttempt_ = attemptAt(c, positions_ - 1);
  }
}

void FastRun::countBatch(Worker& worker, std::int64_t c, std::int64_t firstIndividual, const double* z,
                         std::size_t count) {
  if (ability_)
    for (std::size_t i = 0; i < count; ++i)
      worker.ability[i] = sampler_(firstIndividual + static_cast<std::int64_t>(i));
  // Each view counts the same deviates, while they are in cache.
  for (int v = 0; v < baseViews_; ++v) {
    const std::size_t undecided = fast::CountIndividuals(
        views_[v].params, z, worker.ability.data(), count, worker.histogram.data() + histogramSize() * v,
        worker.ruleHits.data() + static_cast<std::size_t>(fast::kMaxVectorLanes) * v, worker.undecided.data());
    std::fill(worker.countedExactly.begin(), worker.countedExactly.begin() + static_cast<std::ptrdiff_t>(count), 0);
    for (std::size_t i = 0; i < undecided; ++i) {
      worker.countedExactly[worker.undecided[i]] = 1;
      countExactly(worker, v, c, (firstIndividual + worker.undecided[i]) * k_);
    }
    if (rulesBeyondKernel_ || metric_) countBeyondKernel(worker, v, c, firstIndividual, z, count);
  }
}

void FastRun::countBeyondKernel(Worker& worker, int v, std::int64_t c, std::int64_t firstIndividual, const double* z,
                                std::size_t count) {
  const View& view = views_[v];
  const auto k = static_cast<std::size_t>(k_);
  // The scores in double, as the kernel forms them: within its guard band
  // of the reference's.
  for (std::size_t g = 0; g < count; ++g) {
    const double* deviates = z + g * k;
    double* x = worker.scores.data() + g * k;
    for (int i = 0; i < k_; ++i) {
      double sum = 0;
      for (int j = 0; j <= i; ++j) sum += view.params.L[i][j] * deviates[j];
      if (view.conditioned) sum += view.params.r[i] * worker.ability[g];
      x[i] = sum;
    }
  }
  std::int64_t* hits = worker.ruleHits.data() + static_cast<std::size_t>(fast::kMaxVectorLanes) * v;
  if (rulesBeyondKernel_)
    for (std::size_t g = 0; g < count; ++g) {
      if (worker.countedExactly[g]) continue;  // its rules with its counts
      std::optional<bool> met = rulesMetGuarded(view.params, worker.scores.data() + g * k);
      if (!met) {
        numerics::tVector x;
        exactScores(v, c, (firstIndividual + static_cast<std::int64_t>(g)) * k_, x);
        met = rulesMetExactly(x);
      }
      if (*met) ++*hits;
    }
  if (!metric_) return;

  // The metric's view: each individual's z on its tests' scales, then the
  // kernel's count of them.
  const int m = baseViews_ + v;
  for (std::size_t g = 0; g < count; ++g) {
    double* zm = worker.metricZ.data() + g * k;
    if (metricZGuarded(worker.scores.data() + g * k, view.guard, zm)) continue;
    numerics::tVector x, exact;
    exactScores(v, c, (firstIndividual + static_cast<std::int64_t>(g)) * k_, x);
    metricZExactly(x, exact);
    for (int i = 0; i < k_; ++i) zm[i] = static_cast<double>(exact[i + 1]);
  }
  const std::size_t undecided = fast::CountIndividuals(
      views_[m].params, worker.metricZ.data(), worker.ability.data(), count,
      worker.histogram.data() + histogramSize() * m,
      worker.ruleHits.data() + static_cast<std::size_t>(fast::kMaxVectorLanes) * m, worker.undecided.data());
  std::fill(worker.countedExactly.begin(), worker.countedExactly.begin() + static_cast<std::ptrdiff_t>(count), 0);
  auto metricValues = [&](std::size_t g, numerics::tVector& values) {
    if (metricNeedsScores_) {
      // A test on a continuous scale keeps the reference's x.
      numerics::tVector x;
      exactScores(v, c, (firstIndividual + static_cast<std::int64_t>(g)) * k_, x);
      metricZExactly(x, values);
    } else {
      for (int i = 1; i <= k_; ++i) values[i] = worker.metricZ[g * k + static_cast<std::size_t>(i - 1)];
    }
  };
  for (std::size_t i = 0; i < undecided; ++i) {
    const std::size_t g = worker.undecided[i];
    worker.countedExactly[g] = 1;
    numerics::tVector values;
    metricValues(g, values);
    countValues(worker, m, values);
  }
  if (!rulesBeyondKernel_) return;
  std::int64_t* metricHits = worker.ruleHits.data() + static_cast<std::size_t>(fast::kMaxVectorLanes) * m;
  for (std::size_t g = 0; g < count; ++g) {
    if (worker.countedExactly[g]) continue;
    std::optional<bool> met = rulesMetGuarded(views_[m].params, worker.metricZ.data() + g * k);
    if (!met) {
      numerics::tVector values;
      metricValues(g, values);
      met = rulesMetExactly(values);
    }
    if (*met) ++*metricHits;
  }
}

std::optional<bool> FastRun::rulesMetGuarded(const fast::TrialParams& params, const double* x) const {
  double sum = 0;
  for (int i = 0; i < k_; ++i) sum += x[i];
  const double mean = sum / k_;
  Verdicts verdicts[fast::kMaxLevels];
  TrialCounts counts[fast::kMaxLevels];
  bool needed[fast::kMaxLevels] = {};
  for (const PassRule& rule : rules_) needed[rule.criterion] = true;
  for (int level = 0; level < levelCount_; ++level) {
    if (!needed[level]) continue;
    Verdicts& verdict = verdicts[level];
    // One comparison: true or false when sure, nothing inside the band.
    auto decide = [](double value, double sure, double clear) -> std::optional<bool> {
      if (value > sure) return true;
      if (value < clear) return false;
      return std::nullopt;
    };
    for (int i = 0; i < k_; ++i) {
      std::optional<bool> low;
      if (x[i] < params.lowSure[level]) low = true;
      if (x[i] > params.lowClear[level]) low = false;
      const double deviation = params.weakness[level] ? mean - x[i] : std::fabs(x[i] - mean);
      const std::optional<bool> abnormal =
          decide(deviation, params.deviationSure[level][i], params.deviationClear[level][i]);
      if (!low || !abnormal) return std::nullopt;
      if (*low) verdict.low |= TestSet{1} << i;
      if (*abnormal) verdict.deviation |= TestSet{1} << i;
    }
    for (int i = 0, p = 0; i < k_ - 1; ++i)
      for (int j = i + 1; j < k_; ++j, ++p) {
        const std::optional<bool> abnormal =
            decide(std::fabs(x[i] - x[j]), params.differenceSure[level][p], params.differenceClear[level][p]);
        if (!abnormal) return std::nullopt;
        verdict.difference[static_cast<std::size_t>(p)] = *abnormal;
      }
    counts[level] = {std::popcount(verdict.low), std::popcount(verdict.deviation),
                     static_cast<int>(verdict.difference.count())};
  }
  return MeetsAnyRule(rules_, counts, k_, verdicts);
}

bool FastRun::rulesMetExactly(const numerics::tVector& x) const {
  Verdicts verdicts[fast::kMaxLevels];
  TrialCounts counts[fast::kMaxLevels];
  bool needed[fast::kMaxLevels] = {};
  for (const PassRule& rule : rules_) needed[rule.criterion] = true;
  for (int level = 0; level < levelCount_; ++level)
    if (needed[level])
      counts[level] =
          CountAbnormal(k_, x, deviationSD_, differenceSD_, levels_[level], VerdictsObserver{verdicts[level], k_});
  return MeetsAnyRule(rules_, counts, k_, verdicts);
}

bool FastRun::metricZGuarded(const double* x, double guard, double* z) const {
  for (int i = 0; i < k_; ++i) {
    const ScoreScale scale = (*metric_)[static_cast<std::size_t>(i + 1)];
    if (!ReportsWholeScores(scale)) {
      z[i] = x[i];
      continue;
    }
    // mean + sd x in double is within sd times the scores' band, and a few
    // roundings of a value below a few hundred, of the reference's: a score
    // is whole-numbered here only when no half lies that near.
    const ScaleFacts& facts = scale_facts(scale);
    const double value = facts.mean + facts.sd * x[i];
    const double nearest = std::floor(value + 0.5);
    const double band = facts.sd * guard + 0x1p-36;
    if (!(value - (nearest - 0.5) > band && (nearest + 0.5) - value > band)) return false;
    long score = static_cast<long>(nearest);
    if (scale == ScoreScale::Scaled) score = std::clamp(score, 1L, 19L);
    z[i] = metricTables_[static_cast<std::size_t>(scale)](score);
  }
  return true;
}

void FastRun::metricZExactly(const numerics::tVector& x, numerics::tVector& z) const {
  for (int i = 1; i <= k_; ++i) {
    const ScoreScale scale = (*metric_)[static_cast<std::size_t>(i)];
    z[i] = ReportsWholeScores(scale) ? extended(ReportedZ(ReportedScore(x[i], scale), scale)) : x[i];
  }
}

void FastRun::exactScores(int view, std::int64_t c, std::int64_t firstPosition, numerics::tVector& x) const {
  numerics::tVector z;
  for (int j = 1; j <= k_; ++j) {
    RandomStream s = start_.jumped(2 * static_cast<std::uint64_t>(attemptAt(c, firstPosition + j - 1)));
    const std::int32_t zu = s.next();
    const std::int32_t zv = s.next();
    extended value;
    // Accepted, as the stream holds accepted deviates only.
    numerics::ratio_of_uniforms_attempt(RandomStream::uniform(zu), RandomStream::uniform(zv), normal_.ratio_bound,
                                        value);
    z[j] = normal_.sigma * value + normal_.mu;
  }
  numerics::matrix_times_vector(views_[view].L, k_, z, x);
  if (views_[view].conditioned) {
    const extended a = sampler_(firstPosition / k_);
    for (int i = 1; i <= k_; ++i) x[i] += ability_->correlations[i] * a;
  }
}

void FastRun::countValues(Worker& worker, int view, const numerics::tVector& x) {
  TrialCounts counts[fast::kMaxLevels];
  Verdicts verdicts[fast::kMaxLevels];
  for (int level = 0; level < levelCount_; ++level) {
    counts[level] =
        CountAbnormal(k_, x, deviationSD_, differenceSD_, levels_[level], VerdictsObserver{verdicts[level], k_});
    std::int64_t* h =
        worker.histogram.data() + histogramSize() * view + static_cast<std::size_t>(level) * fast::kHistogramStride;
    ++h[fast::kLowBins + counts[level].low];
    ++h[fast::kDeviationBins + counts[level].deviation];
    ++h[fast::kDifferenceBins + counts[level].difference];
  }
  if (MeetsAnyRule(rules_, counts, k_, verdicts))
    ++worker.ruleHits[static_cast<std::size_t>(fast::kMaxVectorLanes) * view];
  ++worker.individualsCountedExactly;
}

// The reference's arithmetic for one individual: its scores recomputed in
// extended and counted under every level.
void FastRun::countExactly(Worker& worker, int view, std::int64_t c, std::int64_t firstPosition) {
  numerics::tVector x;
  exactScores(view, c, firstPosition, x);
  countValues(worker, view, x);
}

void checkArguments(int k, std::span<const LevelCutoffs> levels, std::int64_t trialCount,
                    const FastEngineOptions& options, const PassDesign& design) {
  if (design.ability && design.alsoGiven)
    throw std::invalid_argument("a pass is conditioned on an ability or counts it beside, not both");
  if (design.rules.size() > static_cast<std::size_t>(maxRulesPerPass))
    throw std::invalid_argument("one pass checks at most " + std::to_string(maxRulesPerPass) + " rules");
  for (const PassRule& rule : design.rules)
    if (rule.criterion < 0 || static_cast<std::size_t>(rule.criterion) >= levels.size())
      throw std::invalid_argument("a rule names a criterion outside the pass");
  if (k < 2 || k > numerics::max_tests) throw std::invalid_argument("the number of tests must be 2 to 20");
  if (trialCount < 1 || trialCount > maxTrialCount)
    throw std::invalid_argument("the number of trials must be 1 to " + std::to_string(maxTrialCount));
  if (levels.empty() || levels.size() > static_cast<std::size_t>(maxLevelsPerPass))
    throw std::invalid_argument("one pass tallies 1 to " + std::to_string(maxLevelsPerPass) + " levels");
  if (options.threads < 0 || options.threads > maxThreads)
    throw std::invalid_argument("the number of threads must be 0 (every core) to " + std::to_string(maxThreads));
  // A band narrower than the bounds below does not guarantee the reference's decisions.
  if (!(options.guardScale >= 1)) throw std::invalid_argument("the guard bands may only be widened");
}

}  // namespace

FastEngineResult RunFastEngine(const PreparedBattery& battery, std::span<const LevelCutoffs> levels,
                               std::int64_t trialCount, RandomStream start, const FastEngineOptions& options,
                               const PassDesign& design, const PreparedBattery* given) {
  checkArguments(battery.k, levels, trialCount, options, design);
  if (!battery.cholesky.positive_definite) throw std::invalid_argument("the battery is not factored");
  if (design.alsoGiven && (!given || !given->cholesky.positive_definite))
    throw std::invalid_argument("the battery given the ability is not factored");
  fast::ApplyTargetLimit();
  FastRun run(battery, levels, trialCount, start, options, design, design.alsoGiven ? given : nullptr);
  return run.execute();
}

std::string FastEngineTarget() {
  fast::ApplyTargetLimit();
  return fast::KernelTarget();
}

std::string FastEngineTargetsProblem() { return fast::ApplyTargetLimit(); }

MultiLevelOutcome SimulateLevelsFast(int k, const CorrelationMatrix& R, std::span<const LevelCutoffs> levels,
                                     std::int64_t trialCount, const TrialHooks& hooks, const FastEngineOptions& options,
                                     RandomStream start, const PassDesign& design) {
  checkArguments(k, levels, trialCount, options, design);

  MultiLevelOutcome outcome;
  const PreparedBattery battery =
      design.ability ? PrepareConditionedBattery(k, R, *design.ability) : PrepareBattery(k, R);
  outcome.cholesky = battery.cholesky;
  // A partly factored matrix gives plainly wrong numbers: no trials.
  if (!outcome.cholesky.positive_definite) return outcome;

  // The battery given the ability, counted beside: refused (and left out)
  // when R - r r' does not factor.
  std::optional<PreparedBattery> given;
  PassDesign pass = design;
  if (design.alsoGiven) {
    given = PrepareConditionedBattery(k, R, *design.alsoGiven);
    outcome.givenCholesky = given->cholesky;
    if (!given->cholesky.positive_definite) pass.alsoGiven.reset();
  }

  if (hooks.trialsStarting) hooks.trialsStarting();
  outcome.engine = RunFastEngine(battery, levels, trialCount, start, options, pass, given ? &*given : nullptr);
  outcome.tallies = outcome.engine.tallies;
  for (const Tallies& tallies : outcome.tallies) outcome.rates.push_back(Percentages(k, tallies, trialCount));
  for (const Tallies& tallies : outcome.engine.givenTallies)
    outcome.givenRates.push_back(Percentages(k, tallies, trialCount));
  for (const Tallies& tallies : outcome.engine.metricTallies)
    outcome.metricRates.push_back(Percentages(k, tallies, trialCount));
  for (const Tallies& tallies : outcome.engine.metricGivenTallies)
    outcome.metricGivenRates.push_back(Percentages(k, tallies, trialCount));
  outcome.completed = true;
  if (hooks.trialsFinished) hooks.trialsFinished();
  return outcome;
}

SimulationOutcome SimulateBaseRatesFast(int k, const CorrelationMatrix& R, double lowCutoff, double twoTailedCutoff,
                                        std::int64_t trialCount, const TrialHooks& hooks,
                                        const FastEngineOptions& options) {
  const LevelCutoffs level{lowCutoff, twoTailedCutoff};
  MultiLevelOutcome multi = SimulateLevelsFast(k, R, std::span(&level, 1), trialCount, hooks, options,
                                               RandomStream(numerics::uniform_seed1, numerics::uniform_seed2));
  SimulationOutcome outcome;
  outcome.completed = multi.completed;
  outcome.cholesky = multi.cholesky;
  if (multi.completed) {
    outcome.rates = multi.rates.front();
    numerics::reseed_uniform_random(multi.engine.end.word1(), multi.engine.end.word2());
  }
  return outcome;
}

}  // namespace simulation
