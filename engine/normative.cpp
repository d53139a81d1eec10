#include "engine/normative.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "model/prepare.h"
#include "model/trial.h"
#include "numerics/extended.h"
#include "numerics/normal_quantile.h"

namespace simulation {
namespace {

using numerics::extended;

// SplitMix64's finaliser: a well-mixed 64-bit word of any 64-bit word.
std::uint64_t Mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The uniform and normal numbers of one draw: word n of the draw is the
// finaliser of its key plus n times the golden increment, so every number
// is a function of the seeds, the draw and its place alone.
class DrawNumbers {
 public:
  DrawNumbers(std::int32_t key1, std::int32_t key2, int draw)
      : key_(Mix(
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key1)) << 32 | static_cast<std::uint32_t>(key2)) ^
            Mix(static_cast<std::uint64_t>(draw) + 0x6A09E667F3BCC909ull))) {}

  // In (0, 1): 53 bits plus half a step.
  double Uniform() {
    const std::uint64_t z = Mix(key_ + ++count_ * 0x9E3779B97F4A7C15ull);
    return (static_cast<double>(z >> 11) + 0.5) * 0x1p-53;
  }

  double Normal() { return numerics::normal_quantile_sampler(Uniform()); }

  // A chi-square deviate of `degrees` (at least 1) as twice a gamma deviate
  // of shape degrees / 2: Marsaglia and Tsang's method (ACM TOMS 26(3),
  // 2000), and for a shape below 1 the gamma of shape + 1 times U^(1/shape).
  double ChiSquare(double degrees) {
    double shape = degrees / 2;
    double boost = 1;
    if (shape < 1) {
      boost = static_cast<double>(numerics::exp_x(numerics::log_x(extended(Uniform())) / extended(shape)));
      shape += 1;
    }
    const double d = shape - 1.0 / 3;
    const double c = 1 / std::sqrt(9 * d);
    for (;;) {
      double x, v;
      do {
        x = Normal();
        v = 1 + c * x;
      } while (v <= 0);
      v = v * v * v;
      const double u = Uniform();
      if (u < 1 - 0.0331 * (x * x) * (x * x)) return 2 * d * v * boost;
      if (static_cast<double>(numerics::log_x(extended(u))) <
          0.5 * x * x + d * (1 - v + static_cast<double>(numerics::log_x(extended(v)))))
        return 2 * d * v * boost;
    }
  }

 private:
  std::uint64_t key_;
  std::uint64_t count_ = 0;
};

double Percent(const BaseRates& rates, int measure, int j) {
  const auto n = static_cast<std::size_t>(j);
  return measure == 0   ? static_cast<double>(rates.lowScorePercent[n])
         : measure == 1 ? static_cast<double>(rates.deviationPercent[n])
                        : rates.differencePercent[n];
}

}  // namespace

NormativeSample DrawNormativeSample(int k, const numerics::tMatrix& L, std::int64_t n, std::int32_t key1,
                                    std::int32_t key2, int draw) {
  DrawNumbers numbers(key1, key2, draw);
  // Bartlett: the scatter matrix of n people, W ~ Wishart(n - 1, R), is
  // L A A' L' with A lower triangular, A[i][i]^2 a chi-square of n - i
  // degrees, A[i][j] (j < i) standard normal, all independent.
  double A[numerics::max_tests][numerics::max_tests] = {};
  for (int i = 0; i < k; ++i) {
    A[i][i] = std::sqrt(numbers.ChiSquare(static_cast<double>(n - 1 - i)));
    for (int j = 0; j < i; ++j) A[i][j] = numbers.Normal();
  }
  double LA[numerics::max_tests][numerics::max_tests] = {};
  for (int i = 0; i < k; ++i)
    for (int j = 0; j <= i; ++j) {
      double sum = 0;
      for (int p = j; p <= i; ++p) sum += static_cast<double>(L(i + 1, p + 1)) * A[p][j];
      LA[i][j] = sum;
    }
  double W[numerics::max_tests][numerics::max_tests] = {};
  for (int i = 0; i < k; ++i)
    for (int j = 0; j <= i; ++j) {
      double sum = 0;
      for (int p = 0; p <= j; ++p) sum += LA[i][p] * LA[j][p];
      W[i][j] = W[j][i] = sum;
    }
  NormativeSample sample;
  for (int i = 1; i <= k; ++i) {
    sample.R(i, i) = 1;
    for (int j = 1; j < i; ++j)
      sample.R(i, j) = sample.R(j, i) = W[i - 1][j - 1] / std::sqrt(W[i - 1][i - 1] * W[j - 1][j - 1]);
    sample.sd[static_cast<std::size_t>(i)] = std::sqrt(W[i - 1][i - 1] / static_cast<double>(n - 1));
  }
  // The sample's means: L u / sqrt(n), independent of W.
  double u[numerics::max_tests];
  for (int i = 0; i < k; ++i) u[i] = numbers.Normal();
  const double root = std::sqrt(static_cast<double>(n));
  for (int i = 0; i < k; ++i) {
    double sum = 0;
    for (int j = 0; j <= i; ++j) sum += static_cast<double>(L(i + 1, j + 1)) * u[j];
    sample.mean[static_cast<std::size_t>(i + 1)] = sum / root;
  }
  return sample;
}

