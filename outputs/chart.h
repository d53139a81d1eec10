#pragma once
// The picture of a run's base rates: the percentage of the population with
// j or more abnormally low scores (A), abnormally large deviations (B) and
// abnormally large pairwise differences (C), against j, with one person's
// three counts ringed when a profile was entered.
//
//   RunRecord (+ Profile) --DescribeBaseRateChart--> BaseRateChart (the
//   geometry: panels, axes, ticks, the three series in pixels, the marks)
//   --ChartSvg--> SVG text (SVG Tiny 1.2: what Qt SVG draws)
//
// One description of the picture serves the chart window, the files it
// saves and the command line: the window and PNG files draw this SVG.
//
// Two panels share the percentage axis: A and B over j = 1..k on the left,
// C over j = 1..k(k-1)/2 on the right, so that for 20 tests neither the 20
// points of A and B nor the 190 of C are crowded. The series differ in
// colour, dash pattern and marker shape, so they stay apart in grey print.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/run.h"
#include "model/profile.h"

namespace simulation {

inline constexpr int chartWidth = 960;
inline constexpr int chartHeight = 680;

enum class MarkerShape { Circle, Square, Triangle };

struct ChartPoint {
  double x = 0, y = 0;  // pixels, from the top left corner
};

struct ChartSeries {
  std::string id;      // "A", "B", "C"
  std::string legend;  // "(A) abnormally low scores"
  std::string colour;  // "#1f4e9a"
  std::string dashes;  // SVG stroke-dasharray; empty for a solid line
  MarkerShape marker = MarkerShape::Circle;
  bool markersShown = true;        // false where the points are too close for markers
  std::vector<ChartPoint> points;  // j = 1, 2, ...
  // The ends of each point's interval for the normative sample's size, a
  // shaded band around the line; empty without one.
  std::vector<ChartPoint> bandLow, bandHigh;
};

struct ChartTick {
  double position = 0;  // pixels along the axis
  std::string label;
};

struct ChartPanel {
  std::string title;
  double left = 0, top = 0, width = 0, height = 0;
  std::vector<ChartTick> xTicks;  // positions are x pixels
  std::vector<ChartTick> yTicks;  // positions are y pixels
  std::vector<int> series;        // indices into BaseRateChart::series
};

// One of the person's counts on its curve.
struct ChartMark {
  std::string id;  // "person-A"
  int series = 0;  // index into BaseRateChart::series
  ChartPoint at;
};

struct BaseRateChart {
  std::string title;
  std::string subtitle;
  std::string xLabel;
  std::string yLabel;
  std::vector<ChartSeries> series;  // A, B, C
  ChartPanel left, right;
  std::vector<ChartMark> marks;         // the counts above 0
  std::vector<std::string> personText;  // one line per analysis; empty without a profile
  std::string bandText;                 // what the shaded bands are; empty without them
};

// The chart of `run`, with the counts of `profile` when it is not null and,
// when `normative` is not null, each series shaded by its intervals for a
// normative sample of `normativeN` people. Percentages are written with
// `decimalSeparator`.
BaseRateChart DescribeBaseRateChart(const RunRecord& run, const Profile* profile, char decimalSeparator = '.',
                                    const NormativeIntervals* normative = nullptr, std::int64_t normativeN = 0);

// The chart as a standalone SVG document, chartWidth x chartHeight pixels.
std::string ChartSvg(const BaseRateChart& chart);

// A chart is saved as a PNG picture or an SVG drawing, chosen by the file
// name's extension (".png", ".svg", in any case); nothing for any other name.
enum class ChartFileFormat { Svg, Png };
std::optional<ChartFileFormat> ChartFileFormatOf(std::string_view path);

}  // namespace simulation
