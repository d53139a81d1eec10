// How sure a base rate is, given the normative sample's size: the normative
// samples against an independent sampler (n people drawn one by one), and
// the bootstrap's intervals: they narrow as n grows, widen when the norms
// come from the same people, hold the run's rate, and are the same bits
// whatever the number of threads.
#include "engine/normative.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/run.h"
#include "model/criteria.h"
#include "model/prepare.h"

namespace {

using simulation::CorrelationMatrix;

CorrelationMatrix FourTests() {
  const double lower[] = {0.62, 0.45, 0.51, 0.30, 0.38, 0.56};
  CorrelationMatrix R;
  int n = 0;
  for (int i = 1; i <= 4; ++i) {
    R(i, i) = 1;
    for (int j = 1; j < i; ++j) R(i, j) = R(j, i) = lower[n++];
  }
  return R;
}

struct Moments {
  double mean = 0, variance = 0;
  int n = 0;
  void add(double v) {
    ++n;
    const double delta = v - mean;
    mean += delta / n;
    variance += delta * (v - mean);
  }
  double var() const { return variance / (n - 1); }
};

// The correlation, mean and SD of a normative sample drawn by Bartlett's
// decomposition have the distribution of those of n people drawn one by one
// (the standard library's generator and normal deviates): their means and
// variances over many samples agree within four standard errors.
TEST(Normative, SamplesAreThoseOfNPeopleDrawnOneByOne) {
  const CorrelationMatrix R = FourTests();
  const simulation::PreparedBattery battery = simulation::PrepareBattery(4, R);
  const std::int64_t n = 60;
  const int samples = 4000;
  Moments drawnR, drawnMean, drawnSd, directR, directMean, directSd;
  for (int d = 0; d < samples; ++d) {
    const simulation::NormativeSample sample = simulation::DrawNormativeSample(4, battery.L, n, 17, 29, d);
    drawnR.add(sample.R(3, 2));
    drawnMean.add(sample.mean[2]);
    drawnSd.add(sample.sd[3]);
  }
  double L[4][4] = {};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j <= i; ++j) L[i][j] = static_cast<double>(battery.L(i + 1, j + 1));
  std::mt19937_64 random(20261217);
  std::normal_distribution<double> normal;
  for (int d = 0; d < samples; ++d) {
    std::vector<std::array<double, 4>> people(static_cast<std::size_t>(n));
    for (auto& x : people) {
      double z[4];
      for (double& v : z) v = normal(random);
      for (int i = 0; i < 4; ++i) {
        x[static_cast<std::size_t>(i)] = 0;
        for (int j = 0; j <= i; ++j) x[static_cast<std::size_t>(i)] += L[i][j] * z[j];
      }
    }
    double mean[4] = {};
    for (const auto& x : people)
      for (int i = 0; i < 4; ++i) mean[i] += x[static_cast<std::size_t>(i)] / static_cast<double>(n);
    double s[4][4] = {};
    for (const auto& x : people)
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
          s[i][j] += (x[static_cast<std::size_t>(i)] - mean[i]) * (x[static_cast<std::size_t>(j)] - mean[j]);
    directR.add(s[2][1] / std::sqrt(s[2][2] * s[1][1]));
    directMean.add(mean[1]);
    directSd.add(std::sqrt(s[2][2] / static_cast<double>(n - 1)));
  }
  auto agree = [&](const Moments& a, const Moments& b, const char* what) {
    const double meanSe = std::sqrt((a.var() + b.var()) / samples);
    EXPECT_LE(std::fabs(a.mean - b.mean), 4 * meanSe) << what << " (mean)";
    // The variance of a sample variance is about 2 var^2 / (samples - 1).
    const double varSe = std::sqrt(2 * (a.var() * a.var() + b.var() * b.var()) / (samples - 1));
    EXPECT_LE(std::fabs(a.var() - b.var()), 4 * varSe) << what << " (variance)";
  };
  agree(drawnR, directR, "r(3, 2)");
  agree(drawnMean, directMean, "mean of test 2");
  agree(drawnSd, directSd, "SD of test 3");
}

simulation::RunRequest NormedRun(std::int64_t n, bool normsFromSample, int threads = 0) {
  simulation::RunRequest request;
  request.k = 4;
  request.R = FourTests();
  request.trialCount = 100000;
  request.threads = threads;
  simulation::NormativeDesign design;
  design.n = n;
  design.normsFromSample = normsFromSample;
  design.draws = 100;
  design.individuals = 20000;
  request.normative = design;
  return request;
}

// The matrix's intervals hold the run's rate; they narrow as the sample grows,
// widen when the means and SDs come from the same people, and do not depend
// on the number of threads.
TEST(Normative, IntervalsNarrowWithTheSampleAndWidenWithItsNorms) {
  auto width = [](const simulation::RunResult& run) {
    const simulation::PercentRange range = run.normative->criteria.front().low[1];
    return range.high - range.low;
  };
  const simulation::RunResult small = simulation::RunBaseRates(NormedRun(100, false));
  const simulation::RunResult large = simulation::RunBaseRates(NormedRun(5000, false));
  const simulation::RunResult norms = simulation::RunBaseRates(NormedRun(5000, true));
  ASSERT_TRUE(small.normative && large.normative && norms.normative);
  EXPECT_EQ(small.normative->draws, 100);
  // The matrix's errors lie either side of nothing; estimated norms make
  // more people abnormal than the rate quoted, which may move the interval
  // above it.
  for (const simulation::RunResult* run : {&small, &large}) {
    const double rate = static_cast<double>(run->rates.lowScorePercent[1]);
    const simulation::PercentRange range = run->normative->criteria.front().low[1];
    EXPECT_LE(range.low, rate);
    EXPECT_GE(range.high, rate);
  }
  EXPECT_GT(width(small), 2 * width(large));
  EXPECT_GT(width(norms), width(large));
  const simulation::RunResult twoThreads = simulation::RunBaseRates(NormedRun(100, false, 2));
  const simulation::RunResult oneThread = simulation::RunBaseRates(NormedRun(100, false, 1));
  for (int j = 1; j <= 4; ++j) {
    EXPECT_EQ(twoThreads.normative->criteria.front().low[j].low, oneThread.normative->criteria.front().low[j].low);
    EXPECT_EQ(twoThreads.normative->criteria.front().low[j].high, oneThread.normative->criteria.front().low[j].high);
  }
}

}  // namespace