NormativeResult RunNormativeDraws(int k, const CorrelationMatrix& R, std::span<const Cutoffs> criteria,
                                  std::span<const BaseRates> quoted, const NormativeDesign& design, std::int32_t key1,
                                  std::int32_t key2, numerics::RandomStream start, const FastEngineOptions& options,
                                  const std::function<void(int done, int total)>& progress) {
  if (design.n <= k + 1 || design.n > maxNormativeN)
    throw std::invalid_argument("a normative sample holds more than k + 1 people");
  if (design.draws < 1 || design.draws > maxNormativeDraws || design.individuals < 1)
    throw std::invalid_argument("the draws and their individuals must be positive");
  if (quoted.size() != criteria.size()) throw std::invalid_argument("one rate per criterion");

  const PreparedBattery battery = PrepareBattery(k, R);
  if (!battery.cholesky.positive_definite) throw std::invalid_argument("the battery is not factored");
  FastEngineOptions quiet = options;
  quiet.progress = {};
  auto percentages = [&](const FastEngineResult& run) {
    std::vector<BaseRates> rates;
    for (const Tallies& tallies : run.tallies) rates.push_back(Percentages(k, tallies, design.individuals));
    return rates;
  };
  // Matrix only, the truth of every draw is R's own rate on the same people.
  std::vector<BaseRates> truth;
  if (!design.normsFromSample) truth = percentages(RunFastEngine(battery, criteria, design.individuals, start, quiet));

  const int P = pairCount(k);
  // errors[c][measure][j - 1][d]
  std::vector<std::array<std::vector<std::vector<double>>, 3>> errors(criteria.size());
  for (auto& criterion : errors) {
    criterion[0].assign(static_cast<std::size_t>(k), {});
    criterion[1].assign(static_cast<std::size_t>(k), {});
    criterion[2].assign(static_cast<std::size_t>(P), {});
  }
  for (int d = 0; d < design.draws; ++d) {
    const NormativeSample sample = DrawNormativeSample(k, battery.L, design.n, key1, key2, d);
    PreparedBattery drawn;
    try {
      drawn = PrepareBattery(k, sample.R);
    } catch (const EInvalidOp&) {
      continue;  // a sample matrix the engine refuses: no rates from it
    }
    if (!drawn.cholesky.positive_definite) continue;
    const std::vector<BaseRates> estimate =
        percentages(RunFastEngine(drawn, criteria, design.individuals, start, quiet));
    std::vector<BaseRates> actual;
    if (design.normsFromSample) {
      // The population's scores x = L z, standardised with the sample's
      // norms, (x - m) / s = (L / s) z - m / s: the factor L / s row by row,
      // and the shift - m / s as an ability of 1 that every individual has.
      PreparedBattery scored = drawn;
      for (int i = 1; i <= k; ++i)
        for (int j = 1; j <= i; ++j)
          scored.L(i, j) = battery.L(i, j) / extended(sample.sd[static_cast<std::size_t>(i)]);
      PassDesign shifted;
      AbilityCondition shift;
      for (int i = 1; i <= k; ++i)
        shift.correlations[static_cast<std::size_t>(i)] =
            -sample.mean[static_cast<std::size_t>(i)] / sample.sd[static_cast<std::size_t>(i)];
      shift.low = shift.high = 1;
      shifted.ability = shift;
      actual = percentages(RunFastEngine(scored, criteria, design.individuals, start, quiet, shifted));
    }
    const std::vector<BaseRates>& reference = design.normsFromSample ? actual : truth;
    for (std::size_t c = 0; c < criteria.size(); ++c)
      for (int measure = 0; measure < 3; ++measure)
        for (int j = 1; j <= (measure == 2 ? P : k); ++j)
          errors[c][static_cast<std::size_t>(measure)][static_cast<std::size_t>(j - 1)].push_back(
              Percent(estimate[c], measure, j) - Percent(reference[c], measure, j));
    if (progress) progress(d + 1, design.draws);
  }

  NormativeResult result;
  result.individuals = design.individuals;
  result.draws = errors.empty() ? 0 : static_cast<int>(errors.front()[0].front().size());
  if (result.draws == 0) throw std::invalid_argument("no normative sample gave a matrix the engine takes");
  // The ceil(p D)-th smallest of D errors.
  auto percentile = [](const std::vector<double>& sorted, double p) {
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(sorted.size())));
    return sorted[std::max<std::size_t>(rank, 1) - 1];
  };
  for (std::size_t c = 0; c < criteria.size(); ++c) {
    NormativeIntervals& intervals = result.criteria.emplace_back();
    for (int measure = 0; measure < 3; ++measure)
      for (int j = 1; j <= (measure == 2 ? P : k); ++j) {
        std::vector<double> e = errors[c][static_cast<std::size_t>(measure)][static_cast<std::size_t>(j - 1)];
        std::sort(e.begin(), e.end());
        const double Q = Percent(quoted[c], measure, j);
        const PercentRange range{std::clamp(Q - percentile(e, 0.975), 0.0, 100.0),
                                 std::clamp(Q - percentile(e, 0.025), 0.0, 100.0)};
        const auto n = static_cast<std::size_t>(j);
        (measure == 0 ? intervals.low[n] : measure == 1 ? intervals.deviation[n] : intervals.difference[n]) = range;
      }
  }
  return result;
}

}  // namespace simulation
