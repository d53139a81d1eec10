// The chart's description: the three curves where they belong, the person's
// counts ringed on them, and an SVG that names each part.
#include "outputs/chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using simulation::BaseRateChart;
using simulation::ChartPanel;
using simulation::ChartPoint;
using simulation::RunRecord;

// Builds a run of k tests with every off-diagonal correlation at 0.4 and three rate curves that
// all fall as j grows: low scores 18/j, deviations 15/j², and pairwise differences
// 19·e^(−0.3(j−1)) for j up to pairCount(k). For k = 4 the low-score rate at j = 2 is 9, which the
// person-text check below relies on. Level and trial count are left at the record's defaults.
RunRecord Battery(int k) {
  RunRecord run;
  run.k = k;
  for (int i = 1; i <= k; ++i)
    for (int j = 1; j <= k; ++j) run.R(i, j) = i == j ? 1.0 : 0.4;
  for (int j = 1; j <= k; ++j) {
    run.rates.lowScorePercent[j] = numerics::extended(18) / j;
    run.rates.deviationPercent[j] = numerics::extended(15) / (j * j);
  }
  for (int j = 1; j <= simulation::pairCount(k); ++j) run.rates.differencePercent[j] = 19 * std::exp(-0.3 * (j - 1));
  return run;
}

// Both edges are inclusive, so a point lying exactly on the frame, such as a value equal to the
// axis top, still counts as inside.
bool Inside(const ChartPanel& panel, ChartPoint point) {
  return point.x >= panel.left && point.x <= panel.left + panel.width && point.y >= panel.top &&
         point.y <= panel.top + panel.height;
}

// Series 0 and 1 (low scores, deviations) share the left panel and series 2 (differences) has the
// right. The case k = 2 gives the smallest battery and k = 20 the longest curves.
TEST(Chart, EachCurveHasItsPointsInItsPanelFallingWithJ) {
  for (const int k : {2, 4, 20}) {
    SCOPED_TRACE(k);
    const RunRecord run = Battery(k);
    const BaseRateChart chart = simulation::DescribeBaseRateChart(run, nullptr);
    ASSERT_EQ(chart.series.size(), 3u);
    // The first two curves have one point per test and the difference curve one per pair.
    const std::size_t counts[] = {static_cast<std::size_t>(k), static_cast<std::size_t>(k),
                                  static_cast<std::size_t>(simulation::pairCount(k))};
    const ChartPanel* panels[] = {&chart.left, &chart.left, &chart.right};
    for (std::size_t s = 0; s < 3; ++s) {
      const auto& points = chart.series[s].points;
      ASSERT_EQ(points.size(), counts[s]) << chart.series[s].id;
      for (std::size_t n = 0; n < points.size(); ++n) {
        EXPECT_TRUE(Inside(*panels[s], points[n])) << chart.series[s].id << " j = " << n + 1;
        if (n > 0) {
          EXPECT_GT(points[n].x, points[n - 1].x);
          // Screen y grows downward, so a falling percentage gives a y that is equal or larger.
          EXPECT_GE(points[n].y, points[n - 1].y);
        }
      }
    }
    // With no profile passed, the chart carries no rings and no person text.
    EXPECT_TRUE(chart.marks.empty());
    EXPECT_TRUE(chart.personText.empty());
  }
}

// The largest point is the difference curve's 19 at j = 1, so the axis top is 20 and that tick
// sits on the panel's top edge. The first tick sits on the bottom edge.
TEST(Chart, ThePercentageAxisEndsAtTheFirstRoundTopAboveEveryPoint) {
  RunRecord run = Battery(4);
  BaseRateChart chart = simulation::DescribeBaseRateChart(run, nullptr);
  ASSERT_FALSE(chart.left.yTicks.empty());
  EXPECT_EQ(chart.left.yTicks.back().label, "20");
  EXPECT_EQ(chart.left.yTicks.back().position, chart.left.top);
  EXPECT_EQ(chart.left.yTicks.front().position, chart.left.top + chart.left.height);
  // j = 1 of the largest curve lies where its percentage says: 19 of 20.
  EXPECT_NEAR(chart.series[2].points[0].y, chart.right.top + chart.right.height * (1 - 19.0 / 20), 1e-9);

  // At 19.8 the top moves one round step further, to 25.
  run.rates.lowScorePercent[1] = numerics::extended(198) / 10;  // too close to the frame of 20
  chart = simulation::DescribeBaseRateChart(run, nullptr);
  EXPECT_EQ(chart.left.yTicks.back().label, "25");
  run.rates.lowScorePercent[1] = 100;
  chart = simulation::DescribeBaseRateChart(run, nullptr);
  // The right panel's top follows a value on the left curve, so both panels share one percentage
  // scale.
  EXPECT_EQ(chart.right.yTicks.back().label, "100");
  // With every value below 1, the top becomes 1.0. The second tick reads 0.2, so the ticks start
  // at zero and step by 0.2, printed with one decimal.
  run.rates.lowScorePercent[1] = 0.5;
  run.rates.deviationPercent[1] = numerics::extended(3) / 10;
  for (int j = 1; j <= 6; ++j) run.rates.differencePercent[j] = 0.9 / j;
  chart = simulation::DescribeBaseRateChart(run, nullptr);
  EXPECT_EQ(chart.left.yTicks.back().label, "1.0");
  EXPECT_EQ(chart.left.yTicks[1].label, "0.2");
  // The subtitle joins the test count, the caption of the record's default level, and the trial
  // count grouped by spaces.
  EXPECT_EQ(chart.subtitle, "4 tests; abnormal: Below 5th percentile; 1 000 000 simulated individuals");
}

// Against level 5's cut-off of −1.645, the scores −1.9 and −2.1 are the two low scores.
TEST(Chart, ThePersonsCountsAreRingedOnTheirCurves) {
  const RunRecord run = Battery(4);
  simulation::ProfileInput input;
  input.scores = {"-1.9", "-2.1", "1.5", "0"};
  simulation::Profile profile;
  simulation::ProfileError error;
  ASSERT_TRUE(simulation::EvaluateProfile(run, input, profile, error));
  ASSERT_EQ(profile.counts.low, 2);
  ASSERT_EQ(profile.counts.deviation, 2);
  ASSERT_GT(profile.counts.difference, 0);

  // The ',' argument sets the decimal separator, which is why the text reads "9,0000%".
  const BaseRateChart chart = simulation::DescribeBaseRateChart(run, &profile, ',');
  ASSERT_EQ(chart.marks.size(), 3u);
  EXPECT_EQ(chart.marks[0].id, "person-A");
  // A count of 2 rings the curve's second point (index 1). The difference ring uses index count −
  // 1 in the same way.
  EXPECT_EQ(chart.marks[0].at.y, chart.series[0].points[1].y);
  EXPECT_EQ(chart.marks[1].at.y, chart.series[1].points[1].y);
  EXPECT_EQ(chart.marks[2].at.x, chart.series[2].points[static_cast<std::size_t>(profile.counts.difference - 1)].x);
  ASSERT_EQ(chart.personText.size(), 3u);
  EXPECT_EQ(chart.personText[0], "(A) 2 abnormally low scores: 9,0000% of the population have 2 or more");

  // With no abnormal counts there are no rings, but all three text lines are still written, each
  // saying that nothing was found.
  input.scores = {"0", "0.1", "0", "0"};
  ASSERT_TRUE(simulation::EvaluateProfile(run, input, profile, error));
  const BaseRateChart calm = simulation::DescribeBaseRateChart(run, &profile);
  EXPECT_TRUE(calm.marks.empty());
  EXPECT_EQ(calm.personText[2], "(C) no abnormally large pairwise difference");

  const std::string svg = simulation::ChartSvg(chart);
  for (const char* part : {"id=\"series-A\"", "id=\"series-B\"", "id=\"series-C\"", "id=\"person-A\"",
                           "id=\"person-B\"", "id=\"person-C\"", "stroke-dasharray=\"9,5\""})
    EXPECT_NE(svg.find(part), std::string::npos) << part;
  // The SVG must begin with the XML declaration, and every person element must come before the
  // closing </svg>.
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_EQ(svg.find("person", svg.find("</svg>")), std::string::npos);
}

}  // namespace
